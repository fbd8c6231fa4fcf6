// Linked into the tests of the plug-in's settings folder and above: puts the plug-in's
// own process-wide switches back before every test (the support library cannot see them).
#include "settings/workflowobject.h"
#include "support/state_dir.h"

namespace {

const bool kRegistered = [] {
  tamrix_test::AddPerTestReset([] { WorkflowObject::SetModuleDirectory(CXString()); });
  return true;
}();

}  // namespace
