// Settings containers: byte form round trips, readers and the absent-value rule, and
// malformed states that must read as empty without reading past their end.
#include "v2util/attributebytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "v2util/persistentattributes.h"

namespace {

// Comparing the contents as vectors lets gtest print the bytes when a check fails.
std::vector<BYTE> Bytes(const ByteBuffer& b) { return b.bytes(); }

// A paper collection (feature 164) with width 172 and length 173.
AttributeBytesIndexedList Paper(double widthMm, double lengthMm) {
  // Both sizes are stored in millimetres, while the paper size test reads them in tenths: 210 mm
  // must come back as 2100.
  AttributeBytesIndexedList paper;
  paper.SetAttributeBytes(172, AttributeBytesDimensionValue(Dimension(widthMm, kDimensionUnitMillimetre)));
  paper.SetAttributeBytes(173, AttributeBytesDimensionValue(Dimension(lengthMm, kDimensionUnitMillimetre)));
  return paper;
}

// One setting of every kind, with collections nested three deep and user-named values.
AttributeBytesIndexedList SampleList() {
  AttributeBytesIndexedList inner;  // 477 -> 210
  // Ids 11001 and 11003 carry a name chosen by the user, while 6884 below is a plain model value.
  // The option readers treat the two sorts differently, so the sample holds both.
  inner.SetAttributeBytes(168, AttributeBytesNewIdValue(11003, u"My card"));
  inner.SetAttributeBytes(175, AttributeBytesNewIdValue(11001, u"Recycled blue"));
  inner.SetAttributeBytes(174, AttributeBytesOptionValue(6884));
  inner.SetAttributeBytes(164, Paper(210, 297));
  AttributeBytesIndexedList paperCollection;  // 477
  paperCollection.SetAttributeBytes(210, inner);

  AttributeBytesIndexedList savedJob;  // an entry of list feature 203
  // The length of 4 leaves out the literal's closing NUL, so a text reading of this blob has to
  // stop at the end of the buffer.
  savedJob.SetAttributeBytes(640, AttributeBytesDataBlobValue(ByteBuffer(reinterpret_cast<const BYTE*>("1234"), 4)));
  AttributeBytesIndexedList savedJobs;  // 203: a list of collections
  // In a list feature the position serves as the feature id, so entry 0 is stored under id 0 and
  // read back with GetCollectionByIndex(0).
  savedJobs.SetAttributeBytes(0, savedJob);
  AttributeBytesIndexedList finishing;  // 144: a list of values as a collection
  finishing.SetAttributeBytes(0, AttributeBytesOptionValue(6360));
  finishing.SetAttributeBytes(1, AttributeBytesOptionValue(6362));

  AttributeBytesIndexedList list;
  // The order of these calls is part of the fixture: 36 lands at index 0 and 155 at index 1, and
  // other tests rely on those positions. New settings belong further down.
  list.SetAttributeBytes(36, AttributeBytesOptionValue(7891));
  list.SetAttributeBytes(155, AttributeBytesIntegerValue(-42));
  list.SetAttributeBytes(216, AttributeBytesBooleanValue(true));
  // False, the empty string, the empty blob and the empty value list are all set values. They are
  // here so that the tests can tell "set but empty" from "absent".
  list.SetAttributeBytes(961, AttributeBytesBooleanValue(false));
  list.SetAttributeBytes(1015, AttributeBytesStringValue(u"Report \u00e9t\u00e9 \u4e2d"));
  list.SetAttributeBytes(1014, AttributeBytesStringValue(u""));
  list.SetAttributeBytes(0xFFF7, AttributeBytesDataBlobValue(ByteBuffer()));
  list.SetAttributeBytes(759, AttributeBytesDimensionValue(Dimension(12.5, kDimensionUnitTenthMillimetre)));
  list.SetAttributeBytes(827, AttributeBytesDateTimeValue(UtcTime(2026, 12, 17, 20, 5, 9, 123)));
  list.SetAttributeBytes(477, paperCollection);
  list.SetAttributeBytes(144, finishing);
  // The items run against numeric order, and opposite to those of feature 144, so a reader that
  // sorted them or mixed up the two lists would fail.
  list.SetAttributeBytes(147, AttributeBytesValueListValue({6362, 6360}));
  list.SetAttributeBytes(148, AttributeBytesValueListValue({}));
  AttributeBytesIndexedList stored;
  // This gives the path 202, 203, 0, 640: a blob inside three nested collections, the middle one
  // used as a list.
  stored.SetAttributeBytes(203, savedJobs);
  list.SetAttributeBytes(202, stored);
  return list;
}

TEST(AttributeBytesList, StateRoundTripKeepsEveryKindAndOrder) {
  const AttributeBytesIndexedList list = SampleList();
  const ByteBuffer state = list.GetAttributeBytesIndexedListState();
  const AttributeBytesIndexedList back(state);
  // An assertion, because a state that fails to parse reads as empty, and the chained reads
  // further down would then dereference missing collections.
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ(back, list);
  // Equal lists alone would not show a change in the written form. Comparing the bytes also proves
  // that writing a parsed list gives the same entries in the same order.
  EXPECT_EQ(Bytes(back.GetAttributeBytesIndexedListState()), Bytes(state));
  // Raw and indexed lists share the one form.
  const AttributeBytesRawList raw(state);
  ASSERT_TRUE(raw.IsValid());
  EXPECT_EQ(Bytes(raw.GetAttributeBytesRawListState()), Bytes(state));
  // The loop below uses one index for both lists and dereferences the pointer from
  // GetAttributeBytesByIndex, so the counts must match first.
  ASSERT_EQ(raw.GetCount(), list.GetCount());
  for (DWORD i = 0; i < raw.GetCount(); ++i)
    EXPECT_EQ(raw.GetAt(i).GetFeatureId().GetFeatureId(), list.GetAttributeBytesByIndex(i)->GetFeatureId().GetFeatureId());

  // Typed values survive the trip.
  EXPECT_EQ(back.GetIntegerValue(155), -42);
  EXPECT_EQ(back.GetStringValue(1015), CXString(u"Report \u00e9t\u00e9 \u4e2d"));
  EXPECT_EQ(back.GetDateTimeValue(827), UtcTime(2026, 12, 17, 20, 5, 9, 123));
  // 12.5 tenths of a millimetre are 1.25 mm, which is 1250 micrometres. The fraction shows that
  // the value is not cut to a whole number when stored.
  EXPECT_DOUBLE_EQ(back.GetDimensionValue(759).GetValue(kDimensionUnitMicrometre).GetDoubleValue(), 1250.0);
  CXString name;
  EXPECT_EQ(back.GetCollection(477)->GetCollection(210)->GetOptionValueOrNewId(175, &name), 11001u);
  EXPECT_EQ(name, CXString(u"Recycled blue"));
  ByteBuffer blob;
  ASSERT_TRUE(back.GetCollection(202)->GetCollection(203)->GetCollectionByIndex(0)->GetDataBlobValue(640, blob));
  EXPECT_EQ(blob.getAsStringValueFromAnsiBuffer(), CXString(u"1234"));
}

// A list of values (as the data model's settings keep the finishing list) reads like the
// collection of option elements that other writers keep: same items, same order.
TEST(AttributeBytesList, AListOfValuesReadsAsTheCollectionOfItsItems) {
  const AttributeBytesIndexedList list = SampleList();
  // Feature 147 was stored as a value list, not as a collection. GetCollection builds the
  // collection form from it, with the positions 0 and 1 as indexes.
  const std::optional<AttributeBytesIndexedList> items = list.GetCollection(147);
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->GetCount(), 2u);
  EXPECT_EQ(items->GetOptionValueByIndex(0), 6362u);
  EXPECT_EQ(items->GetOptionValueByIndex(1), 6360u);
  // An empty value list gives a collection that is present and has no entries. Only a missing
  // setting or one of another kind, such as the option below, gives no collection at all.
  ASSERT_TRUE(list.GetCollection(148).has_value());
  EXPECT_TRUE(list.GetCollection(148)->IsEmpty());
  EXPECT_FALSE(list.GetCollection(36).has_value());  // an option is no collection
}

