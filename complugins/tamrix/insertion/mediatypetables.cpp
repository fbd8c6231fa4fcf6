// The media vocabularies of the printers and the command tables derived from them.
#include "tamrix/insertion/mediatypetables.h"

#include <deque>
#include <initializer_list>
#include <utility>

namespace media_tables {
namespace {

using Entries = std::initializer_list<std::pair<int32_t, const char*>>;

// `head`, then (when `customTypes`) the numbered custom types, then `tail`.
std::vector<NamedValue> MakeList(Entries head, bool customTypes, Entries tail = {}) {
  // The order of insertion matters: the derived tables take their rows in this order, with the
  // numbered types between head and tail.
  std::vector<NamedValue> list;
  for (const auto& [id, name] : head) list.push_back({id, name});
  if (customTypes) {
    // Names count from 1 and ids from kFirstNumberedCustomType, hence the minus one: n = 1 gives
    // that first id with "custom-media-type-1", and n = 2 the id after it.
    for (int32_t n = 1; n <= kNumberedCustomTypes; ++n)
      list.push_back({kFirstNumberedCustomType + n - 1, "custom-media-type-" + std::to_string(n)});
  }
  for (const auto& [id, name] : tail) list.push_back({id, name});
  return list;
}

// Owns the bytes the rows of one derived table point at. A deque keeps every string
// where it is while more are added.
struct CommandTable {
  // Rows hold raw pointers into these strings. A short string may keep its characters inside the
  // string object, so a container that relocates its elements would leave the rows dangling.
  // Moving the whole table keeps the elements in place, but a copied table's rows would still
  // point into the source.
  std::deque<std::string> bytes;
  std::vector<PdlCommandRow> rows;

