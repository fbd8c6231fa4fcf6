// Tools for the writers' tests: a builder whose job context a test sets field by field,
// the queued records as plain values, and the decoder over one record's bytes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "devmode/msfeaturemanager.h"

#include "support/streamdecoder.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "v2util/productdata.h"

namespace writer_test {

// A builder over a list, a product and a context that the test sets.
class WriterBuilder : public VPCLInsertionCode {
 public:
  using VPCLInsertionCode::VPCLInsertionCode;
  void Use(PdlInsertionList* list, bool pcl5) {
    list_ = list;
    pcl5_ = pcl5;
  }
  void UseJob(VOemPdevPcl* pdev, VDevmode* reader, MsFeatureManager* manager, ApplicationFeatureServices* services,
              PDEVOBJ devobj) {
    pdev_ = pdev;
    reader_ = reader;
    featureManager_ = manager;
    services_ = services;
    devobj_ = devobj;
  }
  void SetOrientation(int32_t v) { orientation_ = v; }
  void SetRotation(int32_t v) { rotation_ = v; }
  void SetDuplex(int32_t v) { duplex_ = v; }
  void SetColor(int32_t v) { colour_ = v; }
  void SetColorMode(int32_t v) { colourMode_ = v; }
  void SetChanged(bool v) { changed_ = v; }
  void SetFamily(uint32_t v) { family_ = v; }
  void SetProductId(const CXString& v) { productId_ = v; }
  void SetEdgeToEdge(int32_t v) { edgeToEdge_ = v; }
  void SetJobType(int32_t v) { jobType_ = v; }
  void SetPublicPaperDimensions(bool v) { publicPaperDimensions_ = v; }
  void SetPrintableArea(int32_t x, int32_t y) {
    printableAreaX_ = x;
    printableAreaY_ = y;
  }
};

// A feature manager whose MS codes the test sets (0 when not set).
class FakeManager : public MsFeatureManager {
 public:
  FakeManager() : MsFeatureManager(INVALID_HANDLE_VALUE, nullptr, nullptr) {}
  std::map<int32_t, int> codes;
  int GetMsFeatureValueEnum(int32_t code) override {
    auto it = codes.find(code);
    return it == codes.end() ? 0 : it->second;
  }
};

// One queued record as a value.
struct Record {
  LONG id;
  std::string bytes;
  LONG point;
  LONG rule;
  friend bool operator==(const Record&, const Record&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{" << r.id << ", " << r.bytes.size() << " bytes, point " << r.point << ", rule " << r.rule << "}";
  }
};

inline std::string BytesOf(const ByteBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.getLpbyte()), b.getDword());
}

inline std::vector<Record> Records(const PdlInsertionList& list) {
  std::vector<Record> out;
  for (const PdlInsertion& r : list.GetRecords())
    out.push_back({r.insertionId, BytesOf(r.bytes), r.callbackPoint, r.pageRule});
  return out;
}

// PCL 5 bytes as the decoder reads them (a bare escape opens PCL 5).
inline tamrix_test::DecodedStream DecodePcl5(const std::string& bytes) { return tamrix_test::Decode(bytes); }

// PCL XL bytes inside a session: a stream header line first.
inline tamrix_test::DecodedStream DecodeXl(const std::string& bytes) {
  return tamrix_test::Decode(std::string(") HP-PCL XL;3;0;Comment test\n") + bytes);
}

// The operators of decoded PCL XL bytes, by name, in order.
inline std::vector<std::string> OperatorNames(const tamrix_test::DecodedStream& d) {
  std::vector<std::string> names;
  for (const tamrix_test::StreamItem& item : d.items) {
    if (item.kind == tamrix_test::ItemKind::XlOperator) names.push_back(item.xl.name);
  }
  return names;
}

// The PCL 5 commands of decoded bytes in their compact text form ("&l1O").
inline std::vector<std::string> EscapeTexts(const tamrix_test::DecodedStream& d) {
  std::vector<std::string> texts;
  for (const tamrix_test::StreamItem& item : d.items) {
    if (item.kind == tamrix_test::ItemKind::PclEscape) texts.push_back(item.pcl.Text());
  }
  return texts;
}

// A model of the catalogue, read once per test.
inline ProductData Model(const std::string& id) {
  ProductData product;
  EXPECT_TRUE(product.LoadFromFolder(ProductData::FindModelFolder("", id))) << product.GetLoadError();
  return product;
}

}  // namespace writer_test
