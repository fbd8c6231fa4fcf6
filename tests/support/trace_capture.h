// TraceCapture: collects what the exception family traces while it lives (every record, or
// only the reports of caught exceptions) and puts the previous trace sink back at the end,
// so a capture inside a test never switches off one that the test or its fixture holds.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "v2util/exceptions.h"

namespace tamrix_test {

class TraceCapture {
 public:
  enum class Keep { kAll, kReports };

  explicit TraceCapture(Keep keep = Keep::kAll);
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Copies of what was collected so far (the sink may be called from any thread).
  std::vector<VeltoTraceRecord> Records() const;
  // Only the reports of caught exceptions (DisplayExceptionMessage).
  std::vector<VeltoTraceRecord> Reports() const;
  // Every text the records hold (message, detail, context, source file, call stack), for
  // tests that look for what must never be traced.
  std::vector<std::string> Texts() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<VeltoTraceRecord> records_;
  VeltoTraceSink previous_;
};

}  // namespace tamrix_test
