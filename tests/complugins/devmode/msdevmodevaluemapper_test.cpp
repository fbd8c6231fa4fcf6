// MsDevmodeValueMapper on its own: the checked paper writer, the colour-mode pair, the
// tray mapping and re-targeting. The copies to and from the data model are tested with
// the feature manager that declares the features (msdevmodevaluemapper_datamodel_test).
#include "devmode/msdevmodevaluemapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/applicationfeatureservices.h"
#include "devmode/msdevmodeusingiprintcorehelper.h"
#include "devmode/msdevmodeusingreverseengineering.h"
#include "complugins/devmode/msdevmodevaluemapper_fixture.h"
#include "printcorehelper.h"
#include "v2core/datamodelmanager.h"
#include "v2util/productdata.h"
#include "complugins/settings/vdevmode_fixture.h"

namespace {

using namespace msdevmode_test;
using namespace msmapper_test;

constexpr const char16_t* kFile = u"complugins\\msdevmodevaluemapper";
constexpr const char16_t* kPaperContext = u"MsDevmodeValueMapper::SetMsPaperSizeFeaturesCurrentValues";
constexpr DWORD kSizeBits = DM_PAPERWIDTH | DM_PAPERLENGTH;

std::u16string FormName(const DEVMODEW* dm) { return CXString::FromFixedArray(dm->dmFormName).str(); }

class MapperTest : public MsDevmodeFixture {
 protected:
  void SetUp() override {
    MsDevmodeFixture::SetUp();
    SetDriver(kPcl5Colour);
  }
  // A mapper over the offset strategy of `buffer_`, without services.
  struct Offsets {
    MsDevmodeUsingReverseEngineering strategy;
    MsDevmodeValueMapper mapper;
    Offsets(HANDLE printer, DEVMODEW* dm) : strategy(printer, dm, 3), mapper(&strategy, nullptr, nullptr) {}
  };
  DevmodeBuffer buffer_ = FullDevmode();
};

// ---- The paper writer.

struct PaperCheck {
  int16_t id, width, length;
  int formLength;
  enum { Accepted, BadSize, BadName } outcome;
};

TEST_F(MapperTest, PaperWriterChecksEverythingBeforeItWrites) {
  const std::vector<PaperCheck> cases = {
      {0, 2100, 2970, 0, PaperCheck::Accepted}, {0, 0, 2970, 0, PaperCheck::BadSize},
      {0, 2100, 0, 0, PaperCheck::BadSize},     {9, 0, 0, 0, PaperCheck::Accepted},
      {9, 2100, 0, 0, PaperCheck::BadSize},     {9, 0, 2970, 0, PaperCheck::BadSize},
      {9, 2100, 2970, 31, PaperCheck::Accepted}, {9, 2100, 2970, 32, PaperCheck::BadName},
  };
  for (const PaperCheck& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.width << "x" << c.length << " name " << c.formLength);
    buffer_ = FullDevmode();
    buffer_.dm()->dmPaperSize = 1;
    Offsets o(printer_, buffer_.dm());
    const std::vector<BYTE> before = buffer_.bytes;
    const CXString name(std::u16string(c.formLength, u'F'));
    auto write = [&] { o.mapper.SetMsPaperSizeFeaturesCurrentValues(25001, c.id, c.width, c.length, name, false); };
    if (c.outcome == PaperCheck::BadSize) {
      ExpectThrow<ExceptionInvalidPaperSizeData>(write, kPaperContext, kFile);
    } else if (c.outcome == PaperCheck::BadName) {
      ExpectThrow<ExceptionInvalidFormName>(write, kPaperContext, kFile);
    } else {
      write();
      EXPECT_EQ(buffer_.dm()->dmPaperSize, c.id);
      EXPECT_EQ(FormName(buffer_.dm()), name.str());  // whole, with its terminator
      continue;
    }
    EXPECT_EQ(buffer_.bytes, before);
  }
}

TEST_F(MapperTest, CustomSizeAbsorbsAStandardPaperId) {
  DEVMODEW* dm = buffer_.dm();
  dm->dmPaperSize = DMPAPER_USER;
  dm->dmFields |= kSizeBits | DM_FORMNAME;
  std::memcpy(dm->dmFormName, u"Old", 8);
  Offsets o(printer_, dm);
  o.mapper.SetMsPaperSizeFeaturesCurrentValues(25001, 9, 1500, 2500, CXString(u"A4"), false);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(dm->dmPaperWidth, 1500);
  EXPECT_EQ(dm->dmPaperLength, 2500);
  EXPECT_EQ(dm->dmFields & (kSizeBits | DM_PAPERSIZE | DM_FORMNAME), kSizeBits);
  EXPECT_EQ(FormName(dm), u"");

  // A user-defined type makes a custom size of a standard paper too.
  buffer_ = FullDevmode();
  dm = buffer_.dm();
  dm->dmFields |= DM_FORMNAME;
  Offsets u(printer_, dm);
  u.mapper.SetMsPaperSizeFeaturesCurrentValues(25007, 9, 1500, 2500, CXString(u"A4"), false);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(dm->dmFields & (kSizeBits | DM_PAPERSIZE | DM_FORMNAME), kSizeBits);
  EXPECT_EQ(dm->dmPaperLength, 2500);
}

