// The spooler forms: their CRC, the model's standard sizes added to them, and the MS
// paper ids and form names that the forms give the model's page sizes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devicecaps_fixture.h"
#include "v2util/cforms.h"

namespace {

using namespace caps_test;

class Forms : public CapsPrinter {
 protected:
  // Adds a form to the spooler's database (sizes in millimetres).
  void AddForm(HANDLE h, std::u16string name, double width, double length, DWORD flags) {
    const LONG w = static_cast<LONG>(width * 1000), l = static_cast<LONG>(length * 1000);
    FORM_INFO_1W info{flags, name.data(), {w, l}, {0, 0, w, l}};
    ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&info)));
  }
  static const CFormRecord* Find(HANDLE h, const std::u16string& name) {
    static std::unique_ptr<CForms> forms;
    forms = std::make_unique<CForms>(h, true);
    return forms->GetFormW(CXString(name));
  }
};

TEST_F(Forms, DatabaseCrcCoversEveryRecordAndFollowsChanges) {
  h_ = Define("GN04");
  caps->Initialize(h_);
  const CForms forms(h_, true);
  const DWORD crc = caps->GetFormsDatabaseCRC();
  EXPECT_EQ(crc, Crc32::GetCrc(reinterpret_cast<const BYTE*>(forms.GetFormRecords()),
                               forms.GetFormCount() * sizeof(CFormRecord), MSDeviceCapabilities::kCacheSeed));
  EXPECT_EQ(caps->GetFormsDatabaseCRC(), crc);
  AddForm(h_, u"Badge", 54, 86, 0);
  EXPECT_NE(caps->GetFormsDatabaseCRC(), crc);
  // No forms to read: the seed, the same value as the custom-forms CRC.
  MSDeviceCapabilities unbound;
  EXPECT_EQ(unbound.GetFormsDatabaseCRC(), MSDeviceCapabilities::kCacheSeed);
  EXPECT_EQ(unbound.GetCustomFormsCRC(), MSDeviceCapabilities::kCacheSeed);
}

// The paper group's header carries the forms checksum as the builder found it.
TEST_F(Forms, PaperGroupCarriesTheCurrentFormsCrc) {
  h_ = Define("GN04");
  model = std::make_unique<Model>(h_, "GN04", *caps);
  model->Populate();
  AddForm(h_, u"Badge", 54, 86, 0);
  caps->UpdateCapabilityGroups(0x2000);
  const ByteBuffer* paper = caps->GetGroupBlob(CapabilityGroup::kPaper);
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(U32(*paper, 0), caps->GetFormsDatabaseCRC());
}

TEST_F(Forms, MissingStandardSizesAreAddedOnceAndBuiltInFormsStay) {
  h_ = Define("GN04");
  AddForm(h_, u"SRA3", 100, 100, 0);  // a user form under a model size's name is rewritten
  const CFormRecord* letter = Find(h_, u"Letter");
  const DWORD letterFlags = letter->dwFlags;
  model = std::make_unique<Model>(h_, "GN04", *caps);
  model->Populate();
  EXPECT_TRUE(caps->GetPrinterDataState() & MSDeviceCapabilities::kStateFormsCompleted);
  const CFormRecord* sra3 = Find(h_, u"SRA3");
  ASSERT_NE(sra3, nullptr);
  EXPECT_EQ(sra3->dwFlags, 2u);
  EXPECT_EQ(sra3->Size.cx, 320000);
  EXPECT_EQ(sra3->Size.cy, 450000);
  ASSERT_NE(Find(h_, u"ISO B6"), nullptr);
  EXPECT_EQ(Find(h_, u"Letter")->dwFlags, letterFlags);

  // A second integration finds every form as the model defines it: nothing changes.
  const DWORD crc = caps->GetFormsDatabaseCRC();
  Restart();
  h_ = Define("GN04");
  model = std::make_unique<Model>(h_, "GN04", *caps);
  model->Populate();
  EXPECT_EQ(caps->GetFormsDatabaseCRC(), crc);
}

