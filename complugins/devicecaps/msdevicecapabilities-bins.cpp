// MSDeviceCapabilities: the input-bin group (the device's paper sources as DMBIN numbers).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "ddi/devmode.h"
#include "devicecaps/msdevicecapabilities.h"
#include "v2core/datasource.h"
#include "v2core/featureservices.h"
#include "v2core/mediahandler.h"
#include "v2util/textresourceloader.h"

namespace {

// Builds the list of the device's paper sources and commits it as the bins group. BuildBinCaps
// drives the work: a first BuildBinList pass reads the trays from the feature definitions and
// registers bin numbers with the media handler, MergeMappedTrays may lay the handler's mapped
// trays over the result, and a second pass adds just the trays that still needed a new number. The
// list is then sorted and written out field by field. Both passes read and change the media
// handler's numbering, so their order matters.
constexpr int32_t kExcludedTrayState = 9849;
constexpr UINT kAutoSelectNameResource = 1514;

// Bins of the tray values the media handler has not numbered.
struct FixedBin {
  int32_t tray;
  uint16_t bin;
};
// Trays 5001 and 7165 share bin 15, the value of DMBIN_FORMSOURCE, so both sort to the front. No
// tray value appears twice, so the lookup, which keeps the last match, has one answer.
constexpr FixedBin kFixedBins[] = {
    {5001, 15}, {7165, 15}, {7147, 1}, {7123, 2}, {7149, 3}, {7151, 4},
    {7125, 5},  {7122, 6},  {7148, 7}, {7164, 9}, {7163, 10}, {7124, 11},
};

_tag_InputBinRec MakeBin(uint16_t bin, int32_t tray, const CXString& name) {
  _tag_InputBinRec r;
  r.binId = bin;
  r.trayValue = static_cast<uint32_t>(tray);
  name.CopyTo(r.name);
  return r;
}

}  // namespace

// Puts DMBIN_FORMSOURCE (15) first and the rest in rising order: 257, 15, 1 becomes 15, 1, 257.
// Records with equal numbers compare as 0, and qsort promises no order between them.
int MSDeviceCapabilities::CompareInputBins(const void* pa, const void* pb) {
  const uint16_t a = static_cast<const _tag_InputBinRec*>(pa)->binId;
  const uint16_t b = static_cast<const _tag_InputBinRec*>(pb)->binId;
  if (a == b) return 0;
  if (a == DMBIN_FORMSOURCE) return -1;
  if (b == DMBIN_FORMSOURCE) return 1;
  return static_cast<int>(a) - static_cast<int>(b);
}

void MSDeviceCapabilities::BuildBinCaps() {
  MediaHandler* media = Media();
  std::vector<_tag_InputBinRec> list;
  list.reserve(64);
  BuildBinList(list, true);
  // Without feature services merging counts as wanted; with them, mode 1 is required.
  const bool merge = !featureServices_ || featureServices_->GetInputBinMergeMode() == 1;
  if (media && media->IsTrayMappingEnabled() && merge) {
    MergeMappedTrays(list);
    BuildBinList(list, false);
  }
  // Without feature definitions or a media handler the first pass adds nothing, so the group is
  // dropped instead of being committed with a count of zero.
  if (list.empty()) {
    DropGroup(CapabilityGroup::kBins);
    return;
  }
  std::qsort(list.data(), list.size(), sizeof(_tag_InputBinRec), &CompareInputBins);
  ByteBuffer payload(kBinHeaderSize + static_cast<DWORD>(list.size() * sizeof(_tag_InputBinRec)));
  LittleEndian::WriteDword(payload.getLpbyte() + 4, static_cast<DWORD>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    // The offsets written below must stay within sizeof(_tag_InputBinRec), which sets the distance
    // between records.
    BYTE* r = payload.getLpbyte() + kBinHeaderSize + i * sizeof(_tag_InputBinRec);
    LittleEndian::WriteWord(r, list[i].binId);
    LittleEndian::WriteDword(r + 4, list[i].trayValue);
    WriteText(r + 8, 24, CXString::FromFixedArray(list[i].name));
  }
  CommitGroup(CapabilityGroup::kBins, std::move(payload));
}

