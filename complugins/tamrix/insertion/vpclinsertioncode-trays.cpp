// The job-settings builder and the printer's trays: the job's media and paper source
// brought in line with the tray configuration, and the tray-mapping comment block.
#include <string>

#include "common/datamodelids.h"
#include "common/printertext.h"
#include "devmode/msfeaturemanager.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "v2util/persistentattributes.h"
#include "workflow/workflowmodule.h"

namespace {

constexpr int32_t kMsInputBin = 7;

constexpr int32_t kMediaTypeKept = 6884;    // a media type the printer's value never replaces
constexpr int32_t kMediaColourKept = 6776;  // likewise for the media colour
constexpr int32_t kMediaColourNone = 6810;  // what a device colour without a value reads as

// Kinds of the workflow module's device-value query.
constexpr DWORD kDeviceMediaType = 8;
constexpr DWORD kDeviceMediaColour = 9;
constexpr DWORD kDevicePaperSource = 10;

// A comment line of 64 hyphens that frames the block.
CXString CommentRule() { return CXString(u"@PJL COMMENT ") + CXString(std::u16string(64, u'-')) + u"\n"; }

}  // namespace

void VPCLInsertionCode::SyncMediaAndTrayAttributes() {
  mediaFromTray_ = false;
  AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedList() : nullptr;
  AttributeBytesIndexedList empty;
  AttributeBytesIndexedList& settings = docProp ? *docProp : empty;

  std::optional<AttributeBytesIndexedList> paper = settings.GetCollection(kCollectionPaper);
  std::optional<AttributeBytesIndexedList> paperMedia;
  if (paper) paperMedia = paper->GetCollection(kCollectionMedia);
  if (paperMedia) mediaType_ = static_cast<int32_t>(paperMedia->GetOptionValueOrNewId(kFeatureMediaType));
  std::optional<AttributeBytesIndexedList> media = settings.GetCollection(kCollectionMedia);
  if (media) mediaColour_ = static_cast<int32_t>(media->GetOptionValueOrNewId(kFeatureMediaColour));

  if (jobType_ == kJobFax) {
    paperSource_ = media ? static_cast<int32_t>(media->GetOptionValue(kFeatureTray)) : kNotSet;
  } else if (featureManager_) {
    // Throws when the DEVMODE's bin has no tray value; the build ends there.
    paperSource_ = featureManager_->GetValuEnumFromMsInputBinId(
        static_cast<uint32_t>(featureManager_->GetMsFeatureValueEnum(kMsInputBin)));
  }
  if (!services_ || paperSource_ == kNotSet || paperSource_ == kAutomaticTray) return;

  // The printer's current value of a device setting; values from 11001 up mean none.
  auto deviceValue = [this](DWORD kind, int32_t none) {
    CXString name;
    bool flag = false;
    const uint32_t v =
        module_ ? module_->GetDeviceValue(printer_, kind, name, &flag) : WorkflowModuleObject::kFirstNewValueId;
    return v >= WorkflowModuleObject::kFirstNewValueId ? none : static_cast<int32_t>(v);
  };

  bool typeChanged = false, colourChanged = false, sourceChanged = false;
  const int32_t trayMedia = services_->GetMediaTypeForTrayValue(ValueId(paperSource_));
  if (trayMedia == kNotSet) {
    if (family_ == kFamilyA) return;
    const int32_t type = deviceValue(kDeviceMediaType, kNotSet);
    if (type != mediaType_ && mediaType_ != kMediaTypeKept && mediaType_ != kNotSet) {
      mediaType_ = type;
      typeChanged = true;
    }
    const int32_t colour = deviceValue(kDeviceMediaColour, kMediaColourNone);
    if (colour != mediaColour_ && mediaColour_ != kMediaColourKept && mediaColour_ != kNotSet) {
      mediaColour_ = colour;
      colourChanged = true;
    }
  } else {
    mediaFromTray_ = true;
    if (trayMedia != mediaType_) {
      mediaType_ = trayMedia;
      typeChanged = true;
    }
    int32_t source = deviceValue(kDevicePaperSource, kAutomaticTray);
    if (source == kNotSet) source = kAutomaticTray;
    if (source != paperSource_) {
      paperSource_ = source;
      sourceChanged = true;
    }
  }
  if (!typeChanged && !colourChanged && !sourceChanged) return;
  // No bin carries the tray: ask for automatic selection, never bin 0.
  const int32_t bin = sourceChanged ? services_->GetBinForTrayValue(ValueId(paperSource_), false) : 0;
  // The tray lookups read the capability groups through the same reader and may have
  // loaded its lists again: write into the list it holds now.
  docProp = reader_ ? reader_->GetDocPropIndexedList() : nullptr;
  AttributeBytesIndexedList& target = docProp ? *docProp : empty;

  // Write back into the private devmode what the printer's trays changed.
  if (typeChanged) {
    AttributeBytesIndexedList inner = paperMedia.value_or(AttributeBytesIndexedList());
    inner.SetAttributeBytes(kFeatureMediaType, AttributeBytesOptionValue(static_cast<DWORD>(mediaType_)));
    AttributeBytesIndexedList outer = paper.value_or(AttributeBytesIndexedList());
    outer.SetAttributeBytes(kCollectionMedia, inner);
    target.SetAttributeBytes(kCollectionPaper, outer);
  }
  if (colourChanged || sourceChanged) {
    AttributeBytesIndexedList top = media.value_or(AttributeBytesIndexedList());
    if (colourChanged)
      top.SetAttributeBytes(kFeatureMediaColour, AttributeBytesOptionValue(static_cast<DWORD>(mediaColour_)));
    if (sourceChanged) {
      top.SetAttributeBytes(kFeatureTray, AttributeBytesOptionValue(static_cast<DWORD>(paperSource_)));
      if (featureManager_) featureManager_->SetMsFeatureValueEnum(kMsInputBin, bin != 0 ? bin : DMBIN_FORMSOURCE);
    }
    target.SetAttributeBytes(kCollectionMedia, top);
  }
  if (!docProp) return;
  const ByteBuffer* blob = reader_->GetProperty(VDevmodePropertyId::SettingsBlob);
  if (!blob) return;
  PersistentAttributes attributes(*blob);
  attributes.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), *docProp);
  const ByteBuffer state = attributes.GetPersistentAttributesState();
  if (state.getDword() > kMaxSyncedStateBytes) return;
  reader_->SetProperty(VDevmodePropertyId::SettingsBlob, state);
  reader_->SavePropertyBag();
}

bool VPCLInsertionCode::InsertTrayMappingComments(bool wrap, int32_t point) {
  if (!services_ || !list_ || !services_->HasTrayMappings()) return false;
  PdlInsertion ins;
  auto queue = [&](const CXString& text) {
    if (SetPdlInsertionFromString(ins, 0, text, point)) list_->AddInsertion(ins);
  };
  if (wrap) queue(u"\x1b%-12345X@PJL JOB\n");
  CXString name = SanitizePrinterText(services_->GetTrayMappingName());
  if (name.IsEmpty()) name = u"No tray mapping enabled";
  CXString head;
  head.Format(u"%s@PJL COMMENT Tray Mapping Driver Emulation: %s\n", CommentRule(), name);
  queue(head);
  std::vector<InputBinRecord> mappings;
  services_->GetTrayMappings(mappings);
  for (const InputBinRecord& m : mappings) {
    // The description sanitises the names and tray texts it quotes.
    CXString line;
    line.Format(u"@PJL COMMENT %s\n", services_->DescribeBinMapping(m.binId));
    queue(line);
  }
  queue(CommentRule());
  if (wrap) queue(u"\x1b%-12345X@PJL EOJ\n");
  return true;
}
