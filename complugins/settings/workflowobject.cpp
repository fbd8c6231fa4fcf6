// WorkflowObject: choosing, loading, binding and releasing the printer's workflow module.
#include "settings/workflowobject.h"

#include <cstring>
#include <mutex>

#include "common/boundaryguard.h"
#include "v2util/exceptions.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/testautomation.h"
#include "v2util/textresourceloader.h"
#include "v2util/veltoutilities.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace {

// The modules by their "VWorkflowDLL" number (index + 1); detection tries them in this order.
constexpr const WCHAR* kModuleFiles[] = {u"v2wftuZB.dll", u"v2wfwuZB.dll", u"v2wfuvZB.dll"};
// Taken from the array, so a file added to it widens both the detection loop and the range check
// on a recorded choice. The position of a name is its recorded number minus one, so names may only
// be added at the end, or numbers already stored for printers would select another module.
constexpr DWORD kModuleCount = sizeof(kModuleFiles) / sizeof(kModuleFiles[0]);

// Guards g_moduleDirectory, which SetModuleDirectory may replace while another thread loads a
// module.
std::mutex g_directoryMutex;
CXString g_moduleDirectory;  // empty: the folder of this code's own module

// The folder of the module file that holds this function.
CXString OwnModuleDirectory() {
  // The function's own address identifies the module, so no file name has to be known here. The
  // reference count stays unchanged, so this handle must not be freed.
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnModuleDirectory), &self))
    return CXString();
  // The path must keep its trailing separator, because LoadWorkflowModule appends the file name
  // directly to it.
  return VeltoUtilities::getPathFromFileName(VeltoUtilities::getModulePath(self));
}

// The recorded choice: a REG_DWORD "VWorkflowDLL" of at least 4 bytes, else 0.
DWORD RecordedChoice(HANDLE printer) {
  Printer data(printer);
  // 0 means that nothing usable is recorded and makes LoadWorkflowModule run the detection.
  if (!data.GetPrinterDataUnwrapped(WorkflowObject::kWorkflowDllValue)) return 0;
  // Type and size are checked before the copy below, which reads four bytes.
  if (data.GetPrinterDataType() != REG_DWORD || data.GetPrinterDataSize() < sizeof(DWORD)) return 0;
  DWORD choice = 0;
  std::memcpy(&choice, data.GetPrinterDataPtr(), sizeof choice);
  return choice;
}

constexpr const WCHAR* kSourceFile = u"complugins\\workflowobject";

// Being noreturn, it lets the forwarding methods use object_ straight after their null test.
[[noreturn]] void ThrowNotInitialized(const WCHAR* context) {
  TAMRIX_THROW(ExceptionWorkflowObjectNotInitialized, context, u"");
}

}  // namespace

WorkflowObject::~WorkflowObject() {
  // A destructor must not throw: a VeltoException out of the release is swallowed, any
  // other one is reported; the module is freed either way.
  RunGuarded(TAMRIX_GUARD_SITE(u"WorkflowObject::~WorkflowObject", GuardFlag::kOff, true), [&] {
    if (object_ && module_) {
      // The release function is looked up in the module that made the object. A module without
      // this export is simply freed.
      auto release =
          reinterpret_cast<ReleaseWorkflowObjectFn>(GetProcAddress(module_.Get(), kReleaseWorkflowObjectExport));
      if (release) release(object_);
    }
  });
  // This must follow the release, whose code lives in the module, and it stands outside the
  // guarded block so that an exception there cannot skip it.
  module_.Reset();
  object_ = nullptr;
  printer_ = nullptr;
  initialized_ = false;
}

HRESULT WorkflowObject::UpdateRegistryWithDataModelData(HANDLE printer, DEVMODEW* devmode, void* data) {
  if (!object_) ThrowNotInitialized(u"WorkflowObject::UpdateRegistryWithDataModelData");
  return object_->UpdateRegistryWithDataModelData(printer, devmode, data);
}

HRESULT WorkflowObject::UpdatePublicAndPrivateDevmodeWithDataModelData(HANDLE printer, DEVMODEW* devmode,
                                                                       void* data) {
  if (!object_) ThrowNotInitialized(u"WorkflowObject::UpdatePublicAndPrivateDevmodeWithDataModelData");
  return object_->UpdatePublicAndPrivateDevmodeWithDataModelData(printer, devmode, data);
}

