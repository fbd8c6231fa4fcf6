// PrintJob: level-1 job records and the client job key.
#include "v2util/printjob.h"

#include "v2util/bytebuffer.h"
#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "win/registry.h"

namespace {

// Reads level 1 job records and keeps one string key per job in the printer's data, under the job
// number. A job record is held by the object and read through GetJobInfoPtr after GetJobInfo has
// succeeded. The two key functions work on a given handle without using an object's state: reading
// answers empty on failure, while writing throws.
constexpr const WCHAR* kJobKeys = u"VJobKeys";

// Both key functions build the value name here so that they agree: job 12 is stored under "12".
CXString JobValueName(DWORD jobId) {
  CXString name;
  name.Format(u"%lu", jobId);
  return name;
}

}  // namespace

PrintJob::PrintJob(HANDLE printer, DWORD jobId) : printer_(printer), jobId_(jobId) {}

void PrintJob::GetJobInfo(DWORD level) {
  // The old record is dropped before any check, so after a failed call GetJobInfoPtr returns null
  // and not stale data.
  info_.clear();
  if (level != 1)
    VELTO_THROW(ExceptionPrintJobFailure, u"PrintJob::GetJobInfo", u"job information level %lu", level);
  if (!Printer::IsValidHandle(printer_))
    VELTO_THROW(ExceptionPrintJobFailure, u"PrintJob::GetJobInfo", u"invalid printer handle");
  DWORD needed = 0;
  GetJobW(printer_, jobId_, 1, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_1W))
    VELTO_THROW(ExceptionPrintJobFailure, u"PrintJob::GetJobInfo", u"GetJob(%lu) failed: %s", jobId_,
                DescribeWin32Error(GetLastError()).c_str());
  // The record and its strings are read into 8-byte aligned storage.
  std::vector<uint64_t> aligned((needed + 7) / 8);
  if (!GetJobW(printer_, jobId_, 1, reinterpret_cast<LPBYTE>(aligned.data()), needed, &needed))
    VELTO_THROW(ExceptionPrintJobFailure, u"PrintJob::GetJobInfo", u"GetJob(%lu) failed: %s", jobId_,
                DescribeWin32Error(GetLastError()).c_str());
  // Only a complete record is stored. Moving the vector keeps its memory block, so the string
  // pointers inside the record stay valid.
  info_ = std::move(aligned);
}

// The pointer and the strings it leads to last only until the next GetJobInfo call or the end of
// this object.
const JOB_INFO_1W* PrintJob::GetJobInfoPtr() const {
  return info_.empty() ? nullptr : reinterpret_cast<const JOB_INFO_1W*>(info_.data());
}

CXString PrintJob::GetCorvanPrintJobIDkey(HANDLE printer, DWORD jobId, const CXString& /*owner*/) {
  if (!Printer::IsValidHandle(printer)) return CXString();
  const CXString name = JobValueName(jobId);
  DWORD type = REG_NONE, needed = 0;
  DWORD rc = GetPrinterDataExW(printer, kJobKeys, name.c_str(), &type, nullptr, 0, &needed);
  // A missing value, a failed query and a value of zero length all answer an empty key, so callers
  // cannot tell them apart.
  if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA && rc != ERROR_INSUFFICIENT_BUFFER) || needed == 0)
    return CXString();
  ByteBuffer data(needed);
  rc = GetPrinterDataExW(printer, kJobKeys, name.c_str(), &type, data.getLpbyte(), needed, &needed);
  // The type is judged after the second call, since the value may have been replaced between the
  // two.
  if (rc != ERROR_SUCCESS || type != REG_SZ) return CXString();
  data.resize(needed);
  return data.getAsStringValue();
}

void PrintJob::SetCorvanPrintJobIDkey(HANDLE printer, DWORD jobId, const CXString& key) {
  if (!Printer::IsValidHandle(printer))
    VELTO_THROW(ExceptionPrintJobFailure, u"PrintJob::SetCorvanPrintJobIDkey", u"invalid printer handle");
  const CXString name = JobValueName(jobId);
  const ByteBuffer data(key);
  const DWORD rc =
      SetPrinterDataExW(printer, kJobKeys, name.c_str(), REG_SZ, const_cast<LPBYTE>(data.getLpbyte()), data.getDword());
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionPrintJobFailure, u"PrintJob::SetCorvanPrintJobIDkey", u"cannot keep the key of job %lu: %s",
                jobId, DescribeWin32Error(rc).c_str());
}
