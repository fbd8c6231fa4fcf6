// Settings blob: one list per name space, the byte form, and forged blobs.
#include "v2util/persistentattributes.h"

#include <gtest/gtest.h>

#include "v2util/crc32.h"

namespace {

// Builds an equal list on each call, so the tests can use it both as input and as the expected
// result after a round trip.
AttributeBytesIndexedList DocProp() {
  AttributeBytesIndexedList list;
  list.SetAttributeBytes(36, AttributeBytesOptionValue(7891));
  list.SetAttributeBytes(960, AttributeBytesStringValue(u"1234"));
  return list;
}

// Two binary values of different length, 5 and 2 bytes, test that lengths survive storage. The id
// 0xFFF7 is too large for a signed 16-bit number, so reading it back through one would lose the
// entry.
AttributeBytesIndexedList DeviceCaps() {
  AttributeBytesIndexedList list;
  const BYTE payload[] = {1, 2, 3, 4, 5};
  list.SetAttributeBytes(2, AttributeBytesDataBlobValue(ByteBuffer(payload, 5), true));
  list.SetAttributeBytes(0xFFF7, AttributeBytesDataBlobValue(ByteBuffer(payload, 2), true));
  return list;
}

TEST(PersistentAttributes, NameSpacesRoundTrip) {
  EXPECT_NE(PersistentAttributes::GetDataModelDocPropNameSpaceId(),
            PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId());
  PersistentAttributes pa;
  // Added out of order: the blob is written in ascending name-space order.
  pa.SetAttributeBytesListForNameSpace(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId(), DeviceCaps());
  pa.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), DocProp());
  const ByteBuffer blob = pa.GetPersistentAttributesState();
  // The first 16 bytes are compared exactly because stored blobs depend on them. After the four
  // mark bytes come numbers with the low byte first: version 1, count 2 and the first name-space
  // id, which must be the lower of the two.
  const std::vector<BYTE> head(blob.bytes().begin(), blob.bytes().begin() + 16);
  EXPECT_EQ(head, (std::vector<BYTE>{'T', 'P', 'A', '1', 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));

  const PersistentAttributes back(blob, false, nullptr);
  ASSERT_TRUE(back.IsValid());
  AttributeBytesIndexedList docProp;
  // The getter returns the raw form, so the lists are imported before they can be compared value
  // by value.
  docProp.ImportFromRawList(back.GetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId()));
  EXPECT_EQ(docProp, DocProp());
  AttributeBytesIndexedList caps;
  caps.ImportFromRawList(back.GetAttributeBytesListForNameSpace(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId()));
  EXPECT_EQ(caps, DeviceCaps());
  // Asking for an absent name space gives an empty list and leaves the object valid.
  EXPECT_TRUE(back.GetAttributeBytesListForNameSpace(7).IsEmpty());
  // Writing the parsed object again gives the same bytes, so loading and saving without changes
  // does not alter a stored blob.
  EXPECT_EQ(back.GetPersistentAttributesState(), blob);
}

TEST(PersistentAttributes, ReplacingANameSpaceKeepsTheOthers) {
  PersistentAttributes pa;
  pa.SetAttributeBytesListForNameSpace(1, DocProp());
  pa.SetAttributeBytesListForNameSpace(2, DeviceCaps());
  // Starts from the serialized form, so name space 2 is known here only through the blob and must
  // be carried along when name space 1 is replaced.
  PersistentAttributes rebuilt(pa.GetPersistentAttributesState());
  AttributeBytesIndexedList changed = DocProp();
  changed.SetAttributeBytes(36, AttributeBytesOptionValue(7894));
  rebuilt.SetAttributeBytesListForNameSpace(1, changed);
  const PersistentAttributes back(rebuilt.GetPersistentAttributesState());
  AttributeBytesIndexedList docProp, caps;
  docProp.ImportFromRawList(back.GetAttributeBytesListForNameSpace(1));
  caps.ImportFromRawList(back.GetAttributeBytesListForNameSpace(2));
  EXPECT_EQ(docProp.GetOptionValue(36), 7894u);
  EXPECT_EQ(caps, DeviceCaps());
}

