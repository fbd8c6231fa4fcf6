// ApplicationFeatureServices: the order of the interface's slots, construction, the
// settings reader and re-targeting to another DEVMODE, printer and thread.
#include "settings/applicationfeatureservices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "complugins/settings/applicationfeatureservices_fixture.h"
#include "settings/trayhandler.h"
#include "complugins/settings/vdevmode_fixture.h"

namespace {

using afs_test::PrinterFixture;
using afs_test::ServicesFixture;
using vdevmode_test::DevmodeBuffer;

// The vtable slot a pointer to a virtual member names. Under the Itanium C++ ABI (g++)
// such a pointer holds 1 + the byte offset of its vtable entry; the virtual destructor
// takes the first two entries (complete and deleting), which together are slot 0.
template <class Method>
int SlotOf(Method method) {
  static_assert(sizeof(Method) == 2 * sizeof(uintptr_t));
  uintptr_t words[2];
  std::memcpy(words, &method, sizeof words);
  if ((words[0] & 1) == 0) return -1;  // not a virtual member
  return static_cast<int>((words[0] - 1) / sizeof(void*)) - 1;
}

struct SlotCase {
  int slot;
  const char* name;
  int actual;
};
#define SLOT(n, method) SlotCase{n, #method, SlotOf(&ApplicationFeatureServicesBase::method)}

// The closed callers address the services by slot: the declaration order is a contract.
TEST(ApplicationFeatureServicesSlots, FollowTheInterfaceTable) {
  const SlotCase cases[] = {
      SLOT(1, SetDataModelInterfaces),
      SLOT(2, GetPageSizeDictionary),
      SLOT(3, GetTrayHandler),
      SLOT(4, AnyPageSizeExists),
      SLOT(5, IsPageSizeAvailable),
      SLOT(6, GetPageSizesByNameFrom),
      SLOT(7, GetPageSizesByMsIdFrom),
      SLOT(8, GetPageSizesByDimensionsFrom),
      SLOT(9, GetPageSizesByName),
      SLOT(10, GetPageSizesByMsId),
      SLOT(11, GetPageSizesByType),
      SLOT(12, GetPageSizesByDimensions),
      SLOT(13, GetPageSizeFrom),
      SLOT(14, GetPageSize),
      SLOT(15, SelectPageSize),
      SLOT(16, GetBinForTrayValue),
      SLOT(17, GetTrayValueForBin),
      SLOT(18, GetMediaTypeForTrayValue),
      SLOT(19, GetTrayValueEnumForBin),
      SLOT(20, GetBinName),
      SLOT(21, GetTrayDisplayName),
      SLOT(22, GetDefaultMargins),
      SLOT(23, GetDefaultResolution),
      SLOT(24, GetMeasurementSystem),
      SLOT(25, GetCachedDeviceCapabilities),
      SLOT(26, GetVDevmode),
      SLOT(27, IsMediaTypeValueName),
      SLOT(28, HasTrayMappings),
      SLOT(29, GetTrayMappings),
      SLOT(30, SetTrayMappings),
      SLOT(31, SaveTrayMappings),
      SLOT(32, AddPageSize),
      SLOT(33, AddTrayMappingWithValueName),
      SLOT(34, AddTrayMappingForValue),
      SLOT(35, AddTrayMapping),
      SLOT(36, SetDefaultMargins),
      SLOT(37, AddCustomPageSize),
      SLOT(38, RefreshTrayValuesFromMediaTypes),
      SLOT(39, ResetServices),
      SLOT(40, RefreshServices),
      SLOT(41, LoadDevicePaperList),
      SLOT(42, LoadDeviceResolutionList),
      SLOT(43, IsResolutionSupported),
      SLOT(44, IsBinMapped),
      SLOT(45, IsTrayValueMapped),
      SLOT(46, ContainsPageSizeOfType),
      SLOT(47, ContainsUserDefinedPageSize),
      SLOT(48, IsUserDefinedMsId),
      SLOT(49, GetDataModelRoot),
      SLOT(50, ResetDeviceCapabilitiesCache),
      SLOT(51, ClearPaperList),
      SLOT(52, ClearResolutionList),
      SLOT(53, ResetTrayHandler),
      SLOT(54, GetTrayMappingName),
      SLOT(55, DescribeBinMapping),
      SLOT(56, Reserved),
      SLOT(57, GetBasePageSizeDictionary),
  };
  for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.slot) << c.name;
}

// The services' own operations come after the interface's, so the table stays intact.
TEST(ApplicationFeatureServicesSlots, TheImplementationOverridesInPlace) {
  EXPECT_EQ(SlotOf(&ApplicationFeatureServices::GetBasePageSizeDictionary), 57);
  EXPECT_EQ(SlotOf(&ApplicationFeatureServices::SetDataModelInterfaces), 1);
  EXPECT_EQ(SlotOf(&ApplicationFeatureServices::Reserved), 56);
}

class ApplicationFeatureServicesLifecycle : public PrinterFixture {};