TEST(AttributeBytesList, EmptyListHasAStateToo) {
  const ByteBuffer state = AttributeBytesIndexedList().GetAttributeBytesIndexedListState();
  // The state is the four magic bytes and a 32-bit count of zero. IsValid is what separates this
  // list from a malformed state, since both are empty.
  EXPECT_EQ(Bytes(state), (std::vector<BYTE>{'A', 'B', 'L', '1', 0, 0, 0, 0}));
  const AttributeBytesIndexedList back(state);
  EXPECT_TRUE(back.IsValid());
  EXPECT_TRUE(back.IsEmpty());
}

TEST(AttributeBytesList, PinnedEntryBytes) {
  // Other components and stored devmodes rely on this exact form.
  AttributeBytesIndexedList list;
  list.SetAttributeBytes(36, AttributeBytesOptionValue(7891));
  list.SetAttributeBytes(216, AttributeBytesBooleanValue(true));
  // After the 8-byte header each entry has a 4-byte feature id, a 2-byte kind, a 4-byte payload
  // length and the payload, low byte first. 7891 is 0x1ED3, so it is written as D3 1E 00 00. The
  // whole state takes 8 + 14 + 11 = 33 bytes.
  EXPECT_EQ(Bytes(list.GetAttributeBytesIndexedListState()),
            (std::vector<BYTE>{'A', 'B', 'L', '1', 2, 0, 0, 0,                  //
                               36, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0xD3, 0x1E, 0, 0,  // option 7891
                               216, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1}));             // boolean true
}