bool WorkflowObject::Initialize(HANDLE printer) {
  // After a success the printer passed in is ignored: the wrapper stays bound to the first printer
  // that loaded.
  if (initialized_) return true;
  // Stored before the load, so after a failure GetPrinterHandle still answers the handle last
  // tried.
  printer_ = printer;
  LoadWorkflowModule(printer_, module_, object_);
  initialized_ = object_ != nullptr;
  return initialized_;
}

WorkflowModuleObject* WorkflowObject::GetWorkflowPtr() {
  if (!object_) ThrowNotInitialized(u"WorkflowObject::GetWorkflowPtr");
  return object_;
}

ProductData* WorkflowObject::GetProductDataObj() {
  if (!object_) ThrowNotInitialized(u"WorkflowObject::GetProductDataObj");
  return object_->GetProductData();
}

void WorkflowObject::SetApplicationFeatureServicesBase(ApplicationFeatureServicesBase* services) {
  if (!object_) ThrowNotInitialized(u"WorkflowObject::SetApplicationFeatureServicesBase");
  object_->SetApplicationFeatureServices(services);
}

void WorkflowObject::SetDataSourceProviderPtr(DataSourceProvider* provider) {
  if (!object_) ThrowNotInitialized(u"WorkflowObject::SetDataSourceProviderPtr");
  object_->SetDataSourceProvider(provider);
}

DWORD WorkflowObject::DetectWorkflowModule(HANDLE printer) {
  std::vector<CXString> files;
  try {
    files = PrintDriver::GetDriverFiles(printer, PrintDriver::kDependentFiles, CXString());
  } catch (const ExceptionPrintDriverFailure&) {
    // 0 is also the answer for no match. Nothing is recorded in either case, so a later load
    // detects again.
    return 0;
  }
  DWORD choice = 0;
  // The inner break leaves only the file loop, and the test of choice ends this one. If the driver
  // lists v2wfuvZB.dll before v2wfwuZB.dll, i = 1 matches first and the choice is 2: the table's
  // order decides, not the driver's.
  for (DWORD i = 0; i < kModuleCount && choice == 0; ++i) {
    const CXString wanted(kModuleFiles[i]);
    for (const CXString& file : files) {
      if (file.CompareNoCase(wanted) == 0) {
        choice = i + 1;
        break;
      }
    }
  }
  if (choice != 0) {
    try {
      // Once stored, the number is found by RecordedChoice at the next load, which then skips the
      // file list.
      Printer(printer).SetPrinterDataDword(kWorkflowDllValue, choice);
    } catch (const ExceptionPrinterFailure&) {
      // A handle without the right to write keeps the choice for this load only.
    }
  }
  return choice;
}

void WorkflowObject::LoadWorkflowModule(HANDLE printer, ModuleHandle& module, WorkflowModuleObject*& object) {
  if (object) return;
  TextResourceLoader::Initialize(printer, true);
  try {
    DWORD choice = RecordedChoice(printer);
    if (choice == 0) choice = DetectWorkflowModule(printer);
    // A recorded number can be any 32-bit value, so the range test keeps the index inside the
    // table. Choice 2 takes index 1, v2wfwuZB.dll; a recorded 7 loads nothing and is not detected
    // anew, because only 0 starts detection.
    if (!module && choice >= 1 && choice <= kModuleCount) {
      const CXString path = GetModuleDirectory() + CXString(kModuleFiles[choice - 1]);
      // With a full path, this flag makes Windows look for the module's own dependencies in the
      // module's folder instead of the folder of the host process.
      module.Reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    }
    if (module) {
      auto get = reinterpret_cast<GetWorkflowObjectFn>(GetProcAddress(module.Get(), kGetWorkflowObjectExport));
      if (get) object = get(0);
      if (object) {
        object->BindPrinter(printer);
        TestAutomationSupport::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(printer);
      }
    }
  } catch (const ExceptionPrinterFailure&) {
    // The printer cannot be read: this attempt ends; the next Initialize tries again.
  }
  // Reached with a module when the export is absent or returned null. Unloading it keeps the rule
  // that module and object are set together, and the next attempt starts afresh.
  if (!object) module.Reset();
}

CXString WorkflowObject::GetModuleDirectory() {
  {
    // The lock covers the test and the copy of the string, and is released before the module path
    // is queried.
    std::lock_guard lock(g_directoryMutex);
    if (!g_moduleDirectory.IsEmpty()) return g_moduleDirectory;
  }
  return OwnModuleDirectory();
}

void WorkflowObject::SetModuleDirectory(const CXString& folder) {
  std::lock_guard lock(g_directoryMutex);
  g_moduleDirectory = folder;
}
