// ApplicationFeatureServices: the two page-size dictionaries, the device paper list, the
// lookups by name, MS id, dimensions and type, custom sizes and the choice of one page
// size for a sheet.
#include <algorithm>

#include "settings/applicationfeatureservices.h"
#include "devicecaps/msdevicecapabilities-cachedvectors.h"
#include "v2core/featureservices.h"
#include "v2util/cforms.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/operatingsystem.h"
#include "v2util/productstringloader.h"
#include "v2util/textresourceloader.h"
#include "v2util/veltoutilities.h"

namespace {

bool IsGroupCode(int32_t typeOrGroup) {
  return typeOrGroup >= kPageSizeGroupUserDefined && typeOrGroup <= kPageSizeGroupStandardNonEnvelope;
}

// The types that mark a page size as the user's (or the device's) own.
constexpr int32_t kUserDefinedTypes[] = {kPageSizeTypeCustom, kPageSizeTypeSpoolerForm, kPageSizeTypeUserCustom,
                                         kPageSizeTypeFiller};

// A record's name, read within its 64-unit field.
CXString RecordName(const MsPaperRecord& record) {
  const WCHAR* end = std::find(std::begin(record.name), std::end(record.name), u'\0');
  return CXString(std::u16string_view(record.name, static_cast<size_t>(end - record.name)));
}

}  // namespace

// ---- Dictionaries.

PageSizeDictionary* ApplicationFeatureServices::GetBasePageSizeDictionary(bool withStrings) {
  if (!baseDictionary_) {
    if (withStrings && HasPrinter()) {
      TextResourceLoader::Initialize(printer_, false);
      baseDictionary_ = std::make_unique<PageSizeDictionary>(stringLoader_, false);
    } else {
      baseDictionary_ = std::make_unique<PageSizeDictionary>(nullptr, true);
    }
  }
  return baseDictionary_.get();
}

PageSizeDictionary* ApplicationFeatureServices::GetPageSizeDictionary(bool withStrings) {
  if (!mainDictionary_) {
    if (withStrings && HasPrinter()) {
      TextResourceLoader::Initialize(printer_, false);
      mainDictionary_ = std::make_unique<PageSizeDictionary>(stringLoader_, true);
    } else {
      mainDictionary_ = std::make_unique<PageSizeDictionary>(nullptr, true);
    }
  }
  return mainDictionary_.get();
}

ApplicationFeatureServices::PageSizeList ApplicationFeatureServices::Wrap(
    const PageSizeDictionary& dictionary, const std::vector<PageSizeDictionaryEntry>& entries) {
  PageSizeList out;
  out.reserve(entries.size());
  for (const PageSizeDictionaryEntry& entry : entries)
    if (!entry.IsFlaggedForDeletion()) out.push_back(dictionary.MakePageSize(entry));
  return out;
}

// ---- The device paper list.

void ApplicationFeatureServices::LoadDevicePaperList(bool force, bool withStrings) {
  AttributeBytesReader* reader = GetVDevmode(true);
  const bool spooler = DriverLoadedContext::IsSpoolerContext();
  PageSizeDictionary* dictionary = GetPageSizeDictionary(withStrings || !spooler);
  paperListLoaded_ = (paperListLoaded_ || featureServices_ != nullptr) && dictionary != nullptr;
  if (paperListLoaded_ && !force) return;
  if (HasPrinter() && reader) {
    MsCachedDeviceCapabilities cached(reader, GetDeviceCapabilities()->GetDevmodeKind());
    devicePapers_ = cached.GetPaperDatabaseVector(printer_);
    paperListLoaded_ = !devicePapers_.empty();
  }
  if (!paperListLoaded_) return;
  for (const MsPaperRecord& record : devicePapers_) ApplyDevicePaper(*dictionary, record, spooler);
}

void ApplicationFeatureServices::ApplyDevicePaper(PageSizeDictionary& dictionary, const MsPaperRecord& record,
                                                  bool spooler) {
  const Dimension width(record.width, kDimensionUnitTenthMillimetre);
  const Dimension length(record.length, kDimensionUnitTenthMillimetre);
  switch (record.pageSizeType) {
    case kPageSizeTypeFiller:
      return;
    case kPageSizeTypeSpoolerForm:
      AddPageSize(width, length, ValueId(kPageSizeKindValue), true, record.msPaperId, RecordName(record));
      return;
    case kPageSizeTypeCustom:
      // Custom sizes of the device are the spooler's to offer.
      if (spooler) dictionary.AddCustomSize(RecordName(record), width, length, GetMeasurementSystem(), record.msPaperId);
      return;
    default:
      break;
  }
  const ValueId id(record.pageSizeValue);
  const PageSizeDictionaryEntry* entry = dictionary.GetPageSizeEntryRef(id);
  if (!entry) return;  // a record of a size this dictionary does not know
  if (entry->GetMsId() == 0) dictionary.SetMsId(id, record.msPaperId);
  entry = dictionary.GetPageSizeEntryRef(id);
  CXString name = entry->GetOverrideDisplayString();
  if (name.IsEmpty()) name = entry->GetMsFormName();
  if (name.IsEmpty()) name = entry->GetDefaultDisplayString();
  const CXString recordName = RecordName(record);
  if (name.Compare(recordName) != 0) dictionary.SetMsFormName(id, recordName);
}

