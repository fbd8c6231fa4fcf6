// Reading the files of one model folder: product.ini and pdlcommands.txt (format in
// productdata/README.md). Everything read is checked; a fault names its file and line.

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string_view>

#include "productdata-model.h"
#include "v2util/cxstring.h"
#include "win/kernel.h"

namespace productdata {
namespace {

// Loads one model folder into a ProductModel, and throws LoadError at the first fault found. Each
// file is read whole and checked for line ends and UTF-8 before parsing. product.ini is first
// split into sections and keys with their line numbers, then ProductIniReader converts the values
// and compares facts that are stated twice. The command table is optional and is read afterwards
// into the same model. Most text helpers return views into the file's text, so that text must
// outlive them.
constexpr size_t kMaxFileBytes = winstub::kMaxTextFileBytes;  // product files are small; refuse anything huge

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
  std::ostringstream s;
  s << file;
  if (line > 0) s << ":" << line;
  s << ": " << what;
  throw LoadError{s.str()};
}

// The file's text, checked as the format asks: UTF-8 with LF or CR LF line ends. A file
// that is missing answers empty (*found false) unless it is required; a folder, FIFO,
// device or oversized file is an error, never an empty file.
std::string ReadWholeFile(const std::string& path, bool required, bool* found) {
  std::string data;
  const int err = winstub::ReadRegularFile(path, kMaxFileBytes, &data);
  // This is set before the switch so that an optional missing file reports false. Other errors set
  // it to true but then throw.
  if (found) *found = err != ENOENT;
  switch (err) {
    case 0: break;
    case ENOENT:
      if (required) Fail(path, 0, "cannot open the file");
      return {};
    case EISDIR: Fail(path, 0, "is a folder, not a file");
    case ENODEV: Fail(path, 0, "is not a regular file (a FIFO, device or socket)");
    case EFBIG: Fail(path, 0, "file too large (more than " + std::to_string(kMaxFileBytes) + " bytes)");
    default: Fail(path, 0, std::string("cannot read the file: ") + std::strerror(err));
  }
  // The mark must go before parsing, or it would become part of the first line and spoil its
  // header or key.
  if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);  // UTF-8 BOM
  int line = 1;
  for (size_t at = 0; at < data.size();) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    std::string_view text(data.data() + at, end - at);
    // Exactly one CR is taken off the end, so a line ending in CR CR LF still fails the next test.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.find('\r') != std::string_view::npos)
      Fail(path, line, "carriage return (CR) inside a line: lines must end in LF or CR LF, not CR alone");
    // Empty lines are skipped because the conversion reports failure for a length of zero. With no
    // output buffer the call only validates and counts.
    if (!text.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0) <= 0)
      Fail(path, line, "not valid UTF-8");
    // For a last line without LF, end is the data size, so at moves past it and the loop stops.
    at = end + 1;
    ++line;
  }
  return data;
}

