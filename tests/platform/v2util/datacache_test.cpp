// DataCache: whole values written, read and deleted under a port's or printer's key, the
// checksum over them, hives and hostile port names.
#include "v2util/datacache.h"

#include <gtest/gtest.h>

#include "services_fixture.h"
#include "v2util/crc32.h"
#include "v2util/exceptions.h"
#include "win/environment.h"

namespace {

// Writes values through one cache object and reads them back through others, to show that the key
// chosen by port name, printer handle and hive holds the data, not the object. The checksum tests
// store the same content in different orders and places, then alter one value at a time. They all
// start from this seed, because checksums can be compared only when their seeds agree. Later tests
// check the key path made from odd port names and the hive picked for each process context.
constexpr DWORD kSeed = 0x534B47B9;

class DataCacheTest : public v2util_test::PrinterFixture {};

TEST_F(DataCacheTest, WriteReadDelete) {
  DataCache cache(use_, u"IP_10.0.0.7", 0xFFFFFFFF, true);
  // The two-byte size is a marker that shows whether a failed read changed the buffer.
  ByteBuffer out(2);
  EXPECT_FALSE(cache.GetCachedBytesValue(u"VDataModelState", out));
  EXPECT_EQ(out.getDword(), 2u) << "an absent value leaves the buffer";
  EXPECT_EQ(cache.GetCachedLongValue(u"VInstallableOptionsState", -1), -1);

  const BYTE blob[] = {1, 2, 3};
  cache.SetCachedValue(u"VDataModelState", ByteBuffer(blob, 3), false);
  cache.SetCachedValue(u"VInstallableOptionsState", LONG{0x1234}, false);
  FILETIME t{1, 1};
  ASSERT_TRUE(cache.GetCachedBytesValue(u"VDataModelState", out, &t));
  EXPECT_EQ(out, ByteBuffer(blob, 3));
  EXPECT_EQ(cache.GetCachedLongValue(u"VInstallableOptionsState", -1), 0x1234);
  ASSERT_TRUE(cache.GetCachedBytesValue(u"VInstallableOptionsState", out)) << "a long reads as its bytes";
  EXPECT_EQ(out, ByteBuffer::createFromLongValue(0x1234));
  // A value that is not the size of a LONG gives the caller's default, just as an absent one does.
  EXPECT_EQ(cache.GetCachedLongValue(u"VDataModelState", -1), -1) << "3 bytes are no long";

  // Another object on the same port sees the same values.
  DataCache again(nullptr, u"IP_10.0.0.7", 0xFFFFFFFF, false);
  EXPECT_EQ(again.GetCachedLongValue(u"VInstallableOptionsState", -1), 0x1234);

  cache.DeleteCache(u"VInstallableOptionsState", false);
  cache.DeleteCache(u"VInstallableOptionsState", false);  // absent is fine
  // The other object answered 0x1234 before the deletion and answers the default now, so each read
  // goes to the stored value and not to a copy kept in the object.
  EXPECT_EQ(again.GetCachedLongValue(u"VInstallableOptionsState", -1), -1);
  EXPECT_TRUE(again.GetCachedBytesValue(u"VDataModelState", out));
}

TEST_F(DataCacheTest, CopiedStampBytesReadBackAsALong) {
  DataCache machine(use_, HKEY_LOCAL_MACHINE, u"P1", 0xFFFFFFFF, true);
  machine.SetCachedValue(u"VInstallableOptionsState", LONG{77}, false);
  ByteBuffer stamp;
  ASSERT_TRUE(machine.GetCachedBytesValue(u"VInstallableOptionsState", stamp));
  // The same object now works on the user hive, under the same port name.
  machine.SetHKEY(HKEY_CURRENT_USER);
  EXPECT_EQ(machine.GetCachedLongValue(u"VInstallableOptionsState", -1), -1) << "the user hive is separate";
  // The stamp is written as raw bytes, yet it reads back as the long 77, so a four-byte value
  // counts as a long even when it was stored as bytes.
  machine.SetCachedValue(u"VInstallableOptionsState", stamp, false);
  EXPECT_EQ(machine.GetCachedLongValue(u"VInstallableOptionsState", -1), 77);
}

TEST_F(DataCacheTest, ChecksumCoversEveryValueAndStartsAtTheSeed) {
  DataCache cache(use_, u"P2", kSeed, true);
  EXPECT_EQ(cache.GetCurrentCRC(), kSeed) << "an empty cache answers the seed";
  const BYTE a[] = {1}, b[] = {2};
  cache.SetCachedValue(u"B", ByteBuffer(a, 1), false);
  cache.SetCachedValue(u"a", ByteBuffer(b, 1), false);
  const DWORD both = cache.GetCurrentCRC();
  EXPECT_NE(both, kSeed);
  // Each line is name, registry type and size in bytes; type 3 is REG_BINARY. Ordering by code
  // unit would put B (0x42) before a (0x61).
  EXPECT_EQ(cache.Dump(), CXString(u"a 3 1\nB 3 1\n")) << "checksum order: names without case";

  // The same content written in another order, elsewhere, gives the same checksum.
  DataCache other(use_, u"P3", kSeed, true);
  other.SetCachedValue(u"a", ByteBuffer(b, 1), false);
  other.SetCachedValue(u"B", ByteBuffer(a, 1), false);
  EXPECT_EQ(other.GetCurrentCRC(), both);
  EXPECT_NE(DataCache(use_, u"P3", 0, false).GetCurrentCRC(), both) << "the seed counts";

  // Each change must move the checksum. The type case also grows the value from one byte to four,
  // and the new value is empty, so its mere presence has to count.
  const struct {
    const char* what;
    void (*change)(DataCache&);
  } changes[] = {
      {"value bytes", [](DataCache& c) { const BYTE x[] = {9}; c.SetCachedValue(u"a", ByteBuffer(x, 1), false); }},
      {"value type", [](DataCache& c) { c.SetCachedValue(u"a", LONG{2}, false); }},
      {"new value", [](DataCache& c) { c.SetCachedValue(u"c", ByteBuffer(), false); }},
      {"deleted value", [](DataCache& c) { c.DeleteCache(u"B", false); }},
  };
  for (const auto& ch : changes) {
    DataCache scratch(use_, u"P4", kSeed, true);
    scratch.SetCachedValue(u"B", ByteBuffer(a, 1), false);
    scratch.SetCachedValue(u"a", ByteBuffer(b, 1), false);
    // Every round uses port P4, so this also checks that the previous round's deletions left
    // nothing behind.
    ASSERT_EQ(scratch.GetCurrentCRC(), both);
    ch.change(scratch);
    EXPECT_NE(scratch.GetCurrentCRC(), both) << ch.what;
    scratch.DeleteCache(u"a", false);
    scratch.DeleteCache(u"B", false);
    // Only one round creates c; in the others this deletes an absent value, which is allowed.
    scratch.DeleteCache(u"c", true);
  }
}

TEST_F(DataCacheTest, HostilePortNamesStayBelowThePortsKey) {
  DataCache plain(use_, u"srv,p", kSeed, true);
  DataCache unc(use_, u"\\\\srv\\p", kSeed, true);
  DataCache parent(use_, u"..\\..\\Printers", kSeed, true);
  DataCache empty(use_, u"", kSeed, true);
  for (const DataCache* c : {&plain, &unc, &parent, &empty}) {
    const std::u16string_view path = c->GetKeyPath().view();
    // The root ends in a backslash, so what follows it is the port's own key name. With no further
    // backslash in it, a name such as "..\\..\\Printers" stays one component and cannot climb out.
    const std::u16string_view root = u"Software\\Velto\\DataCache\\Ports\\";
    ASSERT_EQ(path.substr(0, root.size()), root);
    EXPECT_EQ(path.substr(root.size()).find(u'\\'), std::u16string_view::npos) << c->GetKeyPath().GetAsUtf8();
  }
  unc.SetCachedValue(u"V", LONG{1}, false);
  EXPECT_EQ(DataCache(use_, u"\\\\srv\\p", kSeed, false).GetCachedLongValue(u"V", 0), 1);
  // The value stored for the UNC name must not show up under the empty name, which gets a key of
  // its own.
  EXPECT_EQ(empty.GetCachedLongValue(u"V", 0), 0);
}

TEST_F(DataCacheTest, PrinterCacheAndHiveByContext) {
  DataCache own(use_, kSeed, true);  // spooler context: the machine hive
  EXPECT_EQ(own.GetHKEY(), HKEY_LOCAL_MACHINE);
  own.SetCachedValue(u"X", LONG{5}, false);
  // Another handle with the hive named outright finds the value, so the spooler context did write
  // to the machine hive.
  EXPECT_EQ(DataCache(admin_, HKEY_LOCAL_MACHINE, kSeed, false).GetCachedLongValue(u"X", 0), 5);
  EXPECT_EQ(DataCache(admin_, u"IP_10.0.0.7", kSeed, false).GetCachedLongValue(u"X", 0), 0)
      << "the printer's cache is not the port's";

  // Only the context is changed in the copied environment, so the different hive below comes from
  // that alone.
  winstub::Environment env = winstub::CurrentEnvironment();
  env.context = winstub::ProcessContext::Application;
  winstub::SetEnvironment(env);
  EXPECT_EQ(DataCache(use_, u"IP_10.0.0.7", kSeed, false).GetHKEY(), HKEY_CURRENT_USER);

  // Without a port name the handle is the only way to find the key, so a null or invalid one
  // throws whatever the flag is.
  EXPECT_THROW(DataCache(nullptr, kSeed, true), ExceptionDataCacheFailure);
  EXPECT_THROW(DataCache(INVALID_HANDLE_VALUE, kSeed, false), ExceptionDataCacheFailure);
}

}  // namespace