TEST(PersistentAttributes, HashOfTheDocPropStateIsStable) {
  // The devmode stores Hash32 of the DocProp raw-list state: equal settings, equal hash.
  PersistentAttributes a, b;
  a.SetAttributeBytesListForNameSpace(1, DocProp());
  b.SetAttributeBytesListForNameSpace(2, DeviceCaps());
  // The second object has an additional name space and receives its lists in the other order.
  // Neither may influence the hash, which covers only the raw state of name space 1.
  b.SetAttributeBytesListForNameSpace(1, DocProp());
  auto hash = [](const PersistentAttributes& pa) {
    return Hash32::GetHash32(
        PersistentAttributes(pa.GetPersistentAttributesState()).GetAttributeBytesListForNameSpace(1).GetAttributeBytesRawListState());
  };
  EXPECT_EQ(hash(a), hash(b));
}

// Writes the 12 header bytes. Only the low byte of the version is kept, which is enough for the
// small versions used here, while the count is written in full: 0x10000000 becomes 0, 0, 0, 0x10.
std::vector<BYTE> BlobHeader(DWORD version, DWORD count) {
  return {'T', 'P', 'A', '1', BYTE(version), 0, 0, 0, BYTE(count), BYTE(count >> 8), BYTE(count >> 16), BYTE(count >> 24)};
}

// Appends id, length and list, the numbers with the low byte first. The length is a separate
// argument and is not taken from the list, so a test can state one that does not fit.
void PutSpace(std::vector<BYTE>& b, DWORD id, const std::vector<BYTE>& list, DWORD length) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(id >> (8 * i)));
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(length >> (8 * i)));
  b.insert(b.end(), list.begin(), list.end());
}

// The forged blobs are small departures from a valid form, and one defect is enough to reject the
// whole blob. Parts that were read before the defect must not be kept.
TEST(PersistentAttributes, ForgedBlobsHoldNoNameSpace) {
  const std::vector<BYTE> emptyList{'A', 'B', 'L', '1', 0, 0, 0, 0};
  std::vector<BYTE> good = BlobHeader(1, 1);
  PutSpace(good, 1, emptyList, 8);
  std::vector<BYTE> repeated = BlobHeader(1, 2);
  PutSpace(repeated, 1, emptyList, 8);
  PutSpace(repeated, 1, emptyList, 8);
  std::vector<BYTE> descending = BlobHeader(1, 2);
  PutSpace(descending, 2, emptyList, 8);
  PutSpace(descending, 1, emptyList, 8);
  std::vector<BYTE> longer = BlobHeader(1, 1);
  // Claims 9 bytes where only 8 follow.
  PutSpace(longer, 1, emptyList, 9);
  std::vector<BYTE> badList = BlobHeader(1, 1);
  // The outer lengths fit here, but the list itself announces one entry and ends. The lists inside
  // have to be checked too, not just the frame around them.
  PutSpace(badList, 1, {'A', 'B', 'L', '1', 1, 0, 0, 0}, 8);
  std::vector<BYTE> trailing = good;
  trailing.push_back(0);
  const struct {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"version 2", BlobHeader(2, 0)},
      {"count past the end", BlobHeader(1, 0x10000000)},
      {"repeated name space", repeated},
      {"descending name spaces", descending},
      {"length past the end", longer},
      {"malformed list", badList},
      {"trailing byte", trailing},
      {"foreign bytes", {'V', 'L', 'N', '1', 0, 0}},
  };
  // The valid blob is checked first and must pass. Otherwise a mistake in the two helpers could
  // make the forged cases fail for the wrong reason.
  ASSERT_TRUE(PersistentAttributes(good.data(), static_cast<DWORD>(good.size())).IsValid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The count row is a 12-byte blob that claims 268,435,456 name spaces, so the count has to be
    // held against the bytes that are really there.
    const PersistentAttributes pa(c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    EXPECT_FALSE(pa.IsValid());
    // In the repeated and trailing cases name space 1 is well formed in itself, so these lines
    // prove that it is dropped together with the rest.
    EXPECT_FALSE(pa.HasNameSpace(1));
    EXPECT_TRUE(pa.GetAttributeBytesListForNameSpace(1).IsEmpty());
  }
  // Nothing stored yet is not an error.
  EXPECT_TRUE(PersistentAttributes(ByteBuffer()).IsValid());
}

}  // namespace
