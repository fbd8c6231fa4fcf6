// Page settings of controller family 8432: resolution (as a PJL line and a PCL 5
// escape), raster presentation, duplex, orientation, paper source and colour. This family
// sends no media type and no copies from its page settings. With the cover switch
// (setting 286) on, duplex and orientation are sent only where settings 216 and 88 ask.
#include <array>
#include <string>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "devmode/msfeaturemanager.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"

namespace {

// Resolution (MS code 8); a miss selects row 1 (600 dpi). Same rows in both tables.
const PdlCommandRow kResolutionPjl[] = {Row(5021, "@PJL SET RESOLUTION=300\n"),
                                            Row(5023, "@PJL SET RESOLUTION=600\n")};
const PdlCommandRow kResolutionPcl5[] = {Row(5021, "\x1b*t300R\x1b&u300D"), Row(5023, "\x1b*t600R\x1b&u600D")};
constexpr size_t kResolutionDefaultRow = 1;

constexpr BYTE kRasterPresentation[] = {0x1B, '*', 'r', '0', 'F'};
// PageCopies 1 and EndPage.
constexpr BYTE kEndPage[] = {0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44};

// Paper source: the tray's PCL 5 "\e&l#H" number and PCL XL MediaSource code. Sources
// 7127 to 7146 are the numbered high-capacity trays that continue both counts.
struct SourceCodes {
  int32_t source;
  int pcl5;
  BYTE pclxl;
};
constexpr SourceCodes kNamedSources[] = {{5001, 1, 0x01}, {7120, 1, 0x02}, {7121, 2, 0x03}, {7122, 3, 0x04},
                                         {7123, 4, 0x05}, {7124, 5, 0x06}, {7125, 6, 0x07}, {7126, 8, 0x08}};
constexpr int32_t kFirstNumberedSource = 7127;
constexpr int32_t kLastNumberedSource = 7146;

// The codes of `source`; false for a source the family has no command for.
bool FindSource(int32_t source, SourceCodes& out) {
  for (const SourceCodes& row : kNamedSources) {
    if (row.source == source) {
      out = row;
      return true;
    }
  }
  if (source < kFirstNumberedSource || source > kLastNumberedSource) return false;
  out = {source, 20 + (source - kFirstNumberedSource), static_cast<BYTE>(source - 7118)};
  return true;
}

const PdlCommandRow& ResolutionRow(std::span<const PdlCommandRow> table, MsFeatureManager* manager) {
  const int32_t value = manager ? manager->GetMsFeatureValueEnum(kMsResolution) : 0;
  return FindCommandRowOr(table, value, kResolutionDefaultRow);
}

}  // namespace

bool VPCLInsertionCode::InsertFamilyCPcl5Settings() {
  const LONG rule = kRuleOnceResendOnChange;
  const bool duplexAllowed =
      !feature286_ || (reader_ && reader_->GetBooleanValueFromAttributeBytes(kFeatureBooklet));
  const bool orientationAllowed = rotation_ == kNotSet || !feature286_;

  QueueRow(ResolutionRow(kResolutionPjl, featureManager_), kIdText, kCallbackJobStart, rule);
  QueueRow(ResolutionRow(kResolutionPcl5, featureManager_), kIdResolution, kCallbackPrologue, rule);
  QueueBytes(kIdRasterPresentation, kRasterPresentation, sizeof kRasterPresentation, kCallbackPrologue, rule);
  if (duplexAllowed)
    QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kDuplexPcl5Rows), duplex_), kIdDuplexPcl5,
             kCallbackPageSettings, rule);
  if (orientationAllowed)
    QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPcl5Rows), GetOrientationCode()),
             kIdOrientation, kCallbackPageSettings, rule);
  SourceCodes source{};
  if (FindSource(paperSource_, source)) {
    const std::string escape = "\x1b&l" + std::to_string(source.pcl5) + "H";
    changed_ |= QueueBytes(kIdSource, reinterpret_cast<const BYTE*>(escape.data()),
                           static_cast<DWORD>(escape.size()), kCallbackPageSource, rule);
  }
  changed_ |= InsertPcl5ColorCommands();
  // Duplex is re-armed only with the cover switch off, even when setting 216 queued it.
  RearmPcl5PageSetup(kCallbackPageSettings, !feature286_, orientationAllowed);
  return true;
}

bool VPCLInsertionCode::InsertFamilyCPclXlSettings() {
  const bool coverSwitch = reader_ && reader_->GetBooleanValueFromAttributeBytes(kFeatureSuppressCovers);
  QueueBytes(kIdEndPage, kEndPage, sizeof kEndPage, kCallbackPageEnd, kRuleEveryPage);
  QueueRow(ResolutionRow(kResolutionPjl, featureManager_), kIdText, kCallbackJobStart, kRuleOnceResend);
  if (rotation_ == kNotSet || !coverSwitch)
    QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPclXlRows), GetOrientationCode()),
             kIdOrientation, kCallbackPageStartXl, kRuleEveryPage);
  if (!InsertProductPdlCommand(kIdDuplexPclXl, duplex_, kCallbackPageStartXl, kRuleEveryPage, kPdlPclXl))
    QueueRow(GetDuplexPclXlRow(), kIdDuplexPclXl, kCallbackPageStartXl, kRuleEveryPage);
  SourceCodes source{};
  if (FindSource(paperSource_, source)) {
    const std::array<BYTE, 4> attribute{0xC0, source.pclxl, 0xF8, 0x26};  // MediaSource
    QueueBytes(kIdSource, attribute.data(), attribute.size(), kCallbackPageStartXl, kRuleEveryPage);
  }
  return true;
}