// ---- Lookups in one dictionary.

void ApplicationFeatureServices::GetPageSizesByNameFrom(PageSizeDictionary* dictionary, CXString name,
                                                        PageSizeList& out) {
  out.clear();
  if (!dictionary || name.IsEmpty()) return;
  out = Wrap(*dictionary, dictionary->GetPageSizeEntryRefs(name));
}

void ApplicationFeatureServices::GetPageSizesByMsIdFrom(PageSizeDictionary* dictionary, int32_t msId,
                                                        bool noFallback, PageSizeList& out) {
  out.clear();
  // 0 is no paper; a negative id (a signed dmPaperSize) names nothing either.
  if (msId < 1) return;
  if (dictionary) out = Wrap(*dictionary, dictionary->GetPageSizeEntryRefs(msId));
  if (out.empty()) {
    // The device list as it stands; this lookup does not load it.
    const auto record = std::find_if(devicePapers_.begin(), devicePapers_.end(),
                                     [msId](const MsPaperRecord& r) { return r.formNumber == msId; });
    if (record != devicePapers_.end()) {
      // The device's custom-size placeholder: the id is the user's, not a size of ours.
      if (record->pageSizeType == kPageSizeTypeFiller) return;
      // A record whose value id is no page size adds nothing (never the 5001 answer).
      const PageSize page = GetPageSize(ValueId(record->pageSizeValue));
      if (page.GetValueId().IsSet()) out.push_back(page);
    }
  }
  // The spooler's forms belong to a printer: without one there is nothing to fall back to.
  if (!out.empty() || noFallback || !HasPrinter()) return;
  if (!forms_) forms_ = std::make_unique<CForms>(printer_, true);
  if (msId > forms_->GetFormCount()) return;
  const CFormRecord* form = forms_->GetFormW(msId);
  if (!form) return;
  out = GetPageSizesByDimensions(Dimension(form->Size.cx, kDimensionUnitMicrometre),
                                 Dimension(form->Size.cy, kDimensionUnitMicrometre), true, true);
}

void ApplicationFeatureServices::GetPageSizesByDimensionsFrom(PageSizeDictionary* dictionary,
                                                              const Dimension& width, const Dimension& length,
                                                              bool filterByModel, bool addCustom,
                                                              PageSizeList& inOut) {
  if (!dictionary) return;
  const PageSizeList found = Wrap(*dictionary, dictionary->GetPageSizeEntryRefs(width, length));
  inOut.insert(inOut.end(), found.begin(), found.end());
  if (filterByModel) {
    if (DataModelRoot* root = GetDataModelRoot()) {
      // Only the sizes the model currently offers.
      std::vector<ValueId> offered;
      root->ReadOptionValues(FeatureIdWithContext{kCollectionMedia, kFeaturePageSize}, offered);
      std::erase_if(inOut, [&offered](const PageSize& page) {
        return std::find(offered.begin(), offered.end(), page.GetValueId()) == offered.end();
      });
    } else if (!devicePapers_.empty()) {
      // Without a model, the device list tells: a size the device has carries an MS id.
      std::erase_if(inOut, [](const PageSize& page) { return page.GetMsId() == 0; });
    }
  }
  if (inOut.empty() && addCustom)
    inOut.push_back(AddCustomPageSize(width, length, CXString(), 0, kPageSizeTypeUserCustom, true));
}

PageSize ApplicationFeatureServices::GetPageSizeFrom(PageSizeDictionary* dictionary, const ValueId& id) {
  if (!dictionary) return PageSize();
  const PageSizeDictionaryEntry* entry = dictionary->GetPageSizeEntryRef(id);
  if (!entry) return PageSize();  // value 5001, zero size
  if (!entry->IsFlaggedForDeletion()) return dictionary->MakePageSize(*entry);
  // Asked for by id: the deleted size comes back as the user's.
  PageSizeDictionaryEntry revived = *entry;
  revived.SetFlaggedForDeletion(false);
  revived.SetType(kPageSizeTypeUserCustom);
  dictionary->ReplaceEntry(revived);
  return dictionary->MakePageSize(revived);
}

// ---- Lookups across the dictionaries: base first, then the main one.

