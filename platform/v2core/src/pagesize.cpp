/*
 * Keeps a dictionary of page sizes, fills it with the standard paper and envelope rows, and
 * answers lookups by value id, name, Windows paper id, dimensions or type. PageSizeDictionary
 * holds the entries in a shared store; a PageSize carries its own copy of one entry and a weak
 * link to that store, so its setters can write back while the dictionary lives. Searches that
 * return a list skip entries flagged for deletion, while a lookup by value id still finds them.
 * Sizes are compared in micrometres within a tolerance, whatever unit they came in.
 */
#include "v2core/pagesize.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pagesizetable.h"
#include "v2util/productstringloader.h"

namespace v2core::detail {

// The entries of one dictionary, shared with the PageSize values it hands out (weakly).
struct PageSizeStore {
  std::vector<PageSizeDictionaryEntry> entries;
  // Next id for AddNewEntry to give out. It just counts up, so one dictionary does not reuse an
  // id.
  int32_t nextValueId = ValueId::kFirstUserNamed;
};

}  // namespace v2core::detail

using v2core::detail::PageSizeStore;

// Turns a group number into the concrete types it covers. A number that is no group comes back
// alone, so callers can pass either. The order here is also the order in which
// GetPageSizeEntriesOfType returns its results.
std::vector<int32_t> PageSizeTypesOf(int32_t typeOrGroup) {
  switch (typeOrGroup) {
    case kPageSizeGroupUserDefined:
      return {kPageSizeTypeCustom, kPageSizeTypeSpoolerForm, kPageSizeTypeUserCustom, kPageSizeTypeFiller};
    case kPageSizeGroupStandard:
      return {kPageSizeTypeStandard, kPageSizeTypeStandardEnvelope};
    case kPageSizeGroupStandardAndDevice:
      return {kPageSizeTypeStandard, kPageSizeTypeStandardEnvelope, kPageSizeTypeDeviceForm};
    case kPageSizeGroupStandardNonEnvelope:
      return {kPageSizeTypeStandard, kPageSizeTypeDeviceForm};
    default:
      return {typeOrGroup};
  }
}

// ---------------------------------------------------------------------------
// PageSizeDictionaryEntry
// ---------------------------------------------------------------------------

CXString PageSizeDictionaryEntry::GetPageSizeStringFromDimensions(const Dimension& width, const Dimension& length,
                                                                  const ValueId& measurement, bool withUnits) {
  // A measurement other than inch is written in whole millimetres: 210 by 297 mm with units gives
  // "210 x 297 mm".
  const bool inch = measurement.GetValueEnum() == kMeasurementInch;
  const int unit = inch ? kDimensionUnitInch : kDimensionUnitMillimetre;
  const int decimals = inch ? 2 : 0;
  CXString text = width.GetStringValue(unit, decimals, kNearestIntegerBias, true);
  text += u" x ";
  text += length.GetStringValue(unit, decimals, kNearestIntegerBias, true);
  if (withUnits) text += inch ? u" in" : u" mm";
  return text;
}

// ---------------------------------------------------------------------------
// PageSize
// ---------------------------------------------------------------------------

PageSize::PageSize() {
  // The no page size: 5001 and zero size (a real, if empty, dimension).
  entry_.valueId_ = ValueId(ValueId::kNotSet);
  entry_.width_ = Dimension(0, kDimensionUnitTenthMillimetre);
  entry_.length_ = Dimension(0, kDimensionUnitTenthMillimetre);
  entry_.type_ = 0;
}

CXString PageSize::GetDisplayString() const {
  return entry_.GetOverrideDisplayString().IsEmpty() ? entry_.GetDefaultDisplayString()
                                                     : entry_.GetOverrideDisplayString();
}

// Changes this value's own entry first, then the dictionary's entry with the same value id. Once
// the dictionary is gone, lock() gives null and just the local copy changes. Other PageSize values
// made earlier keep their old id.
void PageSize::SetMsId(uint16_t msId) {
  entry_.SetMsId(msId);
  if (auto store = store_.lock()) {
    for (auto& e : store->entries)
      if (e.GetValueId() == entry_.GetValueId()) e.SetMsId(msId);
  }
}

