// Values, lists and the typed reader of the settings containers.
#include "v2util/attributebytes.h"

#include <bit>
#include <utility>

#include "attributebytes-codec.h"
#include "v2util/persistentattributes.h"

// ---- Values.

AttributeBytesOptionValue::AttributeBytesOptionValue(DWORD valueId)
    : AttributeBytesValue(AttributeBytesKind::Option, Storage(std::in_place_type<OptionData>, OptionData{valueId, {}})) {}

// Drops the name when the id lies below the first new id. ParseValue refuses a named option with
// such an id, so keeping the name would produce a state that cannot be read back.
AttributeBytesNewIdValue::AttributeBytesNewIdValue(DWORD valueId, const CXString& name)
    : AttributeBytesValue(AttributeBytesKind::Option,
                          Storage(std::in_place_type<OptionData>,
                                  OptionData{valueId, valueId >= kAttributeBytesFirstNewValueId ? name : CXString()})) {}

// The storage alternative is named explicitly, here and in the other constructors, so that it
// matches the kind passed beside it; the getters look at the alternative, while the codec switches
// on the kind.
AttributeBytesIntegerValue::AttributeBytesIntegerValue(LONG value)
    : AttributeBytesValue(AttributeBytesKind::Integer, Storage(std::in_place_type<LONG>, value)) {}

AttributeBytesBooleanValue::AttributeBytesBooleanValue(bool value)
    : AttributeBytesValue(AttributeBytesKind::Boolean, Storage(std::in_place_type<bool>, value)) {}

AttributeBytesStringValue::AttributeBytesStringValue(const CXString& value)
    : AttributeBytesValue(AttributeBytesKind::String, Storage(std::in_place_type<CXString>, value)) {}

AttributeBytesDataBlobValue::AttributeBytesDataBlobValue(const ByteBuffer& blob, bool)
    : AttributeBytesValue(AttributeBytesKind::DataBlob, Storage(std::in_place_type<ByteBuffer>, blob)) {}

// An empty dimension is stored as 0 micrometres, the same form the codec writes. A reader
// therefore finds a present zero rather than an empty value.
AttributeBytesDimensionValue::AttributeBytesDimensionValue(const Dimension& value)
    : AttributeBytesValue(AttributeBytesKind::Dimension,
                          Storage(std::in_place_type<Dimension>,
                                  value.IsEmpty() ? Dimension(0.0, kDimensionUnitMicrometre) : value)) {}

AttributeBytesDateTimeValue::AttributeBytesDateTimeValue(const UtcTime& value)
    : AttributeBytesValue(AttributeBytesKind::DateTime, Storage(std::in_place_type<UtcTime>, value)) {}

// Copies the list once into a shared, constant object. Later changes to the caller's list do not
// reach the value, and copies of the value can share the nested list without copying it again.
AttributeBytesCollectionValue::AttributeBytesCollectionValue(const AttributeBytesIndexedList& list)
    : AttributeBytesValue(AttributeBytesKind::Collection,
                          Storage(std::in_place_type<std::shared_ptr<const AttributeBytesIndexedList>>,
                                  std::make_shared<const AttributeBytesIndexedList>(list))) {}

// Takes the vector by value and moves it in, so a caller that passes a temporary pays for no copy
// of the ids.
AttributeBytesValueListValue::AttributeBytesValueListValue(std::vector<DWORD> valueIds)
    : AttributeBytesValue(AttributeBytesKind::ValueList,
                          Storage(std::in_place_type<std::vector<DWORD>>, std::move(valueIds))) {}

// On a kind mismatch both outputs stay untouched. On success a requested name is always assigned,
// and is empty for ids below the first new id, so no old text survives in the caller's variable.
bool AttributeBytesValue::GetOption(DWORD& id, CXString* name) const {
  const auto* o = std::get_if<OptionData>(&storage_);
  if (o == nullptr) return false;
  id = o->id;
  if (name != nullptr) *name = o->id >= kAttributeBytesFirstNewValueId ? o->name : CXString();
  return true;
}

// This getter and the five after it share one rule: `out` is assigned only when the stored
// alternative matches, with no conversion between kinds. A boolean is not readable as an integer.
// The list readers rely on this to keep their defaults.
bool AttributeBytesValue::GetInteger(LONG& out) const {
  const auto* v = std::get_if<LONG>(&storage_);
  if (v != nullptr) out = *v;
  return v != nullptr;
}

