// The job's owner: the application's name for the owner where the settings allow it,
// else the spooler's user of the job, else the process user outside the spooler, else
// the devmode's user name. The name is returned as it stands; whatever writes it into
// printer text passes it through the printer-text sanitiser.
#include "common/voempdev.h"
#include "renbase/renbase.h"
#include "settings/vdevmode.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/exceptions.h"
#include "v2util/printjob.h"
#include "v2util/user.h"

namespace {

constexpr DWORD kSettingOwnerFromPdev = 961;
constexpr DWORD kSettingOwnerName = 1014;

// The user of the spooler's job record; empty when the spooler has none for that id.
CXString SpoolerJobUser(HANDLE printer, LONG jobId) {
  try {
    PrintJob job(printer, static_cast<DWORD>(jobId));
    job.GetJobInfo(1);
    const JOB_INFO_1W* info = job.GetJobInfoPtr();
    if (info && info->pUserName) return CXString(info->pUserName);
  } catch (const ExceptionPrintJobFailure&) {
    // No record for the job: the next source decides.
  }
  return CXString();
}

}  // namespace

CXString RenBase::GetJobOwnerName(HANDLE printer, VOemPdev* pdev, VDevmode& settings) {
  CXString name;
  bool present = false;
  if (settings.GetBooleanValueFromAttributeBytes(kSettingOwnerFromPdev, &present) && present) {
    pdev->GetItemString(PdevItemId::JobOwnerName, name);
  }
  const CXString setting = settings.GetStringValueFromAttributeBytes(kSettingOwnerName, &present);
  if (present && !setting.IsEmpty()) name = setting;

  LONG jobId = 0;
  if (name.IsEmpty() && pdev->GetItemLong(PdevItemId::JobId, &jobId)) name = SpoolerJobUser(printer, jobId);
  if (name.IsEmpty() && DriverLoadedContext::IsApplicationOrSplWow64Context()) {
    name = User(u"PrinterDriver").GetUserNameW();
  }
  if (name.IsEmpty()) settings.GetPropertyString(VDevmode::kPropertyUserName, name);
  return name;
}
