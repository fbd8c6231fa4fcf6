/*
 * Answers questions about page sizes and input trays. Most page size calls go to the application
 * services when there are any, and otherwise to a local PageSizeDictionary whose entries are
 * wrapped as PageSize objects. Tray numbers set through SetMsTrayId are kept in a local map, which
 * is consulted before the application services. Default margins are written to both sides, so the
 * dictionary can answer for them alone.
 */
#include "v2core/mediahandler.h"

#include "v2core/featurecatalogue.h"
#include "v2util/productstringloader.h"

namespace {
constexpr int32_t kMediaTypeFeature = 175;
}

MediaHandler::MediaHandler(ApplicationFeatureServicesBase* applicationServices, const ProductStringLoader* strings)
    : appServices_(applicationServices),
      strings_(strings),
      dictionary_(std::make_unique<PageSizeDictionary>(strings, true)) {}

MediaHandler::~MediaHandler() = default;

std::vector<PageSize> MediaHandler::Wrap(const std::vector<PageSizeDictionaryEntry>& entries) const {
  std::vector<PageSize> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(dictionary_->MakePageSize(e));
  return out;
}

PageSize MediaHandler::GetPageSize(const ValueId& id) {
  if (appServices_) return appServices_->GetPageSize(id);
  const PageSizeDictionaryEntry* e = dictionary_->GetPageSizeEntryRef(id);
  if (!e) return PageSize();
  // Exists answers false for such an id until this call has cleared the flag, and so a lookup here
  // can change the dictionary.
  if (e->IsFlaggedForDeletion()) {
    // Asking for a deleted size by its id brings it back as a user size.
    PageSizeDictionaryEntry revived = *e;
    revived.SetFlaggedForDeletion(false);
    revived.SetType(kPageSizeTypeUserCustom);
    dictionary_->ReplaceEntry(revived);
    // Built from the changed copy and not from e, which points to the entry that was just
    // replaced.
    return dictionary_->MakePageSize(revived);
  }
  return dictionary_->MakePageSize(*e);
}

bool MediaHandler::Exists(const ValueId& id) {
  if (appServices_) return appServices_->IsPageSizeAvailable(id);
  const PageSizeDictionaryEntry* e = dictionary_->GetPageSizeEntryRef(id);
  // A deleted entry is still found by its id, so the flag has to be tested too. Unlike
  // GetPageSize, this leaves the entry deleted.
  return e && !e->IsFlaggedForDeletion();
}

bool MediaHandler::AnyExist(const Dimension& width, const Dimension& length) {
  if (appServices_) return appServices_->AnyPageSizeExists(width, length);
  return dictionary_->AnyExist(width, length);
}

std::vector<PageSize> MediaHandler::GetPageSizes(const Dimension& width, const Dimension& length, bool filterByModel,
                                                 bool addCustom) {
  if (appServices_) return appServices_->GetPageSizesByDimensions(width, length, filterByModel, addCustom);
  std::vector<PageSize> out = Wrap(dictionary_->GetPageSizeEntryRefs(width, length));
  // With addCustom the caller gets one newly added size instead of an empty list. Its name is made
  // from the dimensions in metric form, and its id is derived from that name.
  if (out.empty() && addCustom) {
    CXString name = PageSizeDictionaryEntry::GetPageSizeStringFromDimensions(width, length,
                                                                            ValueId(kMeasurementMetric), true);
    out.push_back(dictionary_->MakePageSize(
        dictionary_->AddNewEntry(width, length, ValueId(kMeasurementMetric), kPageSizeTypeUserCustom, name,
                                 dictionary_->GetCustomSizeMsId(name), CXString())));
  }
  return out;
}

std::vector<PageSize> MediaHandler::GetPageSizes(int32_t typeOrGroup) {
  if (appServices_) return appServices_->GetPageSizesByType(typeOrGroup);
  return Wrap(dictionary_->GetPageSizeEntriesOfType(typeOrGroup));
}

std::vector<PageSize> MediaHandler::GetPageSizes(const CXString& formName) {
  if (appServices_) return appServices_->GetPageSizesByName(formName);
  return Wrap(dictionary_->GetPageSizeEntryRefs(formName));
}

std::vector<PageSize> MediaHandler::GetPageSizes(int32_t msId, bool noFallback) {
  if (appServices_) return appServices_->GetPageSizesByMsId(msId, noFallback);
  return Wrap(dictionary_->GetPageSizeEntryRefs(msId));
}

void MediaHandler::ClearPageSizeData() {
  // Replacing the dictionary would lose the margins, so they are read before and written back
  // after. Pointers to entries of the old dictionary are invalid from then on.
  Dimension margins[4];
  dictionary_->GetDefaultMargins(margins[0], margins[1], margins[2], margins[3]);
  dictionary_ = std::make_unique<PageSizeDictionary>(strings_, true);
  dictionary_->SetDefaultMargins(margins[0], margins[1], margins[2], margins[3]);
  if (appServices_) appServices_->ClearPaperList();
}

