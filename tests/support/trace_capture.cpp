#include "support/trace_capture.h"

namespace tamrix_test {

TraceCapture::TraceCapture(Keep keep) {
  previous_ = VeltoException::SetTraceSink([this, keep](const VeltoTraceRecord& r) {
    if (keep == Keep::kReports && r.kind != VeltoTraceRecord::Kind::ExceptionReport) return;
    std::lock_guard lock(mutex_);
    records_.push_back(r);
  });
}

TraceCapture::~TraceCapture() { VeltoException::SetTraceSink(std::move(previous_)); }

std::vector<VeltoTraceRecord> TraceCapture::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<VeltoTraceRecord> TraceCapture::Reports() const {
  std::vector<VeltoTraceRecord> reports;
  for (const VeltoTraceRecord& r : Records())
    if (r.kind == VeltoTraceRecord::Kind::ExceptionReport) reports.push_back(r);
  return reports;
}

void TraceCapture::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace tamrix_test