// The result is a view into the caller's text and copies nothing. CR counts as blank here, which
// is how the CR of a CR LF line end disappears in the INI reader.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitLines(std::string_view data) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // The test is <= so that text after the last LF counts as a line even when empty: "a\n" gives
  // "a" and "", and empty data gives one empty line.
  while (start <= data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    lines.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> SplitList(std::string_view text, char sep) {
  std::vector<std::string_view> items;
  // Blank text is an empty list, but a gap between separators is kept as an empty item: "a,,b"
  // gives three items and "a," gives two. Callers reject such items when they check each one.
  if (Trim(text).empty()) return items;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    items.push_back(Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

// The text may be a piece of a line. Pieces are cut at ASCII characters, which never occur inside
// a multi-byte UTF-8 sequence, so no character is split.
std::u16string Utf16(std::string_view utf8) { return CXString::FromUtf8(utf8).str(); }

// Decimal, or hexadecimal with 0x; the whole text must be the number.
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t* out) {
  int base = 10;
  // A bare "0x" stays decimal and fails at the x. A leading zero does not mean octal: "010" is 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // The whole text must be used up, so "12a" fails, as do signs and blanks. Overflow arrives
  // through ec, and the output is written only on success.
  if (ec != std::errc() || p != text.data() + text.size() || v > max) return false;
  *out = v;
  return true;
}

// Decimal only: a leading minus is accepted, a plus or a 0x prefix is not.
bool ParseSigned(std::string_view text, int64_t* out) {
  if (text.empty()) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (ec != std::errc() || p != text.data() + text.size()) return false;
  *out = v;
  return true;
}

// The match is exact, so "True", "1" and "yes" are refused and the output stays as it was.
bool ParseBool(std::string_view text, bool* out) {
  if (text == "true") {
    *out = true;
    return true;
  }
  if (text == "false") {
    *out = false;
    return true;
  }
  return false;
}

// A file name inside the model folder: no folders, no leading dot.
bool IsPlainFileName(std::string_view name) {
  // Refusing a leading dot also rules out "." and "..", and the character set below has no slash,
  // so a name joined to the model folder stays directly inside it.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// ---- A strict INI reader: sections, key = value, comments starting with ';' or '#'.
struct IniValue {
  std::string text;
  // Kept with the value so that a fault found during conversion can still name its line.
  int line = 0;
};
struct IniFile {
  std::string path;
  // section -> key -> value, keys in file order kept by a separate list
  std::map<std::string, std::map<std::string, IniValue>> sections;
  // The map above sorts its keys, so sections whose entries must keep the file's order are walked
  // through this list. A section gets a list only once it has a key.
  std::map<std::string, std::vector<std::string>> order;
  std::map<std::string, int> sectionLine;
};

IniFile ParseIni(const std::string& path, const std::string& data) {
  IniFile ini;
  ini.path = path;
  std::string section;
  int lineNo = 0;
  for (std::string_view raw : SplitLines(data)) {
    ++lineNo;
    std::string_view line = Trim(raw);
    // A comment takes a whole line. A ';' or '#' further along belongs to the value.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) Fail(path, lineNo, "NUL byte in the line");
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) Fail(path, lineNo, "malformed section header");
      section = std::string(Trim(line.substr(1, line.size() - 2)));
      if (ini.sections.count(section)) Fail(path, lineNo, "section [" + section + "] appears twice");
      // This creates an empty entry, so a section without keys counts as present and a second
      // header of the same name is noticed.
      ini.sections[section];
      ini.sectionLine[section] = lineNo;
      continue;
    }
    // The first '=' divides the line, so "a = b=c" gives key "a" and value "b=c". The value may
    // also be empty; whether that is allowed is decided by the reader of that section.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) Fail(path, lineNo, "expected key = value");
    if (section.empty()) Fail(path, lineNo, "key outside any section");
    std::string key(Trim(line.substr(0, eq)));
    if (key.empty()) Fail(path, lineNo, "empty key");
    auto& keys = ini.sections[section];
    if (keys.count(key)) Fail(path, lineNo, "key " + key + " appears twice in [" + section + "]");
    keys[key] = IniValue{std::string(Trim(line.substr(eq + 1))), lineNo};
    ini.order[section].push_back(key);
  }
  return ini;
}

// Flags of [Flags]: file key and the value a model has when the key is absent.
struct FlagSpec {
  const char* key;
  bool defaultValue;
};
// The table is both the list of allowed flags and the source of their defaults, so a new flag
// needs an entry here before a file may use it.
constexpr FlagSpec kFlags[] = {
    {"VCPTSupported", false},           {"UsesPartnerAPI", false},
    {"PCLSupports4MMMargins", false},   {"SEFOnly", false},
    {"MediaTypeInTraysAllowed", false}, {"DeviceFonts", true},
    {"PCL5CustomHalftoning", false},
};

// Sections of product.ini and whether each must be present.
struct SectionSpec {
  const char* name;
  bool required;
};
// One table serves both checks in Read: a name not listed is refused, and a listed one marked true
// must be present.
constexpr SectionSpec kSections[] = {
    {"Product", true},     {"Flags", false},    {"Info", false},    {"Paths", false},
    {"Resolutions", true}, {"Drivers", true},   {"Workflow", true}, {"Strings", false},
    {"ValueStrings", false}, {"DeviceFeatures", true}, {"StringCapabilities", false},
    {"DeviceRanges", false},
};

// Controller family value ids, and 5001: the data model's "not set", a model of no family.
constexpr uint32_t kNoFamily = 5001;
constexpr uint32_t kFamilies[] = {8430, 8431, 8432, 8433, 8434, kNoFamily};
constexpr uint64_t kMaxFeatureId = 9999;      // the core's feature numbers are 1..9999
constexpr size_t kMaxCapabilityDepth = 8;      // features in one string capability path
constexpr uint64_t kMaxCharacters = 4096;      // greatest length a string capability may allow
constexpr uint32_t kKnownDriverKinds[] = {0x40, 0x80, 0x100, 0x200, 0x400};
constexpr const char* kDeviceFeatureTypes[] = {"bool", "option", "integer", "string", "list"};

// Converts a parsed INI file into the model, one section per method. It holds references only, so
// the file and the model must outlive it. A fault throws midway and leaves the model partly
// filled, so the model is fit for use only after Read returns.
class ProductIniReader {
 public:
  ProductIniReader(const IniFile& ini, ProductModel* model) : ini_(ini), m_(*model) {}

  void Read() {
    // Section names are checked before any value is converted, so a misspelt optional section is
    // reported and not taken as absent.
    for (const auto& section : ini_.sections) {
      const std::string& name = section.first;
      bool known = std::any_of(std::begin(kSections), std::end(kSections),
                               [&](const SectionSpec& s) { return name == s.name; });
      if (!known) Fail(ini_.path, ini_.sectionLine.at(name), "unknown section [" + name + "]");
    }
    // Later code relies on this check: ReadDeviceFeatures uses its section without a null test,
    // and CheckConventions looks up its line with at().
    for (const SectionSpec& s : kSections) {
      if (s.required && !ini_.sections.count(s.name)) Fail(ini_.path, 0, std::string("missing section [") + s.name + "]");
    }
    ReadProduct();
    ReadFlags();
    ReadInfo();
    ReadPaths();
    ReadResolutions();
    ReadDrivers();
    ReadWorkflow();
    ReadStrings("Strings", &m_.strings);
    ReadStrings("ValueStrings", &m_.valueStrings);
    ReadDeviceFeatures();
    ReadStringCapabilities();
    ReadDeviceRanges();
    // This must come last, because it compares values set by ReadProduct, ReadInfo and
    // ReadDeviceFeatures.
    CheckConventions();
  }

 private:
  const std::map<std::string, IniValue>* Section(const char* name) const {
    auto it = ini_.sections.find(name);
    return it == ini_.sections.end() ? nullptr : &it->second;
  }

  // Refuses keys outside the given list, so that a typing error in an optional key is not silently
  // ignored. An absent section passes; whether it must exist is settled elsewhere.
  void OnlyKeys(const char* section, std::initializer_list<const char*> allowed) const {
    const auto* keys = Section(section);
    if (!keys) return;
    for (const auto& entry : *keys) {
      const std::string& key = entry.first;
      const IniValue& v = entry.second;
      bool ok = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; });
      if (!ok) Fail(ini_.path, v.line, "unknown key " + key + " in [" + section + "]");
    }
  }

  const IniValue& Required(const char* section, const char* key) const {
    const auto* keys = Section(section);
    // Without a section there is no map to search, so a default iterator stands in. It is never
    // compared, since !keys is tested first in the next condition.
    auto it = keys ? keys->find(key) : decltype(keys->end()){};
    if (!keys || it == keys->end()) {
      // A missing key has no line of its own, so the section header's line is reported, or no line
      // if the section is absent too.
      auto line = ini_.sectionLine.find(section);
      Fail(ini_.path, line == ini_.sectionLine.end() ? 0 : line->second,
           std::string("missing key ") + key + " in [" + section + "]");
    }
    return it->second;
  }

  const IniValue* Optional(const char* section, const char* key) const {
    const auto* keys = Section(section);
    if (!keys) return nullptr;
    auto it = keys->find(key);
    return it == keys->end() ? nullptr : &it->second;
  }

  // The limit equals the largest uint32_t, so the cast loses nothing.
  uint32_t Unsigned(const IniValue& v, const char* what) const {
    uint64_t n = 0;
    if (!ParseUnsigned(v.text, 0xFFFFFFFFu, &n)) Fail(ini_.path, v.line, std::string("bad number for ") + what + ": '" + v.text + "'");
    return static_cast<uint32_t>(n);
  }

  bool Bool(const IniValue& v, const std::string& what) const {
    bool b = false;
    if (!ParseBool(v.text, &b)) Fail(ini_.path, v.line, "expected true or false for " + what + ": '" + v.text + "'");
    return b;
  }

  Resolution ParseResolution(std::string_view text, int line) const {
    // The text is cut at the first x and the parts are not trimmed: "600x600" passes and "600 x
    // 600" fails. Each side must be 1 to 9600.
    size_t x = text.find('x');
    uint64_t a = 0, b = 0;
    if (x == std::string_view::npos || !ParseUnsigned(text.substr(0, x), 9600, &a) ||
        !ParseUnsigned(text.substr(x + 1), 9600, &b) || a == 0 || b == 0)
      Fail(ini_.path, line, "bad resolution '" + std::string(text) + "' (expected e.g. 600x600)");
    return Resolution{static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
  }

  void ReadProduct() {
    OnlyKeys("Product", {"Id", "Name", "Family", "Color", "RatedSpeed"});
    const IniValue& id = Required("Product", "Id");
    // The id is checked before it is stored; CheckConventions later compares the stored form with
    // F543.
    if (!IsValidModelId(id.text)) Fail(ini_.path, id.line, "bad product id '" + id.text + "'");
    m_.id = Utf16(id.text);
    if (const IniValue* name = Optional("Product", "Name")) m_.name = Utf16(name->text);
    const IniValue& family = Required("Product", "Family");
    m_.family = Unsigned(family, "Family");
    if (std::find(std::begin(kFamilies), std::end(kFamilies), m_.family) == std::end(kFamilies))
      Fail(ini_.path, family.line, "Family must be 8430-8434, or 5001 for none: " + family.text);
    m_.color = Bool(Required("Product", "Color"), "Color");
    const IniValue& speed = Required("Product", "RatedSpeed");
    m_.ratedSpeed = Unsigned(speed, "RatedSpeed");
    if (m_.ratedSpeed == 0 || m_.ratedSpeed > 1000) Fail(ini_.path, speed.line, "RatedSpeed out of range (1-1000)");
  }

  void ReadFlags() {
    // All defaults go in first, so flags the file leaves out have a value even when the whole
    // section is absent.
    for (const FlagSpec& f : kFlags) m_.flags[f.key] = f.defaultValue;
    const auto* keys = Section("Flags");
    if (!keys) return;
    for (const auto& [key, v] : *keys) {
      // The map now holds exactly the known flags, so a lookup is enough. It must come before the
      // assignment, since operator[] would add an unknown key.
      if (!m_.flags.count(key)) Fail(ini_.path, v.line, "unknown flag " + key);
      m_.flags[key] = Bool(v, key);
    }
  }

  void ReadInfo() {
    const auto* keys = Section("Info");
    if (!keys) return;
    for (const auto& [key, v] : *keys) {
      uint64_t n = 0;
      // A key made of digits alone is a numbered info, and anything else is a named one: "14" goes
      // to numberedInfos, while "0x10" goes to namedInfos because of its x.
      if (key.find_first_not_of("0123456789") == std::string::npos) {
        // The limit is the largest int32_t, so the cast for the map key cannot turn negative.
        if (!ParseUnsigned(key, 0x7FFFFFFF, &n)) Fail(ini_.path, v.line, "bad info number " + key);
        m_.numberedInfos[static_cast<int32_t>(n)] = Utf16(v.text);
      } else {
        m_.namedInfos[Utf16(key)] = Utf16(v.text);
      }
    }
  }

  void ReadPaths() {
    const auto* keys = Section("Paths");
    if (!keys) return;
    for (const auto& [key, v] : *keys) {
      uint64_t kind = 0;
      if (!ParseUnsigned(key, 0x7FFFFFFF, &kind)) Fail(ini_.path, v.line, "path kind must be a number: " + key);
      if (!IsPlainFileName(v.text)) Fail(ini_.path, v.line, "path must be a file name inside the model folder: '" + v.text + "'");
      // The folder must already be set in the model, which LoadModelFolder does before it starts
      // the reader.
      m_.paths[static_cast<int32_t>(kind)] = m_.folder + "/" + v.text;
    }
  }

  void ReadResolutions() {
    OnlyKeys("Resolutions", {"Default", "Offered"});
    const IniValue& offered = Required("Resolutions", "Offered");
    for (std::string_view item : SplitList(offered.text, ',')) m_.resolutions.push_back(ParseResolution(item, offered.line));
    if (m_.resolutions.empty()) Fail(ini_.path, offered.line, "no resolution offered");
    const IniValue& def = Required("Resolutions", "Default");
    m_.defaultResolution = ParseResolution(def.text, def.line);
    // Both axes must match one offered entry: with "600x600, 1200x1200" offered, a default of
    // 600x1200 is refused.
    bool listed = std::any_of(m_.resolutions.begin(), m_.resolutions.end(), [&](const Resolution& r) {
      return r.x == m_.defaultResolution.x && r.y == m_.defaultResolution.y;
    });
    if (!listed) Fail(ini_.path, def.line, "the default resolution is not offered");
  }

  void ReadDrivers() {
    OnlyKeys("Drivers", {"Kinds"});
    const IniValue& kinds = Required("Drivers", "Kinds");
    for (std::string_view item : SplitList(kinds.text, ',')) {
      uint64_t k = 0;
      bool known = ParseUnsigned(item, 0xFFFFFFFFu, &k) &&
                   std::find(std::begin(kKnownDriverKinds), std::end(kKnownDriverKinds), k) != std::end(kKnownDriverKinds);
      if (!known) Fail(ini_.path, kinds.line, "unknown driver kind '" + std::string(item) + "'");
      // Numbers are compared, not their spelling, so "0x40, 64" counts as the same kind listed
      // twice.
      if (std::find(m_.driverKinds.begin(), m_.driverKinds.end(), k) != m_.driverKinds.end())
        Fail(ini_.path, kinds.line, "driver kind listed twice");
      m_.driverKinds.push_back(static_cast<uint32_t>(k));
    }
    if (m_.driverKinds.empty()) Fail(ini_.path, kinds.line, "no driver kind");
  }

  void ReadWorkflow() {
    OnlyKeys("Workflow", {"Modules", "CoverPageCheck"});
    const IniValue& modules = Required("Workflow", "Modules");
    // The Modules key must be there, but its value may be blank: the list is then empty and the
    // model has no workflow modules. Resolutions and driver kinds, by contrast, need at least one
    // item.
    for (std::string_view item : SplitList(modules.text, ',')) {
      if (!IsPlainFileName(item)) Fail(ini_.path, modules.line, "bad module file name '" + std::string(item) + "'");
      m_.workflowModules.push_back(Utf16(item));
    }
    if (const IniValue* cover = Optional("Workflow", "CoverPageCheck")) m_.coverPageCheck = Bool(*cover, "CoverPageCheck");
  }

  // Serves both [Strings] and [ValueStrings]; the section name is used for the lookup and in the
  // message. Ids may be decimal or hexadecimal.
  void ReadStrings(const char* section, std::map<uint32_t, std::u16string>* out) {
    const auto* keys = Section(section);
    if (!keys) return;
    for (const auto& [key, v] : *keys) {
      uint64_t id = 0;
      if (!ParseUnsigned(key, 0xFFFFFFFFu, &id)) Fail(ini_.path, v.line, std::string("string id must be a number in [") + section + "]: " + key);
      (*out)[static_cast<uint32_t>(id)] = Utf16(v.text);
    }
  }

  // The comma list of offered value ids after an entry's ':'.
  void ReadOffered(std::string_view list, const IniValue& v, DeviceFeature* f) const {
    // Values keep the order of the file, and a blank list adds nothing. An empty item, as in
    // "1,,2", fails as a bad number.
    for (std::string_view item : SplitList(list, ',')) {
      uint64_t o = 0;
      if (!ParseUnsigned(item, 0xFFFFFFFFu, &o)) Fail(ini_.path, v.line, "bad offered value '" + std::string(item) + "'");
      f->offered.push_back(static_cast<uint32_t>(o));
    }
  }

  // F<n> = <type> <default> [: <offered value ids>], or F<n> = list [: <offered value ids>]
  void ReadDeviceFeatures() {
    const auto& keys = *Section("DeviceFeatures");
    // Walks the keys in file order, so deviceFeatures has the order in which the file lists them
    // and not the sorted order of the map.
    for (const std::string& key : ini_.order.at("DeviceFeatures")) {
      const IniValue& v = keys.at(key);
      DeviceFeature f;
      uint64_t n = 0;
      if (key.size() < 2 || key[0] != 'F' || !ParseUnsigned(std::string_view(key).substr(1), 0xFFFFFFFFu, &n))
        Fail(ini_.path, v.line, "device feature key must be F<number>: " + key);
      f.feature = static_cast<uint32_t>(n);
      std::string_view text = v.text;
      size_t sp = text.find(' ');
      f.type = std::string(Trim(text.substr(0, sp)));
      // A type standing alone needs its own case: sp + 1 would wrap to 0 and make the type word
      // its own default.
      std::string_view rest = sp == std::string_view::npos ? std::string_view() : Trim(text.substr(sp + 1));
      if (std::find(std::begin(kDeviceFeatureTypes), std::end(kDeviceFeatureTypes), f.type) == std::end(kDeviceFeatureTypes))
        Fail(ini_.path, v.line, "unknown device feature type '" + f.type + "'");
      f.defaultNumber = 0;
      if (f.type == "string") {
        // The rest is taken as it stands, so a ':' belongs to the default text and starts no list.
        f.defaultText = Utf16(rest);
      } else if (f.type == "list") {
        // A list of features offers its members, a list of values (the finishing positions)
        // the values after ':'; its items are the job's, so no default.
        if (!rest.empty() && rest.front() != ':') Fail(ini_.path, v.line, "a list takes no default");
        if (!rest.empty()) ReadOffered(rest.substr(1), v, &f);
      } else {
        // "option 8430: 8430, 8431" has default 8430 and two offered values. Without a ':' the
        // position is npos, and the default is all of the rest.
        size_t colon = rest.find(':');
        std::string_view def = Trim(rest.substr(0, colon));
        // The text is kept beside the number for bool, option and integer, so both forms of the
        // default are available.
        f.defaultText = Utf16(def);
        if (f.type == "bool") {
          bool b = false;
          if (!ParseBool(def, &b)) Fail(ini_.path, v.line, "bad bool default '" + std::string(def) + "'");
          f.defaultNumber = b;
        } else if (f.type == "option") {
          uint64_t d = 0;
          if (!ParseUnsigned(def, 0xFFFFFFFFu, &d)) Fail(ini_.path, v.line, "bad option default '" + std::string(def) + "'");
          f.defaultNumber = static_cast<int64_t>(d);
        } else if (!ParseSigned(def, &f.defaultNumber)) {
          Fail(ini_.path, v.line, "bad integer default '" + std::string(def) + "'");
        }
        if (colon != std::string_view::npos) {
          if (f.type != "option") Fail(ini_.path, v.line, "only option features list offered values");
          ReadOffered(rest.substr(colon + 1), v, &f);
          // Once a ':' is given, the default must be in the list, so a ':' with nothing after it
          // fails too. An option without ':' has an empty list and is not checked.
          if (std::find(f.offered.begin(), f.offered.end(), f.defaultNumber) == f.offered.end())
            Fail(ini_.path, v.line, "the default is not among the offered values");
        }
      }
      m_.deviceFeatures.push_back(std::move(f));
    }
  }

  // <feature>[/<feature>...] = <min>..<max> <supported characters>
  void ReadStringCapabilities() {
    const auto* keys = Section("StringCapabilities");
    if (!keys) return;
    for (const std::string& key : ini_.order.at("StringCapabilities")) {
      const IniValue& v = keys->at(key);
      StringCapabilityEntry c;
      for (std::string_view item : SplitList(key, '/')) {
        uint64_t id = 0;
        // ParseUnsigned alone would accept a 0x prefix, so the digit test is what keeps path
        // numbers decimal. Zero is not a feature number.
        if (!ParseUnsigned(item, kMaxFeatureId, &id) || id == 0 || item.find_first_not_of("0123456789") != std::string_view::npos)
          Fail(ini_.path, v.line, "string capability path must be feature numbers joined by '/': " + key);
        c.path.push_back(static_cast<uint32_t>(id));
      }
      if (c.path.empty() || c.path.size() > kMaxCapabilityDepth)
        Fail(ini_.path, v.line, "string capability path must name 1 to " + std::to_string(kMaxCapabilityDepth) + " features: " + key);
      std::string_view text = v.text;
      // For "1..20 0123" the dots are at 1 and the blank at 5, so the limits are "1" and the two
      // characters from position 3, "20", and the characters are "0123".
      size_t dots = text.find("..");
      size_t blank = text.find(' ');
      uint64_t lo = 0, hi = 0;
      // The order of the tests matters: dots and blank must both exist, with dots first, before
      // the lengths below are computed, or the subtraction would wrap around.
      if (dots == std::string_view::npos || blank == std::string_view::npos || dots > blank ||
          !ParseUnsigned(text.substr(0, dots), kMaxCharacters, &lo) ||
          !ParseUnsigned(text.substr(dots + 2, blank - dots - 2), kMaxCharacters, &hi) || lo > hi)
        Fail(ini_.path, v.line, "expected <min>..<max> <characters> with min <= max <= " + std::to_string(kMaxCharacters) +
                                    ": '" + v.text + "'");
      std::string_view chars = Trim(text.substr(blank + 1));
      // Characters are one unbroken word, so a blank cannot itself be listed as supported.
      if (chars.empty() || chars.find_first_of(" \t") != std::string_view::npos)
        Fail(ini_.path, v.line, "the supported characters must be one word: '" + v.text + "'");
      c.minCharacters = static_cast<uint32_t>(lo);
      c.maxCharacters = static_cast<uint32_t>(hi);
      c.supported = Utf16(chars);
      m_.stringCapabilities.push_back(std::move(c));
    }
  }

  // The feature numbers of a path key ("43", "210/164/172").
  std::vector<uint32_t> ReadPath(const std::string& key, int line, const char* what) const {
    // Items follow the rules of the string capability paths: decimal, 1 to kMaxFeatureId,
    // outermost blanks ignored. "210/164/172" gives three numbers in that order.
    std::vector<uint32_t> path;
    for (std::string_view item : SplitList(key, '/')) {
      uint64_t id = 0;
      if (!ParseUnsigned(item, kMaxFeatureId, &id) || id == 0 || item.find_first_not_of("0123456789") != std::string_view::npos)
        Fail(ini_.path, line, std::string(what) + " path must be feature numbers joined by '/': " + key);
      path.push_back(static_cast<uint32_t>(id));
    }
    if (path.empty() || path.size() > kMaxCapabilityDepth)
      Fail(ini_.path, line, std::string(what) + " path must name 1 to " + std::to_string(kMaxCapabilityDepth) + " features: " + key);
    return path;
  }

  // <feature>[/<feature>...] = <min>..<max> [mm]: whole numbers for an integer feature, or
  // millimetres (up to 3 decimals) for a dimension feature.
  void ReadDeviceRanges() {
    const auto* keys = Section("DeviceRanges");
    if (!keys) return;
    for (const std::string& key : ini_.order.at("DeviceRanges")) {
      const IniValue& v = keys->at(key);
      DeviceRangeEntry r;
      r.path = ReadPath(key, v.line, "device range");
      std::string_view text = v.text;
      constexpr std::string_view kMm = " mm";
      // The unit needs a blank before it and text before that. It decides more than the flag: only
      // with it does ParseRangeNumber accept decimals.
      if (text.size() > kMm.size() && text.substr(text.size() - kMm.size()) == kMm) {
        r.millimetres = true;
        text = Trim(text.substr(0, text.size() - kMm.size()));
      }
      const size_t dots = text.find("..");
      // "0.5..12.25 mm" splits at position 3 into 0.5 and 12.25. Blanks around the dots are not
      // trimmed, so "1 .. 5" fails, while equal limits are allowed.
      const bool ok = dots != std::string_view::npos && ParseRangeNumber(text.substr(0, dots), r.millimetres, &r.minimum) &&
                      ParseRangeNumber(text.substr(dots + 2), r.millimetres, &r.maximum) && r.minimum <= r.maximum;
      if (!ok)
        Fail(ini_.path, v.line, "expected <min>..<max> (whole numbers) or <min>..<max> mm, min <= max: '" + v.text + "'");
      m_.deviceRanges.push_back(std::move(r));
    }
  }

  // A whole number up to 1000000, or with `decimals` a decimal of up to 3 places.
  static bool ParseRangeNumber(std::string_view text, bool decimals, double* out) {
    const size_t point = text.find('.');
    uint64_t whole = 0;
    uint64_t fraction = 0;
    if (point == std::string_view::npos) {
      if (!ParseUnsigned(text, 1000000, &whole)) return false;
      *out = static_cast<double>(whole);
      return true;
    }
    const std::string_view digits = text.substr(point + 1);
    // Digits are needed on both sides of the point, so ".5" and "5." fail. Without decimals any
    // point at all is refused.
    if (!decimals || digits.empty() || digits.size() > 3 || !ParseUnsigned(text.substr(0, point), 1000000, &whole) ||
        !ParseUnsigned(digits, 999, &fraction))
      return false;
    double scale = 1;
    // The scale follows the number of digits, not the value, so leading zeros count: in "5.05" the
    // fraction is 5 over 100, while in "5.5" it is 5 over 10.
    for (size_t i = 0; i < digits.size(); ++i) scale *= 10;
    *out = static_cast<double>(whole) + static_cast<double>(fraction) / scale;
    return true;
  }

  // Returns the first entry with this number, or null. The pointer leads into the deviceFeatures
  // vector, so nothing may be added to it while the pointer is used.
  const DeviceFeature* Feature(uint32_t n) const {
    for (const DeviceFeature& f : m_.deviceFeatures)
      if (f.feature == n) return &f;
    return nullptr;
  }

  // The facts that every model states in more than one place must agree.
  void CheckConventions() {
    // Faults here concern the section as a whole or a missing entry, so most are reported at the
    // header of [DeviceFeatures].
    int dfLine = ini_.sectionLine.at("DeviceFeatures");
    const DeviceFeature* colour = Feature(247);
    // A missing feature, a wrong type and a differing value share one message; the null test must
    // stay first, as the others use the pointer.
    if (!colour || colour->type != "bool" || (colour->defaultNumber != 0) != m_.color)
      Fail(ini_.path, dfLine, "F247 must be a bool that equals [Product] Color");
    // A model of no family declares no F285: no option offers 5001, and the core reads an
    // undeclared option as 5001 anyway.
    const DeviceFeature* family = Feature(285);
    // The two cases are opposites: with 5001 the feature may not appear at all, otherwise it must
    // be present and its default must repeat the family number.
    if (m_.family == kNoFamily) {
      if (family) Fail(ini_.path, dfLine, "F285 must be absent on a model of no family (Family 5001)");
    } else if (!family || family->type != "option" || family->defaultNumber != static_cast<int64_t>(m_.family)) {
      Fail(ini_.path, dfLine, "F285 must be an option whose default equals [Product] Family");
    }
    const DeviceFeature* id = Feature(543);
    if (!id || id->type != "string" || id->defaultText != m_.id)
      Fail(ini_.path, dfLine, "F543 must be a string holding the product id of [Product] Id");
    const DeviceFeature* f978 = Feature(978);
    if (!f978 || f978->type != "bool" || f978->defaultNumber != 0)
      Fail(ini_.path, dfLine, "F978 must be a bool with default false");
    auto info14 = m_.numberedInfos.find(14);
    // Info 14 may be left out; it is compared only when given. For a colour model the text must be
    // exactly "Color".
    if (info14 != m_.numberedInfos.end() && info14->second != (m_.color ? u"Color" : u"Mono")) {
      // The number was parsed from a key that may be spelled otherwise, such as "014", so this
      // lookup can find nothing and the message then has no line.
      const IniValue* v = Optional("Info", "14");
      Fail(ini_.path, v ? v->line : 0, "info 14 must be \"Color\" or \"Mono\" as [Product] Color says");
    }
  }

  const IniFile& ini_;
  ProductModel& m_;
};