ValueId MediaHandler::AddNewMsForm(const Dimension& width, const Dimension& length, const ValueId& /*kind*/,
                                   bool custom, int32_t msId, const CXString& formName) {
  if (appServices_) {
    return appServices_->AddPageSize(width, length, ValueId(kPageSizeKindValue), custom, msId, formName).GetValueId();
  }
  // A custom form is stored as a spooler form with its name in both name arguments. A device form
  // leaves the first of them empty and passes the name only as the last.
  const int32_t type = custom ? kPageSizeTypeSpoolerForm : kPageSizeTypeDeviceForm;
  return dictionary_->AddNewEntry(width, length, ValueId(kMeasurementMetric), type, custom ? formName : CXString(),
                                  msId, formName)
      .GetValueId();
}

PageSize MediaHandler::GetBestMatchPageSize(const Dimension& width, const Dimension& length, const ValueId& hint,
                                            bool nearestIfNone, const std::vector<PageSize>* candidates) {
  // Candidates given by the caller take precedence. Without them, the application's sizes for
  // these dimensions form the pool, and the dictionary only does the choosing.
  if (!candidates && appServices_) {
    const std::vector<PageSize> pool = appServices_->GetPageSizesByDimensions(width, length, false, false);
    return dictionary_->GetBestMatchPageSize(width, length, hint, false, &pool);
  }
  return dictionary_->GetBestMatchPageSize(width, length, hint, nearestIfNone, candidates);
}

void MediaHandler::SetDefaultMargins(const Dimension& left, const Dimension& top, const Dimension& right,
                                     const Dimension& bottom) {
  // Both sides get the same margins: GetDefaultMargins reads only the dictionary, and
  // ClearPageSizeData restores from it.
  dictionary_->SetDefaultMargins(left, top, right, bottom);
  if (appServices_) appServices_->SetDefaultMargins(left, top, right, bottom);
}

void MediaHandler::GetDefaultMargins(Dimension& left, Dimension& top, Dimension& right, Dimension& bottom) const {
  dictionary_->GetDefaultMargins(left, top, right, bottom);
}

bool MediaHandler::IsTrayMappingEnabled() { return appServices_ && appServices_->HasTrayMappings(); }

std::vector<_tag_InputBinRec> MediaHandler::GetMappedTrays() {
  std::vector<_tag_InputBinRec> out;
  if (appServices_) appServices_->GetTrayMappings(out);
  return out;
}

int32_t MediaHandler::GetMsTrayId(const ValueId& tray, bool askDriver) {
  auto it = trays_.find(tray.GetValueEnum());
  // A number set through SetMsTrayId wins over the application's answer, even if it is 0. An
  // unknown tray also gives 0, so the result alone does not tell the two apart.
  if (it != trays_.end()) return it->second.bin;
  if (askDriver && appServices_) return appServices_->GetBinForTrayValue(tray, false);
  return 0;
}

int32_t MediaHandler::GetTrayEnum(int32_t bin) {
  // Searches the map backwards, from number to tray. If two trays share a bin, the first one in
  // the map's order is returned.
  for (const auto& [value, number] : trays_)
    if (number.bin == bin) return value;
  if (appServices_) return appServices_->GetTrayValueEnumForBin(bin);
  return ValueId::kNotSet;
}

bool MediaHandler::IsTrayMediaType(const ValueId& tray) {
  if (appServices_) return appServices_->IsMediaTypeValueName(tray);
  const auto& catalogue = v2core::FeatureCatalogue::Builtin();
  const v2core::ValueDef* value = catalogue.FindValue(tray.GetValueEnum());
  // Counts a value as a media type if it belongs to that feature, or if a value of the same name
  // exists under it. A tray value named like a media type therefore passes too.
  return value && (value->feature == kMediaTypeFeature || catalogue.FindValue(kMediaTypeFeature, value->name));
}

CXString MediaHandler::GetTrayName(const ValueId& tray, bool askDriver) {
  auto it = trays_.find(tray.GetValueEnum());
  // Names are tried in order: the one set locally, the application's, the product string, then the
  // value's own text. An empty name at any stage moves on to the next.
  if (it != trays_.end() && !it->second.name.IsEmpty()) return it->second.name;
  if (askDriver && appServices_) {
    CXString name = appServices_->GetTrayDisplayName(tray, false);
    if (!name.IsEmpty()) return name;
  }
  if (strings_) {
    CXString text = strings_->GetStringForValue(static_cast<uint32_t>(tray.GetValueEnum()));
    if (!text.IsEmpty()) return text;
  }
  // Gives the value's name or, if it has none, its number as text, so an unnamed value 9999 shows
  // as "9999".
  return tray.GetDisplayString();
}

void MediaHandler::SetMsTrayId(const ValueId& tray, int32_t bin, const CXString& name) {
  // Replaces any earlier entry for the tray. With an empty name the number still counts, while
  // GetTrayName goes on to its other sources.
  trays_[tray.GetValueEnum()] = TrayNumber{bin, name};
}
