/*
 * Installs a lambda as the trace sink, which appends copies of records under mutex_ until the
 * destructor puts the previous sink back. Readers take a copy under the same lock and filter it
 * afterwards. Nested captures must end in reverse order, since each restores the sink it found.
 */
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
  // Records returns a copy that lives as long as the loop, so mutex_ is free during the filtering.
  for (const VeltoTraceRecord& r : Records())
    if (r.kind == VeltoTraceRecord::Kind::ExceptionReport) reports.push_back(r);
  return reports;
}

std::vector<std::string> TraceCapture::Texts() const {
  std::vector<std::string> texts;
  for (const VeltoTraceRecord& r : Records()) {
    for (const CXString* text : {&r.message, &r.detail, &r.context, &r.sourceFile}) texts.push_back(text->GetAsUtf8());
    texts.push_back(r.stack.Describe().GetAsUtf8());
  }
  return texts;
}

void TraceCapture::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace tamrix_test