bool AttributeBytesValue::GetBoolean(bool& out) const {
  const auto* v = std::get_if<bool>(&storage_);
  if (v != nullptr) out = *v;
  return v != nullptr;
}

bool AttributeBytesValue::GetString(CXString& out) const {
  const auto* v = std::get_if<CXString>(&storage_);
  if (v != nullptr) out = *v;
  return v != nullptr;
}

bool AttributeBytesValue::GetDataBlob(ByteBuffer& out) const {
  const auto* v = std::get_if<ByteBuffer>(&storage_);
  if (v != nullptr) out = *v;
  return v != nullptr;
}

bool AttributeBytesValue::GetDimension(Dimension& out) const {
  const auto* v = std::get_if<Dimension>(&storage_);
  if (v != nullptr) out = *v;
  return v != nullptr;
}

bool AttributeBytesValue::GetDateTime(UtcTime& out) const {
  const auto* v = std::get_if<UtcTime>(&storage_);
  if (v != nullptr) out = *v;
  return v != nullptr;
}

// The pointer is borrowed from the shared storage: it stays good only while this value, or a copy
// sharing the same list, still holds it. Null for the other kinds; a value list is not converted
// here.
const AttributeBytesIndexedList* AttributeBytesValue::GetCollection() const {
  const auto* v = std::get_if<std::shared_ptr<const AttributeBytesIndexedList>>(&storage_);
  return v != nullptr ? v->get() : nullptr;
}

// Points straight into this value's storage, so it must not be used after the value is destroyed
// or assigned over.
const std::vector<DWORD>* AttributeBytesValue::GetValueList() const { return std::get_if<std::vector<DWORD>>(&storage_); }

// Compares kinds first, which lets the cases below fetch the same alternative from both sides.
bool operator==(const AttributeBytesValue& a, const AttributeBytesValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case AttributeBytesKind::Dimension: {
      // Stored form: same unit and the same bits of the value.
      const Dimension& x = std::get<Dimension>(a.storage_);
      const Dimension& y = std::get<Dimension>(b.storage_);
      // Comparing bits makes 0.0 and -0.0 different and a NaN equal to itself when the bits match.
      // Equal lengths in different units are different too, because nothing is converted.
      return x.GetUnit() == y.GetUnit() && std::bit_cast<uint64_t>(x.GetRawValue()) == std::bit_cast<uint64_t>(y.GetRawValue());
    }
    case AttributeBytesKind::Collection:
      // Compares the lists themselves. The default branch would compare the shared pointers, and
      // two separately built but identical collections would then be unequal.
      return *a.GetCollection() == *b.GetCollection();
    default:
      return a.storage_ == b.storage_;
  }
}

// ---- Raw list.

AttributeBytesRawList::AttributeBytesRawList(const BYTE* state, DWORD length) {
  // A malformed state leaves the list empty and invalid. A valid state keeps its entries in order,
  // including repeated feature ids.
  valid_ = attributebytes_codec::ParseList(state, length, entries_);
}

// Follows positions, not feature ids, so the raw list has the indexed list's order.
// GetAttributeBytesByIndex cannot answer null below the count.
AttributeBytesRawList::AttributeBytesRawList(const AttributeBytesIndexedList& list) {
  entries_.reserve(list.GetCount());
  for (DWORD i = 0; i < list.GetCount(); ++i) entries_.push_back(*list.GetAttributeBytesByIndex(i));
}

// The result starts with the magic, so the state constructors can read it back.
ByteBuffer AttributeBytesRawList::GetAttributeBytesRawListState() const {
  std::vector<BYTE> out;
  attributebytes_codec::WriteList(entries_.data(), entries_.size(), out);
  return ByteBuffer(out.data(), static_cast<DWORD>(out.size()));
}

// ---- Indexed list: contents.

AttributeBytesIndexedList::AttributeBytesIndexedList(const BYTE* state, DWORD length) {
  // Parses through a raw list and then indexes it. A malformed state gives an empty raw list,
  // hence an empty list here; valid_ is what tells that apart from a well-formed list without
  // entries.
  AttributeBytesRawList raw(state, length);
  valid_ = raw.IsValid();
  ImportFromRawList(raw);
}

