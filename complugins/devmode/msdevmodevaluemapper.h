// MsDevmodeValueMapper: moves settings between one DEVMODEW and the maker's data model.
// The DEVMODEW side is reached through a devmode strategy (MsDevmodeBase), which the
// mapper points to but does not own. On top of it the mapper reads and writes single MS
// feature values as value enums (keeping the two colour-mode features in step), writes
// the paper fields with checks, copies every applicable MS feature into the data model
// and back, gives the model its MS defaults and one constraint, and maps DMBIN numbers to
// tray values. Its only subclass, MsFeatureManager, owns the strategy and the services.
//
// Codes are MS feature codes (3..35); a code is also the data-model feature number of
// the setting. Sizes are tenths of a millimetre.
#pragma once

#include <cstdint>

#include "devmode/msdevmodebase.h"
#include "v2core/featurerefs.h"
#include "v2util/cxstring.h"

class VDevmode;
class ApplicationFeatureServices;
class FeatureServices;
class MediaHandler;
class SourceDataIntegratorInterfaces;

class MsDevmodeValueMapper {
 public:
  // Copy directions of SetMsDmSettingsFromDataModel: which rows (and extras) are written.
  enum CopyKind : int {
    kCopyAll = 0,         // every considered row, tray, edge-to-edge, duplex, paper
    kCopyPublic = 1,      // rows of public fields, tray, duplex, paper
    kCopyPrivate = 2,     // rows of private settings, edge-to-edge
    kCopyAllButPaper = 3  // as kCopyAll without the paper fields
  };
  // Mode of SetMsDmSettingsInDataModel that copies only orientation, scale, resolution
  // and the paper.
  static constexpr int kCopyModeLayoutOnly = 1;

  // None of the pointers is owned; `reader` and `services` may be null.
  MsDevmodeValueMapper(MsDevmodeBase* strategy, VDevmode* reader, ApplicationFeatureServices* services);
  virtual ~MsDevmodeValueMapper();
  MsDevmodeValueMapper(const MsDevmodeValueMapper&) = delete;
  MsDevmodeValueMapper& operator=(const MsDevmodeValueMapper&) = delete;

  // Default of an option feature (first entry of its value table) as an MS value, a value
  // enum, or either; `found` (may be null) tells whether the code has a row. A row
  // without a value table throws ExceptionMicrosoftFeatureNotFound.
  virtual int GetMsOptionFeatureDefaultMsValue(int32_t code, bool* found);
  virtual int GetMsOptionFeatureDefaultValueEnum(int32_t code, bool* found);
  virtual int GetMsOptionFeatureDefaultValue(int32_t code, bool asEnum, bool* found);
  // Current value of a code as a value enum; integer settings (copies, scale, paper id,
  // width, length, DMBIN) answer the number itself.
  virtual int GetMsFeatureValueEnum(int32_t code);
  virtual int GetMsIntegerFeatureValue(int32_t code);
  // Writes the paper fields (type 25001-25008, Windows paper id, width and length in
  // tenths of a millimetre, form name), then has them normalised against the page-size
  // dictionary of the services object.
  virtual void SetMsPaperSize(int32_t type, int16_t paperId, int16_t width, int16_t length, CXString formName);
  // As SetMsPaperSize, normalising only when `validate`. Checked before anything is
  // written: paper id 0 needs both sizes, another id both or neither
  // (ExceptionInvalidPaperSizeData); the form name must be shorter than 32 characters
  // (ExceptionInvalidFormName).
  virtual void SetMsPaperSizeFeaturesCurrentValues(int32_t type, int16_t paperId, int16_t width, int16_t length,
                                                   CXString formName, bool validate);
  // Writes the value enum (or, for integer settings, the number) of a code, then keeps
  // the colour modes 9 and 34 in step.
  virtual void SetMsFeatureValueEnum(int32_t code, int value);
  virtual void SetMsIntegerFeatureValue(int32_t code, int value);
  // Points the mapper at another services object (ownership stays with the caller).
  virtual void SetApplicationFeatureServices(ApplicationFeatureServices* services);
  // Re-targets strategy, services (new DEVMODEW, devmode-changed, refreshed) and reader
  // to `devmode`; answers whether the reader attached (false leaves the reader on its
  // former DEVMODEW). Needs a services object (ExceptionInvalidArgumentNullPointer).
  virtual bool SetDevmode(DEVMODEW* devmode);
  // Debug dump; does nothing.
  virtual void Dump() const;
  // Data model to DEVMODE: the rows of `kind` (CopyKind) with tray, edge-to-edge, duplex
  // and paper as the kind says; `useDefaults` writes defaults for unset values.
  virtual void SetMsDmSettingsFromDataModel(FeatureServices& services, int kind, bool useDefaults);

  // DEVMODE to data model (current settings): mode kCopyModeLayoutOnly copies codes 3, 4
  // and 8 and the paper; any other mode every considered row, the paper, the tray and
  // the duplex setting.
  void SetMsDmSettingsInDataModel(FeatureServices& services, int mode);
  // Tray (feature path 210, 193) := the tray value of dmDefaultSource.
  void SetMsInputBinInDataModel(FeatureServices& services);
  // The MS defaults into the integrate-phase settings, ending with the paper match.
  void SetMsFeatureDefaultsInDataModel(SourceDataIntegratorInterfaces& integrator);
  // When the model has feature 28: booklet (216) on excludes negative image off (28 = 5200).
  void AddNegativeImageConstraint(SourceDataIntegratorInterfaces& integrator);
  // After a write of code 9 or 34, writes the other one (see the colour-mode rule).
  void SyncColorModeFeatures(int32_t code, int value);
  // The tray value enum of a DMBIN number; ExceptionMicrosoftDevmodeValueMappingFailed
  // without services or when they answer 0.
  int GetValuEnumFromMsInputBinId(uint32_t bin);
  // Normalises the DEVMODEW's paper fields against the services' page sizes.
  bool ValidateDevmodePaperSize();
  // Writes into `list` the data-model page size that best matches the DEVMODEW's paper
  // (id, size, form name); on the integrate-phase list (23003) it decides by defaults.
  void SetMsPaperSizeInDataModel(ListOfFeaturesRef& list, MediaHandler* handler);

  MsDevmodeBase* GetStrategy() const { return strategy_; }
  VDevmode* GetReader() const { return reader_; }
  ApplicationFeatureServices* GetServices() const { return services_; }

 protected:
  // The rows the copy loops visit: exposed, with an option list.
  static bool IsConsideredRow(const MsFeatureRow& row) { return row.exposed != 0 && !row.noOption; }
  // The strategy's DEVMODEW; ExceptionInvalidArgumentNullPointer when there is none.
  DEVMODEW* RequireDevmode(const WCHAR* context) const;

  MsDevmodeBase* strategy_;
  VDevmode* reader_;
  ApplicationFeatureServices* services_;
};
