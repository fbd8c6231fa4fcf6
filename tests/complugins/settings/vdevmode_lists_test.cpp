// Settings lists per name space: the typed getters over the DocProp list, the one list a
// reader keeps, the dirty-bag rule, and the PDEV's copy of the DocProp list.
#include <gtest/gtest.h>

#include <map>

#include "complugins/settings/vdevmode_fixture.h"

namespace vdevmode_test {
namespace {

class VDevmodeListsTest : public VDevmodeTest {};

const auto kDocProp = PersistentAttributes::GetDataModelDocPropNameSpaceId();
const auto kDeviceCaps = PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId();

DevmodeBuffer DevmodeWithSettings(const ByteBuffer& blob) {
  auto b = DevmodeBuffer::WithPart();
  WriteBag(b.part(), {{1, Bytes(blob)}, {4, TextBytes(u"ann")}});
  return b;
}

DevmodeBuffer SampleDevmode() { return DevmodeWithSettings(SettingsBlob(OptionList(840, 6254), OptionList(7, 8))); }

TEST_F(VDevmodeListsTest, TypedGettersReadTheDocPropList) {
  AttributeBytesIndexedList docProp = OptionList(840, 6254);
  docProp.SetAttributeBytes(100, AttributeBytesIntegerValue(42));
  docProp.SetAttributeBytes(101, AttributeBytesBooleanValue(true));
  docProp.SetAttributeBytes(102, AttributeBytesStringValue(CXString(u"abc")));
  auto b = DevmodeWithSettings(SettingsBlob(docProp));
  VDevmode reader(b.devmode());
  bool present = false;
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840, &present), 6254u);
  EXPECT_TRUE(present);
  EXPECT_EQ(reader.GetIntegerValueFromAttributeBytes(100), 42);
  EXPECT_TRUE(reader.GetBooleanValueFromAttributeBytes(101));
  EXPECT_EQ(reader.GetStringValueFromAttributeBytes(102), CXString(u"abc"));
  EXPECT_FALSE(reader.IsAttributeBytesListEmpty());
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(999, &present), kAttributeBytesValueNotSet);
  EXPECT_FALSE(present);
}

TEST_F(VDevmodeListsTest, AReaderKeepsOneListAtATime) {
  auto b = SampleDevmode();
  VDevmode reader(b.devmode());
  AttributeBytesIndexedList* docProp = reader.GetDocPropIndexedList();
  EXPECT_EQ(reader.GetDocPropIndexedList(), docProp);  // kept, not parsed again
  EXPECT_EQ(reader.GetDocPropIndexedListConst(), docProp);
  EXPECT_EQ(reader.GetCachedNameSpaceId(), kDocProp.GetNameSpaceId());
  EXPECT_EQ(GlobalCaches::GetListCount(), 1u);

  const AttributeBytesIndexedList* caps = reader.GetIndexedListForNameSpace(kDeviceCaps);
  EXPECT_EQ(caps->GetOptionValue(7), 8u);
  EXPECT_EQ(caps->GetOptionValue(840), kAttributeBytesValueNotSet);
  EXPECT_EQ(reader.GetCachedNameSpaceId(), kDeviceCaps.GetNameSpaceId());
  EXPECT_EQ(GlobalCaches::GetListCount(), 2u);

  // Back to DocProp: rebuilt (here from the process-wide cache) with the same settings.
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 6254u);
  EXPECT_EQ(reader.GetCachedNameSpaceId(), kDocProp.GetNameSpaceId());

  // A change made in the kept list is what the getters read.
  reader.GetDocPropIndexedList()->SetAttributeBytes(840, AttributeBytesOptionValue(6255));
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 6255u);
  VDevmode other(b.devmode());  // the cache was not changed through the reader's list
  EXPECT_EQ(other.GetOptionValueFromAttributeBytes(840), 6254u);
}

TEST_F(VDevmodeListsTest, AnUnsavedChangeGivesAnEmptyListThatStaysAfterTheSave) {
  auto b = SampleDevmode();
  VDevmode reader(b.devmode());
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 6254u);
  reader.SetProperty(VDevmodePropertyId::UserName, ByteBuffer(CXString(u"bob")));
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 6254u);  // the kept list stays
  EXPECT_TRUE(reader.GetIndexedListForNameSpace(kDeviceCaps)->IsEmpty());
  EXPECT_TRUE(reader.SavePropertyBag());
  EXPECT_TRUE(reader.GetIndexedListForNameSpace(kDeviceCaps)->IsEmpty());
  // Another name space after the save is read from the part again.
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 6254u);
}