// index_ maps a feature id to its position in entries_. The pointer refers into that vector, so
// adding or removing entries, or importing a list, can invalidate it.
const AttributeBytes* AttributeBytesIndexedList::GetAttributeBytes(const AttributeBytesFeatureId& f) const {
  const auto it = index_.find(f.GetFeatureId());
  return it != index_.end() ? &entries_[it->second] : nullptr;
}

// Here the number is a position in the list, not a feature id. Null past the end, which ends a
// walk or reports a missing item.
const AttributeBytes* AttributeBytesIndexedList::GetAttributeBytesByIndex(DWORD index) const {
  return index < entries_.size() ? &entries_[index] : nullptr;
}

// Writes entries in list order and not in the order of index_, so reading the state back restores
// the same positions.
ByteBuffer AttributeBytesIndexedList::GetAttributeBytesIndexedListState() const {
  std::vector<BYTE> out;
  attributebytes_codec::WriteList(entries_.data(), entries_.size(), out);
  return ByteBuffer(out.data(), static_cast<DWORD>(out.size()));
}

void AttributeBytesIndexedList::ImportFromRawList(const AttributeBytesRawList& raw) {
  entries_.clear();
  index_.clear();
  entries_.reserve(raw.GetCount());
  for (const AttributeBytes& e : raw.GetEntries()) {
    // The first entry of a feature id wins. emplace records the size before the push, which is the
    // position the new entry gets. Features 7, 9, 7 give 7 at 0 and 9 at 1; the last one finds its
    // id taken and is skipped.
    if (index_.emplace(e.GetFeatureId().GetFeatureId(), entries_.size()).second) entries_.push_back(e);
  }
}

// Unlike the import, the newest entry wins here: an existing feature is replaced at its old
// position, so order and count stay the same. A new feature goes to the end.
void AttributeBytesIndexedList::SetAttributeBytes(const AttributeBytes& entry) {
  const auto [it, added] = index_.emplace(entry.GetFeatureId().GetFeatureId(), entries_.size());
  if (added)
    entries_.push_back(entry);
  else
    entries_[it->second] = entry;
}

bool AttributeBytesIndexedList::RemoveAttributeBytes(const AttributeBytesFeatureId& f) {
  const auto it = index_.find(f.GetFeatureId());
  if (it == index_.end()) return false;
  // The position is copied out because erasing the index entry invalidates the iterator.
  const size_t at = it->second;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  index_.erase(it);
  // The erase moved later entries down by one, so their recorded positions must follow. With
  // features 5, 6, 7 at 0, 1, 2, removing 6 changes the position of 7 from 2 to 1. Without this
  // step lookups would reach the wrong entry or go past the end.
  for (auto& [id, pos] : index_)
    if (pos > at) --pos;
  return true;
}

// ---- Indexed list: debug text.