void PageSize::SetMsFormName(const CXString& name) {
  entry_.SetMsFormName(name);
  if (auto store = store_.lock()) {
    for (auto& e : store->entries)
      if (e.GetValueId() == entry_.GetValueId()) e.SetMsFormName(name);
  }
}

// ---------------------------------------------------------------------------
// PageSizeDictionary
// ---------------------------------------------------------------------------

PageSizeDictionary::PageSizeDictionary(const ProductStringLoader* strings, bool /*withDeviceForms*/)
    : store_(std::make_shared<PageSizeStore>()) {
  for (const auto& row : v2core::detail::StandardPageSizes()) {
    PageSizeDictionaryEntry e;
    e.valueId_ = ValueId(row.valueId);
    e.type_ = row.type;
    e.width_ = Dimension(row.width, row.unit);
    e.length_ = Dimension(row.length, row.unit);
    // The row's unit doubles as the display measurement: Letter is marked as inch, A4 as metric.
    e.measurement_ = ValueId(row.unit == kDimensionUnitInch ? kMeasurementInch : kMeasurementMetric);
    e.msId_ = row.msId;
    e.defaultDisplay_ = CXString(row.displayName);
    e.psfName_ = CXString(row.psfName);
    if (strings) {
      CXString text = strings->GetStringForValue(static_cast<uint32_t>(row.valueId));
      // A missing translation keeps the table's name, so the entry is not left with an empty one.
      if (!text.IsEmpty()) e.defaultDisplay_ = text;
    }
    store_->entries.push_back(std::move(e));
  }
  // 1/6 inch: the unprintable edge that PCL printers traditionally keep.
  for (auto& m : margins_) m = Dimension(1200, kDimensionUnit7200thInch);
}

PageSizeDictionary::~PageSizeDictionary() = default;

// An empty dimension counts as 0 and so compares equal to a zero size.
double PageSizeDictionary::Micrometres(const Dimension& d) {
  return d.IsEmpty() ? 0.0 : d.GetValue(kDimensionUnitMicrometre).GetDoubleValue();
}

// Checks width against width and length against length, so a rotated sheet is a different size.
// Micrometres make units comparable: 8.5 in is 215900 and 216 mm is 216000, which leaves 100 to
// hold against the tolerance.
bool PageSizeDictionary::SizeMatches(const Dimension& entryWidth, const Dimension& entryLength,
                                     const Dimension& width, const Dimension& length) {
  return std::fabs(Micrometres(entryWidth) - Micrometres(width)) <= kPageSizeToleranceMicrometres &&
         std::fabs(Micrometres(entryLength) - Micrometres(length)) <= kPageSizeToleranceMicrometres;
}

// The pointer goes into the store's vector. Adding an entry can move the vector's contents, so do
// not keep the pointer across AddNewEntry or AddCustomSize. Null means the id is unknown.
const PageSizeDictionaryEntry* PageSizeDictionary::GetPageSizeEntryRef(const ValueId& id) const {
  for (const auto& e : store_->entries)
    if (e.GetValueId() == id) return &e;
  return nullptr;
}

PageSizeDictionaryEntry* PageSizeDictionary::FindMutable(const ValueId& id) {
  for (auto& e : store_->entries)
    if (e.GetValueId() == id) return &e;
  return nullptr;
}

bool PageSizeDictionary::Exists(const ValueId& id) const { return GetPageSizeEntryRef(id) != nullptr; }

bool PageSizeDictionary::AnyExist(const Dimension& width, const Dimension& length) const {
  return !GetPageSizeEntryRefs(width, length).empty();
}

std::vector<PageSizeDictionaryEntry> PageSizeDictionary::GetPageSizeEntryRefs(const CXString& name) const {
  std::vector<PageSizeDictionaryEntry> out;
  // Table rows have no form name and no override name, so an empty search would match them.
  if (name.IsEmpty()) return out;
  for (const auto& e : store_->entries) {
    if (e.IsFlaggedForDeletion()) continue;
    if (e.GetMsFormName().CompareNoCase(name) == 0 || e.GetOverrideDisplayString().CompareNoCase(name) == 0 ||
        e.GetDefaultDisplayString().CompareNoCase(name) == 0)
      out.push_back(e);
  }
  return out;
}

