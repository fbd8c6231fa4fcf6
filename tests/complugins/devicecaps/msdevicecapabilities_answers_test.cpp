// The DC_* answers over stored groups: every public and private index, count floors,
// padding, names, the failure answers, and forged counts that must never be read past.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ddi/devmode.h"
#include "devicecaps_fixture.h"

namespace {

using namespace caps_test;
using ::testing::ElementsAre;

// The "no earlier answer" value passed as old. It is the -1 that DeviceCapabilities reports on
// failure, so a row that expects kNone back shows that the old answer was left alone.
constexpr DWORD kNone = 0xFFFFFFFF;
// The success code of most private indexes that hand out records or packed text. The resolution
// records are an exception and answer S_OK, so the expected code has to be chosen row by row.
constexpr HRESULT kRead = MSDeviceCapabilities::kVectorRead;

// Lays out a group payload: a header, a DWORD count inside it at countAt, then the records from
// byte header on. extraCount raises only the stated count, never the size. Three 152-byte papers
// behind a 16-byte header make 472 bytes, and with extraCount 1 the count says 4, which would need
// 624.
template <class Record>
ByteBuffer Group(DWORD header, DWORD countAt, const std::vector<Record>& records, DWORD extraCount = 0) {
  ByteBuffer b(header + static_cast<DWORD>(records.size() * sizeof(Record)));
  const DWORD count = static_cast<DWORD>(records.size()) + extraCount;
  std::memcpy(b.getLpbyte() + countAt, &count, 4);
  // An empty vector may return a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (!records.empty()) std::memcpy(b.getLpbyte() + header, records.data(), records.size() * sizeof(Record));
  return b;
}
// Cuts text to the field and writes no terminator. A shorter text therefore ends correctly only if
// the rest of the field is already zero, and a text of N or more units leaves the field
// unterminated.
template <size_t N>
void Put(char16_t (&field)[N], std::u16string_view text) {
  std::copy_n(text.begin(), std::min(text.size(), N), field);
}
// The type decides how the answers treat a paper: 25007 is left out of the packed names, and the
// CAD filter lets 25001 and 25003 through but not 25007 or 25008.
MsPaperRecord Paper(uint16_t id, int32_t w, int32_t l, int32_t type, std::u16string_view name) {
  MsPaperRecord r;
  r.msPaperId = id;
  r.width = w;
  r.length = l;
  r.pageSizeType = type;
  Put(r.name, name);
  return r;
}
_tag_InputBinRec Bin(uint16_t bin, uint32_t tray, std::u16string_view name) {
  _tag_InputBinRec r;
  r.binId = bin;
  r.trayValue = tray;
  Put(r.name, name);
  return r;
}
ResolutionRecord Res(uint32_t kind, int32_t x, int32_t y, std::u16string_view name = u"dpi") {
  ResolutionRecord r;
  r.kind = kind;
  r.x = x;
  r.y = y;
  Put(r.name, name);
  return r;
}
MediaRecord Media(uint32_t value, std::u16string_view name) {
  // The empty braces zero the whole name, which Put relies on for its terminator.
  MediaRecord r{value, {}};
  Put(r.name, name);
  return r;
}
MediaReadyRecord Ready(std::u16string_view paper, std::u16string_view media) {
  MediaReadyRecord r{};
  Put(r.paper, paper);
  Put(r.media, media);
  return r;
}
// Builds the 48-byte scalar group: ten DWORDs fill bytes 0 to 39 and four 16-bit extents fill
// bytes 40 to 47. The second DWORD is the presence mask. With a mask of 0 the copies question
// ignores the stored 999 and keeps the old answer.
ByteBuffer Scalars(DWORD presence) {
  ByteBuffer b(48);
  // Stored values are not always the answers: the last one, 7702, comes back from DC_PRINTRATEUNIT
  // as 3.
  const DWORD values[] = {0, presence, 1, 1, 999, 1, 512, 40, 30, 7702};
  std::memcpy(b.getLpbyte(), values, sizeof(values));
  // The maximum pair comes before the minimum pair, width first in each. The answers pack a pair
  // with the width in the low word and the length in the high word, so the minimum is 762 | 1270
  // << 16.
  const uint16_t extents[] = {3200, 4572, 762, 1270};
  std::memcpy(b.getLpbyte() + 40, extents, sizeof(extents));
  return b;
}

// The variants of stored data a question can meet. The enum is scoped, so Blobs::kNone (no groups
// at all) does not clash with the DWORD kNone above.
enum class Blobs { kAll, kNone, kEmptyMediaReady, kNoPresence, kForged, kLongNames, kCustomType };

// Fills the reader with one blob per group key. A variant changes only what its name calls for, so
// a differing answer can be traced to that one change.
void Fill(StoredGroups& stored, Blobs which) {
  if (which == Blobs::kNone) return;
  // Makes each record count one higher than the records that follow it; the scalar and staple
  // groups have no count and are cut one byte short instead.
  const DWORD forged = which == Blobs::kForged ? 1 : 0;
  // One paper for each way of being treated: A4 passes every filter, User is missing from the
  // packed names, and Custom is packed but hidden from the CAD applications.
  std::vector<MsPaperRecord> papers = {Paper(9, 2100, 2970, 25001, u"A4"), Paper(300, 1000, 1500, 25007, u"User"),
                                       Paper(256, 2159, 2794, 25008, u"Custom")};
  // A fourth paper the CAD filter accepts, which raises its count from 1 to 2.
  if (which == Blobs::kCustomType) papers.push_back(Paper(301, 1200, 1800, 25003, u"Poster"));
  stored.Set(2, Group<MsPaperRecord>(16, 12, papers, forged));
  stored.Set(6, Group<_tag_InputBinRec>(8, 4, {Bin(15, 7165, u"Auto"), Bin(257, 7153, u"Tray1")}, forged));
  stored.Set(35, Group<MediaRecord>(8, 4, {Media(6800, u"Standard"), Media(6801, u"Transparency")}, forged));
  // The empty variant is a bare 8-byte header with count 0. That is a readable group without
  // entries, and the answer then is S_OK with the old value, not E_FAIL.
  stored.Set(29, which == Blobs::kEmptyMediaReady
                     ? Group<MediaReadyRecord>(8, 4, {})
                     : Group<MediaReadyRecord>(8, 4, {Ready(u"A4", u"Plain"), Ready(u"Letter", u"")}, forged));
  stored.Set(14, Group<FileRecord>(8, 4, {FileRecord{u"v2utilZB.dll"}}, forged));
  ByteBuffer scalars = Scalars(which == Blobs::kNoPresence ? 0 : 0x401FF);
  if (forged) scalars.resize(47);
  stored.Set(32, scalars);
  // The flag is a DWORD at byte 4, so the group needs 8 bytes; with 7 its last byte is missing.
  ByteBuffer staple(forged ? 7 : 8);
  if (!forged) staple.getLpbyte()[4] = 1;
  stored.Set(30, staple);
  const std::u16string longName(40, u'r');
  // Of these four records the public pairs count three, leaving out the one of kind 2, while the
  // private record index returns all four.
  std::vector<ResolutionRecord> res = {Res(0, 600, 600), Res(1, 1200, 1200), Res(1, 300, 200), Res(2, 200, 200)};
  // Fills the name to its last unit, so that no terminator is stored and the reader has to supply
  // one.
  if (which == Blobs::kLongNames) std::fill(std::begin(res[0].name), std::end(res[0].name), u'r');
  ByteBuffer resolutions = Group<ResolutionRecord>(12, 4, res, forged);
  resolutions.getLpbyte()[8] = 1;
  // The same blob goes under both resolution keys, so a question meets the same records whichever
  // key it reads.
  stored.Set(13, resolutions);
  stored.Set(0xFFF7, resolutions);
}

// One row of the answer table. When buffer is false the output pointer is null, which asks for a
// count or a scalar; old is Unidrv's answer going in, and answer is what must come out.
struct AnswerCase {
  const char* what;
  uint16_t index;
  bool buffer;
  DWORD old;
  Blobs blobs;
  HRESULT hr;
  DWORD answer;
  size_t written;  // bytes of the buffer written
};

// Needs only an open GN04 printer and no data model, because the groups come from the stored
// blobs.
class Answers : public CapsPrinter {
 protected:
  void SetUp() override { h_ = Define("GN04"); }
  // One question on a fresh object; `written` is the extent of the buffer written.
  HRESULT Ask(HANDLE printer, uint16_t index, bool buffer, DWORD old, Blobs blobs, DWORD& answer, size_t& written) {
    // A new object for every question, so groups read for an earlier row cannot answer a later
    // one.
    MSDeviceCapabilities fresh;
    StoredGroups stored;
    Fill(stored, blobs);
    // The fill byte marks what was not written. Zero terminators count as written, but a written
    // 0xCC at the very end would be missed, so test data must not end in that byte.
    out.assign(8192, 0xCC);
    // A recognisable value, so a call that never sets the answer fails the comparison.
    answer = 0xDEADBEEF;
    const HRESULT hr = fresh.GetCachedDeviceCapabilities(nullptr, printer, nullptr, index,
                                                        buffer ? out.data() : nullptr, &stored, nullptr, old, &answer);
    written = 0;
    // Searches backwards for the last changed byte. For the ids 9, 300 and 256 the final byte is
    // the high byte of 256, which is 1, at offset 5, so written is 6.
    for (size_t i = out.size(); i > 0; --i)
      if (out[i - 1] != 0xCC) {
        written = i;
        break;
      }
    return hr;
  }
  // Keeps embedded nulls, unlike Text, so the separators of packed lists can be compared. bytes
  // must be even, since the string has room for bytes / 2 units.
  std::u16string Packed(size_t bytes) const {
    std::u16string s(bytes / 2, u'\0');
    std::memcpy(s.data(), out.data(), bytes);
    return s;
  }
  // Holds the output of the latest Ask only; the next one overwrites it, so a test checks it
  // before asking again.
  std::vector<BYTE> out;
};

// Count questions on papers, bins, media types and resolutions answer at least a fixed floor:
// three papers give 374, but an old answer of 400 wins. With a buffer, the answer is the number of
// entries and the floor does not apply.
TEST_F(Answers, EveryIndexFromStoredGroups) {
  const AnswerCase cases[] = {
      {"fields keep Unidrv's bits", DC_FIELDS, false, 0x1, Blobs::kNone, S_OK, 0x0201990F, 0},
      {"collate", DC_COLLATE, false, kNone, Blobs::kNone, S_OK, 1, 0},
      {"papers count floor", DC_PAPERS, false, kNone, Blobs::kAll, S_OK, 374, 0},
      {"papers count above the floor", DC_PAPERS, false, 400, Blobs::kAll, S_OK, 400, 0},
      {"papers", DC_PAPERS, true, kNone, Blobs::kAll, S_OK, 3, 6},
      {"paper sizes", DC_PAPERSIZE, true, kNone, Blobs::kAll, S_OK, 3, 24},
      {"paper names", DC_PAPERNAMES, true, kNone, Blobs::kAll, S_OK, 3, 3 * 128},
      {"packed paper names skip 25007", MSDeviceCapabilities::kIndexPackedPaperNames, true, kNone, Blobs::kAll, kRead,
       3, (3 + 7) * 2},
      {"paper records", MSDeviceCapabilities::kIndexPaperRecords, true, kNone, Blobs::kAll, kRead, 3, 3 * 152},
      {"paper records count has no floor", MSDeviceCapabilities::kIndexPaperRecords, false, kNone, Blobs::kAll, kRead, 3,
       0},
      {"bins count floor", DC_BINS, false, kNone, Blobs::kAll, S_OK, 64, 0},
      {"bins", DC_BINS, true, kNone, Blobs::kAll, S_OK, 2, 4},
      {"bin names", DC_BINNAMES, true, kNone, Blobs::kAll, S_OK, 2, 2 * 48},
      {"tray values", MSDeviceCapabilities::kIndexTrayValues, true, kNone, Blobs::kAll, kRead, 2, 8},
      {"bin entries", MSDeviceCapabilities::kIndexBinEntries, true, kNone, Blobs::kAll, kRead, 2, 16},
      {"packed bin names", MSDeviceCapabilities::kIndexPackedBinNames, true, kNone, Blobs::kAll, kRead, 2, (5 + 6) * 2},
      {"resolutions count floor", DC_ENUMRESOLUTIONS, false, kNone, Blobs::kAll, S_OK, 16, 0},
      // 300 x 200 is counted but not written: the third pair repeats the default.
      {"resolution pairs", DC_ENUMRESOLUTIONS, true, kNone, Blobs::kAll, S_OK, 3, 24},
      {"resolution pairs up to Unidrv's count", DC_ENUMRESOLUTIONS, true, 5, Blobs::kAll, S_OK, 5, 40},
      {"resolution records count", MSDeviceCapabilities::kIndexResolutionRecords, false, kNone, Blobs::kAll, S_OK, 4, 0},
      {"resolution records", MSDeviceCapabilities::kIndexResolutionRecords, true, kNone, Blobs::kAll, S_OK, 4, 4 * 76},
      {"dependent files", DC_FILEDEPENDENCIES, true, kNone, Blobs::kAll, S_OK, 1, 128},
      {"media ready", DC_MEDIAREADY, true, kNone, Blobs::kAll, S_OK, 2, 2 * 128},
      {"packed media ready", MSDeviceCapabilities::kIndexPackedMediaReady, true, kNone, Blobs::kAll, kRead, 2,
       (10 + 7) * 2},
      {"empty media ready keeps Unidrv's answer", DC_MEDIAREADY, true, 7, Blobs::kEmptyMediaReady, S_OK, 7, 0},
      {"staple", DC_STAPLE, false, kNone, Blobs::kAll, S_OK, 1, 0},
      {"media types count floor", DC_MEDIATYPES, false, kNone, Blobs::kAll, S_OK, 64, 0},
      {"media types", DC_MEDIATYPES, true, kNone, Blobs::kAll, S_OK, 2, 8},
      {"media type names", DC_MEDIATYPENAMES, true, kNone, Blobs::kAll, S_OK, 2, 2 * 128},
      {"minimum extent", DC_MINEXTENT, false, kNone, Blobs::kAll, S_OK, 762 | 1270u << 16, 0},
      {"maximum extent", DC_MAXEXTENT, false, kNone, Blobs::kAll, S_OK, 3200 | 4572u << 16, 0},
      {"duplex", DC_DUPLEX, false, kNone, Blobs::kAll, S_OK, 1, 0},
      {"copies", DC_COPIES, false, kNone, Blobs::kAll, S_OK, 999, 0},
      {"print rate", DC_PRINTRATE, false, kNone, Blobs::kAll, S_OK, 30, 0},
      {"print rate unit", DC_PRINTRATEUNIT, false, kNone, Blobs::kAll, S_OK, 3, 0},
      {"printer memory", DC_PRINTERMEM, false, kNone, Blobs::kAll, S_OK, 512, 0},
      {"pages per minute", DC_PRINTRATEPPM, false, kNone, Blobs::kAll, S_OK, 40, 0},
      {"colour device", DC_COLORDEVICE, false, 1, Blobs::kAll, S_OK, 1, 0},
      {"colour device when Unidrv says mono", DC_COLORDEVICE, false, 0, Blobs::kAll, S_OK, 0, 0},
      {"collation", MSDeviceCapabilities::kIndexCollation, false, kNone, Blobs::kAll, S_OK, 1, 0},
      {"colour", MSDeviceCapabilities::kIndexColour, false, kNone, Blobs::kAll, S_OK, 1, 0},
      {"tray mapping", MSDeviceCapabilities::kIndexTrayMapping, false, kNone, Blobs::kAll, S_OK, 1, 0},
      {"scalar not present keeps Unidrv's answer", DC_COPIES, false, 12, Blobs::kNoPresence, S_OK, 12, 0},
      {"tray mapping off", MSDeviceCapabilities::kIndexTrayMapping, false, 12, Blobs::kNoPresence, S_OK, 0, 0},
      {"orientation is Unidrv's", DC_ORIENTATION, false, 90, Blobs::kAll, E_NOTIMPL, 90, 0},
      {"n-up is Unidrv's", DC_NUP, false, kNone, Blobs::kAll, E_NOTIMPL, kNone, 0},
      {"index 0", 0, false, kNone, Blobs::kAll, E_NOTIMPL, kNone, 0},
      {"unknown private index", 0xFFF0, false, kNone, Blobs::kAll, E_NOTIMPL, kNone, 0},
      {"no paper group", DC_PAPERS, false, 5, Blobs::kNone, E_FAIL, 5, 0},
      {"no staple group", DC_STAPLE, false, 5, Blobs::kNone, E_FAIL, 5, 0},
      {"no scalar group", DC_COPIES, false, 5, Blobs::kNone, E_FAIL, 5, 0},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD answer = 0;
    size_t written = 0;
    EXPECT_EQ(Ask(h_, c.index, c.buffer, c.old, c.blobs, answer, written), c.hr);
    EXPECT_EQ(answer, c.answer);
    // Also proves that count and scalar questions write nothing, as their rows expect 0.
    EXPECT_EQ(written, c.written);
  }
}

// A count that does not fit its blob makes the whole question fail before any byte is copied. The
// records that are really present are not returned either, and the old answer 9 survives.
TEST_F(Answers, ForgedCountsAndShortBlobsAreNeverReadPast) {
  // Covers the public and private indexes over each of the six groups that carry a count.
  const uint16_t indexes[] = {DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES, MSDeviceCapabilities::kIndexPackedPaperNames,
                              MSDeviceCapabilities::kIndexPaperRecords, DC_BINS, DC_BINNAMES,
                              MSDeviceCapabilities::kIndexTrayValues, MSDeviceCapabilities::kIndexBinEntries,
                              MSDeviceCapabilities::kIndexPackedBinNames, DC_ENUMRESOLUTIONS,
                              MSDeviceCapabilities::kIndexResolutionRecords, DC_FILEDEPENDENCIES, DC_MEDIAREADY,
                              MSDeviceCapabilities::kIndexPackedMediaReady, DC_MEDIATYPES, DC_MEDIATYPENAMES};
  for (uint16_t index : indexes) {
    for (bool buffer : {false, true}) {
      SCOPED_TRACE(testing::Message() << "index " << index << (buffer ? " data" : " count"));
      DWORD answer = 0;
      size_t written = 0;
      EXPECT_EQ(Ask(h_, index, buffer, 9, Blobs::kForged, answer, written), E_FAIL);
      EXPECT_EQ(answer, 9u);
      EXPECT_EQ(written, 0u);
    }
  }
  // Scalars and staple shorter than their size: no data, Unidrv's answer stands.
  for (uint16_t index : {uint16_t(DC_COPIES), uint16_t(DC_STAPLE), MSDeviceCapabilities::kIndexTrayMapping}) {
    DWORD answer = 0;
    size_t written = 0;
    // A blob that is too short differs from an absent one, for which copies and staple answer
    // E_FAIL. It also differs from a zero presence mask, for which the tray mapping answers 0 and
    // not the old value.
    EXPECT_EQ(Ask(h_, index, false, 9, Blobs::kForged, answer, written), S_OK);
    EXPECT_EQ(answer, 9u);
  }
}

TEST_F(Answers, WrittenValuesAndTexts) {
  DWORD answer = 0;
  size_t written = 0;
  Ask(h_, DC_PAPERS, true, kNone, Blobs::kAll, answer, written);
  uint16_t ids[3];
  std::memcpy(ids, out.data(), 6);
  EXPECT_THAT(ids, ElementsAre(9, 300, 256));
  Ask(h_, MSDeviceCapabilities::kIndexPackedPaperNames, true, kNone, Blobs::kAll, answer, written);
  // The length is given because the literal contains nulls: 2 + 1 + 6 + 1 = 10 units. User is
  // absent although the answer still counts three papers.
  EXPECT_EQ(Packed(written), std::u16string(u"A4\0Custom\0", 10));
  Ask(h_, MSDeviceCapabilities::kIndexPackedMediaReady, true, kNone, Blobs::kAll, answer, written);
  // Paper and media are joined by a comma and a space. An entry with no media is the paper name
  // alone, which gives 10 + 7 = 17 units.
  EXPECT_EQ(Packed(written), std::u16string(u"A4, Plain\0Letter\0", 17));
  Ask(h_, MSDeviceCapabilities::kIndexBinEntries, true, kNone, Blobs::kAll, answer, written);
  EXPECT_EQ(out[2], 0xCC);  // the two bytes after the bin number are left as they were
  // Reads the first 16 bits as one character: bin number 15 is U+000F.
  EXPECT_EQ(Text(out.data() + 0, 1), u"\u000F");
  Ask(h_, DC_ENUMRESOLUTIONS, true, 5, Blobs::kAll, answer, written);
  int32_t pairs[10];
  std::memcpy(pairs, out.data(), sizeof(pairs));
  // Five pairs were asked for. The first two come from the records, the third takes the place of
  // 300 x 200, and the last two fill up to the old count, all three with 600 x 600.
  EXPECT_THAT(pairs, ElementsAre(600, 600, 1200, 1200, 600, 600, 600, 600, 600, 600));
  // A name that fills its field comes back as 31 characters and a terminator.
  Ask(h_, MSDeviceCapabilities::kIndexResolutionRecords, true, kNone, Blobs::kLongNames, answer, written);
  ResolutionRecord first;
  std::memcpy(&first, out.data(), sizeof(first));
  // Building the string stops at a terminator, so it would run past the field if the reader had
  // not added one.
  EXPECT_EQ(std::u16string(first.name), std::u16string(31, u'r'));
}

TEST_F(Answers, AcadSeesOnlyStandardAndCustomPapers) {
  // The filter depends on the name of the running module. TearDown clears the override, so it does
  // not reach other tests.
  OperatingSystem::OverrideNameOfModule(u"/opt/cad/acad.exe");
  DWORD answer = 0;
  size_t written = 0;
  EXPECT_EQ(Ask(h_, DC_PAPERS, false, kNone, Blobs::kAll, answer, written), S_OK);
  EXPECT_EQ(answer, 1u);  // no count floor for these applications
  EXPECT_EQ(Ask(h_, DC_PAPERNAMES, true, kNone, Blobs::kAll, answer, written), S_OK);
  // One name field of 64 units, so the filter applies to the data as well as to the count.
  EXPECT_EQ(written, 128u);
  EXPECT_EQ(Text(out.data(), 64), u"A4");
  EXPECT_EQ(Ask(h_, MSDeviceCapabilities::kIndexPaperRecords, true, kNone, Blobs::kAll, answer, written), kRead);
  EXPECT_EQ(answer, 1u);
  EXPECT_EQ(written, 3u * 152u);  // whole records are never filtered
  // Custom sizes (type 25003) are among those it sees.
  EXPECT_EQ(Ask(h_, DC_PAPERS, false, kNone, Blobs::kCustomType, answer, written), S_OK);
  EXPECT_EQ(answer, 2u);
  // The plotter wizard is filtered the same way.
  OperatingSystem::OverrideNameOfModule(u"/opt/cad/addplwiz.exe");
  EXPECT_EQ(Ask(h_, DC_PAPERS, false, kNone, Blobs::kAll, answer, written), S_OK);
  EXPECT_EQ(answer, 1u);
}

TEST_F(Answers, PrinterHandles) {
  DWORD answer = 0;
  size_t written = 0;
  // Null and invalid handles are refused before the index is looked at, so even DC_FIELDS fails,
  // although it needs no group.
  EXPECT_EQ(Ask(nullptr, DC_FIELDS, false, 0, Blobs::kAll, answer, written), E_FAIL);
  EXPECT_EQ(Ask(INVALID_HANDLE_VALUE, DC_PAPERS, false, 0, Blobs::kAll, answer, written), E_FAIL);
  // A handle the spooler does not know: only DC_FIELDS and DC_COLLATE are answered.
  const HANDLE stranger = reinterpret_cast<HANDLE>(0x5151);
  EXPECT_EQ(Ask(stranger, DC_PAPERS, false, 4, Blobs::kAll, answer, written), E_NOTIMPL);
  EXPECT_EQ(answer, 4u);
  EXPECT_EQ(Ask(stranger, DC_COLLATE, false, 4, Blobs::kAll, answer, written), S_OK);
  EXPECT_EQ(answer, 1u);
  MSDeviceCapabilities caps;
  // The handle is good and DC_FIELDS needs no settings, which leaves the null answer pointer as
  // the reason for the failure.
  EXPECT_EQ(caps.GetCachedDeviceCapabilities(nullptr, h_, nullptr, DC_FIELDS, nullptr, nullptr, nullptr, 0, nullptr),
            E_FAIL);
}

}  // namespace