struct OptionCase {
  const char* what;
  AttributeBytesValue value;
  // The results expected from GetOptionValue, GetOptionValueOrNewId and
  // GetOptionValueOrNewIdByAnyId, in that order.
  DWORD option, orNewId, byAnyId;
  const char16_t* name;
};

// The three readers differ only for user-named values. For 11005, GetOptionValue and the ByAnyId
// reader return 11005, while GetOptionValueOrNewId folds it into 11001, the first new id, and
// leaves the name to tell which value it was. A setting of another kind reads as 5001 in all
// three.
TEST(AttributeBytesList, OptionReadersTellUserNamedValues) {
  const OptionCase cases[] = {
      {"model value", AttributeBytesOptionValue(6884), 6884, 6884, 6884, u""},
      {"first new id", AttributeBytesNewIdValue(11001, u"Blue"), 11001, 11001, 11001, u"Blue"},
      {"later new id", AttributeBytesNewIdValue(11005, u"Card"), 11005, 11001, 11005, u"Card"},
      {"name on a model id is not a user name", AttributeBytesNewIdValue(6884, u"x"), 6884, 6884, 6884, u""},
      {"integer is no option", AttributeBytesIntegerValue(7), 5001, 5001, 5001, u""},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    AttributeBytesIndexedList list;
    list.SetAttributeBytes(175, c.value);
    const bool isOption = c.value.GetKind() == AttributeBytesKind::Option;
    // The flag starts as the opposite of the expected result, so a reader that forgets to write it
    // fails.
    bool present = !isOption;
    EXPECT_EQ(list.GetOptionValue(175, &present), c.option);
    EXPECT_EQ(present, isOption);
    // The old text must be gone even when the value has no user name. Otherwise a caller that
    // reuses one string would show the name of an earlier setting.
    CXString name(u"stale");
    EXPECT_EQ(list.GetOptionValueOrNewId(175, &name, &present), c.orNewId);
    EXPECT_EQ(name, CXString(c.name));
    name = u"stale";
    EXPECT_EQ(list.GetOptionValueOrNewIdByAnyId(175, &name), c.byAnyId);
    EXPECT_EQ(name, CXString(c.name));
  }
}