// Bits and form name after a write, by type and whether the id changes.
TEST_F(MapperTest, PaperBitsAndFormNameFollowTypeAndIdChange) {
  struct Case {
    int32_t type;
    int16_t newId;
    DWORD startSizeBits;
    DWORD expectedSizeBits;
    bool formNameBit;
    const char16_t* formName;
  };
  // The DEVMODE starts with id 9, form name "Mine" and DM_FORMNAME.
  const std::vector<Case> cases = {
      {25001, 9, kSizeBits, kSizeBits, true, u"Mine"},  // same id: name, DM_FORMNAME and size bits stay
      {25001, 9, 0, 0, true, u"Mine"},
      {25003, 9, 0, kSizeBits, true, u"Mine"},          // same id, custom type: size bits set
      {25003, 9, kSizeBits, kSizeBits, true, u"Mine"},
      {25001, 1, kSizeBits, 0, true, u"Letter"},        // new id: size bits cleared, name written
      {25003, 1, kSizeBits, kSizeBits, false, u""},     // new id, custom type: name cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " id " << c.newId << " bits " << c.startSizeBits);
    buffer_ = FullDevmode();
    DEVMODEW* dm = buffer_.dm();
    dm->dmFields = (dm->dmFields & ~kSizeBits) | c.startSizeBits | DM_FORMNAME;
    std::memcpy(dm->dmFormName, u"Mine", 10);
    Offsets o(printer_, dm);
    o.mapper.SetMsPaperSizeFeaturesCurrentValues(c.type, c.newId, 2159, 2794, CXString(u"Letter"), false);
    EXPECT_EQ(dm->dmPaperSize, c.newId);
    EXPECT_EQ(dm->dmFields & kSizeBits, c.expectedSizeBits);
    EXPECT_EQ((dm->dmFields & DM_FORMNAME) != 0, c.formNameBit);
    EXPECT_EQ(FormName(dm), c.formName);
    EXPECT_EQ(dm->dmPaperWidth, 2159);
  }
}

TEST_F(MapperTest, WrittenPaperIsValidatedAgainstTheServices) {
  // A Letter-sized sheet written as id 0 becomes the services' Letter (id 1, named).
  VDevmode reader(buffer_.dm(), true);
  ApplicationFeatureServices services(&reader, printer_);
  MsDevmodeUsingReverseEngineering strategy(printer_, buffer_.dm(), 3);
  MsDevmodeValueMapper mapper(&strategy, &reader, &services);
  mapper.SetMsPaperSize(25001, 0, 2159, 2794, CXString(u""));
  EXPECT_EQ(buffer_.dm()->dmPaperSize, 1);
  EXPECT_EQ(buffer_.dm()->dmFields & DM_PAPERSIZE, DWORD{DM_PAPERSIZE});
}

TEST_F(MapperTest, ShortDevmodeHasNoPaperFieldsToWrite) {
  DevmodeBuffer shortDm(80, 560, 8, 560);  // ends inside dmPaperLength
  Offsets o(printer_, shortDm.dm());
  const std::vector<BYTE> before = shortDm.bytes;
  ExpectThrow<ExceptionMicrosoftFeatureNotFound>(
      [&] { o.mapper.SetMsPaperSizeFeaturesCurrentValues(25001, 9, 2100, 2970, CXString(u"A4"), false); },
      kPaperContext, kFile);
  EXPECT_EQ(shortDm.bytes, before);

  // Paper fields but no form name (dmSize 100): the paper is written, no DM_FORMNAME is
  // claimed and nothing past dmSize changes.
  DevmodeBuffer noFormName(100, 560, 8, 560);
  Offsets n(printer_, noFormName.dm());
  const std::vector<BYTE> tail(noFormName.bytes.begin() + 100, noFormName.bytes.end());
  n.mapper.SetMsPaperSizeFeaturesCurrentValues(25001, 9, 2100, 2970, CXString(u"A4"), false);
  EXPECT_EQ(noFormName.dm()->dmPaperSize, 9);
  EXPECT_EQ(noFormName.dm()->dmFields & (DM_PAPERSIZE | DM_FORMNAME), DWORD{DM_PAPERSIZE});
  EXPECT_EQ(std::vector<BYTE>(noFormName.bytes.begin() + 100, noFormName.bytes.end()), tail);
}

// ---- Colour modes.

TEST_F(MapperTest, ColourModesFollowEachOther) {
  Offsets o(printer_, buffer_.dm());
  o.mapper.SetMsFeatureValueEnum(34, 5972);
  EXPECT_EQ(o.mapper.GetMsFeatureValueEnum(9), 5971);
  o.mapper.SetMsFeatureValueEnum(9, 5970);
  EXPECT_EQ(o.mapper.GetMsFeatureValueEnum(34), 5970);
  o.mapper.SetMsFeatureValueEnum(9, 5971);
  EXPECT_EQ(o.mapper.GetMsFeatureValueEnum(34), 5971);
}

