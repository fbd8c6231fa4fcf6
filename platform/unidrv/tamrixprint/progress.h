// What tamrix-print tells the user while and after it prints.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "printjob.h"
#include "settings.h"

namespace tamrixprint {

// A line per page ("page 2 of 5, 1234567 bytes") on a terminal; nothing otherwise.
class Progress final : public unidrv::JobObserver {
 public:
  Progress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  void PageDone(uint32_t page, uint32_t pages, uint64_t bytes) override;

 private:
  std::ostream& out_;
  bool terminal_;
};

// The closing summary: model, family, PDL, pages, bytes written and time, e.g.
// "GN03 (family 8431 ControllerFamilyB), PCL 5: 1 page, 4308123 bytes to sample.prn in 0.84 s".
std::string SummaryLine(const ModelFacts& model, unidrv::JobPdl pdl, const unidrv::JobResult& result,
                        const std::string& output, std::chrono::duration<double> elapsed);

}  // namespace tamrixprint
