// What the job-ticket builder knows while it fills the job model: the call's arguments,
// the model, the device settings and what it read before the settings import. The job
// inputs (identity, accounting, delivery, secure and saved jobs, copies and colour, page
// size and finishing positions, the media remap of one product) read and write the model
// through it.
#pragma once

#include <cstdint>

#include "ddi/devmode.h"
#include "v2core/featureservices.h"
#include "v2util/attributebytes.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class AttributeBytesReader;
class LanFaxSettings;
class ProductData;
class VDevmode;
class VOemPdev;
struct IPrintCoreHelper;

// The job's accounting identity as the printer's accounting mode gives it.
struct JobAccounting {
  bool present = false;
  int32_t mode = 5001;
  CXString userId, accountId, secondAccountId;
  int32_t accountType = 5001;
  ByteBuffer userPasscode, accountPasscode;  // protected form
};

struct JobTicketInputs {
  // The call.
  HANDLE printer;
  DEVMODEW* devmode;
  VOemPdev* pdev;
  VDevmode& settings;
  uint64_t kindWord;
  uint64_t colourWord;
  ProductData* productData;
  LanFaxSettings* fax;
  CXString productId;

  // The model and the printer.
  DataModelFeatureServices& services;
  ListOfFeaturesRef current;                     // the current settings
  const AttributeBytesIndexedList& deviceList;  // device-settings collection 926
  CXString documentName;                         // PDEV item 7
  CXString ownerName;

  JobAccounting accounting;

  // DocProp texts and switches read before the import.
  CXString title;              // 78
  CXString presetTitle;        // 1015
  bool hasPresetTitle = false;
  CXString senderName;         // 82
  CXString recipientName;      // 83
  CXString ownerSetting;       // 1014
  bool hasOwnerSetting = false;
  bool titleFromDocument = false;  // 438
  bool flag439 = false;
  bool flag440 = false;

  // The printer's device settings (top level) and the core driver's helper (borrowed;
  // null selects the fixed-offset reading of the DEVMODE).
  AttributeBytesReader* deviceSettings = nullptr;
  IPrintCoreHelper* coreHelper = nullptr;

  // Made by the inputs for the later ones.
  CXString chosenTitle;        // the title written into F 78
  ValueId localJobType;        // F 36, or secure when the printer makes every job secure
  // The job type (F 36) as read at the start of the inputs after the import; the ticket's
  // feature set follows it, whatever the inputs change later.
  ValueId jobType;
  int32_t orientation = 5010;  // 5010 portrait, 5011 landscape, as the sheet prints
  int32_t sheetWidth = 0;      // tenths of a millimetre
  int32_t sheetLength = 0;
  ValueId pageSize;            // the best-match page size of the sheet
};

// The inputs made inside the import's mass-set bracket, in their order.
void ApplyJobInputsInsideImport(JobTicketInputs& job);
// The inputs made one by one after the bracket, in their order.
void ApplyJobInputsAfterImport(JobTicketInputs& job);

// ---- The inputs one by one (the two calls above run them in the ticket's order).

// Identity, accounting and delivery (inside the bracket unless said otherwise).
// The accounting identity into F 79, 80, 847, 852, 853, 929, 930 as the mode asks.
void ApplyAccounting(JobTicketInputs& job);
// A fax job's recipients from the user's recipients file into the model.
void ApplyFaxRecipients(JobTicketInputs& job);
// A print-after time (F 827, also in the fax block) moved into the next 24 hours.
void ApplyPrintAfterTime(JobTicketInputs& job);
// F 78 title, F 82 sender, F 83 recipient; keeps the title for the later inputs.
void ApplyTitleSenderRecipient(JobTicketInputs& job);
// The client's address text (devmode property 22) and its IP version, F 911.
void ApplyClientAddress(JobTicketInputs& job);
// The owner name into F 278 and PDEV item 47 into F 765.
void ApplyOwnerCopies(JobTicketInputs& job);
// The client job key of the spooler job into F 716.
void ApplyJobIdKey(JobTicketInputs& job);
// F 236 from the driver kind.
void ApplyOutputKind(JobTicketInputs& job);
// After the bracket: the application's name and text, F 628 and F 629.
void ApplyApplicationName(JobTicketInputs& job);
// After the bracket: the driver kind F 623 and the driver's version text F 624.
void ApplyDriverKindAndVersion(JobTicketInputs& job);

// Secure, saved and proof jobs (the proof conversion after the bracket).
// A passcode typed for the job makes it a secure job; the local job type; the secure
// passcode protected into F 638; a blank secure-print request dropped.
void ApplySecurePrint(JobTicketInputs& job);
// The document name into F 736 and a saved job's name.
void ApplySavedJobName(JobTicketInputs& job);
// A saved job's passcode into its protected form.
void ApplySavedJobPasscode(JobTicketInputs& job);
// After the bracket: a one-copy proof job prints as a normal job.
void ApplyProofToNormal(JobTicketInputs& job);

// Copies, collation, colour mode and resolution (the colour mode inside the bracket).
void ApplyColourMode(JobTicketInputs& job);
// Copies from the DEVMODE, the job type read, collation, the offset count, print-with
// jobs and the resolution.
void ApplyCopiesAndCollation(JobTicketInputs& job);

// After the bracket: product KP31's own media-type values in covers, inserts and page
// exceptions.
void ApplyMediaTypeRemap(JobTicketInputs& job);

// Page size, orientation and finishing positions (after the bracket).
// A custom size asked for in F 739 takes the current media's width and length.
void ApplyCustomSize(JobTicketInputs& job);
// F 934 from the orientation the sheet prints in, unless set.
void ApplyOrientation(JobTicketInputs& job);
// The sheet's size and page size; the finishing positions on it; the rotated positions
// of two sizes.
void ApplyPageSizeAndFinishing(JobTicketInputs& job);
