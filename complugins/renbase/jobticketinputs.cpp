// The order of the job inputs of the ticket. Each input lives with its own aspect:
// jobticketinputs-identity (who, under which account and names, from where, which
// driver), -secure (secure, saved and proof jobs), -copies (copies, collation, colour,
// resolution), -mediaremap (one product's media types), -pagesize (custom size,
// orientation, page size and finishing positions).
#include "renbase/jobticketinputs.h"

void ApplyJobInputsInsideImport(JobTicketInputs& job) {
  ApplyAccounting(job);
  ApplyFaxRecipients(job);
  ApplyPrintAfterTime(job);
  ApplyTitleSenderRecipient(job);
  ApplyClientAddress(job);
  ApplyOwnerCopies(job);
  ApplySecurePrint(job);
  ApplyJobIdKey(job);
  ApplyColourMode(job);
  ApplySavedJobName(job);
  ApplySavedJobPasscode(job);
  ApplyOutputKind(job);
}

void ApplyJobInputsAfterImport(JobTicketInputs& job) {
  ApplyCopiesAndCollation(job);
  ApplyProofToNormal(job);
  ApplyMediaTypeRemap(job);
  ApplyCustomSize(job);
  ApplyApplicationName(job);
  ApplyDriverKindAndVersion(job);
  ApplyOrientation(job);
  ApplyPageSizeAndFinishing(job);
}