// ---- pdlcommands.txt: feature | option | pdl | qualifier | bytes

NameField ParseNameField(std::string_view text, const std::string& file, int line) {
  // An empty text gives no parts, which GetPDLCommand matches only with an empty name. Otherwise
  // the parts are joined in order when matched.
  NameField field;
  std::string_view rest = text;
  // Literal text with catalogue tokens anywhere in it, e.g. {F168}, normal-job-{V5478} or
  // {T5970}.{T7895}.
  while (!rest.empty()) {
    size_t open = rest.find('{');
    if (open == std::string_view::npos) {
      field.push_back(NamePart{0, 0, Utf16(rest)});
      break;
    }
    // Kind 0 marks literal text. "normal-job-{V5478}" becomes the literal "normal-job-" followed
    // by a part of kind V with id 5478.
    if (open > 0) field.push_back(NamePart{0, 0, Utf16(rest.substr(0, open))});
    size_t close = rest.find('}', open);
    if (close == std::string_view::npos) Fail(file, line, "unclosed '{' in a name");
    std::string_view token = rest.substr(open + 1, close - open - 1);
    uint64_t n = 0;
    // The size test comes first, so that token[0] is not read from an empty "{}". The number may
    // be decimal or hexadecimal.
    if (token.size() < 2 || (token[0] != 'F' && token[0] != 'V' && token[0] != 'T') ||
        !ParseUnsigned(token.substr(1), 0xFFFFFFFFu, &n))
      Fail(file, line, "bad name token {" + std::string(token) + "} (expected {F<n>}, {V<n>} or {T<n>})");
    field.push_back(NamePart{token[0], static_cast<uint32_t>(n), {}});
    // Continues behind the closing brace, so tokens may follow each other directly. A '}' with no
    // '{' before it stays literal text.
    rest.remove_prefix(close + 1);
  }
  return field;
}

