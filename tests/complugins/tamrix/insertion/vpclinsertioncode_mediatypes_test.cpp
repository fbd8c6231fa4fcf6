// Media type, medium colour and interleave commands: the vocabulary tables decoded row by
// row, and each family's choice of command from the job's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "insertion_fixture.h"
#include "tamrix/insertion/mediatypetables.h"
#include "v2core/identifiers.h"
#include "../../../support/state_dir.h"
#include "../../../support/streamdecoder.h"

namespace {

using namespace media_tables;
using tamrix_test::Decode;
using tamrix_test::DecodedStream;

// As a medium, this value makes Settings store an id together with a name. Other media are stored
// as a bare option value.
constexpr int32_t kUserNamed = 11001;

// The length is passed explicitly because PCL XL commands contain zero bytes, which would end a C
// string early. A row with count 0 may hold a null pointer, so it becomes an empty string without
// touching `bytes`.
std::string Bytes(const PdlCommandRow& row) {
  return row.count ? std::string(reinterpret_cast<const char*>(row.bytes), row.count) : std::string();
}
// The row of `valueId`; the test fails on a miss.
const PdlCommandRow& RowOf(const std::vector<PdlCommandRow>& table, int32_t valueId) {
  // Static, because the function returns a reference that has to outlive the call. EXPECT_NE does
  // not stop the test, so after a miss the caller goes on with this row and Bytes gives "".
  static const PdlCommandRow none{0, 0, nullptr};
  const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(table), valueId);
  EXPECT_NE(row, nullptr) << valueId;
  return row ? *row : none;
}
std::string Bytes(const PdlInsertion& ins) {
  return std::string(reinterpret_cast<const char*>(ins.bytes.getLpbyte()), ins.bytes.getDword());
}

// The medium name a PCL 5 media-by-name escape selects; the escape must be the only command
// and its count must cover exactly the bytes after 'W'.
std::optional<std::string> Pcl5MediaName(const std::string& bytes) {
  // The literal is split because "\x1bE" would be read as one longer hex escape. The reset it
  // forms is itself a decoded item, so a stream with a single media command has two items.
  const DecodedStream s = Decode("\x1b" "E" + bytes);
  EXPECT_TRUE(s.ok()) << s.Dump();
  const auto escapes = s.Commands("&n", 'W');
  if (escapes.size() != 1 || s.items.size() != 2) return std::nullopt;
  const auto& data = escapes[0]->data;
  // For "Transparency" the count is 13: the letter 'd' and twelve letters of name.
  EXPECT_EQ(escapes[0]->Int(), static_cast<int32_t>(data.size()));
  // The 'd' marks the data as a name and is not part of it. Data of just "d" gives an empty name,
  // which callers must tell apart from nullopt, the result for a wrong command.
  if (data.empty() || data[0] != 'd') return std::nullopt;
  return std::string(data.begin() + 1, data.end());
}

// The MediaType that a PCL XL attribute gives the BeginPage it is sent with.
std::optional<std::string> XlMediaType(const std::string& attribute) {
  // PCL XL attributes come before their operator, so the attribute is followed by 0x43, the
  // BeginPage operator, to have something to belong to. The stream header in front lets the
  // decoder read the bytes as PCL XL.
  const DecodedStream s = Decode(") HP-PCL XL;2;0\n" + attribute + "\x43");
  EXPECT_TRUE(s.ok()) << s.Dump();
  const auto pages = s.Operators("BeginPage");
  // Exactly one attribute is accepted, so a command that carried a second one along with the media
  // type would fail here.
  if (pages.size() != 1 || pages[0]->attributes.size() != 1) return std::nullopt;
  const auto* media = pages[0]->Find("MediaType");
  if (!media) return std::nullopt;
  return media->value.Text();
}

