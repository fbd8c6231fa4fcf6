/*
 * Moves feature settings between the live services and an attribute list, and writes them out as
 * an XML job ticket. Export walks the feature catalogue, keeps what is available and specified,
 * and recurses through collections and lists into nested lists keyed by feature id or item index.
 * Import takes such entries back, with the catalogue's kind for a feature deciding how its value
 * is read, and goes on past entries it refuses. The XML translator does not query the services
 * itself: it runs the export and renders the resulting list, filtered by feature set.
 */
#include "v2core/translators.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "v2core/featurecatalogue.h"
#include "v2core/featureservices.h"
#include "v2core/resolution.h"
#include "win/littleendian.h"

using v2core::FeatureCatalogue;
using v2core::FeatureDef;
using v2core::FeatureKind;

namespace {

constexpr int32_t kMediaTypeFeature = 175;
// Three 4-byte numbers: cross feed, feed and units.
constexpr DWORD kResolutionBlobSize = 12;

const FeatureCatalogue& Catalogue() { return FeatureCatalogue::Builtin(); }

// Sorts a copy, so export visits members by ascending id while the catalogue keeps its own order.
std::vector<int32_t> SortedMembers(const FeatureDef& def) {
  std::vector<int32_t> members = def.contained;
  std::sort(members.begin(), members.end());
  return members;
}

FeatureIdWithContext Child(const FeatureIdWithContext& parent, int32_t feature) {
  FeatureIdWithContext path = parent;
  path.PushFeature(feature);
  return path;
}

// The item index travels with the pushed member, while the list's own step stays as it was.
// ExportMembers and ImportMembers check the depth before they extend a path here or in Child.
FeatureIdWithContext ItemChild(const FeatureIdWithContext& list, int32_t item, int32_t feature) {
  FeatureIdWithContext path = list;
  path.PushFeature(feature, item);
  return path;
}

// ---------------------------------------------------------------------------
// Resolution <-> 12-byte blob
// ---------------------------------------------------------------------------

void PutLong(ByteBuffer& b, int32_t v) {
  // Unsigned, so that shifting a negative number is well defined. The lowest byte goes first: 600
  // (0x258) becomes 58 02 00 00.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.append(static_cast<BYTE>(u >> (8 * i)));
}

int32_t GetLong(const BYTE* p) { return static_cast<int32_t>(LittleEndian::ReadDword(p)); }

// The order of the three numbers is the stored format; ResolutionFromBlob reads them back at
// offsets 0, 4 and 8.
ByteBuffer ResolutionBlob(const Resolution& r) {
  ByteBuffer b;
  PutLong(b, r.GetCrossFeedValue());
  PutLong(b, r.GetFeedValue());
  PutLong(b, r.GetUnits());
  return b;
}

// The exact length check has to come before the reads, which reach up to byte 11. On failure r is
// left as it was.
bool ResolutionFromBlob(const ByteBuffer& b, Resolution& r) {
  if (b.getDword() != kResolutionBlobSize) return false;
  const BYTE* p = b.getLpbyte();
  r = Resolution(GetLong(p), GetLong(p + 4), GetLong(p + 8));
  return true;
}

// ---------------------------------------------------------------------------
// Export: the specified settings into an attribute list
// ---------------------------------------------------------------------------

bool ExportFeature(const FeatureServices& s, const FeatureIdWithContext& path, const FeatureDef& def,
                   AttributeBytesIndexedList& out, DWORD key);

// Writes the available members of a collection, or of one list item when item is an index, and
// tells whether at least one was written. At the greatest path depth it writes nothing, since a
// member's path could not be formed.
bool ExportMembers(const FeatureServices& s, const FeatureIdWithContext& base, int32_t item, const FeatureDef& def,
                   AttributeBytesIndexedList& out) {
  if (base.GetDepth() >= FeatureIdWithContext::kMaxDepth) return false;
  bool any = false;
  for (int32_t member : SortedMembers(def)) {
    const FeatureDef* memberDef = Catalogue().FindFeature(member);
    if (!memberDef) continue;
    const FeatureIdWithContext path =
        item == FeatureIdWithContext::kNoItem ? Child(base, member) : ItemChild(base, item, member);
    if (!s.IsFeatureAvailable(path)) continue;
    // The call stands before the "|| any" on purpose: the other way round, the first member
    // written would keep the later ones from being exported.
    any = ExportFeature(s, path, *memberDef, out, static_cast<DWORD>(member)) || any;
  }
  return any;
}

// Returns true when an entry was stored under key. False also covers the ordinary case of a
// setting that is not specified, so it is no sign of an error.
bool ExportFeature(const FeatureServices& s, const FeatureIdWithContext& path, const FeatureDef& def,
                   AttributeBytesIndexedList& out, DWORD key) {
  switch (def.kind) {
    case FeatureKind::Collection: {
      // Filled on the side and attached just when a member was written, so a collection without
      // settings leaves no empty entry behind.
      AttributeBytesIndexedList members;
      if (!ExportMembers(s, path, FeatureIdWithContext::kNoItem, def, members)) return false;
      out.SetAttributeBytes(key, members);
      return true;
    }
    case FeatureKind::ListOfFeatures: {
      const ListOfValuesRef list = s.GetListOfValues(path);
      const int32_t count = list.GetNumItems();
      if (count <= 0) return false;
      AttributeBytesIndexedList items;
      for (int32_t i = 0; i < count; ++i) {
        AttributeBytesIndexedList members;
        // The result is ignored because an item without settings must still take its place. If the
        // middle one of three were left out, the indexes would be 0 and 2, and import would refuse
        // 2 with one item created so far.
        ExportMembers(s, path, i, def, members);
        items.SetAttributeBytes(static_cast<DWORD>(i), members);
      }
      out.SetAttributeBytes(key, items);
      return true;
    }
    default:
      break;
  }

  if (def.kind == FeatureKind::ListOfValues) {
    // Written when the list or one of its items was set (appending items sets the items).
    const ListOfValuesRef list = s.GetListOfValues(path);
    bool specified = list.IsSpecified();
    std::vector<DWORD> ids;
    for (int32_t i = 0; i < list.GetNumItems(); ++i) {
      const OptionFeatureRef item = list.GetOptionFeature(i);
      specified = specified || item.IsSpecified();
      ids.push_back(static_cast<DWORD>(item.GetValue().GetValueEnum()));
    }
    if (!specified) return false;
    out.SetAttributeBytes(key, AttributeBytesValueListValue(std::move(ids)));
    return true;
  }
  // Values that merely apply, without having been set, stay out of the export. Collections and
  // lists are handled above because they are judged by their contents.
  if (!s.GetFeature(path).IsSpecified()) return false;
  switch (def.kind) {
    case FeatureKind::Option: {
      ValueId v;
      if (!s.GetOptionFeature(path).GetValue(v)) return false;
      const DWORD id = static_cast<DWORD>(v.GetValueEnum());
      // A user-named value, such as a page size added by AddNewEntry, needs its name next to the
      // id; import rebuilds the value from both.
      if (v.IsUserNamed())
        out.SetAttributeBytes(key, AttributeBytesNewIdValue(id, v.GetValueName()));
      else
        out.SetAttributeBytes(key, AttributeBytesOptionValue(id));
      return true;
    }
    case FeatureKind::Integer: {
      LONG v = 0;
      if (!s.GetIntegerFeature(path).GetValue(v)) return false;
      out.SetAttributeBytes(key, AttributeBytesIntegerValue(v));
      return true;
    }
    case FeatureKind::Boolean: {
      bool v = false;
      if (!s.GetBooleanFeature(path).GetValue(v)) return false;
      out.SetAttributeBytes(key, AttributeBytesBooleanValue(v));
      return true;
    }
    case FeatureKind::String: {
      CXString v;
      if (!s.GetStringFeature(path).GetValue(v)) return false;
      out.SetAttributeBytes(key, AttributeBytesStringValue(v));
      return true;
    }
    case FeatureKind::Bytes: {
      ByteBuffer v;
      if (!s.GetBytesFeature(path).GetValue(v)) return false;
      out.SetAttributeBytes(key, AttributeBytesDataBlobValue(v, true));
      return true;
    }
    case FeatureKind::Dimension: {
      Dimension v;
      if (!s.GetDimensionFeature(path).GetValue(v)) return false;
      out.SetAttributeBytes(key, AttributeBytesDimensionValue(v));
      return true;
    }
    case FeatureKind::DateTime: {
      UtcTime v;
      if (!s.GetDateTimeFeature(path).GetValue(v)) return false;
      out.SetAttributeBytes(key, AttributeBytesDateTimeValue(v));
      return true;
    }
    case FeatureKind::Resolution: {
      Resolution v;
      if (!s.GetResolutionFeature(path).GetValue(v)) return false;
      // Stored in the same form as a Bytes setting. Nothing in the entry tells the two apart, so
      // reading depends on the catalogue's kind for the feature.
      out.SetAttributeBytes(key, AttributeBytesDataBlobValue(ResolutionBlob(v), true));
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Import: an attribute entry into the current settings
// ---------------------------------------------------------------------------

bool ImportValue(FeatureServices& s, const FeatureIdWithContext& path, const FeatureDef& def,
                 const AttributeBytesValue& value);

// Imports what it can and returns false if an entry was refused, so false does not mean that
// nothing changed. At the depth limit an empty list still counts as success, which fits the empty
// items that export can write there.
bool ImportMembers(FeatureServices& s, const FeatureIdWithContext& base, int32_t item, const FeatureDef& def,
                   const AttributeBytesIndexedList& members) {
  // Settings nested deeper than a path can reach are refused, not followed.
  if (base.GetDepth() >= FeatureIdWithContext::kMaxDepth) return members.IsEmpty();
  bool ok = true;
  for (DWORD i = 0; i < members.GetCount(); ++i) {
    const AttributeBytes* entry = members.GetAttributeBytesByIndex(i);
    const int32_t member = static_cast<int32_t>(entry->GetFeatureId().GetFeatureId());
    const FeatureDef* memberDef = Catalogue().FindFeature(member);
    // A known feature is not enough: it must be a member of this very parent, or the path built
    // below would lead nowhere in the catalogue.
    if (!memberDef || std::find(def.contained.begin(), def.contained.end(), member) == def.contained.end()) {
      ok = false;
      continue;
    }
    const FeatureIdWithContext path =
        item == FeatureIdWithContext::kNoItem ? Child(base, member) : ItemChild(base, item, member);
    // ImportValue stands before "&& ok" so that an earlier failure does not skip the remaining
    // entries.
    ok = ImportValue(s, path, *memberDef, entry->GetValue()) && ok;
  }
  return ok;
}

// An entry whose value cannot be read as the catalogue's kind gives false before a setter is
// reached, so the old setting stays.
bool ImportValue(FeatureServices& s, const FeatureIdWithContext& path, const FeatureDef& def,
                 const AttributeBytesValue& value) {
  switch (def.kind) {
    case FeatureKind::Option: {
      DWORD id = 0;
      CXString name;
      if (!value.GetOption(id, &name)) return false;
      const int32_t v = static_cast<int32_t>(id);
      // Both conditions are needed: an id in the user-named range that came without a name is kept
      // as a plain id.
      const ValueId valueId = (v >= ValueId::kFirstUserNamed && !name.IsEmpty()) ? ValueId::UserNamed(v, name)
                                                                                   : ValueId(v);
      return s.GetOptionFeature(path).SetValue(valueId, true, false);
    }
    case FeatureKind::Integer: {
      LONG v = 0;
      return value.GetInteger(v) && s.GetIntegerFeature(path).SetValue(v, true, false);
    }
    case FeatureKind::Boolean: {
      bool v = false;
      return value.GetBoolean(v) && s.GetBooleanFeature(path).SetValue(v, true, false);
    }
    case FeatureKind::String: {
      CXString v;
      return value.GetString(v) && s.GetStringFeature(path).SetValue(v, true, false);
    }
    case FeatureKind::Bytes: {
      ByteBuffer v;
      return value.GetDataBlob(v) && s.GetBytesFeature(path).SetValue(v, true, false);
    }
    case FeatureKind::Dimension: {
      Dimension v;
      return value.GetDimension(v) && s.GetDimensionFeature(path).SetValue(v, true, false);
    }
    case FeatureKind::DateTime: {
      UtcTime v;
      return value.GetDateTime(v) && s.GetDateTimeFeature(path).SetValue(v, true, false);
    }
    case FeatureKind::Resolution: {
      ByteBuffer blob;
      Resolution v;
      return value.GetDataBlob(blob) && ResolutionFromBlob(blob, v) &&
             s.GetResolutionFeature(path).SetValue(v, true, false);
    }
    case FeatureKind::ListOfValues: {
      const std::vector<DWORD>* ids = value.GetValueList();
      if (!ids) return false;
      // An import replaces the whole list.
      ListOfValuesRef list = s.GetListOfValues(path);
      bool ok = list.RemoveAllItems();
      for (size_t i = 0; i < ids->size(); ++i) {
        // Items still there after the removal are reused by position, and new ones are created
        // once those run out.
        OptionFeatureRef item = static_cast<int32_t>(i) < list.GetNumItems()
                                    ? list.GetOptionFeature(static_cast<int32_t>(i))
                                    : list.CreateOptionFeature();
        ok = item.SetValue(ValueId(static_cast<int32_t>((*ids)[i])), true, false) && ok;
      }
      // Marks the list itself, so that an imported empty list counts as set and is written again
      // by the next export.
      s.GetFeature(path).SetIsSpecified(true, false);
      return ok;
    }
    case FeatureKind::Collection: {
      const AttributeBytesIndexedList* members = value.GetCollection();
      if (!members) return false;
      const bool ok = ImportMembers(s, path, FeatureIdWithContext::kNoItem, def, *members);
      // Settings that carry a collection set it, as they set a list.
      if (!members->IsEmpty()) s.GetFeature(path).SetIsSpecified(true, false);
      return ok;
    }
    case FeatureKind::ListOfFeatures: {
      const AttributeBytesIndexedList* items = value.GetCollection();
      if (!items) return false;
      // An import replaces the whole list.
      ListOfValuesRef list = s.GetListOfValues(path);
      bool ok = list.RemoveAllItems();
      for (DWORD i = 0; i < items->GetCount(); ++i) {
        const AttributeBytes* entry = items->GetAttributeBytesByIndex(i);
        const AttributeBytesIndexedList* members = entry->GetValue().GetCollection();
        const DWORD index = entry->GetFeatureId().GetFeatureId();
        // Items are written 0, 1, 2, ...: an index that skips ahead or is no list is refused.
        if (!members || index > static_cast<DWORD>(list.GetNumItems())) {
          ok = false;
          continue;
        }
        // An index equal to the item count appends, a lower one fills an item that exists. With
        // one item present, index 1 creates the second and index 0 goes into the first. The index
        // test comes first so that no item is created for an existing index, and creation precedes
        // ImportMembers because the member paths refer to the item.
        if (index == static_cast<DWORD>(list.GetNumItems()) && !list.CreateListOfFeatures().IsAvailable()) {
          ok = false;
          continue;
        }
        ok = ImportMembers(s, path, static_cast<int32_t>(index), def, *members) && ok;
      }
      return ok;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// XML
// ---------------------------------------------------------------------------

// Text content: C0 controls (and U+FFFE, U+FFFF, which XML refuses) left out, the five
// XML specials as entities, UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string EscapeText(const CXString& text) {
  // Tabs and line breaks fall below 0x20 too and are dropped, not turned into spaces. Filtering
  // happens on the UTF-16 units, before the conversion to UTF-8.
  std::u16string clean;
  for (char16_t c : text.view())
    if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) clean.push_back(c);
  const std::string utf8 = CXString(clean).GetAsUtf8();
  std::string out;
  out.reserve(utf8.size());
  // Going byte by byte is fine in UTF-8, since bytes of multi-byte characters are 0x80 or higher
  // and cannot equal one of the specials. A single pass also keeps the ampersands it inserts from
  // being escaped again.
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Falls back to the decimal id when the value has no name, so the element is not left empty. The
// name is escaped here, and callers must not escape it again.
std::string OptionText(DWORD id, const CXString& userName) {
  const int32_t v = static_cast<int32_t>(id);
  const ValueId value = (v >= ValueId::kFirstUserNamed && !userName.IsEmpty()) ? ValueId::UserNamed(v, userName)
                                                                               : ValueId(v);
  const CXString name = value.GetValueName();
  return name.IsEmpty() ? std::to_string(v) : EscapeText(name);
}

// Two digits per byte, high half first, so 0x0A gives "0A" and the length is twice the byte count.
std::string Hex(const ByteBuffer& b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (BYTE c : b.bytes()) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

std::string DateTimeText(const UtcTime& t) {
  const std::tm tm = t.GetTime();
  long long ms = t.GetMillisecondsSinceEpoch() % 1000;
  // The remainder keeps the sign of a time before 1970: -1 ms gives -1, which becomes 999, so the
  // fraction stays within 0 to 999.
  if (ms < 0) ms += 1000;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

// Inserts both strings as they are. Paths consist of digits, dots and brackets and need no
// escaping; the value must arrive already escaped.
void Element(std::string& out, const std::string& path, const std::string& value) {
  out += "<feature path=\"" + path + "\">" + value + "</feature>\n";
}

// The value text of one scalar entry; false when the entry cannot be written.
bool ScalarText(const FeatureDef& def, const AttributeBytesValue& value, std::string& text) {
  switch (def.kind) {
    case FeatureKind::Option: {
      DWORD id = 0;
      CXString name;
      if (!value.GetOption(id, &name)) return false;
      text = OptionText(id, name);
      // Wrapped after the escaping in OptionText, since the other order would turn these tags into
      // plain text.
      if (def.id == kMediaTypeFeature) text = "<media-type syntax=\"keyword\">" + text + "</media-type>";
      return true;
    }
    case FeatureKind::Integer: {
      LONG v = 0;
      if (!value.GetInteger(v)) return false;
      text = std::to_string(v);
      return true;
    }
    case FeatureKind::Boolean: {
      bool v = false;
      if (!value.GetBoolean(v)) return false;
      text = v ? "true" : "false";
      return true;
    }
    case FeatureKind::String: {
      CXString v;
      if (!value.GetString(v)) return false;
      text = EscapeText(v);
      return true;
    }
    case FeatureKind::Bytes: {
      ByteBuffer v;
      if (!value.GetDataBlob(v)) return false;
      text = Hex(v);
      return true;
    }
    case FeatureKind::Dimension: {
      Dimension v;
      if (!value.GetDimension(v)) return false;
      // Lengths are written in tenths of a millimetre, rounded and without a unit: 8.5 in is 215.9
      // mm and gives 2159.
      text = std::to_string(v.GetValue(kDimensionUnitTenthMillimetre).GetLongValue(kNearestIntegerBias));
      return true;
    }
    case FeatureKind::DateTime: {
      UtcTime v;
      if (!value.GetDateTime(v)) return false;
      text = DateTimeText(v);
      return true;
    }
    case FeatureKind::Resolution: {
      ByteBuffer blob;
      Resolution r;
      if (!value.GetDataBlob(blob) || !ResolutionFromBlob(blob, r)) return false;
      // Cross feed comes first, as in the blob; the units are not written.
      text = std::to_string(r.GetCrossFeedValue()) + "x" + std::to_string(r.GetFeedValue());
      return true;
    }
    default:
      return false;
  }
}

// Builds each element's path on the way down. With made-up ids, member 20 of item 0 in list 10
// gets "10[0].20". When entriesAreItems is set, the keys are item indexes and must not be looked
// up as features, so that branch comes before the catalogue lookup.
void RenderList(const AttributeBytesIndexedList& list, const std::string& prefix, bool entriesAreItems,
                LONG featureSet, std::string& out) {
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    const AttributeBytes* entry = list.GetAttributeBytesByIndex(i);
    const DWORD id = entry->GetFeatureId().GetFeatureId();
    const AttributeBytesValue& value = entry->GetValue();
    if (entriesAreItems) {
      if (const AttributeBytesIndexedList* members = value.GetCollection())
        RenderList(*members, prefix + "[" + std::to_string(id) + "]", false, featureSet, out);
      continue;
    }
    const FeatureDef* def = Catalogue().FindFeature(static_cast<int32_t>(id));
    // Applied at each level of features. Leaving out a collection or list drops everything beneath
    // it, and a member can be left out although its parent is written.
    if (!def || !AttributeTranslatorForXml::SetIncludes(featureSet, def->id)) continue;
    const std::string path = prefix.empty() ? std::to_string(id) : prefix + "." + std::to_string(id);
    if (def->kind == FeatureKind::Collection || def->kind == FeatureKind::ListOfFeatures) {
      if (const AttributeBytesIndexedList* members = value.GetCollection())
        RenderList(*members, path, def->kind == FeatureKind::ListOfFeatures, featureSet, out);
      continue;
    }
    if (def->kind == FeatureKind::ListOfValues) {
      if (const std::vector<DWORD>* ids = value.GetValueList())
        for (size_t k = 0; k < ids->size(); ++k)
          Element(out, path + "[" + std::to_string(k) + "]", OptionText((*ids)[k], CXString()));
      continue;
    }
    std::string text;
    if (ScalarText(*def, value, text)) Element(out, path, text);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// AttributeBytesListTranslator
// ---------------------------------------------------------------------------

AttributeBytesListTranslator::AttributeBytesListTranslator(FeatureServices& services, LONG a, LONG b, LONG c)
    : services_(services), ids_{a, b, c} {}

// Returns false when the list is invalid or an entry was refused. In the latter case the other
// entries have still been imported, so false does not mean that the settings are unchanged.
bool AttributeBytesListTranslator::ImportSettings(const AttributeBytesRawList& list, LONG /*a*/, LONG /*b*/) {
  if (!list.IsValid()) return false;
  // One bundle of changes for the whole list, closed whatever happens.
  struct Bracket {
    FeatureServices& s;
    explicit Bracket(FeatureServices& services) : s(services) { s.BeginChange(); }
    // As a destructor it also runs when an import call throws, so the change begun above does not
    // stay open.
    ~Bracket() { s.EndChange(); }
  } bracket(services_);
  bool ok = true;
  for (const AttributeBytes& entry : list.GetEntries()) {
    const int32_t feature = static_cast<int32_t>(entry.GetFeatureId().GetFeatureId());
    const FeatureDef* def = Catalogue().FindFeature(feature);
    if (!def) {
      ok = false;
      continue;
    }
    ok = ImportValue(services_, FeatureIdWithContext(feature), *def, entry.GetValue()) && ok;
  }
  return ok;
}

// Collects the settings under their feature ids. The result of ExportFeature is not needed,
// because a feature with nothing to write simply adds no entry.
AttributeBytesIndexedList AttributeBytesListTranslator::ExportSettings() const {
  AttributeBytesIndexedList out;
  for (const FeatureDef& def : Catalogue().Features()) {
    if (def.id == v2core::kRootFeature) continue;
    const FeatureIdWithContext path(def.id);
    if (!services_.IsFeatureAvailable(path)) continue;
    ExportFeature(services_, path, def, out, static_cast<DWORD>(def.id));
  }
  return out;
}

// ---------------------------------------------------------------------------
// AttributeTranslatorForXml
// ---------------------------------------------------------------------------

AttributeTranslatorForXml::AttributeTranslatorForXml(FeatureServices& services, LONG featureSet)
    : services_(services), featureSet_(featureSet) {}

// The job set leaves out the fax features 332 and 377 to 384, while the fax set takes them along
// with the rest: 380 is refused for a job and accepted for a fax. The first test holds for both
// sets, and an unknown set includes nothing.
bool AttributeTranslatorForXml::SetIncludes(LONG featureSet, int32_t feature) {
  if (feature == 960 || feature == 965) return false;  // passcodes never leave in a ticket
  const bool fax = feature == 332 || (feature >= 377 && feature <= 384);
  if (featureSet == kFeatureSetJob) return !fax;
  return featureSet == kFeatureSetFax;
}

// Both checks come before out is touched, so a refused call leaves it unchanged. On success the
// ticket is appended to what the buffer already holds. The text is UTF-8 for either encoding
// number, which shows up just in the form attribute.
bool AttributeTranslatorForXml::ExportToBuffer(ByteBuffer& out, LONG encoding, bool withDeclaration) {
  if (encoding != kXmlEncodingForm1 && encoding != kXmlEncodingForm2) return false;
  if (featureSet_ != kFeatureSetJob && featureSet_ != kFeatureSetFax) return false;
  const AttributeBytesIndexedList settings = AttributeBytesListTranslator(services_, 216, 401, 301).ExportSettings();
  std::string xml;
  if (withDeclaration) xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<job-ticket feature-set=\"" + std::to_string(featureSet_) + "\" form=\"" + std::to_string(encoding) + "\">\n";
  // The empty prefix makes the outermost paths bare feature ids, without a leading dot.
  RenderList(settings, std::string(), false, featureSet_, xml);
  xml += "</job-ticket>\n";
  out.append(reinterpret_cast<const BYTE*>(xml.data()), static_cast<DWORD>(xml.size()));
  return true;
}