std::vector<PageSizeDictionaryEntry> PageSizeDictionary::GetPageSizeEntryRefs(int32_t msId) const {
  std::vector<PageSizeDictionaryEntry> out;
  // 0 marks an entry without a Windows paper id; searching for it would return unrelated sizes
  // such as 12 x 18 and ISO B5.
  if (msId <= 0) return out;
  for (const auto& e : store_->entries)
    if (!e.IsFlaggedForDeletion() && e.GetMsId() == msId) out.push_back(e);
  return out;
}

// Several entries can share a size: 176 x 250 mm finds both Envelope B5 (6446) and ISO B5 (6455).
std::vector<PageSizeDictionaryEntry> PageSizeDictionary::GetPageSizeEntryRefs(const Dimension& width,
                                                                              const Dimension& length) const {
  std::vector<PageSizeDictionaryEntry> out;
  for (const auto& e : store_->entries)
    if (!e.IsFlaggedForDeletion() && SizeMatches(e.GetWidth(), e.GetLength(), width, length)) out.push_back(e);
  return out;
}

// Results are grouped by type and keep store order within a type, so the standard group lists its
// sheets before its envelopes.
std::vector<PageSizeDictionaryEntry> PageSizeDictionary::GetPageSizeEntriesOfType(int32_t typeOrGroup) const {
  std::vector<PageSizeDictionaryEntry> out;
  for (int32_t type : PageSizeTypesOf(typeOrGroup))
    for (const auto& e : store_->entries)
      if (!e.IsFlaggedForDeletion() && e.GetType() == type) out.push_back(e);
  return out;
}

std::vector<PageSizeDictionaryEntry> PageSizeDictionary::GetAllEntries() const {
  std::vector<PageSizeDictionaryEntry> out;
  for (const auto& e : store_->entries)
    if (!e.IsFlaggedForDeletion()) out.push_back(e);
  return out;
}

// An unknown id gives the no page size, which callers can tell by its value id not being set.
PageSize PageSizeDictionary::MakePageSize(const ValueId& id) const {
  const PageSizeDictionaryEntry* e = GetPageSizeEntryRef(id);
  return e ? PageSize(store_, *e) : PageSize();
}

PageSize PageSizeDictionary::MakePageSize(const PageSizeDictionaryEntry& entry) const { return PageSize(store_, entry); }

// Adding the same size again returns the existing entry and uses up no new value id. The
// measurement is not part of that comparison, so the entry found keeps the one it was created
// with.
PageSizeDictionaryEntry PageSizeDictionary::AddNewEntry(const Dimension& width, const Dimension& length,
                                                        const ValueId& measurement, int32_t type,
                                                        const CXString& name, int32_t msId,
                                                        const CXString& formName) {
  // Clamped before the search, because entries store the 16-bit form: 70000 becomes 65535 and -5
  // becomes 0.
  const uint16_t id16 = static_cast<uint16_t>(std::clamp<int32_t>(msId, 0, 0xFFFF));
  for (const auto& e : store_->entries) {
    if (e.GetType() == type && e.GetMsId() == id16 && e.GetOverrideDisplayString() == name &&
        e.GetMsFormName() == formName && SizeMatches(e.GetWidth(), e.GetLength(), width, length))
      return e;
  }
  PageSizeDictionaryEntry e;
  e.valueId_ = ValueId::UserNamed(store_->nextValueId++, name.IsEmpty() ? formName : name);
  e.type_ = type;
  e.width_ = width;
  e.length_ = length;
  e.measurement_ = measurement.GetValueEnum() == kMeasurementInch ? ValueId(kMeasurementInch)
                                                                   : ValueId(kMeasurementMetric);
  e.msId_ = id16;
  e.msFormName_ = formName;
  e.overrideDisplay_ = name;
  // Uses the measurement as settled above, so the text and the entry agree on inch or metric.
  e.defaultDisplay_ = PageSizeDictionaryEntry::GetPageSizeStringFromDimensions(width, length, e.measurement_, true);
  store_->entries.push_back(e);
  return e;
}