void ReadCommands(const std::string& path, const std::string& data, ProductModel* m) {
  std::vector<std::pair<std::string, int>> keys;  // raw key text and line, to find duplicates
  int lineNo = 0;
  for (std::string_view raw : SplitLines(data)) {
    ++lineNo;
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = Trim(line);
    // Only '#' starts a comment here; unlike in the INI file, a line beginning with ';' is taken
    // as an entry.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) Fail(path, lineNo, "NUL byte in the line (write it as \\0)");
    // The first four '|' end the name fields; the bytes (last field) may hold '|' themselves.
    std::string_view fields[5];
    std::string_view rest = line;
    for (int i = 0; i < 4; ++i) {
      size_t bar = rest.find('|');
      if (bar == std::string_view::npos) Fail(path, lineNo, "expected 5 fields: feature | option | pdl | qualifier | bytes");
      fields[i] = Trim(rest.substr(0, bar));
      rest.remove_prefix(bar + 1);
    }
    // Blanks around the bytes are dropped before decoding, so a command that begins or ends with a
    // space must write it as \x20.
    fields[4] = Trim(rest);

    PdlCommandEntry e;
    e.line = lineNo;
    if (fields[0].empty()) Fail(path, lineNo, "empty feature name");
    e.feature = ParseNameField(fields[0], path, lineNo);
    e.option = ParseNameField(fields[1], path, lineNo);
    uint64_t pdl = 0;
    // The length test refuses other spellings of the same number, such as "00" or "0x1". Since
    // duplicates are found by comparing text, each PDL type must have just one spelling.
    if (!ParseUnsigned(fields[2], 2, &pdl) || fields[2].size() != 1)
      Fail(path, lineNo, "PDL type must be 0, 1 or 2: '" + std::string(fields[2]) + "'");
    e.pdl = static_cast<uint32_t>(pdl);
    // Only a lone "*" is a wildcard, and only in this field. GetPDLCommand uses such an entry when
    // no exact qualifier matches.
    if (fields[3] == "*") {
      e.anyQualifier = true;
    } else {
      e.qualifier = ParseNameField(fields[3], path, lineNo);
    }
    std::string why;
    if (!DecodeCommandBytes(fields[4], &e.bytes, &why)) Fail(path, lineNo, why);
    // Empty bytes are allowed: the callers give "found, but empty" its own meaning (no line).

    // Two entries with the same key would make the answer depend on file order.
    std::string key = std::string(fields[0]) + '\x1f' + std::string(fields[1]) + '\x1f' + std::string(fields[2]) + '\x1f' +
                      std::string(fields[3]);
    // The key joins the first four fields with a control character as divider, so that "a" with
    // "bc" and "ab" with "c" stay different.
    keys.emplace_back(std::move(key), lineNo);
    m->commands.push_back(std::move(e));
  }
  // Sorting puts equal keys next to each other, so comparing neighbours finds each duplicate
  // without testing every pair. The later of the two lines is reported.
  std::sort(keys.begin(), keys.end());
  for (size_t i = 1; i < keys.size(); ++i)
    if (keys[i].first == keys[i - 1].first)
      Fail(path, std::max(keys[i].second, keys[i - 1].second), "duplicate entry (same feature, option, pdl and qualifier)");
}

}  // namespace