// The "@PJL COMMENT" lines of `bytes`, without "@PJL COMMENT ".
std::vector<std::string> Comments(const std::string& bytes) {
  const DecodedStream s = Decode(bytes);
  EXPECT_TRUE(s.ok()) << s.Dump();
  std::vector<std::string> lines;
  for (const auto* item : s.FindPjl("COMMENT")) lines.push_back(item->pjl.rest);
  // As many comments as decoded items means that nothing but comment lines was sent. A stray
  // escape or other PJL command makes the counts differ.
  EXPECT_EQ(lines.size(), s.items.size()) << s.Dump();
  return lines;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// ---- Tables.

TEST(MediaTables, ListsHoldTheirNamesAndTheNumberedCustomTypes) {
  EXPECT_EQ(NameListA().size(), 174u);
  EXPECT_EQ(NameListAX().size(), 164u);
  EXPECT_EQ(NameListB().size(), 185u);
  EXPECT_EQ(NameListO().size(), 190u);
  EXPECT_EQ(ColourNameList().size(), 22u);
  // The custom types are numbered without gaps from 10650, so the number in the name is the id
  // minus 10649: 10700 gives 51 and 10799 gives 150. The id after the last one has no name.
  for (const auto* list : {&NameListA(), &NameListAX(), &NameListB(), &NameListO()}) {
    EXPECT_EQ(NameOf(*list, 10650), "custom-media-type-1");
    EXPECT_EQ(NameOf(*list, 10700), "custom-media-type-51");
    EXPECT_EQ(NameOf(*list, 10799), "custom-media-type-150");
    EXPECT_EQ(NameOf(*list, 10800), "");
  }
  EXPECT_EQ(NameListA().back().name, "PhotoPaper");
  EXPECT_EQ(NameListB().back().name, "Other");
  EXPECT_EQ(NameListB()[1].name, "Default");
  EXPECT_EQ(NameListO()[1].name, "System-Default");
  EXPECT_EQ(NameOf(NameListO(), 6873), "LightGlossy");  // a second value of the same name
}

TEST(MediaTables, Pcl5RowsDecodeToTheirNames) {
  // `firstListRow` is the table row that holds list entry 0, and `zeroTail` is the number of empty
  // rows at the end. Table A has one leading row, 174 names and 6 empty rows, 181 in all; table B
  // matches its list row for row.
  struct Case {
    const std::vector<PdlCommandRow>* table;
    const std::vector<NamedValue>* list;
    size_t rows, firstListRow, zeroTail;
  } cases[] = {{&Pcl5MediaA(), &NameListA(), 181, 1, 6}, {&Pcl5MediaB(), &NameListB(), 185, 0, 0}};
  for (const Case& c : cases) {
    // Fatal on purpose: the loops below index the table by these sizes and would run past its end
    // if it were shorter.
    ASSERT_EQ(c.table->size(), c.rows);
    for (size_t i = 0; i < c.list->size(); ++i) {
      const PdlCommandRow& row = (*c.table)[c.firstListRow + i];
      EXPECT_EQ(row.valueId, (*c.list)[i].valueId);
      EXPECT_EQ(Pcl5MediaName(Bytes(row)), (*c.list)[i].name) << i;
    }
    // The padding rows have id 0 and no bytes. With a `zeroTail` of 0 the loop starts at the end
    // and checks nothing.
    for (size_t i = c.rows - c.zeroTail; i < c.rows; ++i) EXPECT_EQ((*c.table)[i].valueId, 0);
    for (size_t i = c.rows - c.zeroTail; i < c.rows; ++i) EXPECT_EQ((*c.table)[i].count, 0);
  }
  // Row 0 of table A belongs to 5001 and is empty, so a lookup that lands on it yields no command.
  EXPECT_EQ(Pcl5MediaA()[0].valueId, 5001);
  EXPECT_EQ(Pcl5MediaA()[0].count, 0);
  // The raw bytes are compared as well, so a decoder that misread the escape could not hide a
  // wrong table. The count in the escape is the name's length plus one: 19 letters of
  // "custom-media-type-1" give 20.
  EXPECT_EQ(Bytes(RowOf(Pcl5MediaA(), 6801)), "\x1b&n13WdTransparency");
  EXPECT_EQ(Bytes(RowOf(Pcl5MediaA(), 10650)), "\x1b&n20Wdcustom-media-type-1");
  EXPECT_EQ(Bytes(Pcl5MediaB()[0]), "\x1b&n12WdUnspecified");
}

TEST(MediaTables, PclXlRowsAreMediaTypeAttributes) {
  const auto& table = PclXlMediaAX();
  // One empty row for 5001 and then the 164 names of the list, which is why list entry i is table
  // row i + 1 below.
  ASSERT_EQ(table.size(), 165u);
  EXPECT_EQ(table[0].valueId, 5001);
  EXPECT_EQ(table[0].count, 0);
  for (size_t i = 0; i < NameListAX().size(); ++i) {
    EXPECT_EQ(table[i + 1].valueId, NameListAX()[i].valueId);
    EXPECT_EQ(XlMediaType(Bytes(table[i + 1])), NameListAX()[i].name) << i;
    // Six bytes surround the name: two type tags and a two-byte length before it, two bytes naming
    // the attribute after it.
    EXPECT_EQ(table[i + 1].count, static_cast<int32_t>(NameListAX()[i].name.size() + 6));
  }
  // The explicit 11 is 5 letters plus the 6 framing bytes. Without it the string would end at the
  // zero high byte of the length.
  EXPECT_EQ(Bytes(table[1]), std::string("\xC8\xC1\x05\x00Paper\xF8\x27", 11));
  const std::string last = Bytes(RowOf(table, 10799));
  // "custom-media-type-150" has 21 letters, so the whole command is 27 bytes and its low length
  // byte is 0x15.
  EXPECT_EQ(last.size(), 27u);
  EXPECT_EQ(last.substr(0, 4), std::string("\xC8\xC1\x15\x00", 4));

  // The BeginPage names of family 8434 are list B as text, flag 0 throughout.
  ASSERT_EQ(PclXlNamesB().size(), 185u);
  for (size_t i = 0; i < NameListB().size(); ++i) {
    EXPECT_EQ(PclXlNamesB()[i].valueId, NameListB()[i].valueId);
    EXPECT_EQ(PclXlNamesB()[i].flag, 0);
    EXPECT_EQ(CXString(PclXlNamesB()[i].text).GetAsUtf8(), NameListB()[i].name);
  }
}

TEST(MediaTables, OidRowsAreCommentLines) {
  struct Case {
    const std::vector<PdlCommandRow>* table;
    const std::vector<NamedValue>* list;
    size_t rows;
    std::string attribute;
  } cases[] = {{&OidMediumTypeO(), &NameListO(), 194, "OID_ATT_DEFAULT_MEDIUM_TYPE"},
               {&OidMediumColourC(), &ColourNameList(), 22, "OID_ATT_DEFAULT_MEDIUM_COLOUR"}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.table->size(), c.rows);
    for (size_t i = 0; i < c.list->size(); ++i) {
      EXPECT_EQ((*c.table)[i].valueId, (*c.list)[i].valueId);
      // Comparing with a one-element vector also checks that a row holds a single comment line.
      EXPECT_EQ(Comments(Bytes((*c.table)[i])),
                std::vector<std::string>{c.attribute + " " + Quoted((*c.list)[i].name) + ";"});
    }
    // The medium type table has 194 rows for 190 names, so four empty rows follow them. The colour
    // table has none.
    for (size_t i = c.list->size(); i < c.rows; ++i) EXPECT_EQ((*c.table)[i].count, 0);
  }
  // The exact bytes include the closing newline, which the decoded comparison above does not look
  // at.
  EXPECT_EQ(Bytes(OidMediumTypeO()[3]), "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_TYPE \"Transparency\";\n");
  EXPECT_EQ(Bytes(OidMediumColourC()[6]), "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"White\";\n");
}

