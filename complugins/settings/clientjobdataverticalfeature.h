// ClientJobDataVerticalFeature: the numbered parameters that applications and the driver's
// other components attach to a print job (client job data), copied into the PDEV's items
// at the job's first page so that the rest of the job reads them as items.
#pragma once

#include "common/voempdev.h"
#include "v2util/clientjobdata.h"
#include "win/types.h"

class ClientJobDataVerticalFeature : public ClientJobDataReaderWriter {
 public:
  // The parameters of spooler job `jobId` on `printer` (none for an unknown job).
  ClientJobDataVerticalFeature(HANDLE printer, DWORD jobId) : ClientJobDataReaderWriter(printer, jobId) {}
  ~ClientJobDataVerticalFeature() override = default;

  // Does nothing (the feature has no state of its own to refresh).
  virtual void Refresh() {}

  // Copies every listed parameter that `reader` finds into `items` under its own number:
  // an "L<n>" item as a 32-bit item, an "S<n>" item as a string item. Items of another
  // form, number 0, values the reader does not find, and the ids that only the plug-in
  // itself writes (VOemPdev::IsWritableFromOutside) are skipped. Answers how many were
  // copied.
  static DWORD CopyParameters(const ClientJobDataReaderWriter& reader, VOemPdev& items);
};