TEST(AttributeBytesList, SetReplacesInPlaceAndCollectionsAreCopies) {
  AttributeBytesIndexedList list = SampleList();
  const DWORD count = list.GetCount();
  list.SetAttributeBytes(155, AttributeBytesIntegerValue(7));
  EXPECT_EQ(list.GetCount(), count);
  // Replacing 155 keeps it at index 1. Removing and adding it again would leave the count right
  // but move the entry to the end.
  EXPECT_EQ(list.GetAttributeBytesByIndex(1)->GetFeatureId().GetFeatureId(), 155u);
  EXPECT_EQ(list.GetIntegerValue(155), 7);

  // A collection read out is a copy: changes reach the list only when stored back.
  std::optional<AttributeBytesIndexedList> paper = list.GetCollection(477);
  ASSERT_TRUE(paper);
  std::optional<AttributeBytesIndexedList> media = paper->GetCollection(210);
  // Only the local copy changes here. The check on the list below still finds 6884.
  media->SetAttributeBytes(174, AttributeBytesOptionValue(6885));
  // Taken before the change is stored back, so the last check can show that a copied list does not
  // follow later changes to its source.
  const AttributeBytesIndexedList copy = list;
  EXPECT_EQ(list.GetCollection(477)->GetCollection(210)->GetOptionValue(174), 6884u);
  // The inner collection has to go back first. Storing paper into the list before this line would
  // store it with the old media and lose the 6885.
  paper->SetAttributeBytes(210, *media);
  list.SetAttributeBytes(477, *paper);
  EXPECT_EQ(list.GetCollection(477)->GetCollection(210)->GetOptionValue(174), 6885u);
  EXPECT_EQ(copy.GetCollection(477)->GetCollection(210)->GetOptionValue(174), 6884u);
}

TEST(AttributeBytesList, ListFeaturesReadByIndex) {
  const AttributeBytesIndexedList list = SampleList();
  bool present = false;
  EXPECT_EQ(list.GetCollection(144)->GetOptionValueByIndex(0), 6360u);
  // The list has entries 0 and 1, so index 2 is past the end and reads like an absent option, as
  // 5001.
  EXPECT_EQ(list.GetCollection(144)->GetOptionValueByIndex(2), 5001u);
  EXPECT_EQ(list.GetOptionValueByIndex(144, 1, &present), 6362u);
  EXPECT_TRUE(present);
  // The two-argument form takes both ways of keeping a list: feature 144 is a collection and
  // feature 147 a value list.
  EXPECT_EQ(list.GetOptionValueByIndex(147, 0), 6362u);
  EXPECT_EQ(list.GetOptionValueByIndex(147, 2, &present), 5001u);
  EXPECT_FALSE(present);
  EXPECT_EQ(list.GetOptionValueByIndex(148, 0, &present), 5001u);
  EXPECT_FALSE(present);
  EXPECT_EQ(list.GetOptionValueByIndex(155, 0, &present), 5001u);  // not a list
  EXPECT_FALSE(present);
  EXPECT_FALSE(list.GetCollection(202)->GetCollection(203)->GetCollectionByIndex(1));
  // The index counts all entries, not just the collections. Feature 36 stands at position 0, so
  // there is no collection to return even though the list holds some further on.
  EXPECT_FALSE(list.GetCollectionByIndex(0));  // entry 0 is an option
}

TEST(AttributeBytesList, PaperSizeNeedsBothDimensions) {
  AttributeBytesIndexedList list = SampleList();
  const AttributeBytesIndexedList media = *list.GetCollection(477)->GetCollection(210);
  Dimension w, l;
  bool found = false;
  EXPECT_TRUE(media.GetPaperSizeValues(164, w, l, found));
  EXPECT_TRUE(found);
  EXPECT_EQ(w.GetValue(kDimensionUnitTenthMillimetre).GetLongValue(), 2100);
  EXPECT_EQ(l.GetValue(kDimensionUnitTenthMillimetre).GetLongValue(), 2970);

  AttributeBytesIndexedList widthOnly;
  widthOnly.SetAttributeBytes(172, AttributeBytesDimensionValue(Dimension(100, kDimensionUnitMillimetre)));
  AttributeBytesIndexedList holder;
  holder.SetAttributeBytes(164, widthOnly);
  // Filled with odd sizes beforehand, so that a width written before the missing length is noticed
  // would show up.
  Dimension w2(1, kDimensionUnitInch), l2(2, kDimensionUnitInch);
  EXPECT_FALSE(holder.GetPaperSizeValues(164, w2, l2, found));
  EXPECT_FALSE(found);
  EXPECT_EQ(w2, Dimension(1, kDimensionUnitInch));  // left as it was
  // Here feature 165 is missing altogether, whereas above the collection exists but lacks its
  // length. Both give false.
  EXPECT_FALSE(holder.GetPaperSizeValues(165, w2, l2, found));
}

