// A job ticket read back: the ticket's text of a value and of a passcode, the XML ticket
// re-parsed into its feature lines, the text ticket split into its "%VLT" lines, and the
// saved-job settings that secure, saved and proof jobs carry.
#pragma once

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/attribute_lists.h"
#include "v2core/identifiers.h"
#include "v2util/dataencrypter.h"

namespace tamrix_test {

// The ticket's text of an option value (the model's name of it).
inline std::string Name(int32_t value) { return ValueId(value).GetValueName().GetAsUtf8(); }

// The ticket's form of a passcode: the printer form of the text, written as hex.
inline std::string Protected(const char16_t* text) {
  const ByteBuffer printerForm = DataEncrypter::EncryptStringWithVeltoSimple1(CXString(text));
  std::string hex;
  for (BYTE b : printerForm.bytes()) {
    static const char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

// A saved-job collection with one entry.
inline AttributeBytes SavedJob(std::vector<AttributeBytes> entry, DWORD disposition = 5531) {
  AttributeBytesIndexedList members;
  for (const auto& e : entry) members.SetAttributeBytes(e);
  return Collection(202, List({Option(63, disposition), Collection(203, List({Collection(0, members)}))}));
}

// The XML ticket re-parsed: root attributes and every feature element by path.
struct XmlTicket {
  std::string featureSet, form;
  std::multimap<std::string, std::string> features;
  // The one value at `path`, or nullopt when the ticket has no line for it.
  std::optional<std::string> At(const std::string& path) const {
    auto [first, last] = features.equal_range(path);
    if (first == last) return std::nullopt;
    EXPECT_EQ(std::distance(first, last), 1) << path;
    return first->second;
  }
};

// Parses an XML ticket; a malformed one fails the running test.
inline XmlTicket ParseXmlTicket(const std::string& text) {
  pugi::xml_document doc;
  pugi::xml_parse_result ok = doc.load_buffer(text.data(), text.size());
  EXPECT_TRUE(ok) << ok.description() << "\n" << text;
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  XmlTicket xml;
  pugi::xml_node root = doc.child("job-ticket");
  EXPECT_TRUE(root);
  xml.featureSet = root.attribute("feature-set").value();
  xml.form = root.attribute("form").value();
  for (pugi::xml_node f : root.children("feature")) {
    // A media type is written as an element of its own: its text is the value.
    const pugi::xml_node media = f.child("media-type");
    xml.features.emplace(f.attribute("path").value(), media ? media.text().get() : f.text().get());
  }
  return xml;
}

// Expected lines of a ticket: a value, or absent (nullopt).
using Lines = std::map<std::string, std::optional<std::string>>;

// Checks each expected line of `xml`.
inline void ExpectLines(const XmlTicket& xml, const Lines& expected) {
  for (const auto& [path, value] : expected) {
    EXPECT_EQ(xml.At(path), value) << "line " << path;
  }
}

// The "%VLT" lines of a text ticket by key ("%VLTtitle" -> "Plan"); keys that repeat
// keep every value.
inline std::multimap<std::string, std::string> TextLines(const std::string& ticket) {
  std::multimap<std::string, std::string> lines;
  size_t at = 0;
  for (size_t end; (end = ticket.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = ticket.substr(at, end - at);
    const size_t colon = line.find(": ");
    lines.emplace(line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 2));
  }
  EXPECT_EQ(at, ticket.size()) << "every line ends in LF";
  return lines;
}

// One job for both ticket forms: its settings, its copies and the lines each form carries.
struct TicketCase {
  const char* what;
  std::vector<AttributeBytes> settings;
  int16_t copies;
  Lines xml;
  std::map<std::string, std::string> text;  // "%VLT" key -> value
};

// Checks a text ticket: framed by "%VLTbegin" and "%VLTend", each expected key once with
// its value.
inline void ExpectTextLines(const std::string& ticket, const std::map<std::string, std::string>& expected) {
  const auto lines = TextLines(ticket);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(ticket.rfind("%VLTbegin: ", 0), 0u) << ticket;
  EXPECT_EQ(lines.count("%VLTend"), 1u) << ticket;
  for (const auto& [key, value] : expected) {
    ASSERT_EQ(lines.count(key), 1u) << key << "\n" << ticket;
    EXPECT_EQ(lines.find(key)->second, value) << key;
  }
}

}  // namespace tamrix_test
