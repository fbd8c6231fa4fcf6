// MsDevmodeUsingIPrintCoreHelper: the devmode strategy used when Unidrv has handed the
// plug-in its IPrintCoreHelper. The core driver's own features are reached by keyword
// (GetOption / SetOptions) on the core driver's current settings, so the plug-in never
// needs the layout of the core driver's private part; public settings come from the
// DEVMODEW fields. A SetOptions call that resolves conflicts may rewrite the paper fields,
// so every helper call is framed by a save and a restore of those fields.
#pragma once

#include <cstdint>

#include "ddi/printoem.h"
#include "devmode/msdevmodebase.h"

class MsDevmodeUsingIPrintCoreHelper : public MsDevmodeBase {
 public:
  // `helper` is borrowed for the object's lifetime (no reference is taken) and must not be
  // null (ExceptionInvalidArgumentNullPointer). Drops the rows of features the core
  // driver lacks (codes 19, 20, 21, 23 and 28 as the driver answers).
  MsDevmodeUsingIPrintCoreHelper(HANDLE printer, DEVMODEW* devmode, IPrintCoreHelper* helper);
  ~MsDevmodeUsingIPrintCoreHelper() override;

  void SetDevmode(DEVMODEW* devmode) override;
  // Public fields first; otherwise the core driver's option of the code's keyword, or the
  // code's default when the core driver has none selected.
  int GetMsFeatureValue(int32_t code, bool asEnum) override;
  // Codes with a keyword go to SetOptions (even those with a public field); the others to
  // the public fields. A refused write throws ExceptionIPrintCoreHelperWriteFailure, except
  // for the two TrueType download options.
  void SetMsFeatureValue(int32_t code, int value, bool asEnum) override;
  // True when the code has no keyword, or the core driver answers an option for it.
  bool IsMsFeatureSupported(int32_t code) override;

  // The frame around every helper call; nests (only the outermost save copies).
  void SavePaperFields();
  void RestorePaperFields();

 private:
  // The core driver's feature keyword of a code, or null when it has none. `forSupport`
  // falls back to the static table when the object's row lacks a keyword.
  const char* KeywordOfCode(int32_t code, bool forSupport) const;
  DWORD CallSize() const;
  HRESULT GetOptionFramed(const char* keyword, PCSTR* option);

  IPrintCoreHelper* helper_ = nullptr;
  DEVMODEW* callDevmode_ = nullptr;  // null: the core driver's current settings
  int32_t accessMode_ = 3;           // read the public fields first
  int32_t saveCount_ = 0;
  int16_t savedPaperSize_ = 0;
  int16_t savedPaperWidth_ = 0;
  int16_t savedPaperLength_ = 0;
  WCHAR savedFormName_[CCHFORMNAME] = {};
  DWORD savedPaperBits_ = 0;
};