namespace {

// Appends one line per entry, with numbers shown in full but strings, user names and blobs only by
// their size, which keeps their contents out of the debug text.
void DumpList(const AttributeBytesIndexedList& list, bool recursive, int depth, CXString& out) {
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    const AttributeBytes& e = *list.GetAttributeBytesByIndex(i);
    CXString line;
    // Two blanks per nesting level, so entries of a nested collection stand below and to the right
    // of their parent.
    for (int d = 0; d < depth; ++d) line += u"  ";
    const DWORD f = e.GetFeatureId().GetFeatureId();
    const AttributeBytesValue& v = e.GetValue();
    CXString text;
    switch (v.GetKind()) {
      case AttributeBytesKind::Option: {
        DWORD id = 0;
        CXString name;
        v.GetOption(id, &name);
        if (name.IsEmpty())
          text.Format(u"%u: option %u", f, id);
        else
          text.Format(u"%u: option %u (user name, %d chars)", f, id, name.GetLength());
        break;
      }
      case AttributeBytesKind::Integer: {
        LONG n = 0;
        v.GetInteger(n);
        text.Format(u"%u: integer %ld", f, n);
        break;
      }
      case AttributeBytesKind::Boolean: {
        bool b = false;
        v.GetBoolean(b);
        text.Format(u"%u: boolean %s", f, b ? u"true" : u"false");
        break;
      }
      case AttributeBytesKind::String: {
        CXString s;
        v.GetString(s);
        text.Format(u"%u: string (%d chars)", f, s.GetLength());
        break;
      }
      case AttributeBytesKind::DataBlob: {
        ByteBuffer b;
        v.GetDataBlob(b);
        text.Format(u"%u: data blob (%u bytes)", f, b.getDword());
        break;
      }
      case AttributeBytesKind::Dimension: {
        Dimension d;
        v.GetDimension(d);
        // The value is requested in micrometres whatever its stored unit, to agree with the "um"
        // in the text.
        text.Format(u"%u: dimension %s um", f, d.GetStringValue(kDimensionUnitMicrometre, 0, kNearestIntegerBias));
        break;
      }
      case AttributeBytesKind::DateTime: {
        UtcTime t;
        v.GetDateTime(t);
        // The I64 prefix is needed because the formatter cuts a plain %d argument to 32 bits:
        // 5000000000 ms would print as 705032704.
        text.Format(u"%u: date-time %I64d ms", f, t.GetMillisecondsSinceEpoch());
        break;
      }
      case AttributeBytesKind::Collection:
        text.Format(u"%u: collection of %u", f, v.GetCollection()->GetCount());
        break;
      case AttributeBytesKind::ValueList: {
        text.Format(u"%u: value list", f);
        // The ids follow on the same line, in stored order; a value list does not produce nested
        // lines.
        for (DWORD id : *v.GetValueList()) text.AppendFormat(u" %u", id);
        break;
      }
    }
    out += line;
    out += text;
    out += u'\n';
    // Runs after the parent's own line has been added, so children follow it. When `recursive` is
    // false, the collection's count is all that shows of its contents.
    if (recursive && v.GetKind() == AttributeBytesKind::Collection) DumpList(*v.GetCollection(), true, depth + 1, out);
  }
}

}  // namespace

CXString AttributeBytesIndexedList::Dump(bool recursive) const {
  CXString out;
  DumpList(*this, recursive, 0, out);
  return out;
}

// ---- Indexed list: readers.

const AttributeBytesValue* AttributeBytesIndexedList::Find(const AttributeBytesFeatureId& f) const {
  // Answers null for a missing feature, so the readers below need just one test before asking for
  // a kind. The pointer is borrowed from the entry.
  const AttributeBytes* e = GetAttributeBytes(f);
  return e != nullptr ? &e->GetValue() : nullptr;
}

namespace {

// Lets callers pass null when they do not care whether the value was there.
void SetPresent(bool* present, bool value) {
  if (present != nullptr) *present = value;
}

}  // namespace

// Common end of the option readers. A missing value and one of another kind are treated alike: the
// not-set constant, an emptied name and present false.
DWORD AttributeBytesIndexedList::ReadOption(const AttributeBytesValue* v, bool normaliseNewIds, CXString* name,
                                            bool* present) const {
  DWORD id = 0;
  CXString text;
  if (v == nullptr || !v->GetOption(id, &text)) {
    SetPresent(present, false);
    if (name != nullptr) name->Empty();
    return kAttributeBytesValueNotSet;
  }
  SetPresent(present, true);
  if (name != nullptr) *name = text;
  // Folds each id from the first new id upwards into that one constant, so callers can test for
  // "some new id" with a single comparison. The real id is lost in the answer, but the name has
  // already been handed over.
  if (normaliseNewIds && id >= kAttributeBytesFirstNewValueId) return kAttributeBytesFirstNewValueId;
  return id;
}

std::optional<AttributeBytesIndexedList> AttributeBytesIndexedList::GetCollection(const AttributeBytesFeatureId& f) const {
  const AttributeBytesValue* v = Find(f);
  // A value list is presented as a collection of options keyed 1, 2, 3 and so on. Ids 40, 12
  // become feature 1 with option 40 and feature 2 with option 12. Keys come from the position, so
  // repeated ids are all kept.
  if (v != nullptr && v->GetValueList() != nullptr) {
    AttributeBytesIndexedList items;
    DWORD key = 1;
    for (DWORD id : *v->GetValueList()) items.SetAttributeBytes(AttributeBytes(key++, AttributeBytesOptionValue(id)));
    return items;
  }
  if (v == nullptr || v->GetCollection() == nullptr) return std::nullopt;
  // Answers a copy, which the caller may change or keep without affecting this list.
  return *v->GetCollection();
}

