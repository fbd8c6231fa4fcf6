// DataSourceProvider: the data-model blobs cached per printer port, their shared stamp,
// staleness, the keyless cache, the copy to the current user, and whole writes.
#include "settings/datasourceprovider.h"

#include <gtest/gtest.h>

#include <string>

#include "support/crash_in_write.h"
#include "support/state_dir.h"
#include "support/test_printer.h"
#include "v2util/attributebytes.h"
#include "v2util/crc32.h"
#include "v2util/devicesettings.h"
#include "win/environment.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

class Provider : public DataSourceProvider {
 public:
  void ReservedOperation() override {}
};

// The operations of one blob, so that nuggets and state run through the same cases.
struct BlobOps {
  const char* name;
  const char16_t* value;
  void (DataSourceProvider::*save)(HANDLE, const ByteBuffer&);
  int (DataSourceProvider::*valid)(HANDLE);
  void (DataSourceProvider::*erase)(HANDLE);
  void (DataSourceProvider::*load)(HANDLE, ByteBuffer&);
};
const BlobOps kNuggets{"nuggets", u"VDataModelInfoNuggets", &DataSourceProvider::SaveDataModelInfoNuggets,
                       &DataSourceProvider::IsDataModelInfoNuggetsCacheValid,
                       &DataSourceProvider::DeleteDataModelInfoNuggets,
                       &DataSourceProvider::LoadDataModelInfoNuggets};
const BlobOps kState{"state", u"VDataModelState", &DataSourceProvider::SaveDataModelState,
                     &DataSourceProvider::IsDataModelStateCacheValid, &DataSourceProvider::DeleteDataModelState,
                     &DataSourceProvider::LoadDataModelState};

ByteBuffer Bytes(std::initializer_list<BYTE> b) { return ByteBuffer(std::data(b), static_cast<DWORD>(b.size())); }

class DataSourceProviderTest : public ::testing::Test {
 protected:
  static constexpr const char16_t* kPrinterA = u"Floor 1";
  static constexpr const char16_t* kPrinterB = u"Floor 2";
  static constexpr const char16_t* kPortA = u"\\\\server\\IP_10.0.0.7";
  static constexpr const char16_t* kPortB = u"LPT2:";

  void SetUp() override {
    a_ = Define(printerA_, kPrinterA, kPortA);
    b_ = Define(printerB_, kPrinterB, kPortB);
    StoreDeviceSettings(a_, 8620);
    StoreDeviceSettings(b_, 8620);
  }
  void TearDown() override { winstub::ResetEnvironment(); }

  static HANDLE Define(tamrix_test::TestPrinter& printer, const char16_t* name, const char16_t* port) {
    winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(name);
    def.port = port;
    printer.Define(def);
    return printer.Open();
  }
  static void StoreDeviceSettings(HANDLE h, DWORD option486) {
    AttributeBytesIndexedList list;
    list.SetAttributeBytes(486, AttributeBytesOptionValue(option486));
    DeviceSettingsManager::StoreDeviceSettings(h, list);
  }
  // The port-key cache of a printer, as other objects of that printer see it.
  static DataCache PortCache(HANDLE h, const char16_t* port, HKEY hive = HKEY_LOCAL_MACHINE) {
    return DataCache(h, hive, port, DataSourceProvider::kCacheSeed, true);
  }
  static void SetAutoConfig(HANDLE h, const char16_t* port, const ByteBuffer& bytes) {
    PortCache(h, port).SetCachedValue(DataSourceProvider::kAutoConfigValue, bytes, false);
  }
  static ByteBuffer Stored(const DataCache& cache, const char16_t* value) {
    ByteBuffer out;
    cache.GetCachedBytesValue(value, out);
    return out;
  }

  tamrix_test::TestPrinter printerA_;
  tamrix_test::TestPrinter printerB_;
  HANDLE a_ = nullptr;
  HANDLE b_ = nullptr;
};

