// A printer with its workflow module and a DEVMODE with settings, for the PDEV's tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "complugins/settings/vdevmode_fixture.h"
#include "platform/workflow/workflow_fixture.h"
#include "renbase/renbase.h"
#include "settings/workflowobject.h"
#include "v2util/printdriver.h"

namespace pdev_test {

using vdevmode_test::DevmodeBuffer;
using vdevmode_test::Entry;

// The plug-in side a PDEV needs: the workflow module (and nothing of a spool file).
class FakePlugin : public RenBase {
 public:
  void ReservedOperation() override {}
  HRESULT PostSpoolFileHook(PDEVOBJ, PDEVOEM, const CXString& path) override {
    postedPaths.push_back(path);
    return E_NOTIMPL;
  }
  std::vector<CXString> postedPaths;
};

// Settings of the private part: a DocProp list and further properties.
inline std::vector<BYTE> SettingsBytes(const AttributeBytesIndexedList& list) {
  return vdevmode_test::SettingsBlob(list).bytes();
}

// Bytes of Unidrv's own private block, which the devmode mapping reads at fixed offsets
// when there is no core helper.
inline constexpr WORD kUnidrvBlock = 560;

// A DEVMODE with Unidrv's block and a private part holding `entries` (ascending ids).
inline DevmodeBuffer DevmodeWith(const std::vector<Entry>& entries) {
  DevmodeBuffer b = DevmodeBuffer::WithPart(kUnidrvBlock);
  vdevmode_test::WriteBag(b.part(), entries);
  return b;
}

class PdevPrinter : public workflow_test::WorkflowPrinter {
 protected:
  // `model` of the catalogue with its PCL driver of kind `kind` (0x80 or 0x40).
  void UsePrinter(const std::string& model, uint64_t kind) {
    WorkflowObject::SetModuleDirectory(workflow_test::LibDir());
    DefinePrinter(model, {u"v2wftuZB.dll"});
    PrintDriver::SetDriverCapabilityWord(admin_, kind);
  }
  void TearDown() override {
    WorkflowObject::SetModuleDirectory(CXString());
    WorkflowPrinter::TearDown();
  }
};

}  // namespace pdev_test