bool MSDeviceCapabilities::BuildBinList(std::vector<_tag_InputBinRec>& list, bool addAll) {
  FeatureDefinitionInterface* definitions = Definitions();
  MediaHandler* media = Media();
  if (!definitions || !media) return true;

  std::vector<ValueId> values;
  std::optional<std::map<int32_t, int32_t>> trayStates;
  // A PostScript driver skips feature 201 even when it is present and takes its trays from 210 in
  // context 193.
  if (!(driverCapability_ & msdriver::kKindPostScript) && definitions->FeaturePresent(FeatureIdWithContext(201), true, true)) {
    definitions->ReadOptionValues(FeatureIdWithContext{201, 191}, values);
  } else if (definitions->FeaturePresent(FeatureIdWithContext{210, 193}, true, true)) {
    definitions->ReadOptionValues(FeatureIdWithContext{210, 193}, values);
    if (featureServices_) {
      trayStates.emplace();
      const ListOfValuesRef trays = featureServices_->GetListOfValues(FeatureIdWithContext(192));
      for (int32_t i = 0; i < trays.GetNumItems(); ++i) {
        const ListOfFeaturesRef item = trays.GetListOfFeatures(i);
        const int32_t key = item.GetOptionFeature(FeatureIdWithContext(710)).GetValue().GetValueEnum();
        const OptionFeatureRef state = item.GetOptionFeature(FeatureIdWithContext(855));
        trayStates->emplace(key, state.IsSpecified() ? state.GetValue().GetValueEnum() : ValueId::kNotSet);
      }
    }
  }

  // The automatic selection is listed once: the second pass never adds it again.
  const bool hasAuto = std::any_of(values.begin(), values.end(), [](const ValueId& v) { return v == kAutomaticTray; });
  if (addAll && !hasAuto)
    list.push_back(MakeBin(DMBIN_FORMSOURCE, kAutomaticTray, TextResourceLoader::LoadStringW(kAutoSelectNameResource)));

  int32_t counter = 1;
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    const int32_t tray = it->GetValueEnum();
    if (trayStates) {
      auto state = trayStates->find(tray);
      // A tray without an entry in the state list is kept; just an explicit excluded state removes
      // it.
      if (state != trayStates->end() && state->second == kExcludedTrayState) continue;
    }
    uint16_t bin = static_cast<uint16_t>(media->GetMsTrayId(*it, true));
    bool newlyNumbered = false;
    if (bin == 0) {
      const FixedBin* fixed = nullptr;
      for (const FixedBin& f : kFixedBins)
        if (f.tray == tray) fixed = &f;
      if (fixed) {
        bin = fixed->bin;
      } else if (media->IsTrayMediaType(*it)) {
        bin = static_cast<uint16_t>(tray);
      } else {
        newlyNumbered = true;
        // New numbers start at 257. If 257 is taken, number and counter both advance, giving 258
        // and 2. The counter does not move after a number is handed out, so uniqueness depends on
        // SetMsTrayId below making that number visible to GetTrayEnum.
        int32_t number = 256 + counter;
        while (media->GetTrayEnum(number) != ValueId::kNotSet) {
          ++number;
          ++counter;
        }
        bin = static_cast<uint16_t>(number);
      }
    }
    CXString name = media->GetTrayName(*it, true);
    // Leaves room for the terminator in the 24-character name field.
    if (name.GetLength() > 23) name = name.Left(23);
    media->SetMsTrayId(*it, bin, name);
    if (addAll || newlyNumbered) list.push_back(MakeBin(bin, tray, name));
  }
  return true;
}

bool MSDeviceCapabilities::MergeMappedTrays(std::vector<_tag_InputBinRec>& list) {
  MediaHandler* media = Media();
  if (!media) return true;
  // The search stops at the records present before the merge, so two mapped trays with the same
  // new bin number are both appended.
  const size_t before = list.size();
  for (const _tag_InputBinRec& mapped : media->GetMappedTrays()) {
    auto found = std::find_if(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before),
                              [&mapped](const _tag_InputBinRec& r) { return r.binId == mapped.binId; });
    if (found != list.begin() + static_cast<std::ptrdiff_t>(before)) {
      found->trayValue = mapped.trayValue;
      // Clears the whole field first, so no tail of a longer former name stays behind a shorter
      // one.
      std::memset(found->name, 0, sizeof(found->name));
      CXString::FromFixedArray(mapped.name).CopyTo(found->name);
    } else {
      list.push_back(mapped);
    }
  }
  return true;
}