// ---- Algorithms.


// Tray services whose page sizes are or are not envelopes.
class EnvelopeServices : public insertion_test::FakeServices {
 public:
  bool envelope = false;
  // The `noFallback` argument of each page size query, in call order. A test clears it between
  // cases, because one service object serves them all.
  std::vector<bool> noFallbackArgs;
  // The returned list is always empty; the answer about envelopes comes from `envelope` in
  // ContainsPageSizeOfType, so a test needs no real page sizes.
  PageSizeList GetPageSizesByMsId(int32_t msId, bool noFallback) override {
    EXPECT_EQ(msId, 12);
    noFallbackArgs.push_back(noFallback);
    return {};
  }
  bool ContainsPageSizeOfType(const PageSizeList&, int32_t type) override { return type == 25002 && envelope; }
};

// Opens the inherited state to the tests, which set it directly instead of running the code that
// normally fills it in.
class MediaBuilder : public VPCLInsertionCode {
 public:
  using VPCLInsertionCode::VPCLInsertionCode;
  // The pointers are stored as given, so the list, services and reader must stay alive as long as
  // the builder is used. The fixture keeps all three as members.
  void Use(PdlInsertionList* list, ApplicationFeatureServices* services, VDevmode* reader, bool pcl5) {
    list_ = list;
    services_ = services;
    reader_ = reader;
    pcl5_ = pcl5;
  }
  void SetMedia(int32_t media, int32_t source, int32_t colour = 5001) {
    mediaType_ = media;
    paperSource_ = source;
    mediaColour_ = colour;
  }
  void SetMediaFromTray(bool fromTray) { mediaFromTray_ = fromTray; }
  void SetPublicPaperDimensions(bool on) { publicPaperDimensions_ = on; }
  void SetProductId(const CXString& id) { productId_ = id; }
};

