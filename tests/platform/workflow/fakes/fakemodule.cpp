// Test-only workflow modules, built under the three module names into their own folder:
//   FAKE_NULL_OBJECT  - GetWorkflowObject answers null;
//   FAKE_RECORDING    - the object counts slot-28 calls and releases in the printer's data
//                       ("FakeBindCalls", "FakeReleaseCalls"), and its release throws as
//                       the printer-data value "FakeReleaseThrows" says (1 a VeltoException,
//                       2 a std::runtime_error, 3 an int);
//   FAKE_NO_EXPORT    - the module has no GetWorkflowObject.
#include <stdexcept>

#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "workflow/workflowmodule.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Adds one to the printer's DWORD `name` through an all-access handle.
void Count(HANDLE printer, const WCHAR* name) {
  Printer use(printer);
  Printer admin(use.CreateAllAccessHandle());
  DWORD value = 0;
  admin.GetPrinterDataDword(name, value);
  admin.SetPrinterDataDword(name, value + 1);
}

class RecordingObject final : public WorkflowModuleObject {
 public:
  void BindPrinter(HANDLE printer) override {
    printer_ = printer;
    Count(printer, u"FakeBindCalls");
  }
  static void Release(RecordingObject* object) {
    const HANDLE printer = object->printer_;
    delete object;
    Count(printer, u"FakeReleaseCalls");
    DWORD how = 0;
    Printer(printer).GetPrinterDataDword(u"FakeReleaseThrows", how);
    if (how == 1) VELTO_THROW(ExceptionPrinterFailure, u"FakeModule::Release", u"release failed");
    if (how == 2) throw std::runtime_error("release failed");
    if (how == 3) throw 3;
  }

 private:
  HANDLE printer_ = nullptr;
};

}  // namespace

#if defined(FAKE_NULL_OBJECT)
FAKE_EXPORT WorkflowModuleObject* GetWorkflowObject(DWORD) { return nullptr; }
FAKE_EXPORT void ReleaseWorkflowObject(WorkflowModuleObject*) {}
#elif defined(FAKE_RECORDING)
FAKE_EXPORT WorkflowModuleObject* GetWorkflowObject(DWORD) { return new RecordingObject(); }
FAKE_EXPORT void ReleaseWorkflowObject(WorkflowModuleObject* object) {
  RecordingObject::Release(static_cast<RecordingObject*>(object));
}
#elif defined(FAKE_NO_EXPORT)
FAKE_EXPORT void ReleaseWorkflowObject(WorkflowModuleObject*) {}
#else
#error "choose the fake's behaviour"
#endif