// Outside the spooler the forms count as complete and none is added.
TEST_F(Forms, OutsideTheSpoolerNoFormIsAdded) {
  SetContext(winstub::ProcessContext::Application);
  h_ = Define("GN04");
  model = std::make_unique<Model>(h_, "GN04", *caps);
  model->Populate();
  EXPECT_TRUE(caps->GetPrinterDataState() & MSDeviceCapabilities::kStateFormsCompleted);
  EXPECT_EQ(Find(h_, u"ISO B6"), nullptr);
}

// Forms 3, 48, 49 and 52 give the model nothing; their neighbours (51, Legal Extra, a size
// GN04 lacks) come in as page sizes under their form numbers.
TEST_F(Forms, SkippedFormNumbers) {
  h_ = Define("GN04");
  model = std::make_unique<Model>(h_, "GN04", *caps);
  model->Populate();
  MediaHandler& media = model->media();
  const auto legalExtra = media.GetPageSizes(CXString(u"Legal Extra"));
  ASSERT_EQ(legalExtra.size(), 1u);
  EXPECT_EQ(legalExtra[0].GetMsId(), 51);
  for (const char16_t* skipped : {u"Tabloid Extra", u"Reserved48", u"Reserved49"})
    EXPECT_TRUE(media.GetPageSizes(CXString(skipped)).empty()) << CXString(skipped).GetAsUtf8();
}

TEST_F(Forms, FormsGiveThePageSizesTheirIds) {
  h_ = Define("GN04");
  AddForm(h_, u"Badge", 54, 86, 0);        // a user form: a new page size offered under 168
  AddForm(h_, u"Wide Label", 200, 100, 0);  // landscape: never given to the model
  AddForm(h_, u"Kiosk Roll", 80, 200, 2);   // a printer form past the standard ones
  model = std::make_unique<Model>(h_, "GN04", *caps);
  const ValueId kiosk = model->media().AddNewMsForm(Dimension(80, kDimensionUnitMillimetre),
                                                    Dimension(200, kDimensionUnitMillimetre), 7490, false, 0,
                                                    u"Kiosk Roll");
  model->Populate();
  MediaHandler& media = model->media();
  const int badgeId = Find(h_, u"Badge")->wFormNumber;
  EXPECT_GT(badgeId, 118);
  const auto badges = media.GetPageSizes(CXString(u"Badge"));
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_EQ(badges[0].GetMsId(), badgeId);
  EXPECT_EQ(badges[0].GetType(), kPageSizeTypeSpoolerForm);
  std::vector<ValueId> offered;
  model->definitions().ReadOptionValues({210, 168}, offered);
  EXPECT_NE(std::find(offered.begin(), offered.end(), badges[0].GetValueId()), offered.end());
  EXPECT_TRUE(media.GetPageSizes(CXString(u"Wide Label")).empty());
  // Matched by name: the model's size named like the printer form takes its number.
  EXPECT_EQ(media.GetPageSize(kiosk).GetMsId(), Find(h_, u"Kiosk Roll")->wFormNumber);
  // Matched by size, the envelope form (34, 176 x 250 mm) tags only the envelope size; ISO
  // B5 of the same size is numbered by name, by the printer form added for it.
  EXPECT_EQ(media.GetPageSize(6446).GetMsId(), 34);
  EXPECT_EQ(media.GetPageSize(6455).GetMsId(), Find(h_, u"ISO B5")->wFormNumber);
  EXPECT_GT(media.GetPageSize(6455).GetMsId(), 118);
  // The new size is in the paper group under its form name, with its form number.
  bool listed = false;
  for (const MsPaperRecord& p : Papers())
    if (std::u16string(p.name) == u"Badge") listed = p.formNumber == badgeId && p.pageSizeType == 25005;
  EXPECT_TRUE(listed);
}

}  // namespace