TEST_F(VDevmodeListsTest, ANewSettingsBlobIsReadAfterItsSave) {
  auto b = SampleDevmode();
  VDevmode reader(b.devmode());
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 6254u);
  reader.SetProperty(VDevmodePropertyId::SettingsBlob, SettingsBlob(OptionList(840, 6255)));
  EXPECT_EQ(reader.GetCachedNameSpaceId(), -1);
  EXPECT_TRUE(reader.SavePropertyBag());
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 6255u);
  VDevmode fresh(b.devmode());
  EXPECT_EQ(fresh.GetOptionValueFromAttributeBytes(840), 6255u);
  EXPECT_TRUE(fresh.GetIndexedListForNameSpace(kDeviceCaps)->IsEmpty());
}

TEST_F(VDevmodeListsTest, WithoutSettingsEveryRequestGivesAnEmptyListAndTriesAgain) {
  auto b = DevmodeBuffer::WithPart();
  WriteBag(b.part(), {{4, TextBytes(u"ann")}});
  VDevmode reader(b.devmode());
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(reader.GetDocPropIndexedList()->IsEmpty());
    EXPECT_EQ(reader.GetCachedNameSpaceId(), -1);
  }
  VDevmode unattached;
  EXPECT_NE(unattached.GetDocPropIndexedList(), nullptr);
  EXPECT_TRUE(unattached.IsAttributeBytesListEmpty());
}

// The PDEV's item store, counting the writes of item 22.
class CountingItemStore : public VOemPdev {
 public:
  void SetItem(LONG id, const ByteBuffer& value) override {
    VOemPdev::SetItem(id, value);
    if (id == PdevItemId::DocPropListState) ++sets;
  }
  ByteBuffer Item(LONG id) {
    ByteBuffer b;
    GetItem(id, b);
    return b;
  }
  int sets = 0;
};

TEST_F(VDevmodeListsTest, PdevKeepsTheDocPropListOfItsDevmode) {
  auto b = SampleDevmode();
  DEVOBJ devobj{};
  devobj.pPublicDM = b.devmode();
  CountingItemStore store;

  // Item 22 absent, then empty: the part is parsed and the list stored.
  for (bool emptyItem : {false, true}) {
    SCOPED_TRACE(emptyItem);
    store.ClearItems();
    if (emptyItem) store.SetItem(22, ByteBuffer());
    auto reader = VDevmode::VDevmodeWithCachingInPdev(&devobj, &store);
    EXPECT_EQ(reader->GetOptionValueFromAttributeBytes(840), 6254u);
    ASSERT_TRUE(store.HasItem(22));
    EXPECT_EQ(AttributeBytesIndexedList(store.Item(22)), OptionList(840, 6254));
  }

  // Item 22 present: its list answers, whatever the part holds, and the bag is not read.
  GlobalCaches::ClearAll();
  store.SetItem(22, OptionList(840, 9999).GetAttributeBytesIndexedListState());
  store.sets = 0;
  auto reader = VDevmode::VDevmodeWithCachingInPdev(&devobj, &store);
  EXPECT_EQ(reader->GetOptionValueFromAttributeBytes(840), 9999u);
  EXPECT_EQ(store.sets, 0);
  EXPECT_EQ(GlobalCaches::GetPropertyBagCount(), 0u);

  // Bytes that are no list (item 22 can be set through an escape) read as no settings.
  store.SetItem(22, ByteBuffer(CXString(u"not a list")));
  EXPECT_TRUE(VDevmode::VDevmodeWithCachingInPdev(&devobj, &store)->IsAttributeBytesListEmpty());
}

TEST_F(VDevmodeListsTest, PdevConstructionRejectsNullArguments) {
  auto b = SampleDevmode();
  DEVOBJ devobj{};
  devobj.pPublicDM = b.devmode();
  VOemPdev store;
  for (auto call : {+[](DEVOBJ*, VOemPdev* s) { VDevmode::VDevmodeWithCachingInPdev(nullptr, s); },
                    +[](DEVOBJ* d, VOemPdev*) { VDevmode::VDevmodeWithCachingInPdev(d, nullptr); }}) {
    try {
      call(&devobj, &store);
      ADD_FAILURE() << "no exception";
    } catch (const ExceptionInvalidArgumentNullPointer& e) {
      EXPECT_EQ(e.GetContext(), CXString(u"VDevmode::VDevmodeWithCachingInPdev"));
    }
  }
}

}  // namespace
}  // namespace vdevmode_test
