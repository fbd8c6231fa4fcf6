// Stream decoder: PJL mode (UEL, "@PJL" lines, job-ticket and other text lines).
#include <cctype>

#include "support/streamdecoder-internal.h"
#include "support/streamdecoder.h"

namespace tamrix_test {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Commands whose rest is free text, not KEY=VALUE pairs.
constexpr std::string_view kFreeTextCommands[] = {"COMMENT", "ECHO"};

}  // namespace

PjlLine ParsePjlLine(std::string_view line) {
  PjlLine r;
  size_t p = 0;
  if (line.substr(0, 4) == "@PJL") p = 4;
  while (p < line.size() && IsSpace(line[p])) ++p;
  size_t start = p;
  while (p < line.size() && !IsSpace(line[p]) && line[p] != '=') ++p;
  r.command = Upper(line.substr(start, p - start));
  while (p < line.size() && IsSpace(line[p])) ++p;
  r.rest = std::string(line.substr(p));
  while (!r.rest.empty() && IsSpace(r.rest.back())) r.rest.pop_back();
  for (std::string_view c : kFreeTextCommands) {
    if (r.command == c) return r;
  }
  // Tokens: WORD, KEY=VALUE, KEY = VALUE, KEY="quoted value".
  while (p < line.size()) {
    while (p < line.size() && IsSpace(line[p])) ++p;
    if (p >= line.size()) break;
    size_t ks = p;
    while (p < line.size() && !IsSpace(line[p]) && line[p] != '=') ++p;
    std::string key(line.substr(ks, p - ks));
    size_t q = p;
    while (q < line.size() && IsSpace(line[q])) ++q;
    if (q >= line.size() || line[q] != '=') {
      if (!key.empty()) r.words.push_back(key);
      if (p == ks) ++p;  // a lone '=' would otherwise stall
      continue;
    }
    p = q + 1;
    while (p < line.size() && IsSpace(line[p])) ++p;
    std::string value;
    if (p < line.size() && line[p] == '"') {
      size_t e = line.find('"', p + 1);
      if (e == std::string_view::npos) e = line.size();
      value = std::string(line.substr(p + 1, e - p - 1));
      p = e < line.size() ? e + 1 : e;
    } else {
      size_t vs = p;
      while (p < line.size() && !IsSpace(line[p])) ++p;
      value = std::string(line.substr(vs, p - vs));
    }
    r.pairs.emplace_back(std::move(key), std::move(value));
  }
  return r;
}

namespace streamdecoder_detail {

namespace {

// Stream-header prefixes of PCL XL: the first byte names the binding.
bool IsXlHeader(const uint8_t* p, size_t n) {
  static constexpr std::string_view kTail = " HP-PCL XL";
  if (n < 1 + kTail.size()) return false;
  if (p[0] != ')' && p[0] != '(' && p[0] != '\'') return false;
  return std::string_view(reinterpret_cast<const char*>(p + 1), kTail.size()) == kTail;
}

}  // namespace

Decoder::Mode Decoder::PjlStep() {
  if (AtUel(pos_)) {
    Add(ItemKind::Uel, pos_, kUel.size());
    pos_ += kUel.size();
    return Mode::Pjl;
  }
  uint8_t b = d_[pos_];
  if (b == 0x1B) return Mode::Pcl5;  // PCL 5 without a language switch
  if (b == '\n' || b == '\r') {      // blank line
    ++pos_;
    return Mode::Pjl;
  }
  if (IsXlHeader(d_ + pos_, n_ - pos_)) return Mode::PclXl;
  // A line ends at LF; an ESC also ends it, since PDL data may follow a line without one.
  size_t start = pos_, e = pos_;
  while (e < n_ && d_[e] != '\n' && d_[e] != 0x1B) ++e;
  size_t next = e < n_ && d_[e] == '\n' ? e + 1 : e;
  std::string_view line(reinterpret_cast<const char*>(d_ + start), e - start);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = next;
  if (line.substr(0, 4) != "@PJL") {
    Add(ItemKind::Text, start, next - start).text = std::string(line);
    return Mode::Pjl;
  }
  StreamItem& it = Add(ItemKind::Pjl, start, next - start);
  it.text = std::string(line);
  it.pjl = ParsePjlLine(line);
  if (it.pjl.command != "ENTER") return Mode::Pjl;
  std::string lang = it.pjl.Value("LANGUAGE");
  if (EqualsNoCase(lang, "PCL")) return Mode::Pcl5;
  if (EqualsNoCase(lang, "PCLXL")) return Mode::PclXl;
  Error(start, "language \"" + lang + "\" is not decoded; its data is kept as one opaque item");
  return Mode::Opaque;
}

}  // namespace streamdecoder_detail
}  // namespace tamrix_test
