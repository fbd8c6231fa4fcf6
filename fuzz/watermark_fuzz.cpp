// Fuzz target: the watermark escape's block, as a companion hands it over.
//
// Input: byte 0 sets the moment and the output (bit 0: the job has started; bit 1: page 2
// rather than page 1; bit 2: the PostScript kind; bit 3: a one-byte output), the rest is
// the escape's input. A block that is taken must give back exactly its parts: part C at
// the job's start, part A on the page, part B at the end, each the received bytes at the
// offset and length the header gave; a refused one must leave the kept blocks as they were.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "complugins/tamrix/plugin/tamrix_fakes.h"
#include "features/watermarkverticalfeature.h"
#include "win/littleendian.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The received bytes of the part whose offset field is at `field`, or nothing when the
// part lies outside them.
bool Part(const uint8_t* in, size_t size, size_t field, std::string& part) {
  const uint32_t offset = LittleEndian::ReadDword(in + field), length = LittleEndian::ReadDword(in + field + 4);
  if (length == 0) return part.clear(), true;
  if (uint64_t{offset} + length > size) return false;
  part.assign(reinterpret_cast<const char*>(in) + offset, length);
  return true;
}

std::string Take(tamrix_test::FakeDriverUni& driver) {
  std::string out(driver.bytes.begin(), driver.bytes.end());
  driver.bytes.clear();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const uint8_t* in = data + 1;
  const size_t inSize = size - 1;
  tamrix_test::FakeDriverUni driver;
  WatermarkVerticalFeature feature;
  feature.SetDriverInterface(&driver);
  feature.SetCapabilityWord((mode & 4) ? 0x200 : 0x80);
  // A block kept before, which a refused escape must leave in place.
  static const uint8_t kEarlier[] = {40, 0, 0, 0, 0x10, 0, 0, 0, 32, 0, 0, 0, 8, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     'E', 'A', 'R', 'L', 'I', 'E', 'R', '!'};
  feature.SetPageBlock(std::make_unique<ByteBuffer>(kEarlier, static_cast<DWORD>(sizeof kEarlier)));
  const ByteBuffer earlierPage = *feature.GetPageBlock();
  if (mode & 1) feature.OnJobStartCallback(nullptr);  // no start block yet: the job starts without part C
  Take(driver);

  const DWORD page = (mode & 2) ? 2 : 1;
  uint8_t output = 0xAA;
  const HRESULT hr = feature.OnEscape(nullptr, page, WatermarkVerticalFeature::kEscape, static_cast<DWORD>(inSize),
                                      inSize ? in : nullptr, (mode & 8) ? 1 : 0, (mode & 8) ? &output : nullptr);
  const std::string atEscape = Take(driver);
  std::string a, b, c;
  const bool inside = inSize >= 32 && Part(in, inSize, 8, a) && Part(in, inSize, 16, b) && Part(in, inSize, 24, c);
  Check((hr == 1) == inside);
  if (mode & 8) Check(output == (hr == 1 ? 1 : 0));
  if (hr != 1) {
    Check(atEscape.empty());
    Check(feature.GetPageBlock() && feature.GetPageBlock()->bytes() == earlierPage.bytes());
    Check(!feature.GetStartBlock());
    return 0;
  }
  // The kept blocks hold the parts, framed: sizes add up.
  Check(feature.GetStartBlock()->getDword() == 32 + c.size());
  Check(feature.GetPageBlock()->getDword() == 32 + a.size() + b.size());
  // A block that comes after the job's start sends C at once, then A when it is due now.
  if (mode & 1) Check(atEscape.compare(0, c.size(), c) == 0);
  if (!(mode & 1)) Check(atEscape.empty());

  feature.ClearJobFlags();
  feature.OnJobStartCallback(nullptr);
  Check(Take(driver) == c);
  feature.WritePageBlock(nullptr, page, true);
  feature.WritePageBlock(nullptr, page, false);
  const std::string pageBytes = Take(driver);
  const std::string word = (mode & 4) ? (page == 2 ? "true " : "false ") : "";
  // Exactly one of callbacks 10 and 11 takes the page part on page 1.
  if (page == 1) Check(pageBytes == word + a);
  feature.OnEndDocument(nullptr);
  Check(Take(driver) == b);
  return 0;
}