// A family-8431 model whose media commands the test writes, and a job's settings.
class MediaCommandTest : public ::testing::Test {
 protected:
  // KP04's product files with `commands` as its product-data commands.
  void UseProduct(const std::string& commands) {
    const std::string dir = tamrix_test::MakeTempDir() + "/KP04";
    std::filesystem::create_directories(dir);
    const std::string source = ProductData::FindModelFolder("", "KP04");
    // The command file is left out of the copy, since the test writes its own below.
    for (const char* file : {"product.ini", "margins.ini"})
      std::filesystem::copy_file(source + "/" + file, dir + "/" + file);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before LoadFromFolder reads it.
    std::ofstream(dir + "/pdlcommands.txt") << commands;
    ASSERT_TRUE(product_.LoadFromFolder(dir)) << product_.GetLoadError();
  }

  // The job's settings: 477/210/175 = `media` (with `userName`, a user-named medium),
  // option 714, and collection 420 (419 and 210/174) when `interleave` is set.
  void Settings(int32_t media, const CXString& userName = {}, DWORD switch714 = 5001,
                std::optional<std::pair<DWORD, DWORD>> interleave = std::nullopt) {
    // The lists are nested and filled from the inside out: 175 goes into 210, 210 into 477, and
    // 477 into the list for the whole job.
    AttributeBytesIndexedList mediaList;
    if (media == kUserNamed)
      mediaList.SetAttributeBytes(175, AttributeBytesNewIdValue(kUserNamed, userName));
    else
      mediaList.SetAttributeBytes(175, AttributeBytesOptionValue(media));
    AttributeBytesIndexedList job;
    job.SetAttributeBytes(210, mediaList);
    AttributeBytesIndexedList all;
    all.SetAttributeBytes(477, job);
    all.SetAttributeBytes(714, AttributeBytesOptionValue(switch714));
    // Without `interleave`, 420 is missing altogether, which is a different case from 420 being
    // present with 5001 as its 419 value.
    if (interleave) {
      AttributeBytesIndexedList colour = insertion_test::Options({{174, interleave->second}});
      AttributeBytesIndexedList sheets = insertion_test::Options({{419, interleave->first}});
      sheets.SetAttributeBytes(210, colour);
      all.SetAttributeBytes(420, sheets);
    }
    // The buffer is made first because the reader is built on its devmode. Each call replaces
    // both, so Builder has to be called after Settings to pick up the new reader.
    dm_ = std::make_unique<pdev_test::DevmodeBuffer>(pdev_test::DevmodeWith({{1, pdev_test::SettingsBytes(all)}}));
    reader_ = std::make_unique<VDevmode>(dm_->devmode(), true);
  }

  // A builder over a fresh list for a PCL 5 or PCL XL job.
  MediaBuilder& Builder(bool pcl5) {
    // A new list for each builder keeps records of an earlier case, or of the other PDL, out of
    // the counts in the tests.
    list_ = PdlInsertionList();
    list_.BeginBuild();
    module_ = std::make_unique<insertion_test::FakeModule>(&product_);
    builder_ = std::make_unique<MediaBuilder>(module_.get());
    builder_->Use(&list_, &services_, reader_.get(), pcl5);
    // The reference is good only until the next call, which replaces the builder.
    return *builder_;
  }
  const std::vector<PdlInsertion>& Records() const { return list_.GetRecords(); }

  // Members are destroyed in reverse order, so the declarations put what is pointed to first:
  // `builder_` goes before `module_`, `module_` before `product_`, and `reader_` before `dm_`.
  ProductData product_;
  EnvelopeServices services_;
  std::unique_ptr<pdev_test::DevmodeBuffer> dm_;
  std::unique_ptr<VDevmode> reader_;
  std::unique_ptr<insertion_test::FakeModule> module_;
  std::unique_ptr<MediaBuilder> builder_;
  PdlInsertionList list_;
};

