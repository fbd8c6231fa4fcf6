/*
 * Formats the job's progress lines, printed as pages finish, and the closing summary, which is
 * only returned as text for the caller to print.
 */
#include "progress.h"

#include <cstdio>

namespace tamrixprint {

void Progress::PageDone(uint32_t page, uint32_t pages, uint64_t bytes) {
  if (!terminal_) return;
  // std::endl flushes, so the line shows as soon as the page is done, even on a buffered stream.
  out_ << "page " << page << " of " << pages << ", " << bytes << " bytes" << std::endl;
}

std::string SummaryLine(const ModelFacts& model, unidrv::JobPdl pdl, const unidrv::JobResult& result,
                        const std::string& output, std::chrono::duration<double> elapsed) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", elapsed.count());
  return model.id + " (family " + std::to_string(model.family) + " " + FamilyName(model.family) + "), " +
         unidrv::PdlName(pdl) + ": " + std::to_string(result.pages) + (result.pages == 1 ? " page, " : " pages, ") +
         std::to_string(result.bytes) + " bytes to " + output + " in " + seconds + " s";
}

}  // namespace tamrixprint