TEST_F(DataSourceProviderTest, EachBlobIsSavedLoadedAndValidatedAgainstTheDevice) {
  for (const BlobOps* ops : {&kNuggets, &kState}) {
    SCOPED_TRACE(ops->name);
    Provider p;
    ByteBuffer loaded = Bytes({0xEE});
    (p.*ops->load)(a_, loaded);
    EXPECT_EQ(loaded, Bytes({0xEE})) << "nothing stored leaves the caller's buffer";
    EXPECT_EQ((p.*ops->valid)(a_), -1);

    SetAutoConfig(a_, kPortA, Bytes({1, 2, 3}));
    (p.*ops->save)(a_, Bytes({9, 8, 7, 6}));
    (p.*ops->load)(a_, loaded);
    EXPECT_EQ(loaded, Bytes({9, 8, 7, 6}));
    EXPECT_EQ((p.*ops->valid)(a_), 1);

    // The stamp is the CRC of the auto-configuration bytes, seeded with the value kept
    // beside the device settings.
    ByteBuffer settings;
    DWORD seed = 0;
    Printer printer(a_);
    ASSERT_TRUE(DeviceSettingsManager(printer).GetDeviceSettingsDataFromStorage(settings, seed));
    EXPECT_EQ(PortCache(a_, kPortA).GetCachedLongValue(DataSourceProvider::kStampValue, -1),
              static_cast<LONG>(Crc32::GetCrc(Bytes({1, 2, 3}), seed)));

    SetAutoConfig(a_, kPortA, Bytes({1, 2, 4}));
    EXPECT_EQ((p.*ops->valid)(a_), 0) << "another device configuration makes the blob stale";
    (p.*ops->save)(a_, Bytes({5}));
    EXPECT_EQ((p.*ops->valid)(a_), 1) << "until the next save";

    (p.*ops->erase)(a_);
    EXPECT_EQ((p.*ops->valid)(a_), -1);
    PortCache(a_, kPortA).DeleteCache(DataSourceProvider::kAutoConfigValue, false);
  }
}

TEST_F(DataSourceProviderTest, BothBlobsShareOneStamp) {
  Provider p;
  p.SaveDataModelInfoNuggets(a_, Bytes({1}));
  p.SaveDataModelState(a_, Bytes({2}));
  ASSERT_EQ(p.IsDataModelInfoNuggetsCacheValid(a_), 1);

  // A configuration change, then only the nuggets saved: the old state reads valid too.
  StoreDeviceSettings(a_, 5001);
  EXPECT_EQ(p.IsDataModelStateCacheValid(a_), 0);
  p.SaveDataModelInfoNuggets(a_, Bytes({3}));
  EXPECT_EQ(p.IsDataModelStateCacheValid(a_), 1);

  // Deleting the state removes the stamp that guards the nuggets.
  p.DeleteDataModelState(a_);
  EXPECT_EQ(p.IsDataModelInfoNuggetsCacheValid(a_), -1);
  ByteBuffer nuggets;
  p.LoadDataModelInfoNuggets(a_, nuggets);
  EXPECT_EQ(nuggets, Bytes({3})) << "the nuggets themselves stay";
}

TEST_F(DataSourceProviderTest, StampsThatCountAsNone) {
  {
    // Without device settings the blob is stored, the stamp stays as it was, and the
    // validity answers -1 for as long as the settings stay empty.
    Provider p;
    PortCache(a_, kPortA).SetCachedValue(DataSourceProvider::kStampValue, LONG{1234}, false);
    Printer(a_).DeletePrinterData(u"VDeviceSettings");
    p.SaveDataModelState(a_, Bytes({4, 4}));
    EXPECT_EQ(Stored(PortCache(a_, kPortA), u"VDataModelState"), Bytes({4, 4}));
    EXPECT_EQ(PortCache(a_, kPortA).GetCachedLongValue(DataSourceProvider::kStampValue, -1), 1234);
    EXPECT_EQ(p.IsDataModelStateCacheValid(a_), -1);
  }
  {
    // A stamp of all one bits cannot be told from none.
    Provider p;
    StoreDeviceSettings(b_, 8620);
    p.SaveDataModelState(b_, Bytes({1}));
    ASSERT_EQ(p.IsDataModelStateCacheValid(b_), 1);
    PortCache(b_, kPortB).SetCachedValue(DataSourceProvider::kStampValue, LONG{-1}, false);
    EXPECT_EQ(p.IsDataModelStateCacheValid(b_), -1);
  }
  {
    // An empty stored blob counts as missing.
    Provider p;
    p.SaveDataModelInfoNuggets(b_, ByteBuffer());
    EXPECT_EQ(p.IsDataModelInfoNuggetsCacheValid(b_), -1);
  }
}