TEST_F(ApplicationFeatureServicesLifecycle, TheReaderFollowsTheDevmode) {
  DevmodeBuffer dm = DevmodeBuffer::WithPart();
  ApplicationFeatureServices services(nullptr, nullptr, dm.devmode(), h_);
  ApplicationFeatureServicesBase& api = services;
  auto* reader = dynamic_cast<VDevmode*>(api.GetVDevmode(false));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetDevmode(), dm.devmode());
  EXPECT_EQ(api.GetVDevmode(true), reader);  // kept, not rebuilt

  // No DEVMODE, no reader, even when one is asked for.
  ApplicationFeatureServices none(nullptr, nullptr, nullptr, h_);
  EXPECT_EQ(static_cast<ApplicationFeatureServicesBase&>(none).GetVDevmode(true), nullptr);

  // A given reader is used as it is, with its DEVMODE.
  VDevmode given(dm.devmode());
  ApplicationFeatureServices borrowed(&given, h_);
  EXPECT_EQ(static_cast<ApplicationFeatureServicesBase&>(borrowed).GetVDevmode(false), &given);
  EXPECT_EQ(borrowed.GetDevmode(), dm.devmode());
}

// After the DEVMODE changed, the reader is made even when not asked for.
TEST_F(ApplicationFeatureServicesLifecycle, AChangedDevmodeGetsAReaderUnasked) {
  DevmodeBuffer dm = DevmodeBuffer::WithPart();
  ApplicationFeatureServices services(static_cast<VDevmode*>(nullptr), h_);
  ApplicationFeatureServicesBase& api = services;
  services.SetDevmode(dm.devmode());
  auto* reader = dynamic_cast<VDevmode*>(api.GetVDevmode(false));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetDevmode(), dm.devmode());
}

TEST_F(ApplicationFeatureServicesLifecycle, DataModelInterfacesReachTheTrayHandler) {
  ApplicationFeatureServices services(nullptr, nullptr, nullptr, h_);
  ApplicationFeatureServicesBase& api = services;
  struct Provider : DataModelRootProvider {
    DataModelRoot* GetDataModelRoot() override {
      ++calls;
      return nullptr;
    }
    int calls = 0;
  } provider;
  api.SetDataModelInterfaces(nullptr, nullptr, nullptr, &provider);
  api.RefreshTrayValuesFromMediaTypes();  // the handler asks the provider for the root
  EXPECT_EQ(provider.calls, 1);
}

// The plug-in keeps one object and re-targets it when another thread, DEVMODE or
// printer calls; everything tied to the former settings is dropped.
TEST_F(ApplicationFeatureServicesLifecycle, RetargetMovesTheObjectToTheNewSettings) {
  DevmodeBuffer first = DevmodeBuffer::WithPart();
  DevmodeBuffer second = DevmodeBuffer::WithPart();
  ApplicationFeatureServices services(nullptr, nullptr, first.devmode(), h_);
  ApplicationFeatureServicesBase& api = services;

  struct Provider : DataModelRootProvider {
    DataModelRoot* GetDataModelRoot() override { return nullptr; }
  } provider;
  api.SetDataModelInterfaces(nullptr, nullptr, nullptr, &provider);
  api.AddPageSize(afs_test::Mm(90), afs_test::Mm(140), ValueId(kPageSizeKindValue), true, 300, u"Badge");
  ASSERT_TRUE(services.IsPaperListLoaded());
  const PageSizeDictionary* base = api.GetBasePageSizeDictionary(true);

  // Another thread takes the object over, with another DEVMODE and printer handle.
  const HANDLE other = Open();
  ASSERT_NE(other, h_);
  std::thread caller([&] {
    services.Retarget(nullptr, nullptr, second.devmode(), other);
    auto* reader = dynamic_cast<VDevmode*>(api.GetVDevmode(false));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetDevmode(), second.devmode());
    EXPECT_EQ(api.GetPageSizesByMsId(300, true).size(), 0u);  // the former main dictionary is gone
  });
  caller.join();
  EXPECT_EQ(services.GetPrinterHandle(), other);
  EXPECT_EQ(services.GetDevmode(), second.devmode());
  EXPECT_EQ(api.GetDataModelRoot(), nullptr);
  EXPECT_EQ(services.GetFeatureServices(), nullptr);
  EXPECT_EQ(api.GetBasePageSizeDictionary(true), base);  // the standard sizes stay

  // Re-targeted to no DEVMODE: no reader at all.
  services.Retarget(nullptr, nullptr, nullptr, other);
  EXPECT_EQ(api.GetVDevmode(true), nullptr);
}

TEST_F(ApplicationFeatureServicesLifecycle, TheTrayHandlerIsMadeOnceUnlessRecreated) {
  ApplicationFeatureServices services(nullptr, nullptr, nullptr, h_);
  ApplicationFeatureServicesBase& api = services;
  TrayHandler* handler = api.GetTrayHandler(false);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(api.GetTrayHandler(false), handler);
  api.AddTrayMapping(7155, 260, u"Drawer");
  EXPECT_TRUE(api.IsBinMapped(260));
  api.ResetTrayHandler(false);  // the device bins go, the handler stays
  EXPECT_EQ(api.GetTrayHandler(false), handler);
  EXPECT_FALSE(handler->AreDeviceBinsLoadedOrLoading());
  EXPECT_NE(api.GetTrayHandler(true), nullptr);
}

}  // namespace
