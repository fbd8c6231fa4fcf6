// The fixture of the job-header and VCPT-job tests: a catalogue printer whose build runs
// only those writers, settings builders, and the queued records read back by point.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/passcodescramblers.h"
#include "insertion_fixture.h"
#include "v2util/devicesettings.h"
#include "writer_fixture.h"

namespace header_test {

using insertion_test::BuildFixture;
using insertion_test::PublicFields;
using writer_test::Record;

// A builder that runs only the job headers and the VCPT jobs of the dispatch.
class HeaderBuilder : public VPCLInsertionCode {
 public:
  using VPCLInsertionCode::VPCLInsertionCode;
  bool InsertJobAttributeHeader(int32_t) override { return true; }
  bool InsertPcl5Framing() override { return true; }
  bool InsertPclXlFraming() override { return true; }
  bool InsertImageAssistMarker(int32_t) override { return true; }
  bool InsertXlSessionHeader(ProductData*) override { return true; }
  bool InsertPageSizeCommands(int32_t, bool, bool, int32_t, int32_t) override { return true; }
  bool InsertFamilyAJobSettings() override { return true; }
  bool InsertFamilyAPcl5Settings() override { return true; }
  bool InsertFamilyAPclXlSettings() override { return true; }
  bool InsertFamilyBJobSettings() override { return true; }
  bool InsertFamilyBPcl5Settings() override { return true; }
  bool InsertFamilyBPclXlSettings() override { return true; }
  bool InsertFamilyCPcl5Settings() override { return true; }
  bool InsertFamilyCPclXlSettings() override { return true; }
  bool InsertFamilyDPcl5Settings() override { return true; }
  bool InsertFamilyDPclXlSettings() override { return true; }
  bool InsertFamilyEJobSettings() override { return true; }
  bool InsertFamilyEPcl5Settings() override { return true; }
  bool InsertFamilyEPclXlSettings() override { return true; }
};

using Lines = std::vector<std::string>;

// Settings builders.
inline AttributeBytes Opt(DWORD f, DWORD v) { return AttributeBytes(f, AttributeBytesOptionValue(v)); }
inline AttributeBytes Str(DWORD f, const char16_t* v) { return AttributeBytes(f, AttributeBytesStringValue(v)); }
inline AttributeBytes Int(DWORD f, LONG v) { return AttributeBytes(f, AttributeBytesIntegerValue(v)); }
inline AttributeBytes Bool(DWORD f, bool v) { return AttributeBytes(f, AttributeBytesBooleanValue(v)); }
inline AttributeBytes ValueList(DWORD f, std::vector<DWORD> v) {
  return AttributeBytes(f, AttributeBytesValueListValue(std::move(v)));
}
inline AttributeBytesIndexedList List(const std::vector<AttributeBytes>& entries) {
  AttributeBytesIndexedList list;
  for (const AttributeBytes& e : entries) list.SetAttributeBytes(e);
  return list;
}
inline AttributeBytes Coll(DWORD f, const std::vector<AttributeBytes>& entries) {
  return AttributeBytes(f, AttributeBytesCollectionValue(List(entries)));
}
inline AttributeBytes Blob(DWORD f, const std::string& ansi) {
  return AttributeBytes(f, AttributeBytesDataBlobValue(ByteBuffer(reinterpret_cast<const BYTE*>(ansi.data()),
                                                                  static_cast<DWORD>(ansi.size()))));
}

inline std::string Scrambled(const char16_t* passcode) {
  return ScramblePasscode(CXString(passcode), PasscodeScrambleKeys{}).GetAsMultiByte();
}

class HeaderTest : public BuildFixture {
 protected:
  // Builds the job's headers on `model` with `settings`.
  void Run(const std::string& model, uint64_t kind, const std::vector<AttributeBytes>& settings,
           const PublicFields& fields = {}, const std::function<void()>& before = {}) {
    // The driver's kind word carries the model's colour word, as the catalogue's drivers do.
    Prepare(model, kind | writer_test::Model(model).GetColorCapabilityWord(), List(settings), fields);
    if (before) before();
    HeaderBuilder builder(module_.get());
    // The model's own product data: the PDEV's may be the one of an earlier printer of
    // the same name in this process.
    ASSERT_TRUE(builder.BuildInsertions(&devobj_, pdev_.get(), reader_.get(), manager_.get(), nullptr, &list_,
                                        &product_, u"owner", &services_));
    records_ = writer_test::Records(list_);
    mediaColour_ = builder.GetMediaColor();
  }
  // Id-0 text at `point`, cut into lines (line feeds dropped).
  Lines At(LONG point) const {
    std::string text;
    for (const Record& r : records_)
      if (r.point == point && r.id == 0) text += r.bytes;
    Lines lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
  // Point 3 up to the trailer's first line.
  Lines HeaderEnd() const {
    Lines lines = At(3);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("@PJL COMMENT DriverName:", 0) == 0) return Lines(lines.begin(), lines.begin() + i);
    return lines;
  }
  // Every record's rule is the PDL's.
  void ExpectRules(LONG rule) const {
    for (const Record& r : records_)
      if (r.id == 0) {
        EXPECT_EQ(r.rule, rule) << r;
      }
  }
  void StoreDevice(const std::vector<AttributeBytes>& settings) {
    DeviceSettingsManager::StoreDeviceSettings(admin_, List(settings));
  }
  std::vector<Record> records_;
  int32_t mediaColour_ = 0;  // the builder's media colour after the run
};

}  // namespace header_test