TEST_F(MediaCommandTest, FamilyAMediaByPdl) {
  // Longer than the 255 bytes expected of a PCL XL name, while PCL 5 is expected to send all 300.
  const CXString longName = CXString::FromUtf8(std::string(300, 'x'));
  struct Case {
    int32_t media;
    CXString user;
    DWORD switch714;
    // An empty string is not the same as none: a user name with nothing left after cleaning still
    // sends a command with an empty name.
    std::optional<std::string> pcl5, xl;  // the medium each PDL names; none: no command
  } cases[] = {
      {6801, {}, 5001, "Transparency", "Transparency"},
      {10650, {}, 5001, "custom-media-type-1", "custom-media-type-1"},
      {10799, {}, 5001, "custom-media-type-150", "custom-media-type-150"},
      {6825, {}, 5001, "PhotoPaper", std::nullopt},  // in list A only
      {6807, {}, 5001, "HeavyPaper", std::nullopt},
      {6999, {}, 5001, std::nullopt, std::nullopt},   // listed nowhere: row 0
      {5001, {}, 5001, std::nullopt, std::nullopt},
      {6801, {}, 9612, std::nullopt, std::nullopt},   // the switch silences both PDLs
      {kUserNamed, u"MyMedia123", 5001, "MyMedia123", "MyMedia123"},
      {kUserNamed, u"MyMedia123", 9612, std::nullopt, std::nullopt},  // user-named media too
      {kUserNamed, u"Ab\"c\x1b" u"E\n", 5001, "AbcE", "AbcE"},         // sanitised
      {kUserNamed, longName, 5001, std::string(300, 'x'), std::string(255, 'x')},
      {kUserNamed, u"Caf\u00e9", 5001, "Caf\xe9", "Caf\xe9"},          // Windows-1252 bytes
      {kUserNamed, u"A\U0001F600B", 5001, "A?B", "A?B"},               // a surrogate pair is one byte
      {kUserNamed, u"\x1b\n", 5001, "", ""},                           // nothing left of the name
  };
  UseProduct("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    Settings(c.media, c.user, c.switch714);
    MediaBuilder& pcl5 = Builder(true);
    pcl5.SetMedia(c.media, 7165);
    // The return value must agree with what was recorded: true with one record, false with none.
    // The three arguments come back as the record's id, callback point and page rule.
    EXPECT_EQ(pcl5.InsertFamilyAPcl5MediaType(175, 5, 3), c.pcl5.has_value());
    ASSERT_EQ(Records().size(), c.pcl5 ? 1u : 0u);
    if (c.pcl5) {
      EXPECT_EQ(Pcl5MediaName(Bytes(Records()[0])), *c.pcl5);
      EXPECT_EQ(Records()[0].insertionId, 175);
      EXPECT_EQ(Records()[0].callbackPoint, 5);
      EXPECT_EQ(Records()[0].pageRule, 3);
    }
    // PCL XL reads the setting, not the builder's media type.
    MediaBuilder& xl = Builder(false);
    // 6800 is a decoy, a medium that no case uses, so code that read the builder's field would
    // give the wrong name.
    xl.SetMedia(6800, 7165);
    EXPECT_EQ(xl.InsertFamilyAPclXlMediaType(175, 8, 2), c.xl.has_value());
    ASSERT_EQ(Records().size(), c.xl ? 1u : 0u);
    if (c.xl) {
      const std::string bytes = Bytes(Records()[0]);
      EXPECT_EQ(XlMediaType(bytes), *c.xl);
      EXPECT_EQ(bytes.size(), c.xl->size() + 6);  // the length field counts the bytes sent
      EXPECT_EQ(Records()[0].callbackPoint, 8);
      EXPECT_EQ(Records()[0].pageRule, 2);
    }
  }
}

