// WorkflowObject: owns the workflow module that serves a printer and the module's object.
//
// One is embedded in every plug-in object. The module (one of three, chosen per printer by
// the printer-data value "VWorkflowDLL" or found among the driver's files) is loaded by
// full path from the plug-in's own folder at the first successful Initialize and stays
// loaded until the wrapper is destroyed. No locking: the wrapper changes only inside
// Initialize (until it succeeds) and in its destructor.
#pragma once

#include "v2util/cxstring.h"
#include "win/handleowner.h"
#include "win/types.h"
#include "workflow/workflowmodule.h"

class ApplicationFeatureServicesBase;
class DataSourceProvider;
class ProductData;

class WorkflowObject {
 public:
  // Printer-data value that records the module chosen for a printer (REG_DWORD 1-3).
  static constexpr const WCHAR* kWorkflowDllValue = u"VWorkflowDLL";

  WorkflowObject() = default;
  // Hands the object back to its module (ReleaseWorkflowObject) and frees the module.
  // Never throws: an exception out of the release is reported and swallowed.
  virtual ~WorkflowObject();
  WorkflowObject(const WorkflowObject&) = delete;
  WorkflowObject& operator=(const WorkflowObject&) = delete;

  // Forward to the module object's registry and DEVMODE updates and answer their result.
  // Throw ExceptionWorkflowObjectNotInitialized without a module object.
  virtual HRESULT UpdateRegistryWithDataModelData(HANDLE printer, DEVMODEW* devmode, void* data);
  virtual HRESULT UpdatePublicAndPrivateDevmodeWithDataModelData(HANDLE printer, DEVMODEW* devmode, void* data);
  // Loads the printer's workflow module unless that already succeeded, and answers
  // whether a module object exists. A failed attempt is tried again at the next call.
  virtual bool Initialize(HANDLE printer);
  // Does nothing (kept in the table of operations for the module's callers).
  virtual void Reserved() {}

  // Whether a module object was obtained (callers that may run without one test this).
  bool IsInitialized() const { return initialized_; }
  HANDLE GetPrinterHandle() const { return printer_; }

  // The module's object. Throws ExceptionWorkflowObjectNotInitialized without one.
  WorkflowModuleObject* GetWorkflowPtr();
  // The printer's product data (the object's slot 38). Throws without a module object.
  ProductData* GetProductDataObj();
  // Store the plug-in's feature services / data-source provider in the module object
  // (not owned). Throw ExceptionWorkflowObjectNotInitialized without a module object.
  void SetApplicationFeatureServicesBase(ApplicationFeatureServicesBase* services);
  void SetDataSourceProviderPtr(DataSourceProvider* provider);

  // Which module serves the printer according to its driver's dependent files: 1
  // v2wftuZB.dll, 2 v2wfwuZB.dll, 3 v2wfuvZB.dll (the first of these found, in this
  // order, names compared without regard to case), else 0. A found choice is written
  // back as "VWorkflowDLL"; a refused write is ignored. 0 when the files cannot be read.
  static DWORD DetectWorkflowModule(HANDLE printer);
  // Chooses, loads and binds the printer's module unless `object` is already set. On
  // return either both are set, or `object` is null and the module is freed again.
  static void LoadWorkflowModule(HANDLE printer, ModuleHandle& module, WorkflowModuleObject*& object);

  // The folder (with its trailing separator) that modules are loaded from: by default the
  // folder of the module file that holds this code. A host or test may point it elsewhere
  // with SetModuleDirectory; an empty folder restores the default. Process-wide; set it
  // before any plug-in object loads a module.
  static CXString GetModuleDirectory();
  static void SetModuleDirectory(const CXString& folder);

 private:
  bool initialized_ = false;
  HANDLE printer_ = nullptr;
  ModuleHandle module_;
  WorkflowModuleObject* object_ = nullptr;
};
