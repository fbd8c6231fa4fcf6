// The job inputs of the ticket. Inside the import bracket: accounting, fax recipients,
// print-after time, title, sender and recipient, client address, owner copies, secure
// print, job id key, colour mode, saved-job name and passcode, output kind. After it:
// copies, collation, resolution, proof conversion, the KP31 media remap, custom size,
// application name, driver kind and version, orientation, page size and finishing
// positions. They come with their own changes; until then the model holds what the
// device, the user preferences and the imported settings put there.
#include "renbase/jobticketinputs.h"

void ApplyJobInputsInsideImport(JobTicketInputs&) {}

void ApplyJobInputsAfterImport(JobTicketInputs&) {}