// Accepts stored collections only. A value list at this position gives no result, in contrast to
// the lookup by feature above.
std::optional<AttributeBytesIndexedList> AttributeBytesIndexedList::GetCollectionByIndex(DWORD index) const {
  const AttributeBytes* e = GetAttributeBytesByIndex(index);
  if (e == nullptr || e->GetValue().GetCollection() == nullptr) return std::nullopt;
  return *e->GetValue().GetCollection();
}

// Answers the id exactly as stored, new ids included, but offers no name.
DWORD AttributeBytesIndexedList::GetOptionValue(const AttributeBytesFeatureId& f, bool* present) const {
  return ReadOption(Find(f), false, nullptr, present);
}

// For callers that treat new ids as one case: the id is folded to the first new id and the name
// tells which one is meant.
DWORD AttributeBytesIndexedList::GetOptionValueOrNewId(const AttributeBytesFeatureId& f, CXString* name,
                                                       bool* present) const {
  return ReadOption(Find(f), true, name, present);
}

// The same lookup without the folding, so distinct new ids remain distinct.
DWORD AttributeBytesIndexedList::GetOptionValueOrNewIdByAnyId(const AttributeBytesFeatureId& f, CXString* name,
                                                              bool* present) const {
  return ReadOption(Find(f), false, name, present);
}

// Has no present flag: a position past the end and a value that is not an option both give the
// not-set constant.
DWORD AttributeBytesIndexedList::GetOptionValueByIndex(DWORD index) const {
  const AttributeBytes* e = GetAttributeBytesByIndex(index);
  return ReadOption(e != nullptr ? &e->GetValue() : nullptr, false, nullptr, nullptr);
}

// Picks the item at `index` inside the feature's value, whether it is stored as plain ids or as a
// collection of options. For a collection the index is a position, not the item's feature id.
DWORD AttributeBytesIndexedList::GetOptionValueByIndex(const AttributeBytesFeatureId& f, DWORD index,
                                                       bool* present) const {
  const AttributeBytesValue* v = Find(f);
  if (v != nullptr && v->GetValueList() != nullptr) {
    const std::vector<DWORD>& ids = *v->GetValueList();
    // An index past the end falls through to the not-set answer at the bottom.
    if (index < ids.size()) {
      SetPresent(present, true);
      return ids[index];
    }
  } else if (v != nullptr && v->GetCollection() != nullptr) {
    const AttributeBytes* e = v->GetCollection()->GetAttributeBytesByIndex(index);
    return ReadOption(e != nullptr ? &e->GetValue() : nullptr, false, nullptr, present);
  }
  SetPresent(present, false);
  return kAttributeBytesValueNotSet;
}

bool AttributeBytesIndexedList::GetBooleanValue(const AttributeBytesFeatureId& f, bool* present) const {
  bool out = false;
  const AttributeBytesValue* v = Find(f);
  // The getter runs while the argument is evaluated and fills `out` even if `present` is null.
  // Making this call conditional on `present` would lose the value. The other typed readers work
  // the same way.
  SetPresent(present, v != nullptr && v->GetBoolean(out));
  return out;
}

// A stored 0 and a missing value both answer 0; only `present` separates them.
LONG AttributeBytesIndexedList::GetIntegerValue(const AttributeBytesFeatureId& f, bool* present) const {
  LONG out = 0;
  const AttributeBytesValue* v = Find(f);
  SetPresent(present, v != nullptr && v->GetInteger(out));
  return out;
}

CXString AttributeBytesIndexedList::GetStringValue(const AttributeBytesFeatureId& f, bool* present) const {
  CXString out;
  const AttributeBytesValue* v = Find(f);
  SetPresent(present, v != nullptr && v->GetString(out));
  return out;
}

Dimension AttributeBytesIndexedList::GetDimensionValue(const AttributeBytesFeatureId& f, bool* present) const {
  Dimension out;
  const AttributeBytesValue* v = Find(f);
  SetPresent(present, v != nullptr && v->GetDimension(out));
  return out;
}

// The default is 1970-01-01 00:00 UTC, which is also a possible stored value, so `present` is
// needed to tell them apart.
UtcTime AttributeBytesIndexedList::GetDateTimeValue(const AttributeBytesFeatureId& f, bool* present) const {
  UtcTime out;
  const AttributeBytesValue* v = Find(f);
  SetPresent(present, v != nullptr && v->GetDateTime(out));
  return out;
}

