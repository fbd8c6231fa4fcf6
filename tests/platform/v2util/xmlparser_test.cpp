// XML reader: the DOM calls the halftone file uses, refused DOCTYPEs and files, and
// damaged documents that must never crash.
#include "v2util/xmlparser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/state_dir.h"
#include "win/hresult.h"

namespace {

// Two tests depend on details of this text. Normal has two HalftoneSet children, and the first
// holds a further set; one number has blanks around it and another is split between CDATA and
// plain text. The final line break matters to the truncation test, which expects the text to parse
// without its last byte as well.
const char kHalftones[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Halftones>
  <HalftoneSettings>
    <UseRatedSpeedHalftones>yes</UseRatedSpeedHalftones>
  </HalftoneSettings>
  <PCL5>
    <Normal>
      <HalftoneSet>
        <vdrv-rated-speed>35, 45</vdrv-rated-speed>
        <HalftoneSizeX> 16 </HalftoneSizeX>
        <HalftoneSizeY>16</HalftoneSizeY>
        <HalftoneArray>{0x10, 020,16}</HalftoneArray>
        <HalftoneSet><HalftoneSizeX>-8</HalftoneSizeX></HalftoneSet>
      </HalftoneSet>
      <HalftoneSet><HalftoneSizeX><![CDATA[4]]>2</HalftoneSizeX></HalftoneSet>
    </Normal>
  </PCL5>
</Halftones>
)";

// Makes a temporary directory for the file and returns the full path. The stream is a temporary
// that closes at the end of its statement, so the file is complete before the path is returned.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = tamrix_test::MakeTempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Parses text from memory with an explicit length. The parser is gone when this returns, and
// callers often pass a temporary string, so the document must not depend on either of them
// afterwards.
XmlDomDocument ParseText(const std::string& text) {
  return MicrosoftXmlParser(u"Don't Know").parseBuffer(reinterpret_cast<const BYTE*>(text.data()), text.size());
}

TEST(XmlParser, ReadsTheHalftoneFileShape) {
  const XmlDomDocument doc = MicrosoftXmlParser(u"Don't Know").parse(CXString::FromUtf8(WriteFile("ht.xml", kHalftones)));
  ASSERT_TRUE(doc.IsValid()) << doc.GetErrorText().GetAsUtf8();
  const XmlDomNode root = doc.GetDocumentElement();
  ASSERT_TRUE(root.IsValid());
  EXPECT_EQ(root.GetNodeName(), CXString(u"Halftones"));

  // The second argument is a zero-based index among the matches, so 0 asks for the first one.
  const XmlDomNode settings = root.FindNamedChildElementNodeRecursive(u"HalftoneSettings", 0);
  EXPECT_EQ(settings.FindNamedChildElementNode(u"UseRatedSpeedHalftones").GetTextValue().CompareNoCase(u"Yes"), 0);
  // A name that is not there gives an invalid node rather than an error, which is what allows the
  // chained calls in this test.
  EXPECT_FALSE(settings.FindNamedChildElementNode(u"UseFaxHalftones").IsValid());

  const XmlDomNode option = root.FindNamedChildElementNodeRecursive(u"PCL5", 0).FindNamedChildElementNode(u"Normal");
  // Counts direct children, so the nested set is left out, while the recursive search below finds
  // three.
  EXPECT_EQ(option.GetNumberOfElementNodes(), 2u);
  // Sets in document order, nested ones included.
  const XmlDomNode first = option.FindNamedChildElementNodeRecursive(u"HalftoneSet", 0);
  // A set comes before the sets inside it, and those come before its next sibling: index 0 is the
  // first set, 1 the one nested in it, 2 the second child of Normal, and 3 is past the end.
  const XmlDomNode nested = option.FindNamedChildElementNodeRecursive(u"HalftoneSet", 1);
  const XmlDomNode third = option.FindNamedChildElementNodeRecursive(u"HalftoneSet", 2);
  EXPECT_FALSE(option.FindNamedChildElementNodeRecursive(u"HalftoneSet", 3).IsValid());
  EXPECT_FALSE(option.FindNamedChildElementNodeRecursive(u"halftoneset", 0).IsValid());  // case-sensitive
  // The text is " 16 " in the file; blanks around a number are ignored.
  EXPECT_EQ(first.FindNamedChildElementNode(u"HalftoneSizeX").GetLongValue(), 16);
  EXPECT_EQ(nested.FindNamedChildElementNode(u"HalftoneSizeX").GetLongValue(), -8);
  EXPECT_EQ(third.FindNamedChildElementNode(u"HalftoneSizeX").GetLongValue(), 42);  // CDATA and text joined
  EXPECT_EQ(first.FindNamedChildElementNode(u"HalftoneArray").GetTextValue(), CXString(u"{0x10, 020,16}"));
  EXPECT_EQ(first.FindNamedChildElementNode(u"vdrv-rated-speed").GetTextValue(), CXString(u"35, 45"));
  // Searches from an invalid node stay invalid.
  EXPECT_FALSE(XmlDomNode().FindNamedChildElementNode(u"x").FindNamedChildElementNodeRecursive(u"y", 0).IsValid());
  EXPECT_EQ(XmlDomNode().GetNumberOfElementNodes(), 0u);
}

TEST(XmlParser, LongValues) {
  // Text that is not a whole decimal number gives 0 with ok false: no trailing letters, no
  // hexadecimal, no blank after the sign. A number that is too large counts as valid but is
  // clamped, so 99999999999 reads as 2147483647 with ok true.
  const struct {
    const char* text;
    LONG value;
    bool ok;
  } cases[] = {
      {"256", 256, true},         {" \r\n+7\t", 7, true}, {"-2147483648", INT32_MIN, true},
      {"99999999999", INT32_MAX, true}, {"", 0, false}, {"12a", 0, false},
      {"0x10", 0, false},         {"- 1", 0, false},
  };
  for (const auto& c : cases) {
    const XmlDomDocument doc = ParseText(std::string("<v>") + c.text + "</v>");
    // Starts as the opposite of what is expected, so the check fails if GetLongValue leaves the
    // flag unwritten.
    bool ok = !c.ok;
    EXPECT_EQ(doc.GetDocumentElement().GetLongValue(&ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST(XmlParser, RefusesDoctypesAndEntities) {
  // A DOCTYPE makes the whole document invalid, whether it declares an external entity, nested
  // ones or just names an outside DTD. The last row shows this best: nothing in its body uses an
  // entity.
  const char* cases[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>",
      "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://example.invalid/r.dtd\"><r/>",
  };
  for (const char* text : cases) {
    // Cleared before each parse, so that an error left by the previous row cannot satisfy the
    // check below.
    SetLastError(0);
    const XmlDomDocument doc = ParseText(text);
    EXPECT_FALSE(doc.IsValid()) << text;
    EXPECT_FALSE(doc.GetDocumentElement().IsValid());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  }
  // An undeclared entity is not expanded into anything.
  const XmlDomDocument doc = ParseText("<r>&x;&amp;&#65;</r>");
  // Without a DOCTYPE the document is accepted. The unknown &x; stays in the text literally, while
  // the built-in &amp; and the character reference &#65; become & and A.
  ASSERT_TRUE(doc.IsValid());
  EXPECT_EQ(doc.GetDocumentElement().GetTextValue(), CXString(u"&x;&A"));
}

TEST(XmlParser, FilesThatCannotBeRead) {
  MicrosoftXmlParser parser(u"Don't Know");
  SetLastError(0);
  EXPECT_FALSE(parser.parse(CXString::FromUtf8(tamrix_test::MakeTempDir() + "/missing.xml")).IsValid());
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The blanks alone reach the limit and the two tags add 3 + 4 = 7 bytes, so the file is too
  // large. It is well-formed otherwise, which leaves its size as the reason for the refusal.
  std::string big = "<r>" + std::string(MicrosoftXmlParser::kMaxFileSize, ' ') + "</r>";
  SetLastError(0);
  EXPECT_FALSE(parser.parse(CXString::FromUtf8(WriteFile("big.xml", big))).IsValid());
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

  SetLastError(0);
  // An element left open gives the same error code as a file over the limit, so a caller cannot
  // tell the two apart by GetLastError.
  EXPECT_FALSE(parser.parse(CXString::FromUtf8(WriteFile("bad.xml", "<r><a></r>"))).IsValid());
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// Walks everything a caller could reach, so a damaged tree would show.
void Walk(const XmlDomDocument& doc) {
  // For a document that failed to parse this node is invalid, and the calls below must cope with
  // that as well.
  const XmlDomNode root = doc.GetDocumentElement();
  for (const char16_t* name : {u"HalftoneSet", u"HalftoneSizeX", u"PCL5"}) {
    // The undamaged text has three sets, so index 3 also takes the walk past the last match. The
    // values read are ignored; reaching them without a crash is the test.
    for (DWORD i = 0; i < 4; ++i) {
      const XmlDomNode n = root.FindNamedChildElementNodeRecursive(name, i);
      n.GetTextValue();
      n.GetLongValue();
      n.GetNumberOfElementNodes();
    }
  }
}

TEST(XmlParser, DamagedDocumentsNeverCrash) {
  const std::string good = kHalftones;
  // Tries each prefix of the text, from nothing to the whole, so the input ends once at each
  // possible place inside tags, text, CDATA and the XML declaration.
  for (size_t n = 0; n <= good.size(); ++n) {
    // The copy is not terminated: the one extra byte is left unset and is not part of the length
    // passed on. The parser has to stop at n by itself, and n = 0 still has a valid pointer.
    std::unique_ptr<char[]> exact(new char[n + 1]);
    std::copy(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n), exact.get());
    const XmlDomDocument doc = MicrosoftXmlParser(u"t").parseBuffer(reinterpret_cast<const BYTE*>(exact.get()), n);
    // Without the last byte just the final line break is missing, so that length parses too.
    EXPECT_EQ(doc.IsValid(), n == good.size() || n == good.size() - 1) << n;  // only the whole document parses
    Walk(doc);
  }
  // The fixed seed makes a run repeatable, so a round that fails will fail again. Adding or
  // removing an rng() call changes all the inputs that follow.
  std::mt19937 rng(1217);
  // Markup characters make it likely that an edit hits the structure. The bytes at the end are
  // those of the UTF-8 and UTF-16 byte order marks, placed where they do not belong.
  const char alphabet[] = "<>/=\"'&;![]-?x \n\xEF\xBB\xBF\xFF\xFE";
  for (int round = 0; round < 3000; ++round) {
    std::string text = good;
    // The limit is drawn anew on each pass, not once per round. At least one edit is made, because
    // 0 is below the smallest limit of 1, and at most six.
    for (int e = 0; e < 1 + static_cast<int>(rng() % 6); ++e) {
      // Edits overwrite or insert and never remove, so the text is never empty and the modulo is
      // valid.
      const size_t at = rng() % text.size();
      if (rng() % 2)
        text[at] = alphabet[rng() % (sizeof alphabet - 1)];
      else
        text.insert(at, 1, static_cast<char>(rng()));
    }
    // Validity is not checked here, since some edits, such as a changed letter inside a value,
    // leave a well-formed document.
    Walk(ParseText(text));
  }
}

}  // namespace
