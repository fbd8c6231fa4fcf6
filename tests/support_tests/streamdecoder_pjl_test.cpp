// Job structure: UEL, PJL lines, ticket lines and the language switches.
#include <gtest/gtest.h>

#include "pclencode.h"
#include "support/streamdecoder.h"

namespace tamrix_test {
namespace {

// Rows are compared field by field, so an empty list in a row also proves that no token was sorted
// into the wrong place. A token with '=' becomes a pair, one without stays a word, as "LPARM:PCL"
// does, and "eoj" comes back as "EOJ".
TEST(PjlLineParse, CommandsWordsAndPairs) {
  struct Case {
    const char* line;
    const char* command;
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // Quotes shield blanks and '=' inside a value, blanks around a bare '=' still give one pair, and
  // a missing closing quote lets the value run to the line's end.
  const Case cases[] = {
      {"@PJL SET COPIES=3", "SET", {}, {{"COPIES", "3"}}},
      {"@PJL JOB NAME=\"My = job\" START=1", "JOB", {}, {{"NAME", "My = job"}, {"START", "1"}}},
      {"@PJL SET QTY = 2", "SET", {}, {{"QTY", "2"}}},
      {"@PJL DEFAULT LPARM:PCL FONTSOURCE=I", "DEFAULT", {"LPARM:PCL"}, {{"FONTSOURCE", "I"}}},
      {"@PJL SET USERNAME=\"\"", "SET", {}, {{"USERNAME", ""}}},
      {"@PJL SET NAME=\"unterminated", "SET", {}, {{"NAME", "unterminated"}}},
      {"@PJL eoj", "EOJ", {}, {}},
      {"@PJL", "", {}, {}},
      {"@PJL COMMENT MTKVer: KP07 a=b", "COMMENT", {}, {}},  // free text
  };
  for (const auto& c : cases) {
    PjlLine p = ParsePjlLine(c.line);
    EXPECT_EQ(p.command, c.command) << c.line;
    EXPECT_EQ(p.words, c.words) << c.line;
    EXPECT_EQ(p.pairs, c.pairs) << c.line;
  }
  EXPECT_EQ(ParsePjlLine("@PJL COMMENT MTKVer: KP07 a=b").rest, "MTKVer: KP07 a=b");
  // A key written in lower case must still answer a lookup in upper case.
  EXPECT_EQ(ParsePjlLine("@PJL SET copies=4").Value("COPIES"), "4");
}

const std::string kUel = "\x1B%-12345X";

TEST(JobStructure, PclJobSplitsIntoItsParts) {
  // The 17 in &n17W counts the 'h' and the 16 characters of "ImageAssist=true". One more would
  // swallow the form feed as data, and the job would lose its page end.
  std::string job = kUel + "@PJL JOB\n%VLTbegin: 001.0300\n%VLTtitle: Default job\n%VLTend\n" +
                    "@PJL COMMENT MTKVer: KP07 1.2\n@PJL SET USERNAME=\"Jane Doe\"\r\n@PJL SET QTY = 2\n" +
                    "@PJL ENTER LANGUAGE=PCL\n" + enc::Esc("E") + enc::Esc("&n17Wh") + "ImageAssist=true" + "\x0C" +
                    kUel + "@PJL EOJ\n" + kUel;
  DecodedStream s = Decode(job);
  ASSERT_TRUE(s.ok()) << s.Dump();
  std::vector<ItemKind> kinds;
  for (const auto& it : s.items) kinds.push_back(it.kind);
  using K = ItemKind;
  // Ticket lines count as Text, one item per line, while the COMMENT between them and the SET
  // lines is Pjl. The 17 data bytes add no item of their own.
  EXPECT_EQ(kinds, (std::vector<K>{K::Uel, K::Pjl, K::Text, K::Text, K::Text, K::Pjl, K::Pjl, K::Pjl, K::Pjl,
                                   K::PclEscape, K::PclEscape, K::FormFeed, K::Uel, K::Pjl, K::Uel}))
      << s.Dump();
  EXPECT_EQ(s.TextLines("%VLT"),
            (std::vector<std::string>{"%VLTbegin: 001.0300", "%VLTtitle: Default job", "%VLTend"}));
  ASSERT_EQ(s.FindPjl("SET", "USERNAME").size(), 1u);
  // This SET line ends in CR LF, so the value also shows that neither the CR nor the quotes stay
  // in it.
  EXPECT_EQ(s.FindPjl("SET", "USERNAME")[0]->pjl.Value("USERNAME"), "Jane Doe");
  EXPECT_EQ(s.PjlValue("QTY"), "2");
  EXPECT_EQ(s.FindPjl("SET").size(), 2u);
  EXPECT_EQ(s.FindPjl("COMMENT")[0]->pjl.rest, "MTKVer: KP07 1.2");
  EXPECT_EQ(s.FindPjl("EOJ").size(), 1u);
  EXPECT_TRUE(s.HasCommand("&n", 'W'));
  EXPECT_EQ(s.pages.size(), 1u);
}

// The ticket comes back as it was written, whichever form, wherever it stands in the head.
TEST(JobStructure, JobTicketOfEitherForm) {
  const std::string text = "%VLTbegin: 001.0300\n%VLTtitle: a <b>\n%VLTend\n";
  // The feature's text is "%VLTend", so a search for the text form's end marker would cut the XML
  // ticket short.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<job-ticket feature-set=\"218\" form=\"1\">\n"
      "<feature path=\"78\">%VLTend</feature>\n</job-ticket>\n";
  // A text ticket starts at %VLTbegin: a lone %VLTtitle before it is left out, and without a begin
  // line the result is empty. PDL data also ends a ticket that has no %VLTend.
  const struct Case {
    const char* what;
    std::string stream, ticket;
  } cases[] = {
      {"text ticket first", text + "@PJL SET QTY=2\n", text},
      {"XML ticket after an end of job", "\r\n" + kUel + "@PJL EOJ\r\n" + xml + kUel, xml},
      {"closed by PDL data", kUel + "%VLTbegin: 001.0300\n%VLTtitle: x" + enc::Esc("E"),
       "%VLTbegin: 001.0300\n%VLTtitle: x"},
      {"ticket lines only after a PJL line", "%VLTtitle: x\n@PJL SET QTY=2\n" + text, text},
      {"no ticket", kUel + "@PJL SET QTY=2\n%VLTtitle: x\n" + kUel, ""},
  };
  for (const Case& c : cases) {
    const DecodedStream s = Decode(c.stream);
    EXPECT_EQ(s.JobTicket(), c.ticket) << c.what << "\n" << s.Dump();
  }
}

TEST(JobStructure, PclWithoutLanguageSwitchAfterTheUel) {
  // PJL level below 1.0: only the UEL frames the PCL data.
  DecodedStream s = Decode(kUel + enc::Esc("*t600R") + enc::Esc("&u600D") + kUel);
  ASSERT_TRUE(s.ok()) << s.Dump();
  // Two UELs and two escapes; the missing ENTER LANGUAGE line is no error.
  EXPECT_EQ(s.items.size(), 4u);
  EXPECT_TRUE(s.HasCommand("*t", 'R'));
  EXPECT_TRUE(s.HasCommand("&u", 'D'));
}

TEST(JobStructure, OtherLanguagesAreOpaqueUpToTheUel) {
  DecodedStream s = Decode(kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS\n\x1B\x0C showpage\n" + kUel + "@PJL EOJ\n");
  ASSERT_EQ(s.errors.size(), 1u);
  // The error points at the ENTER line, right behind the nine bytes of the UEL, not at the
  // PostScript data.
  EXPECT_EQ(s.errors[0].offset, kUel.size());
  ASSERT_EQ(s.FindPjl("EOJ").size(), 1u) << s.Dump();
  bool opaque = false;
  // 5 bytes of "%!PS\n", ESC, FF and 10 bytes of " showpage\n" make 17. One item of that length
  // proves that the ESC and FF inside were not decoded as PCL.
  for (const auto& it : s.items) opaque |= it.kind == ItemKind::Opaque && it.length == 17;
  EXPECT_TRUE(opaque) << s.Dump();
}

TEST(JobStructure, DumpNamesEveryItem) {
  // The two data bytes are ESC themselves, so the dump shows "[2]" only if the count is trusted
  // over the bytes' look.
  std::string job = kUel + "@PJL ENTER LANGUAGE=PCL\n" + enc::Esc("*b2W") + "\x1B\x1B" + "\x0C" + kUel;
  std::string dump = Decode(job).Dump();
  EXPECT_NE(dump.find("@0 UEL"), std::string::npos) << dump;
  EXPECT_NE(dump.find("PJL @PJL ENTER LANGUAGE=PCL"), std::string::npos) << dump;
  EXPECT_NE(dump.find("ESC *b2W[2]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("FF"), std::string::npos) << dump;
  EXPECT_NE(dump.find("page 1:"), std::string::npos) << dump;
}

}  // namespace
}  // namespace tamrix_test