// The answer itself reports presence, and `out` keeps its former content when the feature is
// missing or holds another kind.
bool AttributeBytesIndexedList::GetDataBlobValue(const AttributeBytesFeatureId& f, ByteBuffer& out) const {
  const AttributeBytesValue* v = Find(f);
  return v != nullptr && v->GetDataBlob(out);
}

bool AttributeBytesIndexedList::GetPaperSizeValues(const AttributeBytesFeatureId& f, Dimension& width,
                                                   Dimension& length, bool& found) const {
  found = false;
  const AttributeBytesValue* v = Find(f);
  // Asks the value itself and not the list's GetCollection, which avoids copying the nested list
  // and leaves value lists out.
  const AttributeBytesIndexedList* paper = v != nullptr ? v->GetCollection() : nullptr;
  if (paper == nullptr) return false;
  bool haveWidth = false;
  bool haveLength = false;
  const Dimension w = paper->GetDimensionValue(kPaperWidthFeature, &haveWidth);
  const Dimension l = paper->GetDimensionValue(kPaperLengthFeature, &haveLength);
  // Both sides must be present as dimensions. The outputs are assigned only after this test, so a
  // caller never gets a new width with an old length.
  if (!haveWidth || !haveLength) return false;
  width = w;
  length = l;
  found = true;
  return true;
}

// ---- Reader.

const AttributeBytesIndexedList* AttributeBytesReader::GetDocPropIndexedListConst() { return GetDocPropIndexedList(); }

AttributeBytesIndexedList* AttributeBytesReader::GetDocPropIndexedList() {
  // Callers must allow for a null list, as DocPropList does.
  return LoadIndexedListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId());
}

AttributeBytesIndexedList* AttributeBytesReader::GetIndexedListForNameSpace(AttributeBytesNameSpacesId nameSpace) {
  return LoadIndexedListForNameSpace(nameSpace);
}

// Replaces a null list with one shared empty list, so the typed readers need no null test: they
// find no feature and answer their defaults with present false.
const AttributeBytesIndexedList& AttributeBytesReader::DocPropList() {
  static const AttributeBytesIndexedList kEmpty;
  const AttributeBytesIndexedList* list = GetDocPropIndexedListConst();
  return list != nullptr ? *list : kEmpty;
}

// Gives the not-set constant both when the list could not be obtained and when it lacks the
// option.
DWORD AttributeBytesReader::GetOptionValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present) {
  return DocPropList().GetOptionValue(f, present);
}

LONG AttributeBytesReader::GetIntegerValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present) {
  return DocPropList().GetIntegerValue(f, present);
}

bool AttributeBytesReader::GetBooleanValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present) {
  return DocPropList().GetBooleanValue(f, present);
}

CXString AttributeBytesReader::GetStringValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present) {
  return DocPropList().GetStringValue(f, present);
}

Dimension AttributeBytesReader::GetDimensionValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present) {
  return DocPropList().GetDimensionValue(f, present);
}

UtcTime AttributeBytesReader::GetDateTimeValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present) {
  return DocPropList().GetDateTimeValue(f, present);
}

AttributeBytesIndexedList AttributeBytesReader::GetCollectionFromAttributeBytes(const AttributeBytesFeatureId& f,
                                                                                bool* present) {
  // Value lists arrive here as collections too, keyed from 1. The result is the caller's own copy.
  std::optional<AttributeBytesIndexedList> c = DocPropList().GetCollection(f);
  SetPresent(present, c.has_value());
  // A missing feature and an empty collection both give an empty list; `present` is true only for
  // the second.
  return c ? std::move(*c) : AttributeBytesIndexedList();
}

DWORD AttributeBytesReader::GetNewValueIdFromAttributeBytes(const AttributeBytesFeatureId& f, CXString* name,
                                                            bool* present) {
  // Uses the folding lookup, so the answer for any new id is the first new id and the name
  // identifies it.
  return DocPropList().GetOptionValueOrNewId(f, name, present);
}

// Also true when there is no list at all, because DocPropList then supplies the empty one.
bool AttributeBytesReader::IsAttributeBytesListEmpty() { return DocPropList().IsEmpty(); }