TEST_F(DataSourceProviderTest, PrintersOnDifferentPortsKeepSeparateCaches) {
  Provider onA, onB;
  SetAutoConfig(b_, kPortB, Bytes({7}));
  onA.SaveDataModelState(a_, Bytes({0xA}));
  EXPECT_EQ(onB.IsDataModelStateCacheValid(b_), -1);
  onB.SaveDataModelState(b_, Bytes({0xB}));

  ByteBuffer out;
  onA.LoadDataModelState(a_, out);
  EXPECT_EQ(out, Bytes({0xA}));
  onB.LoadDataModelState(b_, out);
  EXPECT_EQ(out, Bytes({0xB}));
  EXPECT_EQ(Stored(PortCache(a_, kPortA), u"VDataModelState"), Bytes({0xA}));
  EXPECT_EQ(Stored(PortCache(b_, kPortB), u"VDataModelState"), Bytes({0xB}));

  // B's auto-configuration changes; A's blob stays valid.
  SetAutoConfig(b_, kPortB, Bytes({8}));
  EXPECT_EQ(onB.IsDataModelStateCacheValid(b_), 0);
  EXPECT_EQ(onA.IsDataModelStateCacheValid(a_), 1);

  // One object keeps the cache of its first printer, whatever handle comes later.
  onA.SaveDataModelInfoNuggets(b_, Bytes({0xC}));
  EXPECT_EQ(Stored(PortCache(a_, kPortA), u"VDataModelInfoNuggets"), Bytes({0xC}));
  EXPECT_TRUE(Stored(PortCache(b_, kPortB), u"VDataModelInfoNuggets").isEmpty());
}

TEST_F(DataSourceProviderTest, ADeleteFirstSettlesOnTheKeylessCache) {
  Provider p;
  p.DeleteDataModelState(a_);
  ASSERT_NE(p.GetRegistryCache(), nullptr);
  EXPECT_EQ(p.GetRegistryCache()->GetKeyPath().Compare(DataCache(a_, 0u, false).GetKeyPath()), 0);

  p.SaveDataModelState(a_, Bytes({6}));
  EXPECT_TRUE(Stored(PortCache(a_, kPortA), u"VDataModelState").isEmpty()) << "the port key is not used";
  EXPECT_EQ(Stored(DataCache(a_, 0u, false), u"VDataModelState"), Bytes({6}));
  EXPECT_EQ(p.IsDataModelStateCacheValid(a_), 1);
}

TEST_F(DataSourceProviderTest, CopyToCurrentUserTakesNuggetsAndStampOnly) {
  Provider machine;  // the spooler: the port-key cache is in the machine hive
  machine.SaveDataModelInfoNuggets(a_, Bytes({1, 1}));
  machine.SaveDataModelState(a_, Bytes({2, 2}));
  PortCache(a_, kPortA, HKEY_CURRENT_USER).SetCachedValue(u"VDataModelInfoNuggets", Bytes({0xFF}), false);

  machine.CopyDataModelInfoNuggetsToCurrentUser(a_);
  DataCache user = PortCache(a_, kPortA, HKEY_CURRENT_USER);
  EXPECT_EQ(Stored(user, u"VDataModelInfoNuggets"), Bytes({1, 1}));
  EXPECT_EQ(Stored(user, u"VInstallableOptionsState"),
            Stored(PortCache(a_, kPortA), u"VInstallableOptionsState"));
  EXPECT_TRUE(Stored(user, u"VDataModelState").isEmpty()) << "the state is not copied";

  // An application reads the copy from its own hive, and the copied stamp (bytes) is valid.
  winstub::Environment env = winstub::CurrentEnvironment();
  env.context = winstub::ProcessContext::Application;
  winstub::SetEnvironment(env);
  Provider app;
  EXPECT_EQ(app.IsDataModelInfoNuggetsCacheValid(a_), 1);
  EXPECT_EQ(app.IsDataModelStateCacheValid(a_), -1);
}

// A process that dies inside the registry write leaves the old value, whole.
TEST_F(DataSourceProviderTest, AWriteCutShortByACrashLeavesTheOldValue) {
  Provider p;
  const ByteBuffer old = Bytes({1, 2, 3, 4});
  p.SaveDataModelState(a_, old);
  const LONG oldStamp = PortCache(a_, kPortA).GetCachedLongValue(DataSourceProvider::kStampValue, -1);
  StoreDeviceSettings(a_, 5001);  // the stamp the child would write differs

  ASSERT_TRUE(tamrix_test::DiesInsideAStateWrite([&](const std::function<void()>& arm) {
    HANDLE h = printerA_.Open();
    Provider inChild;
    ByteBuffer big(64 * 1024);
    arm();
    inChild.SaveDataModelState(h, big);
  }));

  Provider after;
  ByteBuffer out;
  after.LoadDataModelState(a_, out);
  EXPECT_EQ(out, old);
  EXPECT_EQ(PortCache(a_, kPortA).GetCachedLongValue(DataSourceProvider::kStampValue, -1), oldStamp);
}

}  // namespace
