// Process-wide caches: hits need the CRC and the bytes, copies stay independent, sizes
// stay bounded, and threads may use them at once.
#include "v2util/globalcaches.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The caches are static and outlive a test. Clearing before makes the exact counts valid whatever
// ran earlier, and clearing after keeps entries from reaching later tests.
class GlobalCachesTest : public ::testing::Test {
 protected:
  void SetUp() override { GlobalCaches::ClearAll(); }
  void TearDown() override { GlobalCaches::ClearAll(); }
};

const BYTE kPartA[] = {1, 0, 1, 0, 4, 0, 'a', 0, 'b', 0};
const BYTE kPartB[] = {1, 0, 1, 0, 4, 0, 'x', 0, 'y', 0};  // same size, other bytes

// Copies exactly three bytes, so the text must have at least three characters and its terminator
// is left out. New buffers are made on each call, which lets the tests tell a shared buffer from
// an equal one by its pointer.
GlobalCaches::PropertyBagEntries Bag(const char* text) {
  return {{1, std::make_shared<ByteBuffer>(reinterpret_cast<const BYTE*>(text), 3)},
          {23, std::make_shared<ByteBuffer>(ByteBuffer::createFromLongValue(7))}};
}

// The CRC selects the entry and the stored bytes confirm it. The test walks through an empty
// cache, a hit, three near misses and a replacement.
TEST_F(GlobalCachesTest, PropertyBagHitNeedsCrcAndBytes) {
  EXPECT_FALSE(GlobalCaches::CheckVDevmodePropertyBagCache(0x1234, kPartA, sizeof kPartA));
  const auto bag = Bag("abc");
  GlobalCaches::AddVDevmodePropertyBagCacheEntry(0x1234, kPartA, sizeof kPartA, bag);

  auto hit = GlobalCaches::CheckVDevmodePropertyBagCache(0x1234, kPartA, sizeof kPartA);
  ASSERT_TRUE(hit);
  ASSERT_EQ(hit->size(), 2u);
  // The cache keeps buffers of its own (the caller's module may be unloaded before it),
  // and shares them with every hit.
  ASSERT_TRUE((*hit)[0].second);
  // Comparing the shared pointers shows that the buffers are different objects, and the next line
  // compares what they hold.
  EXPECT_NE((*hit)[0].second, bag[0].second);
  EXPECT_EQ(*(*hit)[0].second, *bag[0].second);
  EXPECT_EQ(GlobalCaches::CheckVDevmodePropertyBagCache(0x1234, kPartA, sizeof kPartA)->at(0).second,
            (*hit)[0].second);
  EXPECT_EQ((*hit)[1].first, 23);

  // A CRC collision with other bytes, or a shorter part, is a miss.
  EXPECT_FALSE(GlobalCaches::CheckVDevmodePropertyBagCache(0x1234, kPartB, sizeof kPartB));
  // The shortened part is a prefix of the stored one, so a comparison of just the given length
  // would match. The stored length has to be compared too.
  EXPECT_FALSE(GlobalCaches::CheckVDevmodePropertyBagCache(0x1234, kPartA, sizeof kPartA - 1));
  EXPECT_FALSE(GlobalCaches::CheckVDevmodePropertyBagCache(0x1235, kPartA, sizeof kPartA));
  // The colliding part's parse then replaces the entry.
  GlobalCaches::AddVDevmodePropertyBagCacheEntry(0x1234, kPartB, sizeof kPartB, Bag("xyz"));
  // The CRC alone is the key, so the second part overwrites the first. The old bytes now miss, and
  // the count stays at 1 instead of growing to 2.
  EXPECT_FALSE(GlobalCaches::CheckVDevmodePropertyBagCache(0x1234, kPartA, sizeof kPartA));
  EXPECT_TRUE(GlobalCaches::CheckVDevmodePropertyBagCache(0x1234, kPartB, sizeof kPartB));
  EXPECT_EQ(GlobalCaches::GetPropertyBagCount(), 1u);
}

