// PrintJob: the spooler's record of one job, and the client job key kept beside it.
#pragma once

#include <cstdint>
#include <vector>

#include "v2util/cxstring.h"
#include "win/spooler.h"
#include "win/types.h"

class PrintJob {
 public:
  PrintJob(HANDLE printer, DWORD jobId);

  // Asks the spooler for the job's information; only level 1 is served. Throws
  // ExceptionPrintJobFailure for another level, an invalid handle or an unknown job.
  void GetJobInfo(DWORD level);
  // The record of the last successful GetJobInfo, or null. Its strings live as long as
  // this object (or until the next GetJobInfo).
  const JOB_INFO_1W* GetJobInfoPtr() const;

  // The client job key of a job: the text kept for (printer, job id) in the printer data
  // key "VJobKeys" (value named by the job id in decimal), empty when none was kept. The
  // owner name is accepted for the caller's contract and does not change the answer.
  static CXString GetCorvanPrintJobIDkey(HANDLE printer, DWORD jobId, const CXString& owner);
  // Keeps the client job key of a job (a companion application's call). The handle needs
  // administer access. Throws ExceptionPrintJobFailure when it cannot be written.
  static void SetCorvanPrintJobIDkey(HANDLE printer, DWORD jobId, const CXString& key);

 private:
  HANDLE printer_;
  DWORD jobId_;
  std::vector<uint64_t> info_;  // JOB_INFO_1W followed by its strings (8-byte aligned)
};