TEST_F(MediaCommandTest, FamilyERowsAndTheEnvelopeRule) {
  struct Case {
    int32_t media, source;
    bool envelope, fromTray;
    std::string name;
  } cases[] = {
      {6801, 7153, false, false, "Unspecified"},  // a tray other than automatic
      {6801, 7165, false, false, "Transparency"},
      {6999, 7165, false, false, "Default"},      // not in list B
      {10651, 7165, false, false, "custom-media-type-2"},
      {6801, 7165, true, false, "Envelope"},
      {6801, 7165, true, true, "Transparency"},   // the tray's medium stands
      {6801, 7153, true, false, "Unspecified"},
  };
  UseProduct("");
  // One job setting serves all cases, since the expected names follow from the builder's fields
  // and the envelope answer.
  Settings(5001);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_.envelope = c.envelope;
    services_.noFallbackArgs.clear();
    MediaBuilder& b = Builder(true);
    b.SetMedia(c.media, c.source);
    b.SetMediaFromTray(c.fromTray);
    b.SetPublicPaperDimensions(true);
    // Has to run before the name is asked for, because it can change the medium that the name and
    // the command are taken from. An envelope answer does not help when the source is 7153: that
    // case still expects "Unspecified".
    b.ApplyEnvelopeRule();
    // Page sizes are queried once, with no fallback, unless the medium came from the tray; then
    // they are not queried at all.
    EXPECT_EQ(services_.noFallbackArgs, c.fromTray ? std::vector<bool>{} : std::vector<bool>{true});
    EXPECT_EQ(b.GetFamilyEMediaName().GetAsUtf8(), c.name);
    // A command is sent in every case here, even for the unlisted 6999, which becomes "Default".
    // Family A sends nothing for that medium.
    EXPECT_TRUE(b.InsertFamilyEPcl5MediaType(175, 5, 3));
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Pcl5MediaName(Bytes(Records()[0])), c.name);
  }
}

TEST_F(MediaCommandTest, OidMediumType) {
  // Doubled backslashes reach the product file as escape text, while a plain \n ends the row. The
  // third column picks the use: row 1 is expected in PCL 5 jobs, row 2 in PCL XL jobs, and row 0
  // in place of the comment line.
  const std::string overrides =
      "{F175} | {V6801} | 1 | | \\e&n9WdOverhead\n"
      "{F175} | {V6801} | 2 | | \\xC8\\xC1\\x08\\x00Overhead\\xF8\\x27\n"
      "{F175} | {V6822} | 0 | | @PJL SET MEDIATYPE=CARDSTOCK2\\n\n"
      "{F175} | {V6805} | 0 | | \n";
  struct Case {
    const char* product;
    std::string commands;
    int32_t media, source;
    bool pcl5;
    // The records: id, point, rule and the decoded comment or the raw bytes.
    std::vector<std::tuple<LONG, LONG, LONG, std::string>> records;
  } cases[] = {
      // The product's own command goes first and stops the comment line.
      {"KP04", overrides, 6801, 7165, true, {{175, 8, 2, "\x1b&n9WdOverhead"}}},
      {"KP04", overrides, 6801, 7165, false, {{175, 8, 7, std::string("\xC8\xC1\x08\x00Overhead\xF8\x27", 14)}}},
      // Thin card stock is card stock on this product, whose text wins over the table.
      {"KP04", overrides, 6814, 7153, true, {{0, 2, 3, "@PJL SET MEDIATYPE=CARDSTOCK2\n"}}},
      {"KP04", "", 6814, 7165, false, {{0, 2, 2, "OID_ATT_DEFAULT_MEDIUM_TYPE \"Cardstock\";"}}},
      {"KP01", "", 6814, 7165, true, {{0, 2, 3, "OID_ATT_DEFAULT_MEDIUM_TYPE \"Cardstock\";"}}},
      {"KP07", "", 6814, 7165, true, {{0, 2, 3, "OID_ATT_DEFAULT_MEDIUM_TYPE \"LightCardStock\";"}}},
      // An empty product text sends nothing.
      {"KP04", overrides, 6805, 7165, true, {}},
      {"KP04", "", 6999, 7165, true, {{0, 2, 3, "OID_ATT_DEFAULT_MEDIUM_TYPE \"System-Default\";"}}},
      {"KP04", "", 6801, 7153, true, {{0, 2, 3, "OID_ATT_DEFAULT_MEDIUM_TYPE \"Unspecified\";"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.media) + (c.pcl5 ? " PCL 5" : " PCL XL"));
    UseProduct(c.commands);
    Settings(c.media);
    MediaBuilder& b = Builder(c.pcl5);
    // The id is set apart from the loaded files, which are KP04's in every case. It decides how
    // 6814 is treated: "Cardstock" on KP04 and KP01, "LightCardStock" on KP07.
    b.SetProductId(CXString::FromUtf8(c.product));
    b.SetMedia(5001, c.source);  // the line follows the setting, not the builder
    b.InsertOidMediumType();
    // The count is checked first because the loop indexes the records by the expected list. It
    // also covers the empty product text, where no record may appear.
    ASSERT_EQ(Records().size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
      const auto& [id, point, rule, text] = c.records[i];
      EXPECT_EQ(Records()[i].insertionId, id);
      EXPECT_EQ(Records()[i].callbackPoint, point);
      EXPECT_EQ(Records()[i].pageRule, rule);
      const std::string bytes = Bytes(Records()[i]);
      // Expected texts that start with "OID_" are decoded comment lines without their prefix;
      // others are compared byte for byte, including the zero byte in the PCL XL command.
      if (text.rfind("OID_", 0) == 0)
        EXPECT_EQ(Comments(bytes), std::vector<std::string>{text});
      else
        EXPECT_EQ(bytes, text);
    }
  }
}

TEST_F(MediaCommandTest, MediumColourLine) {
  // Source 7153 hides the colour, so 6751 gives "Unspecified" there but "White" with 7165. An
  // unlisted colour also falls back to "Unspecified".
  struct Case {
    int32_t colour, source;
    std::string name;
  } cases[] = {{6751, 7165, "White"}, {6770, 7165, "Custom7"}, {6999, 7165, "Unspecified"},
               {6751, 7153, "Unspecified"}, {6775, 7165, "System-Default"}};
  UseProduct("");
  Settings(5001);
  for (const Case& c : cases) {
    MediaBuilder& b = Builder(false);
    b.SetMedia(6800, c.source, c.colour);
    b.InsertMediumColour();
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Comments(Bytes(Records()[0])), std::vector<std::string>{"OID_ATT_DEFAULT_MEDIUM_COLOUR " + Quoted(c.name) + ";"});
    EXPECT_EQ(Records()[0].insertionId, 0);
    EXPECT_EQ(Records()[0].callbackPoint, 2);
    // Comment lines use page rule 2 in a PCL XL job, as here, and 3 in a PCL 5 job, as in the
    // interleave test.
    EXPECT_EQ(Records()[0].pageRule, 2);
  }
}

