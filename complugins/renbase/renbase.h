// RenBase: the common base of the rendering plug-in object. It keeps the printer's
// workflow module (WorkflowObject) and the job's spool file, and through its
// DataSourceProvider base the per-printer data-model caches. The spool writer and the
// job ticket are added to it with the job path.
#pragma once

#include "settings/datasourceprovider.h"
#include "ddi/printoem.h"
#include "v2util/cxstring.h"
#include "win/types.h"
#include "settings/workflowobject.h"

class ApplicationFeatureServices;

class RenBase : public DataSourceProvider {
 public:
  RenBase() = default;
  // Closes a spool file that is still open (a null or invalid handle is left alone); the
  // workflow object then releases its module, and the base deletes the registry cache.
  ~RenBase() override;

  // Slot 11: called after the job's spool file is complete (pdevobj, PDEV, file path).
  virtual HRESULT PostSpoolFileHook(PDEVOBJ pdevobj, PDEVOEM pdev, const CXString& spoolFilePath) = 0;
  // Slot 12: the feature services for a printer and DEVMODE; the base has none.
  virtual ApplicationFeatureServices* GetApplicationFeatureServices(HANDLE printer, DEVMODEW* devmode) {
    return nullptr;
  }

  WorkflowObject& GetWorkflowObject() { return workflow_; }
  HANDLE GetSpoolFileHandle() const { return spoolFile_; }

 protected:
  WorkflowObject workflow_;
  HANDLE spoolFile_ = nullptr;  // the job's temporary spool file while spooling to a file
};