bool ApplicationFeatureServices::AnyPageSizeExists(const Dimension& width, const Dimension& length) {
  if (GetBasePageSizeDictionary(true)->AnyExist(width, length)) return true;
  LoadDevicePaperList(false, false);
  return GetPageSizeDictionary(true)->AnyExist(width, length);
}

bool ApplicationFeatureServices::IsPageSizeAvailable(const ValueId& id) {
  PageSizeDictionary* dictionary = GetBasePageSizeDictionary(true);
  if (!dictionary->Exists(id)) {
    LoadDevicePaperList(false, false);
    dictionary = GetPageSizeDictionary(true);
  }
  const PageSizeDictionaryEntry* entry = dictionary->GetPageSizeEntryRef(id);
  return entry && !entry->IsFlaggedForDeletion();
}

ApplicationFeatureServices::PageSizeList ApplicationFeatureServices::GetPageSizesByName(CXString name) {
  PageSizeList out;
  GetPageSizesByNameFrom(GetBasePageSizeDictionary(true), name, out);
  if (out.empty()) {
    LoadDevicePaperList(false, true);
    GetPageSizesByNameFrom(GetPageSizeDictionary(true), name, out);
  }
  return out;
}

ApplicationFeatureServices::PageSizeList ApplicationFeatureServices::GetPageSizesByMsId(int32_t msId,
                                                                                        bool noFallback) {
  PageSizeList out;
  // Letter and A4 are always standard sizes: no device list, no spooler forms.
  if (msId == 1 || msId == 9) {
    GetPageSizesByMsIdFrom(GetBasePageSizeDictionary(true), msId, true, out);
    return out;
  }
  LoadDevicePaperList(false, false);
  GetPageSizesByMsIdFrom(GetPageSizeDictionary(true), msId, noFallback, out);
  return out;
}

ApplicationFeatureServices::PageSizeList ApplicationFeatureServices::GetPageSizesByType(int32_t typeOrGroup) {
  LoadDevicePaperList(false, false);
  PageSizeDictionary* dictionary = GetPageSizeDictionary(true);
  PageSizeList out;
  for (int32_t type : PageSizeTypesOf(typeOrGroup)) {
    const PageSizeList ofType = Wrap(*dictionary, dictionary->GetPageSizeEntriesOfType(type));
    out.insert(out.end(), ofType.begin(), ofType.end());
  }
  return out;
}

ApplicationFeatureServices::PageSizeList ApplicationFeatureServices::GetPageSizesByDimensions(
    const Dimension& width, const Dimension& length, bool filterByModel, bool addCustom) {
  PageSizeList out;
  GetPageSizesByDimensionsFrom(GetBasePageSizeDictionary(true), width, length, false, false, out);
  if (out.empty()) {
    LoadDevicePaperList(false, false);
    GetPageSizesByDimensionsFrom(GetPageSizeDictionary(true), width, length, filterByModel, addCustom, out);
  }
  return out;
}

PageSize ApplicationFeatureServices::GetPageSize(const ValueId& id) {
  if (id == ValueId(kPageSizeLetter) || id == ValueId(kPageSizeA4)) return GetPageSizeFrom(GetBasePageSizeDictionary(true), id);
  LoadDevicePaperList(false, false);
  return GetPageSizeFrom(GetPageSizeDictionary(true), id);
}

// ---- Type tests.

bool ApplicationFeatureServices::ContainsPageSizeOfType(const PageSizeList& list, int32_t typeOrGroup) {
  if (list.empty()) return false;
  if (IsGroupCode(typeOrGroup)) {
    const std::vector<int32_t> types = PageSizeTypesOf(typeOrGroup);
    return std::any_of(list.begin(), list.end(), [&types](const PageSize& page) {
      return std::find(types.begin(), types.end(), page.GetType()) != types.end();
    });
  }
  const auto first = std::find_if(list.begin(), list.end(),
                                  [typeOrGroup](const PageSize& page) { return page.GetType() == typeOrGroup; });
  if (first == list.end()) return false;
  // The B5 envelope does not count as a standard envelope.
  return !(typeOrGroup == kPageSizeTypeStandardEnvelope && first->GetValueId() == ValueId(kEnvelopeB5));
}

bool ApplicationFeatureServices::ContainsUserDefinedPageSize(const PageSizeList& list, int32_t msId) {
  if (msId >= kFirstUserDefinedMsId || list.empty()) return true;
  return std::any_of(list.begin(), list.end(), [](const PageSize& page) {
    return std::find(std::begin(kUserDefinedTypes), std::end(kUserDefinedTypes), page.GetType()) !=
           std::end(kUserDefinedTypes);
  });
}

