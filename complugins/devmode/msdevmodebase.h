// MsDevmodeBase: one DEVMODEW seen through MS feature codes (3..35), for the length of one
// call. It keeps the feature rows that apply to the printer's driver, reads and writes the
// public DEVMODEW fields by code, and translates a setting's three forms into each other:
// its MS value (what the DEVMODEW or the core driver's private part stores), its value enum
// (the data-model value id) and its option keyword (the core driver's option name).
//
// The two concrete strategies add the core driver's private settings:
// MsDevmodeUsingIPrintCoreHelper (by keyword through IPrintCoreHelper) and
// MsDevmodeUsingReverseEngineering (at fixed offsets of the private part).
//
// Public fields are touched only where they lie inside dmSize: a DEVMODEW of an older,
// shorter version has no such field, and the bytes there belong to the private part.
#pragma once

#include <cstdint>
#include <vector>

#include "common/drivercapability.h"
#include "ddi/devmode.h"
#include "win/types.h"

// One value of an option-like MS feature. A list ends at the first entry without a
// display name; the first entry is the feature's default.
struct MsValueEntry {
  int32_t msValue;            // what the DEVMODEW or the private part stores
  uint32_t valueEnum;         // data-model value id
  const char* displayName;    // null ends the list
  const char* optionKeyword;  // the core driver's option, or null
  int32_t optionIndex;        // carried with the entry; nothing reads it
};

// One MS feature row of the static feature table (code 0 ends the table).
struct MsFeatureRow {
  uint32_t kindMask;               // driver-kind bits (within 0x7C0) plus at most one colour bit
  uint32_t exposed;                // 1: the feature takes part in the data model
  int32_t code;                    // MS feature code, also the data-model feature number
  const char* name;                // "FEAT_MS_..."
  uint32_t isPublic;               // 1: lives in the public DEVMODEW; 0: in the core driver's private part
  const char* optionKeyword;       // the core driver's feature keyword, or null
  uint32_t dmpubId;                // Windows common-UI item, 0 for none
  uint32_t displayNameId;          // string-resource number, 0 when displayNameText is used
  const WCHAR* displayNameText;    // display name given as text, or null
  bool noOption;                   // feature without an option list (default 0, mapper skips it)
  const MsValueEntry* valueTable;  // null in the static table; attached per object
};

// The static tables (msfeaturetable.cpp): the feature rows up to and including the end
// row, and the value table that a code selects for a driver (null for integer settings).
const MsFeatureRow* GetMsFeatureTable();
const MsValueEntry* SelectMsValueTable(int32_t code, uint64_t kindBits, uint64_t languageBits, bool postScript);

class MsDevmodeBase {
 public:
  // Reads the driver's capability words once and keeps the rows that apply to it. A
  // DEVMODEW of 220 bytes or more gets its device and form names terminated inside their
  // 32 characters. `devmode` may be null; it is not owned. Throws what PrintDriver throws
  // for a bad printer handle.
  MsDevmodeBase(HANDLE printer, DEVMODEW* devmode);
  virtual ~MsDevmodeBase();
  MsDevmodeBase(const MsDevmodeBase&) = delete;
  MsDevmodeBase& operator=(const MsDevmodeBase&) = delete;

  // Points the object at another DEVMODEW (names terminated as at construction); rows and
  // capability words stay.
  virtual void SetDevmode(DEVMODEW* devmode);
  // Current value of a code: a value enum (asEnum) or an MS value.
  virtual int GetMsFeatureValue(int32_t code, bool asEnum) = 0;
  // Default of an option feature: the first entry of its value table. `found` (may be
  // null) tells whether the code has a row; a row without a table throws
  // ExceptionMicrosoftFeatureNotFound.
  virtual int GetMsOptionFeatureDefaultValue(int32_t code, bool asEnum, bool* found);
  virtual int GetMsOptionFeatureDefaultMsValue(int32_t code, bool* found);
  virtual int GetMsOptionFeatureDefaultValueEnum(int32_t code, bool* found);
  // Writes the value of a code, given as a value enum (asEnum) or an MS value.
  virtual void SetMsFeatureValue(int32_t code, int value, bool asEnum) = 0;
  // Whether the core driver has the feature of a code.
  virtual bool IsMsFeatureSupported(int32_t code) = 0;
  // Called once after construction by the feature manager; does nothing.
  virtual void ExtensionHook();

  // ---- For the strategies and the value mapper.
  bool IsFeatureRowApplicable(uint32_t kindMask) const;
  // True when the object's first row with the code is applicable to the driver.
  bool IsMsFeatureAvailable(int32_t code) const;
  // Public DEVMODEW field of a code (codes 3..18), as an MS value or a value enum. With
  // `found`, a code without a field (or a field outside dmSize, or no DEVMODEW) answers 0
  // and *found 0; without it, that throws ExceptionMicrosoftFeatureNotFound.
  int GetPublicDmFeatureValue_Helper(DEVMODEW* devmode, int32_t code, bool asEnum, int* found);
  // Stores a code's value in its public field and sets the field's dmFields bit. Scale on a
  // PCL driver is ignored; codes without a writable field inside dmSize throw
  // ExceptionMicrosoftFeatureNotFound.
  void SetPublicDmFeatureValue_Helper(DEVMODEW* devmode, int32_t code, int value, bool asEnum);
  // The value table of the first row with the code (null for an integer setting); no row
  // throws ExceptionMicrosoftFeatureNotFound.
  const MsValueEntry* GetDmValueTable_Helper(int32_t code) const;
  // Option keyword (matched ignoring ASCII case) to value enum or MS value.
  int GetFeatureValueFromIPrintCoreHelperValue_Helper(int32_t code, const char* keyword, bool asEnum) const;
  // Value enum or MS value to option keyword (a pointer into the constant tables).
  const char* GetIPrintCoreHelperValueFromFeatureValue_Helper(int32_t code, int value, bool asEnum) const;
  // MS value to value enum; an unknown MS value answers the default's enum.
  int GetValueEnumFromMsDmValue_Helper(int32_t code, int msValue) const;
  // Value enum to MS value; an unknown enum throws ExceptionMicrosoftDevmodeValueMappingFailed.
  int GetMsDmValueFromValueEnum_Helper(int32_t code, int valueEnum) const;

  // The rows kept for this driver, in table order, value tables attached.
  const std::vector<MsFeatureRow>& GetFeatureRows() const { return rows_; }
  // The object's first row with the code, or null.
  const MsFeatureRow* FindRow(int32_t code) const;
  DEVMODEW* GetDevmode() const { return devmode_; }
  HANDLE GetPrinter() const { return printer_; }
  uint64_t GetDriverKindBits() const { return kindBits_; }
  uint64_t GetColourWord() const { return colourWord_; }
  uint64_t GetLanguageBits() const { return languageBits_; }
  bool IsPostScript() const { return postScript_; }

 protected:
  // Drops the rows of features the core driver lacks (asks IsMsFeatureSupported for codes
  // 23 and 28); each strategy runs it once, right after its construction.
  void RemoveRowsUnsupportedByHelper();

 private:
  void BuildFeatureRows();
  static void TerminateNames(DEVMODEW* devmode);

  HANDLE printer_ = nullptr;
  DEVMODEW* devmode_ = nullptr;
  uint64_t kindBits_ = 0;
  uint64_t colourWord_ = 0;
  uint64_t languageBits_ = 0;
  bool postScript_ = false;
  std::vector<MsFeatureRow> rows_;
};