TEST_F(MediaCommandTest, InterleaveLines) {
  // A colour line is expected only when 419 holds a real choice, and that includes 8142, whose
  // mode is NONE. With 5001 or no collection the NONE line stands alone. Colour 5001 becomes
  // "White" and the unlisted 6999 becomes "Clear".
  struct Case {
    int32_t media;
    std::optional<std::pair<DWORD, DWORD>> sheets;  // 420/419 and 420/210/174
    std::vector<std::string> lines;
  } cases[] = {
      {6801, std::pair<DWORD, DWORD>{8140, 6753}, {"OID_ATT_INTERLEAVE OID_VAL_INTERLEAVE_BLANK",
                                                   "OID_ATT_INTERLEAVE_COLOR \"Yellow\""}},
      {6801, std::pair<DWORD, DWORD>{8141, 5001}, {"OID_ATT_INTERLEAVE OID_VAL_INTERLEAVE_IMAGED",
                                                   "OID_ATT_INTERLEAVE_COLOR \"White\""}},
      {6801, std::pair<DWORD, DWORD>{8142, 6999}, {"OID_ATT_INTERLEAVE OID_VAL_INTERLEAVE_NONE",
                                                   "OID_ATT_INTERLEAVE_COLOR \"Clear\""}},
      {6801, std::pair<DWORD, DWORD>{5001, 6753}, {"OID_ATT_INTERLEAVE OID_VAL_INTERLEAVE_NONE"}},
      {6801, std::nullopt, {"OID_ATT_INTERLEAVE OID_VAL_INTERLEAVE_NONE"}},
      {6800, std::pair<DWORD, DWORD>{8140, 6753}, {}},  // not a transparency job
  };
  UseProduct("");
  for (const Case& c : cases) {
    Settings(c.media, {}, 5001, c.sheets);
    // SetMedia is not called, so whether this is a transparency job has to come from the settings.
    MediaBuilder& b = Builder(true);
    b.InsertInterleaveLines();
    // The records are joined before decoding, so the test fixes the lines and their order but not
    // how they are split into records. With no records the stream is empty and so is the list of
    // lines.
    std::string stream;
    for (const PdlInsertion& r : Records()) {
      stream += Bytes(r);
      EXPECT_EQ(r.insertionId, 0);
      EXPECT_EQ(r.callbackPoint, 2);
      EXPECT_EQ(r.pageRule, 3);
    }
    EXPECT_EQ(Comments(stream), c.lines);
  }
}

}  // namespace