bool ApplicationFeatureServices::IsUserDefinedMsId(int32_t msId) {
  if (msId >= kFirstUserDefinedMsId) return true;
  return ContainsUserDefinedPageSize(GetPageSizesByMsId(msId, false), msId);
}

// ---- Choosing one page size.

PageSize ApplicationFeatureServices::SelectPageSize(const Dimension& width, const Dimension& length, ValueId current,
                                                    bool preferDefaultPaper, const PageSizeList* candidates) {
  LoadDevicePaperList(false, false);
  const PageSizeList list = candidates && !candidates->empty()
                                ? *candidates
                                : GetPageSizesByDimensions(width, length, true, true);
  if (list.empty()) return PageSize();  // nothing to choose: value 5001, zero size
  if (list.size() == 1) return list.front();
  // Without the data model's feature services the preference and current-value steps
  // have nothing to ask and are passed over.
  if (preferDefaultPaper && featureServices_) {
    const OptionFeatureRef paper =
        featureServices_->GetOptionFeature(FeatureIdWithContext{kCollectionMedia, kDefaultPaperFeature});
    return GetPageSize(ValueId(paper.GetDefaultValue() == ValueId(kMeasurementMetric) ? kPageSizeA4 : kPageSizeLetter));
  }
  if (current == ValueId(kEnvelope)) {
    const auto envelope = std::find_if(list.begin(), list.end(), [](const PageSize& page) {
      return page.GetType() == kPageSizeTypeStandardEnvelope;
    });
    if (envelope != list.end()) return *envelope;
  }
  if (featureServices_) {
    const ValueId value =
        featureServices_->GetOptionFeature(FeatureIdWithContext{kCollectionPaper, kCollectionMedia, kFeaturePageSize})
            .GetValue();
    const auto match =
        std::find_if(list.begin(), list.end(), [&value](const PageSize& page) { return page.GetValueId() == value; });
    if (match != list.end()) return *match;
  }
  // The last size that is not an envelope, stopping at the first standard one.
  const PageSize* choice = &list.front();
  for (const PageSize& page : list) {
    if (page.GetType() == kPageSizeTypeStandardEnvelope || page.GetType() == kPageSizeType25006) continue;
    choice = &page;
    if (page.GetType() == kPageSizeTypeStandard) break;
  }
  return *choice;
}

// ---- Adding sizes.

CXString ApplicationFeatureServices::CustomSizeName(const Dimension& width, const Dimension& length,
                                                    const ValueId& measurement) const {
  const CXString size = PageSizeDictionaryEntry::GetPageSizeStringFromDimensions(width, length, measurement, true);
  const CXString format = stringLoader_ ? stringLoader_->LoadStringW(kCustomSizeNameString) : CXString();
  const CXString name = format.IsEmpty() ? CXString() : VeltoUtilities::formatString(format, size);
  return name.IsEmpty() ? size : name;
}

PageSize ApplicationFeatureServices::AddPageSize(const Dimension& width, const Dimension& length,
                                                 const ValueId& measurement, bool custom, int32_t msId,
                                                 const CXString& formName) {
  const int32_t type = custom ? kPageSizeTypeSpoolerForm : kPageSizeTypeDeviceForm;
  const CXString name = custom ? CustomSizeName(width, length, measurement) : CXString();
  PageSizeDictionary* dictionary = GetPageSizeDictionary(true);
  const PageSizeDictionaryEntry entry =
      dictionary->AddNewEntry(width, length, measurement, type, name, msId, formName);
  if (msId != 0) paperListLoaded_ = true;
  return dictionary->MakePageSize(entry);
}

PageSize ApplicationFeatureServices::AddCustomPageSize(const Dimension& width, const Dimension& length,
                                                       CXString name, int32_t msId, int32_t type, bool addToModel) {
  const ValueId measurement = GetMeasurementSystem();
  if (name.IsEmpty()) name = CustomSizeName(width, length, measurement);
  PageSizeDictionary* dictionary = GetPageSizeDictionary(true);
  if (msId < 1) msId = dictionary->GetCustomSizeMsId(name);
  const PageSizeDictionaryEntry entry =
      dictionary->AddNewEntry(width, length, measurement, type, name, msId, CXString());
  if (addToModel) {
    if (DataModelRoot* root = GetDataModelRoot())
      root->SetOptionValues(FeatureIdWithContext{kCollectionMedia, kFeaturePageSize}, {entry.GetValueId()}, true);
  }
  return dictionary->MakePageSize(entry);
}

ValueId ApplicationFeatureServices::GetMeasurementSystem() {
  if (measurementSystem_ == ValueId(ValueId::kNotSet))
    measurementSystem_ = OperatingSystem::UseEnglishPaperSizes() ? kMeasurementInch : kMeasurementMetric;
  return measurementSystem_;
}