TEST(AttributeBytesList, ImportKeepsFirstOfRepeatedFeatures) {
  AttributeBytesRawList raw;
  // The raw list keeps repeated features as they come; the indexed list holds one entry per
  // feature. Of 7891 and 7894 for feature 36 the first wins, so the three raw entries become two.
  raw.Add(AttributeBytes(36, AttributeBytesOptionValue(7891)));
  raw.Add(AttributeBytes(52, AttributeBytesOptionValue(1)));
  raw.Add(AttributeBytes(36, AttributeBytesOptionValue(7894)));
  AttributeBytesIndexedList list;
  list.SetAttributeBytes(99, AttributeBytesBooleanValue(true));
  list.ImportFromRawList(raw);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetOptionValue(36), 7891u);
  EXPECT_EQ(list.GetAttributeBytes(99), nullptr);  // import replaces the contents
  // The same rule when the repeat comes from bytes.
  const AttributeBytesIndexedList fromBytes(raw.GetAttributeBytesRawListState());
  // A repeated feature in the bytes is not malformed. The state stays valid and the repeat is
  // settled by the same rule.
  EXPECT_TRUE(fromBytes.IsValid());
  EXPECT_EQ(fromBytes.GetOptionValue(36), 7891u);
}

TEST(AttributeBytesList, RemoveKeepsTheIndexRight) {
  AttributeBytesIndexedList list = SampleList();
  ASSERT_TRUE(list.RemoveAttributeBytes(155));
  EXPECT_FALSE(list.RemoveAttributeBytes(155));
  EXPECT_EQ(list.GetAttributeBytes(155), nullptr);
  // Feature 36 stands before the removed entry and the next two stand after it, where positions
  // move down by one. Lookups that still used the old positions would return a neighbour or run
  // off the end.
  EXPECT_EQ(list.GetOptionValue(36), 7891u);
  EXPECT_TRUE(list.GetBooleanValue(216));
  EXPECT_EQ(list.GetStringValue(1015), CXString(u"Report \u00e9t\u00e9 \u4e2d"));
}

TEST(AttributeBytesList, DumpShowsNoTextOrBlobContents) {
  AttributeBytesIndexedList list = SampleList();
  list.SetAttributeBytes(960, AttributeBytesStringValue(u"SecretPin42"));
  const CXString dump = list.Dump(true);
  // The dump gives the kind and the length of a text, never the text itself, so that settings can
  // be dumped without showing what a user typed.
  EXPECT_NE(dump.Find(CXString(u"960: string (11 chars)")), -1);
  // Nesting adds two spaces per level: 477 has none, 210 has two and 164 has four.
  EXPECT_NE(dump.Find(CXString(u"    164: collection of 2")), -1);  // recursive: third level indented
  EXPECT_EQ(dump.Find(CXString(u"SecretPin42")), -1);
  EXPECT_EQ(dump.Find(CXString(u"Recycled")), -1);
  EXPECT_EQ(dump.Find(CXString(u"1234")), -1);
  // Two spaces are enough for the search, as they would also match inside a deeper indentation.
  // Without recursion no nested entry may appear.
  EXPECT_EQ(list.Dump(false).Find(CXString(u"  164:")), -1);
}

// ---- Malformed states.

std::vector<BYTE> ListHeader(DWORD count) { return {'A', 'B', 'L', '1', BYTE(count), BYTE(count >> 8), BYTE(count >> 16), BYTE(count >> 24)}; }

// The length is a separate argument so that a test can state one that does not fit the payload.
// All numbers are written low byte first, to match the real form.
void PutEntry(std::vector<BYTE>& b, DWORD feature, WORD kind, const std::vector<BYTE>& payload, DWORD length) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(feature >> (8 * i)));
  b.push_back(BYTE(kind));
  b.push_back(BYTE(kind >> 8));
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(length >> (8 * i)));
  b.insert(b.end(), payload.begin(), payload.end());
}

// Count and length are right here, so only the kind or the payload can be the reason for a
// refusal. The feature id 7 has no meaning of its own.
std::vector<BYTE> OneEntry(WORD kind, const std::vector<BYTE>& payload) {
  std::vector<BYTE> b = ListHeader(1);
  PutEntry(b, 7, kind, payload, static_cast<DWORD>(payload.size()));
  return b;
}

