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

class LanFaxSettings;
class ProductData;
class VDevmode;
class VOemPdev;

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

  // The job type (F 36) as read at the start of the inputs after the import; the ticket's
  // feature set follows it, whatever the inputs change later.
  ValueId jobType;
};

// The inputs made inside the import's mass-set bracket, in their order.
void ApplyJobInputsInsideImport(JobTicketInputs& job);
// The inputs made one by one after the bracket, in their order.
void ApplyJobInputsAfterImport(JobTicketInputs& job);
