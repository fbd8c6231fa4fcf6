// The capability groups built from catalogue models, record by record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devicecaps_fixture.h"

namespace {

using namespace caps_test;

class Groups : public CapsPrinter {};

TEST_F(Groups, Smoke) {
  SetContext(winstub::ProcessContext::Application);
  Populated("GN04");
  for (const auto& p : Papers())
    printf("paper %u %u %d %d %d %d %d %s\n", p.msPaperId, p.formNumber, p.width, p.length, p.pageSizeValue,
           p.measurement, p.pageSizeType, CXString(p.name).GetAsUtf8().c_str());
  for (const auto& b : Bins()) printf("bin %u %u %s\n", b.binId, b.trayValue, CXString(b.name).GetAsUtf8().c_str());
  for (const auto& r : Resolutions()) printf("res %u %d %d %s\n", r.kind, r.x, r.y, CXString(r.name).GetAsUtf8().c_str());
  for (const auto& m : Media()) printf("media %u %s\n", m.value, CXString(m.name).GetAsUtf8().c_str());
  printf("dirty %x state %x\n", caps.GetDirtyMask(), caps.GetPrinterDataState());
  for (size_t i = 0; i < kCapabilityGroupCount; ++i)
    printf("group %zu %s\n", i, caps.GetGroupBlob(static_cast<CapabilityGroup>(i)) ? "yes" : "no");
  for (auto& p : model->device->GetProblems()) printf("problem %s\n", p.c_str());
}

}  // namespace