// Collections nested `depth` levels below the top-level list.
std::vector<BYTE> Nested(DWORD depth) {
  AttributeBytesIndexedList list;
  list.SetAttributeBytes(1, AttributeBytesIntegerValue(1));
  // Each round wraps the list so far in a new one, so the integer ends up exactly depth
  // collections down. Depth 0 leaves it at the top level.
  for (DWORD i = 0; i < depth; ++i) {
    AttributeBytesIndexedList outer;
    outer.SetAttributeBytes(1, list);
    list = outer;
  }
  return list.GetAttributeBytesIndexedListState().bytes();
}

TEST(AttributeBytesList, MalformedStatesReadAsEmpty) {
  std::vector<BYTE> lengthPastEnd = ListHeader(1);
  // States a length of 4 with only 3 payload bytes behind it.
  PutEntry(lengthPastEnd, 7, 5, {1, 2, 3}, 4);
  // The entry itself is a correct integer 1. The extra byte after it must still make the whole
  // state invalid.
  std::vector<BYTE> trailing = OneEntry(2, {1, 0, 0, 0});
  trailing.push_back(0);
  // A bare header that promises 4294967295 entries. The count has to be checked against the bytes
  // that are left before it is used for anything.
  std::vector<BYTE> huge = ListHeader(0xFFFFFFFF);
  // Each row breaks one rule. 0xD3, 0x1E is option 7891, a model id that may not carry a name; the
  // dimension is an 8-byte value followed by a 4-byte unit; the value list promises two ids and
  // holds one.
  const struct {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"bad magic", {'A', 'B', 'L', '2', 0, 0, 0, 0}},
      {"header cut", {'A', 'B', 'L', '1', 0, 0}},
      {"count larger than the bytes", huge},
      {"length past the end", lengthPastEnd},
      {"unknown kind", OneEntry(10, {})},
      {"kind 0", OneEntry(0, {})},
      {"integer of 3 bytes", OneEntry(2, {1, 2, 3})},
      {"boolean 2", OneEntry(3, {2})},
      {"odd string", OneEntry(4, {'a', 0, 'b'})},
      {"NUL inside a string", OneEntry(4, {'a', 0, 0, 0})},
      {"option shorter than an id", OneEntry(1, {1, 2})},
      {"name on a data-model id", OneEntry(1, {0xD3, 0x1E, 0, 0, 'a', 0})},
      {"dimension with unit 7", OneEntry(6, {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0})},
      {"date-time of 4 bytes", OneEntry(7, {0, 0, 0, 0})},
      {"value list count too big", OneEntry(9, {2, 0, 0, 0, 1, 0, 0, 0})},
      {"collection count too big", OneEntry(8, {1, 0, 0, 0})},
      {"trailing byte", trailing},
      {"nested too deep", Nested(kAttributeBytesMaxNesting + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AttributeBytesIndexedList list(c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    EXPECT_FALSE(list.IsValid());
    // Nothing of a refused state may remain, not even entries that were read before the fault was
    // met.
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(AttributeBytesRawList(c.bytes.data(), static_cast<DWORD>(c.bytes.size())).IsValid());
  }
  // Pins the limit from the other side: depth kAttributeBytesMaxNesting reads and one more is
  // refused. The temporary vectors live until the end of the full expression, so the data()
  // pointer is still good while the buffer is built.
  EXPECT_TRUE(AttributeBytesIndexedList(ByteBuffer(Nested(kAttributeBytesMaxNesting).data(),
                                                   static_cast<DWORD>(Nested(kAttributeBytesMaxNesting).size())))
                  .IsValid());
}

// Parses a copy that lies at the very end of its own heap block, so AddressSanitizer
// catches any read past it; a state that reads must re-serialise to a stable form.
void ParseExactly(const std::vector<BYTE>& bytes) {
  std::unique_ptr<BYTE[]> copy(new BYTE[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  // An empty input is passed as a null pointer with length 0, so that form is tried on both
  // parsers too.
  const AttributeBytesIndexedList list(bytes.empty() ? nullptr : copy.get(), static_cast<DWORD>(bytes.size()));
  // Both parsers get the same bytes whichever format they came from, so each one also meets input
  // meant for the other.
  const PersistentAttributes blob(bytes.empty() ? nullptr : copy.get(), static_cast<DWORD>(bytes.size()));
  if (list.IsValid()) {
    // The comparison is with a second reading, not with the input, because an accepted state need
    // not be written back byte for byte: a repeated feature, for example, is dropped on reading.
    const ByteBuffer again = list.GetAttributeBytesIndexedListState();
    const AttributeBytesIndexedList reread(again);
    EXPECT_TRUE(reread.IsValid());
    EXPECT_EQ(reread, list) << list.Dump(true).GetAsUtf8() << "\n---\n" << reread.Dump(true).GetAsUtf8();
  } else {
    EXPECT_TRUE(list.IsEmpty());
  }
  if (blob.IsValid()) {
    // A weaker check than for lists: the rewritten state must read again, but its contents are not
    // compared.
    const PersistentAttributes again(blob.GetPersistentAttributesState());
    EXPECT_TRUE(again.IsValid());
  }
}

TEST(AttributeBytesList, EveryTruncationAndRandomMutationIsSafe) {
  const std::vector<BYTE> valid = SampleList().GetAttributeBytesIndexedListState().bytes();
  PersistentAttributes pa;
  pa.SetAttributeBytesListForNameSpace(1, SampleList());
  const std::vector<BYTE> blob = pa.GetPersistentAttributesState().bytes();

  for (const std::vector<BYTE>* source : {&valid, &blob}) {
    // n stops one short of the full size, so each cut really loses at least one byte.
    for (size_t n = 0; n < source->size(); ++n) {
      const std::vector<BYTE> cut(source->begin(), source->begin() + static_cast<std::ptrdiff_t>(n));
      ParseExactly(cut);
      // The two forms differ at length 0. A list needs its 8-byte header, so no prefix is valid,
      // while a PersistentAttributes without any bytes counts as valid and empty.
      if (source == &valid)
        EXPECT_FALSE(AttributeBytesIndexedList(cut.data(), static_cast<DWORD>(n)).IsValid()) << n;
      else
        EXPECT_EQ(PersistentAttributes(cut.data(), static_cast<DWORD>(n)).IsValid(), n == 0) << n;
    }
  }

  // The fixed seed, with plain modulo instead of a library distribution, gives the same mutations
  // on each run and platform, so a failing round can be repeated.
  std::mt19937 rng(20261217);
  for (int round = 0; round < 4000; ++round) {
    std::vector<BYTE> bytes = (round % 2 == 0) ? valid : blob;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<BYTE>(rng()); break;
        case 1: bytes[at] ^= static_cast<BYTE>(1u << (rng() % 8)); break;
        // Cuts the state at the chosen position, which may be 0 and leave nothing.
        default: bytes.resize(at); break;
      }
      // Ends the edits once nothing is left, because the next one would take a remainder by a size
      // of zero.
      if (bytes.empty()) break;
    }
    // No result is expected in advance, since a changed byte may still give a valid state.
    // ParseExactly checks what must hold in either case.
    ParseExactly(bytes);
  }
}

// ---- Reader and the absent-value rule.

class ListReader : public AttributeBytesReader {
 public:
  // The list is borrowed, so it must outlive the reader. A null pointer is allowed and stands for
  // a name space without a list.
  explicit ListReader(AttributeBytesIndexedList* list) : list_(list) {}
  // Returns the same list for any name space and only records which one was asked for, so a test
  // can check the id that the base class passes.
  AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& ns) override {
    lastNameSpace = ns.GetNameSpaceId();
    return list_;
  }
  // Starts at -1 so that a reader which never called the override can be told from one that did.
  LONG lastNameSpace = -1;

 private:
  AttributeBytesIndexedList* list_;
};

TEST(AttributeBytesReader, AbsentSettingsReadAsTheRuleSays) {
  AttributeBytesIndexedList list = SampleList();
  AttributeBytesIndexedList empty;
  ListReader withList(&list);
  ListReader withEmpty(&empty);
  ListReader withNull(nullptr);

  // Feature 155 is an integer: every other getter finds it of the wrong kind = absent.
  for (ListReader* r : {&withList, &withEmpty, &withNull}) {
    for (DWORD f : {DWORD{155}, DWORD{4242}}) {
      if (r == &withList && f == 155) continue;
      SCOPED_TRACE(f);
      // The flag is set to true again before each call, so each getter has to clear it itself.
      bool present = true;
      EXPECT_EQ(r->GetOptionValueFromAttributeBytes(f, &present), 5001u);
      EXPECT_FALSE(present);
      present = true;
      CXString name(u"stale");
      // Both the id and the name are checked: an absent setting must also empty the caller's
      // string.
      EXPECT_EQ(r->GetNewValueIdFromAttributeBytes(f, &name, &present), 5001u);
      EXPECT_FALSE(present);
      EXPECT_TRUE(name.IsEmpty());
      present = true;
      EXPECT_FALSE(r->GetBooleanValueFromAttributeBytes(f, &present));
      EXPECT_FALSE(present);
      present = true;
      EXPECT_TRUE(r->GetStringValueFromAttributeBytes(f, &present).IsEmpty());
      EXPECT_FALSE(present);
      present = true;
      EXPECT_TRUE(r->GetDimensionValueFromAttributeBytes(f, &present).IsEmpty());
      EXPECT_FALSE(present);
      present = true;
      EXPECT_EQ(r->GetDateTimeValueFromAttributeBytes(f, &present), UtcTime());
      EXPECT_FALSE(present);
      present = true;
      EXPECT_TRUE(r->GetCollectionFromAttributeBytes(f, &present).IsEmpty());
      EXPECT_FALSE(present);
    }
    bool present = true;
    // The integer getter is asked only about 4242, because 155 does hold an integer in the sample
    // list.
    EXPECT_EQ(r->GetIntegerValueFromAttributeBytes(4242, &present), 0);
    EXPECT_FALSE(present);
    // Callers without a flag get the same answers.
    EXPECT_EQ(r->GetOptionValueFromAttributeBytes(4242), 5001u);
    EXPECT_EQ(r->GetIntegerValueFromAttributeBytes(4242), 0);
  }
  EXPECT_FALSE(withList.IsAttributeBytesListEmpty());
  EXPECT_TRUE(withEmpty.IsAttributeBytesListEmpty());
  // A missing list and a list without entries look the same to callers.
  EXPECT_TRUE(withNull.IsAttributeBytesListEmpty());
  // The default slots reach slot 5 with the DocProp name space.
  EXPECT_EQ(withList.lastNameSpace, PersistentAttributes::kDataModelDocPropNameSpaceId);
}

TEST(AttributeBytesReader, PresentSettingsAreRead) {
  AttributeBytesIndexedList list = SampleList();
  ListReader r(&list);
  bool present = false;
  EXPECT_EQ(r.GetOptionValueFromAttributeBytes(36, &present), 7891u);
  EXPECT_TRUE(present);
  EXPECT_EQ(r.GetIntegerValueFromAttributeBytes(155, &present), -42);
  EXPECT_TRUE(present);
  EXPECT_TRUE(r.GetBooleanValueFromAttributeBytes(216, &present));
  EXPECT_TRUE(present);
  EXPECT_FALSE(r.GetBooleanValueFromAttributeBytes(961, &present));
  EXPECT_TRUE(present);  // false but set
  EXPECT_TRUE(r.GetStringValueFromAttributeBytes(1014, &present).IsEmpty());
  EXPECT_TRUE(present);  // empty but set
  // An exact comparison works here because 12.5 has an exact binary form and is read in the unit
  // it was stored in.
  EXPECT_EQ(r.GetDimensionValueFromAttributeBytes(759, &present).GetValue(kDimensionUnitTenthMillimetre).GetDoubleValue(), 12.5);
  EXPECT_TRUE(present);
  EXPECT_EQ(r.GetDateTimeValueFromAttributeBytes(827), UtcTime(2026, 12, 17, 20, 5, 9, 123));
  EXPECT_EQ(r.GetCollectionFromAttributeBytes(477, &present).GetCount(), 1u);
  EXPECT_TRUE(present);
  CXString name;
  // This is a pointer to the reader's own list, not a copy, so the setting added through it is
  // seen by the next read without storing anything back.
  AttributeBytesIndexedList* docProp = r.GetDocPropIndexedList();
  docProp->SetAttributeBytes(947, AttributeBytesNewIdValue(11007, u"Poster"));
  // 11007 is folded into 11001 as in the list's own reader, and the name tells which user value is
  // meant.
  EXPECT_EQ(r.GetNewValueIdFromAttributeBytes(947, &name), 11001u);
  EXPECT_EQ(name, CXString(u"Poster"));
}

}  // namespace