PageSizeDictionaryEntry PageSizeDictionary::AddCustomSize(const CXString& name, const Dimension& width,
                                                          const Dimension& length, const ValueId& measurement,
                                                          int32_t msId) {
  // Without a paper id of its own, the size gets one derived from its name, so the same name leads
  // to the same id.
  if (msId < 1) msId = GetCustomSizeMsId(name);
  return AddNewEntry(width, length, measurement, kPageSizeTypeCustom, name, msId, CXString());
}

// The value id picks the entry to overwrite; everything else in it is taken from the argument.
// PageSize values handed out before keep their old copy.
bool PageSizeDictionary::ReplaceEntry(const PageSizeDictionaryEntry& entry) {
  PageSizeDictionaryEntry* e = FindMutable(entry.GetValueId());
  if (!e) return false;
  *e = entry;
  return true;
}

bool PageSizeDictionary::SetMsId(const ValueId& id, uint16_t msId) {
  PageSizeDictionaryEntry* e = FindMutable(id);
  if (!e) return false;
  e->SetMsId(msId);
  return true;
}

bool PageSizeDictionary::SetMsFormName(const ValueId& id, const CXString& name) {
  PageSizeDictionaryEntry* e = FindMutable(id);
  if (!e) return false;
  e->SetMsFormName(name);
  return true;
}

// The id is 10000 plus the name's position in customNames_: the first name gets 10000, the second
// 10001. A known name, compared without case, gets its earlier id back. Removing or reordering
// names would change ids already given out.
int32_t PageSizeDictionary::GetCustomSizeMsId(const CXString& name) {
  for (size_t i = 0; i < customNames_.size(); ++i)
    if (customNames_[i].CompareNoCase(name) == 0) return 10000 + static_cast<int32_t>(i);
  customNames_.push_back(name);
  return 10000 + static_cast<int32_t>(customNames_.size() - 1);
}

void PageSizeDictionary::GetDefaultMargins(Dimension& left, Dimension& top, Dimension& right,
                                           Dimension& bottom) const {
  left = margins_[0];
  top = margins_[1];
  right = margins_[2];
  bottom = margins_[3];
}

void PageSizeDictionary::SetDefaultMargins(const Dimension& left, const Dimension& top, const Dimension& right,
                                           const Dimension& bottom) {
  margins_[0] = left;
  margins_[1] = top;
  margins_[2] = right;
  margins_[3] = bottom;
}

// The error of a candidate is the larger of its two side differences. The smallest error wins, and
// on a tie the earlier candidate stays because the comparison is strict. For 176 x 250 mm the
// dictionary gives Envelope B5 (6446), unless the hint is 6455, which then returns ISO B5.
PageSize PageSizeDictionary::GetBestMatchPageSize(const Dimension& width, const Dimension& length,
                                                  const ValueId& hint, bool nearestIfNone,
                                                  const std::vector<PageSize>* candidates) const {
  // best points into this vector, so it must not change once the search has begun.
  std::vector<PageSize> pool;
  if (candidates) {
    pool = *candidates;
  } else {
    for (const auto& e : store_->entries)
      if (!e.IsFlaggedForDeletion()) pool.push_back(PageSize(store_, e));
  }
  const double w = Micrometres(width);
  const double l = Micrometres(length);
  const PageSize* best = nullptr;
  double bestError = std::numeric_limits<double>::infinity();
  for (const auto& p : pool) {
    // The no page size has zero dimensions and could otherwise win as nearest for a very small
    // request.
    if (!p.GetValueId().IsSet()) continue;
    const double error =
        std::max(std::fabs(Micrometres(p.GetWidth()) - w), std::fabs(Micrometres(p.GetLength()) - l));
    if (error <= kPageSizeToleranceMicrometres && hint.IsSet() && p.GetValueId() == hint) return p;
    if (error < bestError) {
      bestError = error;
      best = &p;
    }
  }
  // A size outside the tolerance is returned just for a caller's own candidates. With A4 and
  // Letter to choose from, 211 x 297 mm is 1000 micrometres off A4 and 17600 off Letter, so A4 is
  // nearest.
  if (best && (bestError <= kPageSizeToleranceMicrometres || (nearestIfNone && candidates))) return *best;
  return PageSize();
}