// Accepts 1 to 64 ASCII letters, digits, '_' and '-'. Dots and slashes are refused, which makes
// this stricter than the rule for file names.
bool IsValidModelId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Turns the escaped text of a command into raw bytes; characters other than a backslash pass
// through unchanged. On failure it returns false with the reason in why, and out may hold the
// bytes decoded so far.
bool DecodeCommandBytes(std::string_view text, std::string* out, std::string* why) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i + 1 >= text.size()) {
      *why = "bad escape: '\\' at the end of the bytes";
      return false;
    }
    // Steps onto the escape letter, which the test above has shown to exist; the loop's own ++i
    // then moves past it.
    char e = text[++i];
    switch (e) {
      case 'e': out->push_back('\x1b'); break;
      case 'r': out->push_back('\r'); break;
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      // This is one NUL and not an octal escape: "\012" gives NUL followed by the characters "12".
      case '0': out->push_back('\0'); break;
      case '\\': out->push_back('\\'); break;
      case 'x': {
        auto hex = [](char h) -> int {
          if (h >= '0' && h <= '9') return h - '0';
          if (h >= 'a' && h <= 'f') return h - 'a' + 10;
          if (h >= 'A' && h <= 'F') return h - 'A' + 10;
          return -1;
        };
        // Each position is checked against the end before it is read, so "\x" or "\x1" at the end
        // of the text gives -1 and the error below.
        int hi = i + 1 < text.size() ? hex(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? hex(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *why = "bad escape: \\x needs two hex digits";
          return false;
        }
        // "\x1B" gives 1 * 16 + 11 = 27. Exactly two digits are taken, so "\x414" is the byte 0x41
        // followed by the character '4'.
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        *why = std::string("bad escape: \\") + e;
        return false;
    }
  }
  return true;
}

// Builds the model privately and returns it as shared and const, so no half-filled model is handed
// out: if any step throws, the model is destroyed.
std::shared_ptr<const ProductModel> LoadModelFolder(const std::string& folderIn) {
  auto model = std::make_shared<ProductModel>();
  // Trailing slashes are removed so that joined paths have a single one; a folder of just "/" is
  // left as it is.
  std::string folder = folderIn;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  model->folder = folder;

  const std::string iniPath = folder + "/product.ini";
  // The parsed file needs a name of its own here, because the reader on the next line keeps a
  // reference to it.
  IniFile ini = ParseIni(iniPath, ReadWholeFile(iniPath, true, nullptr));
  ProductIniReader(ini, model.get()).Read();

  const std::string cmdPath = folder + "/pdlcommands.txt";
  bool found = false;
  std::string commands = ReadWholeFile(cmdPath, false, &found);
  // A missing command file leaves the table empty, and each command lookup then answers false. A
  // file that exists but is faulty still throws.
  if (found) ReadCommands(cmdPath, commands, model.get());
  return model;
}

}  // namespace productdata