  void Add(int32_t valueId, std::string command) {
    bytes.push_back(std::move(command));
    // The address is taken from the stored string, not from the parameter, whose characters may
    // have moved to another place.
    const std::string& b = bytes.back();
    // The size travels with the pointer because a command can contain zero bytes, as the XL
    // attributes do. An empty command becomes length 0 with a null pointer.
    rows.push_back({valueId, static_cast<int32_t>(b.size()),
                    b.empty() ? nullptr : reinterpret_cast<const BYTE*>(b.data())});
  }
  void AddEmpty(int count) {
    // Filler rows own no string, so nothing is added to bytes.
    for (int i = 0; i < count; ++i) rows.push_back({0, 0, nullptr});
  }
};

// Builds the rows in a fixed order: the optional 5001 row, one row for each list entry, then the
// filler rows. With the leading row, list entry i stands at row i + 1; without it, at row i.
template <class Make>
CommandTable MakeTable(const std::vector<NamedValue>& list, bool row0WithoutCommand, int emptyTail, Make make) {
  CommandTable table;
  if (row0WithoutCommand) table.Add(5001, {});
  for (const NamedValue& v : list) table.Add(v.valueId, make(v.name));
  table.AddEmpty(emptyTail);
  return table;
}

std::string OidLine(const char* attribute, const std::string& name) {
  // "Bond" with the medium type attribute gives @PJL COMMENT OID_ATT_DEFAULT_MEDIUM_TYPE "Bond";
  // and a line feed. The name is inserted unescaped, so the lists must not hold names with quotes.
  return std::string("@PJL COMMENT ") + attribute + " \"" + name + "\";\n";
}

}  // namespace

const std::vector<NamedValue>& NameListA() {
  // Built at the first call, which C++ makes thread-safe for a local static, and unchanged
  // afterwards, so callers may keep the reference. 6825 is passed as the tail to come after the
  // numbered types.
  static const std::vector<NamedValue> list = MakeList(
      {{6800, "Paper"},           {6801, "Transparency"},        {6805, "Label"},          {6806, "Envelope"},
       {6807, "HeavyPaper"},      {6822, "CardStock"},           {6814, "ThinCardStock"},  {6878, "ThickCardStock"},
       {6830, "ColoredPaper"},    {6809, "Special"},             {6833, "Prepunched"},     {6834, "Preprinted"},
       {6877, "ExtraThickCardStock"}, {6820, "CoatedPaper"},     {6856, "ThinGlossyPaper"}, {6860, "ThickGlossyPaper"},
       {6821, "Letterhead"},      {6838, "2ndSide"},             {6840, "CustomType1"},    {6841, "CustomType2"},
       {6842, "CustomType3"},     {6843, "CustomType4"},         {6844, "CustomType5"}},
      true, {{6825, "PhotoPaper"}});
  return list;
}

const std::vector<NamedValue>& NameListAX() {
  // Where an id also occurs in NameListA it has the same name there, but positions differ, so a
  // row index of one table must not be used in the other.
  static const std::vector<NamedValue> list = MakeList(
      {{6800, "Paper"}, {6801, "Transparency"}, {6805, "Label"}, {6806, "Envelope"}, {6822, "CardStock"},
       {6830, "ColoredPaper"}, {6833, "Prepunched"}, {6834, "Preprinted"}, {6821, "Letterhead"},
       {6840, "CustomType1"}, {6841, "CustomType2"}, {6842, "CustomType3"}, {6843, "CustomType4"},
       {6844, "CustomType5"}},
      true);
  return list;
}

const std::vector<NamedValue>& NameListB() {
  // 5001 is an ordinary entry here, with a name of its own. That is why the tables derived from
  // this list ask for no leading 5001 row.
  static const std::vector<NamedValue> list = MakeList(
      {{5001, "Unspecified"},    {6810, "Default"},           {6800, "Plain"},
       {6833, "Prepunched"},     {6808, "Bond"},              {6801, "Transparency"},
       {6803, "Tabs"},           {6834, "Preprinted"},        {6839, "Recycled"},
       {6821, "Letterhead"},     {6814, "Heavy"},             {6878, "ThickCardstock"},
       {6863, "HeavyReloaded"},  {6853, "ThickCardstockReloaded"}, {6822, "Cardstock"},
       {6851, "CardstockReloaded"}, {6856, "Gloss"},          {6857, "GlossReloaded"},
       {6820, "HeavyGloss"},     {6859, "HeavyGlossReloaded"}, {6860, "ExtraHeavyGloss"},
       {6861, "ExtraHeavyGlossReloaded"}, {6805, "Labels"},   {6869, "Postcard"},
       {6806, "Envelope"},       {6854, "HeavyLabel"},        {6855, "ExtraHeavyLabel"},
       {6840, "CustomType1"},    {6841, "CustomType2"},       {6842, "CustomType3"},
       {6843, "CustomType4"},    {6844, "CustomType5"},       {6845, "CustomType6"},
       {6846, "CustomType7"}},
      true, {{6809, "Other"}});
  return list;
}

const std::vector<NamedValue>& NameListO() {
  // Ids do not carry the same name in every list: 6803 is "PrecutTabs" here and "Tabs" in
  // NameListB. Names can repeat too, as 6856 and 6873 are both "LightGlossy", so a name does not
  // lead back to one id.
  static const std::vector<NamedValue> list = MakeList(
      {{5001, "Unspecified"},     {6810, "System-Default"},   {6800, "Standard"},        {6801, "Transparency"},
       {6805, "Labels"},          {6833, "Drilled"},          {6834, "PrePrinted"},      {6806, "Envelopes"},
       {6868, "Archive"},         {6863, "LightCardStock2"},  {6808, "Bond"},            {6802, "Tabs"},
       {6803, "PrecutTabs"},      {6821, "Letterhead"},       {6839, "Recycled"},        {6864, "Rough"},
       {6809, "Other"},           {6822, "Cardstock"},        {6851, "HeavySide2"},      {6878, "ExtraHeavyPlus"},
       {6853, "ExtraHeavyPlus2"}, {6854, "HeavyLabels"},      {6855, "ExtraHeavyLabels"}, {6856, "LightGlossy"},
       {6857, "LightGlossy2"},    {6820, "HeavyGlossy"},      {6859, "HeavyGlossy2"},    {6860, "ExtraHeavyGlossy"},
       {6861, "ExtraHeavyGlossy2"}, {6832, "Lightweight"},    {6814, "LightCardStock"},  {6873, "LightGlossy"},
       {6874, "LightGlossy2"},    {6840, "Custom1"},          {6841, "Custom2"},         {6842, "Custom3"},
       {6843, "Custom4"},         {6844, "Custom5"},          {6845, "Custom6"},         {6846, "Custom7"}},
      true);
  return list;
}

const std::vector<NamedValue>& ColourNameList() {
  // Passing false leaves out the numbered types, whose names are for media, not colours.
  static const std::vector<NamedValue> list = MakeList(
      {{5001, "Unspecified"}, {6775, "System-Default"}, {6750, "Clear"},   {6753, "Yellow"},  {6755, "Green"},
       {6756, "Buff"},        {6751, "White"},          {6758, "Red"},     {6760, "Ivory"},   {6759, "Gray"},
       {6752, "Pink"},        {6757, "Goldenrod"},      {6761, "Orange"},  {6754, "Blue"},    {6762, "Other"},
       {6764, "Custom1"},     {6765, "Custom2"},        {6766, "Custom3"}, {6767, "Custom4"}, {6768, "Custom5"},
       {6769, "Custom6"},     {6770, "Custom7"}},
      false);
  return list;
}

std::string Pcl5MediaByName(const std::string& ansiName) {
  // The count covers the letter d as well as the name, hence the plus one. "Paper" has 5
  // characters, so the result is the escape character followed by &n6WdPaper.
  return "\x1b&n" + std::to_string(ansiName.size() + 1) + "Wd" + ansiName;
}

std::string PclXlMediaTypeAttribute(const std::string& ansiName) {
  // The length field has 16 bits. A longer name is cut to 65535 bytes so that the length written
  // and the bytes appended agree.
  const size_t n = ansiName.size() > 0xFFFF ? 0xFFFF : ansiName.size();
  std::string bytes = "\xC8\xC1";
  // The length goes low byte first. "Paper" gives C8 C1 05 00, the five letters, then F8 27: 11
  // bytes in all. The high byte is zero for names under 256 bytes, so the result must be handled
  // by size and not as a zero-terminated string.
  bytes += static_cast<char>(n & 0xFF);
  bytes += static_cast<char>(n >> 8);
  bytes.append(ansiName, 0, n);
  bytes += "\xF8\x27";
  return bytes;
}

const std::vector<PdlCommandRow>& Pcl5MediaA() {
  // Row 0 is 5001 without a command, so NameListA entry i is found at row i + 1, and six filler
  // rows close the table.
  static const CommandTable table = MakeTable(NameListA(), true, 6, Pcl5MediaByName);
  return table.rows;
}

const std::vector<PdlCommandRow>& PclXlMediaAX() {
  static const CommandTable table = MakeTable(NameListAX(), true, 0, PclXlMediaTypeAttribute);
  return table.rows;
}

const std::vector<PdlCommandRow>& Pcl5MediaB() {
  // One row for each entry of NameListB in the same order, so a row index here matches the one in
  // PclXlNamesB.
  static const CommandTable table = MakeTable(NameListB(), false, 0, Pcl5MediaByName);
  return table.rows;
}

const std::vector<PdlTextRow>& PclXlNamesB() {
  // The strings and the rows pointing into them live in one static pair, so the pointers last as
  // long as the table does.
  static const auto table = [] {
    std::pair<std::deque<std::u16string>, std::vector<PdlTextRow>> t;
    for (const NamedValue& v : NameListB()) {
      t.first.emplace_back(v.name.begin(), v.name.end());  // ASCII names widen one to one
      // The pointer comes from the string already stored in the deque, which later additions leave
      // in place.
      t.second.push_back({v.valueId, 0, t.first.back().c_str()});
    }
    return t;
  }();
  return table.second;
}

const std::vector<PdlCommandRow>& OidMediumTypeO() {
  // NameListO has its own 5001 entry, so no leading row is added; four filler rows follow the
  // names.
  static const CommandTable table = MakeTable(
      NameListO(), false, 4, [](const std::string& name) { return OidLine("OID_ATT_DEFAULT_MEDIUM_TYPE", name); });
  return table.rows;
}

const std::vector<PdlCommandRow>& OidMediumColourC() {
  static const CommandTable table = MakeTable(ColourNameList(), false, 0, [](const std::string& name) {
    return OidLine("OID_ATT_DEFAULT_MEDIUM_COLOUR", name);
  });
  return table.rows;
}

std::string NameOf(const std::vector<NamedValue>& list, int32_t valueId) {
  // The first match wins, and an unknown id gives an empty string. The answer depends on the list
  // passed: 6814 is "Heavy" in NameListB but "LightCardStock" in NameListO.
  for (const NamedValue& v : list)
    if (v.valueId == valueId) return v.name;
  return {};
}

}  // namespace media_tables
