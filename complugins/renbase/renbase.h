// RenBase: the common base of the rendering plug-in object. It keeps the printer's
// workflow module (WorkflowObject) and the job's spool file, and through its
// DataSourceProvider base the per-printer data-model caches; it makes the job ticket and
// decides the job's owner and name. The spool writer is added to it with the job path.
#pragma once

#include <cstdint>

#include "settings/datasourceprovider.h"
#include "ddi/printoem.h"
#include "v2util/cxstring.h"
#include "win/types.h"
#include "settings/workflowobject.h"

class ApplicationFeatureServices;
class ByteBuffer;
class DataModelManager;
class FeatureServices;
class LanFaxSettings;
class ProductData;
class VDevmode;
class VOemPdev;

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

  // ---- Job ticket.
  // Builds the job's data model from the private devmode, the device settings, the
  // spooler and the PDEV's items, and appends the job ticket to `output`: the "%VLT" text
  // ticket when device setting 546 asks for it, else the XML ticket. False (output
  // untouched) when the ticket switch (setting 286) is off or the model cannot be
  // populated. `kindWord` is the PDEV's driver-capability word for 0x7C0, `colourWord`
  // the printer's for 0x1800; `fax` may be null.
  bool GenerateVpif(HANDLE printer, DEVMODEW* devmode, VOemPdev* pdev, VDevmode& settings, ByteBuffer& output,
                    uint64_t kindWord, uint64_t colourWord, ProductData* productData,
                    ApplicationFeatureServices* services, LanFaxSettings* fax);
  // Appends the "%VLT" text ticket of a finished job model to `output`, whole; true.
  static bool WriteVltJobTicket(DataModelManager& manager, ByteBuffer& output);

  // ---- Job owner and job name (no state of the object is used).
  // The job's owner: the application's name for it (setting 1014, or PDEV item 45 when
  // setting 961 allows), else the spooler job's user, else the process user outside the
  // spooler, else devmode property 4; possibly empty.
  static CXString GetJobOwnerName(HANDLE printer, VOemPdev* pdev, VDevmode& settings);
  // `name` itself, or, when the printer numbers job names (device setting 822), the
  // user's prefix (devmode property 4) and the user's next job number ("%03d", 1-999),
  // which it advances.
  static CXString GetAutoNumberedJobName(VDevmode& settings, HANDLE printer, const CXString& name);
  // Whether the job model offers the job type 7891 (features 960 and 36 present, 7891
  // among 36's values).
  static bool SupportsJobTypeOption(FeatureServices& services);
  // Whether the job may print in colour: the colour tag in the job name where the printer
  // asks for it (setting 665), never on a printer set to monochrome (652 = 9430), always
  // for drivers of kind 0x400, else as the DEVMODE's dmColor says (null: allowed).
  static bool IsColorPrintingAllowed(HANDLE printer, const DEVMODEW* devmode, const CXString& jobName);

  WorkflowObject& GetWorkflowObject() { return workflow_; }
  HANDLE GetSpoolFileHandle() const { return spoolFile_; }

 protected:
  WorkflowObject workflow_;
  HANDLE spoolFile_ = nullptr;  // the job's temporary spool file while spooling to a file
};