// Unlike the property bags, lists are independent of the caller in both directions: neither the
// list that was added nor the one handed out may be a way into the cache.
TEST_F(GlobalCachesTest, ListCacheCopiesAndComparesBytes) {
  AttributeBytesIndexedList list;
  list.SetAttributeBytes(36, AttributeBytesOptionValue(7891));
  GlobalCaches::AddVDevmodeAttributeBytesIndexedListCacheEntry(u"VDevmodeDocPropABILCache", 1, 0x99, kPartA,
                                                               sizeof kPartA, list);
  // The entry was stored with 7891. If the cache referred to the caller's list, the hit below
  // would read 7894.
  list.SetAttributeBytes(36, AttributeBytesOptionValue(7894));  // the cache kept its own copy

  AttributeBytesIndexedList out;
  // This marker attribute shows what a lookup does to the output: it must survive the two misses
  // and be gone after the hit.
  out.SetAttributeBytes(1, AttributeBytesBooleanValue(true));
  // CRC and bytes match the stored entry here and only the name space differs, so the name space
  // must be part of the lookup.
  EXPECT_FALSE(GlobalCaches::CheckVDevmodeAttributeBytesIndexedListCache(2, 0x99, kPartA, sizeof kPartA, out));
  EXPECT_FALSE(GlobalCaches::CheckVDevmodeAttributeBytesIndexedListCache(1, 0x99, kPartB, sizeof kPartB, out));
  EXPECT_EQ(out.GetCount(), 1u);  // misses leave the list alone
  ASSERT_TRUE(GlobalCaches::CheckVDevmodeAttributeBytesIndexedListCache(1, 0x99, kPartA, sizeof kPartA, out));
  EXPECT_EQ(out.GetOptionValue(36), 7891u);
  // A hit replaces the output list as a whole. Merging into it would have kept attribute 1.
  EXPECT_EQ(out.GetAttributeBytes(1), nullptr);

  out.SetAttributeBytes(36, AttributeBytesOptionValue(1));  // changing the copy changes no cache
  AttributeBytesIndexedList again;
  ASSERT_TRUE(GlobalCaches::CheckVDevmodeAttributeBytesIndexedListCache(1, 0x99, kPartA, sizeof kPartA, again));
  EXPECT_EQ(again.GetOptionValue(36), 7891u);

  // The device-capabilities name space lives in its own cache.
  AttributeBytesIndexedList caps;
  caps.SetAttributeBytes(2, AttributeBytesIntegerValue(5));
  GlobalCaches::AddVDevmodeAttributeBytesIndexedListCacheEntry(u"VDevmodeDeviceCapsABILCache", 2, 0x99, kPartA,
                                                               sizeof kPartA, caps);
  ASSERT_TRUE(GlobalCaches::CheckVDevmodeAttributeBytesIndexedListCache(2, 0x99, kPartA, sizeof kPartA, out));
  EXPECT_EQ(out.GetIntegerValue(2), 5);
  // The total runs over both caches, with one entry in each. The equal CRC and bytes did not make
  // the second entry replace the first.
  EXPECT_EQ(GlobalCaches::GetListCount(), 2u);
}

TEST_F(GlobalCachesTest, HalftonesByFullKey) {
  // The 1 by 1 size and one-byte buffer are placeholders, so a miss that writes to the output can
  // be noticed.
  std::pair<SIZE, ByteBuffer> out{{1, 1}, ByteBuffer(1)};
  EXPECT_FALSE(GlobalCaches::CheckPCLHalftonesCache(u"KP07_5240_600", out));
  GlobalCaches::AddPCLHalftonesCacheEntry(u"KP07_5240_600", {{16, 8}, ByteBuffer(128)});
  // This key lacks just the last character of the stored one, so matching by prefix would be
  // caught.
  EXPECT_FALSE(GlobalCaches::CheckPCLHalftonesCache(u"KP07_5240_60", out));
  EXPECT_EQ(out.first.cx, 1);
  ASSERT_TRUE(GlobalCaches::CheckPCLHalftonesCache(u"KP07_5240_600", out));
  EXPECT_EQ(out.first.cx, 16);
  EXPECT_EQ(out.first.cy, 8);
  // getDword gives the buffer's length, not its contents: 128 here, and 3 for a bag buffer holding
  // "abc".
  EXPECT_EQ(out.second.getDword(), 128u);
}