TEST_F(MapperTest, MonochromeBecomesCustomMonoWithCustomHalftoning) {
  // A product with PCL 5 custom halftoning and private setting 150 = 7060.
  ProductData product;
  ASSERT_TRUE(product.LoadFromFolder(ProductData::FindModelFolder("", "GN23"))) << product.GetLoadError();
  ASSERT_TRUE(product.DoesDriverSupportPCL5CustomHalftoning());
  BYTE* part = buffer_.priv() + 560;
  vdevmode_test::WriteBag(part, {{1, vdevmode_test::Bytes(vdevmode_test::SettingsBlob(
                                         vdevmode_test::OptionList(150, 7060)))}});
  VDevmode reader(buffer_.dm(), true);
  ApplicationFeatureServices services(&product, nullptr, buffer_.dm(), printer_);
  unidrv::PrintCoreHelper* host = new unidrv::PrintCoreHelper(unidrv::CorePdl::Pcl5, true);
  {
    MsDevmodeUsingIPrintCoreHelper strategy(printer_, buffer_.dm(), host);
    MsDevmodeValueMapper mapper(&strategy, &reader, nullptr);
    mapper.SetMsFeatureValueEnum(9, 5971);
    EXPECT_EQ(host->GetCurrentOption("ColorMode"), "Mono");  // no product data: no custom mode
    mapper.SetApplicationFeatureServices(&services);
    mapper.SetMsFeatureValueEnum(9, 5971);
    EXPECT_EQ(host->GetCurrentOption("ColorMode"), "CustomMono");
    mapper.SetMsFeatureValueEnum(9, 5970);  // only monochrome turns into the custom mode
    EXPECT_EQ(host->GetCurrentOption("ColorMode"), "24bpp");
  }
  host->Release();
}

// ---- Trays.

TEST_F(MapperTest, BinMappingNeedsServicesThatAnswer) {
  Offsets o(printer_, buffer_.dm());
  ExpectThrow<ExceptionMicrosoftDevmodeValueMappingFailed>(
      [&] { o.mapper.GetValuEnumFromMsInputBinId(260); }, u"MsDevmodeValueMapper::GetValuEnumFromMsInputBinId", kFile);
  VDevmode reader(buffer_.dm(), true);
  ApplicationFeatureServices services(&reader, printer_);
  o.mapper.SetApplicationFeatureServices(&services);
  // Whatever the services answer (not 0) comes back unchanged.
  EXPECT_EQ(o.mapper.GetValuEnumFromMsInputBinId(260), services.GetTrayValueForBin(260).GetValueEnum());
}

// ---- Re-targeting.

TEST_F(MapperTest, SetDevmodeMovesStrategyAndServicesAndTheReaderOnlyToAValidPart) {
  VDevmode reader(buffer_.dm(), true);
  ApplicationFeatureServices services(&reader, printer_);
  MsDevmodeUsingReverseEngineering strategy(printer_, buffer_.dm(), 3);
  MsDevmodeValueMapper mapper(&strategy, &reader, &services);
  DataModelManager model{1, u"", nullptr, nullptr, false, true};
  services.SetDataModelInterfaces(&model.GetFeatureServices(), nullptr, nullptr, nullptr);

  DevmodeBuffer bare = UnidrvDevmode();  // no plug-in part
  EXPECT_FALSE(mapper.SetDevmode(bare.dm()));
  EXPECT_EQ(strategy.GetDevmode(), bare.dm());
  EXPECT_EQ(services.GetDevmode(), bare.dm());
  EXPECT_EQ(reader.GetDevmode(), buffer_.dm());

  DevmodeBuffer full = FullDevmode();
  vdevmode_test::WriteBag(full.priv() + 560, {{4, vdevmode_test::TextBytes(CXString(u"ann"))}});
  EXPECT_TRUE(mapper.SetDevmode(full.dm()));
  EXPECT_EQ(reader.GetDevmode(), full.dm());
  // The services keep the caller's reader and their data-model interfaces.
  EXPECT_EQ(services.GetVDevmode(false), &reader);
  EXPECT_EQ(services.GetFeatureServices(), &model.GetFeatureServices());
  // Services with a reader of their own attach it to the new DEVMODEW.
  ApplicationFeatureServices ownReader(nullptr, nullptr, buffer_.dm(), printer_);
  AttributeBytesReader* own = ownReader.GetVDevmode(true);
  mapper.SetApplicationFeatureServices(&ownReader);
  EXPECT_TRUE(mapper.SetDevmode(full.dm()));
  EXPECT_EQ(ownReader.GetVDevmode(false), own);
  EXPECT_EQ(static_cast<VDevmode*>(own)->GetDevmode(), full.dm());

  MsDevmodeValueMapper withoutServices(&strategy, &reader, nullptr);
  EXPECT_THROW(withoutServices.SetDevmode(full.dm()), ExceptionInvalidArgumentNullPointer);
}

}  // namespace
