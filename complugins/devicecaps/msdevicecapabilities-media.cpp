// MSDeviceCapabilities: the media group (media types) and the media-ready group (what the
// trays hold, as paper and media names).
#include "devicecaps/msdevicecapabilities.h"
#include "v2core/datasource.h"
#include "v2core/featureservices.h"
#include "v2core/mediahandler.h"
#include "v2util/operatingsystem.h"
#include "v2util/textresourceloader.h"

namespace {

// Builds two payloads of the same shape: a record count in the dword at offset 4, then fixed-size
// records from offset 8, handed to CommitGroup for the CRC and storage. The media group lists the
// media types the definitions offer, so it depends on the device's options. The media-ready group
// walks the trays through featureServices_ and lists distinct pairs of paper and media name, with
// a default paper when no tray yields one.
constexpr DWORD kMediaRecordSize = 132;
// Two names of 64 UTF-16 units at two bytes each: 2 * 64 * 2 = 256.
constexpr DWORD kMediaReadyRecordSize = 256;
constexpr DWORD kNameChars = 64;
constexpr UINT kNoMediaNameResource = 1860;

}  // namespace

void MSDeviceCapabilities::BuildMediaCaps() {
  if (!IsDeviceFeatureAvailable(175)) {
    DropGroup(CapabilityGroup::kMedia);
    return;
  }
  const FeatureIdWithContext path{477, 210, 175};
  std::vector<ValueId> values;
  // The availability test above also fails without an integrator, so Definitions() is not null
  // here.
  Definitions()->ReadOptionValues(path, values);
  // The extra leading record appears only once feature services are set and the media type is not
  // a required feature. The list can therefore grow by one when the group is rebuilt after
  // SetFeatureServices.
  const bool noMediaEntry = featureServices_ && !featureServices_->GetCapabilities(path).IsRequired();
  const DWORD count = static_cast<DWORD>(values.size()) + (noMediaEntry ? 1 : 0);
  // Three media types plus the extra entry give 8 + 132 * 4 = 536 bytes; count and the writes
  // below must stay in step.
  ByteBuffer payload(8 + kMediaRecordSize * count);
  LittleEndian::WriteDword(payload.getLpbyte() + 4, count);
  BYTE* r = payload.getLpbyte() + 8;
  if (noMediaEntry) {
    LittleEndian::WriteDword(r, ValueId::kNotSet);
    WriteText(r + 4, kNameChars, TextResourceLoader::LoadStringW(kNoMediaNameResource));
    r += kMediaRecordSize;
  }
  for (const ValueId& value : values) {
    LittleEndian::WriteDword(r, static_cast<DWORD>(value.GetValueEnum()));
    // The name follows the 4-byte value and takes 128 bytes, which together make up the 132 of the
    // record.
    WriteText(r + 4, kNameChars, ValueDisplayName(value.GetValueEnum()));
    r += kMediaRecordSize;
  }
  CommitGroup(CapabilityGroup::kMedia, std::move(payload));
}

void MSDeviceCapabilities::BuildMediaReadyCaps() {
  // Without feature services the group keeps whatever it held; it is neither dropped nor marked as
  // changed.
  if (!featureServices_) return;
  MediaHandler* media = Media();
  const bool english = OperatingSystem::UseEnglishPaperSizes();
  std::vector<NamePair> pairs;
  pairs.reserve(64);
  // Trays with the same paper and media collapse into one record, and the order in which they were
  // first met is kept.
  auto add = [&pairs](const CXString& paper, const CXString& mediaName) {
    NamePair pair(paper, mediaName);
    if (!ContainsNamePair(pairs, pair)) pairs.push_back(std::move(pair));
  };
  if (media && IsDeviceFeatureAvailable(192)) {
    const ListOfValuesRef trays = featureServices_->GetListOfValues(FeatureIdWithContext(192));
    if (trays.GetContainedFeatureRefType() == ListOfValuesRef::kContainsListsOfFeatures) {
      for (int32_t i = 0; i < trays.GetNumItems(); ++i) {
        const ListOfFeaturesRef item = trays.GetListOfFeatures(i);
        const ListOfFeaturesRef inMedia = item.GetListOfFeatures(FeatureIdWithContext(477)).GetListOfFeatures(
            FeatureIdWithContext(210));
        const ValueId paper = inMedia.GetOptionFeature(FeatureIdWithContext(168)).GetValue();
        if (!paper.IsSet()) continue;
        ValueId mediaType(ValueId::kNotSet);
        inMedia.GetOptionFeature(FeatureIdWithContext(175)).GetValue(mediaType, FeatureRef::kQuietUnsupported);
        // A tray that reports no media type still counts; its record has a paper name and an empty
        // media name.
        const CXString mediaName = mediaType.IsSet() ? ValueDisplayName(mediaType.GetValueEnum()) : CXString();
        if (media->Exists(paper)) {
          add(media->GetPageSize(paper).GetDisplayString(), mediaName);
          continue;
        }
        // The paper value is unknown to the media handler, so the tray's measured size decides.
        // One tray can add several records here, one for each page size of these dimensions, or a
        // formatted custom size if there is none.
        Dimension width;
        Dimension length;
        item.GetDimensionFeature(FeatureIdWithContext{210, 164, 172}).GetValue(width, FeatureRef::kQuietUnsupported);
        item.GetDimensionFeature(FeatureIdWithContext{210, 164, 173}).GetValue(length, FeatureRef::kQuietUnsupported);
        if (media->AnyExist(width, length)) {
          for (const PageSize& page : media->GetPageSizes(width, length, true, false))
            add(page.GetDisplayString(), mediaName);
        } else {
          add(FormatCustomSizeName(width, length, ValueId::kNotSet), mediaName);
        }
      }
    }
  }
  // Keeps the record count at one or more. The paper name is empty as well when there is no media
  // handler.
  if (pairs.empty()) {
    const CXString paper = media ? media->GetPageSize(english ? 6430 : 6436).GetDisplayString() : CXString();
    pairs.emplace_back(paper, CXString());
  }
  ByteBuffer payload(8 + kMediaReadyRecordSize * static_cast<DWORD>(pairs.size()));
  LittleEndian::WriteDword(payload.getLpbyte() + 4, static_cast<DWORD>(pairs.size()));
  BYTE* r = payload.getLpbyte() + 8;
  for (const NamePair& pair : pairs) {
    WriteText(r, kNameChars, pair.first);
    // The media name starts at byte 128 of the record, right behind the 64 two-byte units of the
    // paper name.
    WriteText(r + 2 * kNameChars, kNameChars, pair.second);
    r += kMediaReadyRecordSize;
  }
  CommitGroup(CapabilityGroup::kMediaReady, std::move(payload));
}