// With a limit of 8 as an example, CRCs 0 to 7 fill the cache and the lookup refreshes 0. Four new
// entries then push out 1 to 4, so 0 and 7 are still found while 1 is not.
TEST_F(GlobalCachesTest, SizeIsBoundedAndTheLeastRecentGoes) {
  const size_t max = GlobalCaches::kMaxPropertyBagEntries;
  for (DWORD crc = 0; crc < max; ++crc) GlobalCaches::AddVDevmodePropertyBagCacheEntry(crc, kPartA, sizeof kPartA, Bag("abc"));
  // A lookup alone must renew an entry. If only adding did so, CRC 0 would be the oldest and the
  // first to go.
  ASSERT_TRUE(GlobalCaches::CheckVDevmodePropertyBagCache(0, kPartA, sizeof kPartA));  // 0 is now recent
  // Starting at 1000 keeps the new CRCs apart from the first batch, so they add entries instead of
  // replacing some.
  for (DWORD crc = 1000; crc < 1000 + max / 2; ++crc)
    GlobalCaches::AddVDevmodePropertyBagCacheEntry(crc, kPartA, sizeof kPartA, Bag("abc"));
  EXPECT_EQ(GlobalCaches::GetPropertyBagCount(), max);
  EXPECT_TRUE(GlobalCaches::CheckVDevmodePropertyBagCache(0, kPartA, sizeof kPartA));
  EXPECT_FALSE(GlobalCaches::CheckVDevmodePropertyBagCache(1, kPartA, sizeof kPartA));
  EXPECT_TRUE(GlobalCaches::CheckVDevmodePropertyBagCache(static_cast<DWORD>(max - 1), kPartA, sizeof kPartA));

  // The thousand distinct keys per cache are meant to exceed both limits. The lists differ only in
  // CRC and go to one name space, so the total must equal the limit of a single cache.
  for (int i = 0; i < 1000; ++i) {
    CXString key;
    key.Format(u"key%d", i);
    GlobalCaches::AddPCLHalftonesCacheEntry(key, {{4, 4}, ByteBuffer(16)});
    AttributeBytesIndexedList list;
    GlobalCaches::AddVDevmodeAttributeBytesIndexedListCacheEntry(u"VDevmodeDocPropABILCache", 1, i, kPartA,
                                                                 sizeof kPartA, list);
  }
  EXPECT_EQ(GlobalCaches::GetHalftoneCount(), GlobalCaches::kMaxHalftoneEntries);
  EXPECT_EQ(GlobalCaches::GetListCount(), GlobalCaches::kMaxListEntriesPerCache);
}

// Eight threads look up and add at once. The expectations check that a hit holds complete content
// for its own key, whichever thread stored it.
TEST_F(GlobalCachesTest, ThreadsShareTheCaches) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (DWORD i = 0; i < 2000; ++i) {
        // 7 and 100 share no factor, so a thread visits the whole range of 100 CRCs 20 times in
        // its 2000 rounds. Thread 0 starts 0, 7, 14 and thread 1 starts 1, 8, 15, which makes them
        // meet on the same keys in a different order.
        const DWORD crc = (i * 7 + t) % 100;
        if (auto hit = GlobalCaches::CheckVDevmodePropertyBagCache(crc, kPartA, sizeof kPartA)) {
          EXPECT_EQ((*hit)[0].second->getDword(), 3u);
        } else {
          // Lookup and add are separate calls, so two threads can both miss and both add the same
          // CRC. They store equal content, so later hits read the same whichever add came last.
          GlobalCaches::AddVDevmodePropertyBagCacheEntry(crc, kPartA, sizeof kPartA, Bag("abc"));
        }
        AttributeBytesIndexedList list;
        if (!GlobalCaches::CheckVDevmodeAttributeBytesIndexedListCache(1, crc, kPartA, sizeof kPartA, list)) {
          // The CRC is both the attribute id and its value, so a list returned for the wrong key
          // would show in the check below.
          list.SetAttributeBytes(crc, AttributeBytesIntegerValue(static_cast<LONG>(crc)));
          GlobalCaches::AddVDevmodeAttributeBytesIndexedListCacheEntry(u"VDevmodeDocPropABILCache", 1, crc, kPartA,
                                                                       sizeof kPartA, list);
        } else {
          EXPECT_EQ(list.GetIntegerValue(crc), static_cast<LONG>(crc));
        }
      }
    });
  }
  // The threads must be joined before the vector is destroyed, because destroying a joinable
  // thread ends the process. It also means the count below is read after the last add.
  for (auto& th : threads) th.join();
  EXPECT_LE(GlobalCaches::GetPropertyBagCount(), GlobalCaches::kMaxPropertyBagEntries);
}

}  // namespace
