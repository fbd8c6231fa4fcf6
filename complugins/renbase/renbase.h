// RenBase: the common base of the rendering plug-in object. It keeps the printer's
// workflow module (WorkflowObject) and the job's spool file, and through its
// DataSourceProvider base the per-printer data-model caches; it makes the job ticket and
// decides the job's owner and name, and its WritePrinter is the job spool writer through
// which every byte of a job reaches the spooler.
#pragma once

#include <cstdint>

#include "common/voempdev.h"
#include "ddi/printoem.h"
#include "settings/datasourceprovider.h"
#include "settings/workflowobject.h"
#include "v2util/cxstring.h"
#include "win/handleowner.h"
#include "win/types.h"

class ApplicationFeatureServices;
class ByteBuffer;
class DataModelManager;
class FeatureServices;
class LanFaxSettings;
class ProductData;
class VDevmode;

class RenBase : public DataSourceProvider {
 public:
  // Pieces in which a finished spool file is copied to the spooler (bytes).
  static constexpr DWORD kCopyPiece = 4096;

  RenBase() = default;
  // Closes a spool file that is still open (its owner does); the workflow object then
  // releases its module, and the base deletes the registry cache.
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
  // Product KP31's media-type value for a media type of the family (a one-to-one table
  // onto 10346-10383); any other value maps to itself.
  static int32_t MapMediaTypeValue(int32_t value);
  // The core driver's helper interface that Unidrv published (borrowed; null when it gave
  // none, which makes the ticket read the DEVMODE at fixed offsets). The plug-in object
  // answers the one it keeps.
  virtual IPrintCoreHelper* GetCoreHelper() const { return nullptr; }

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

  // ---- Job spool writer.
  // The job spool writer. Passes `count` bytes to the spooler for the PDEVOBJ's printer,
  // or, when the PDEV's item 5 asks for it, into the job's own spool file, which the
  // plug-in makes (exclusively, 0600, in its private temporary folder) at the job's first
  // write and names in item 6. At the job's last write (`lastWrite`) the file is offered
  // to the workflow module or copied to the spooler in pieces of at most 4096 bytes, and
  // deleted once the spooler has taken all of it; a copy that fails keeps the file and
  // answers E_FAIL. Item 4 aborts: the file is closed (kept) and every write answers
  // E_FAIL. S_OK when the write succeeded; `written` gets what the write reported.
  // Without a pdevobj only an empty write succeeds. Library failures throw.
  HRESULT WritePrinter(PDEVOBJ pdevobj, const void* bytes, DWORD count, DWORD* written, bool lastWrite);
  // End of a document with a spool file still held (no last write came): finishes it as
  // a last write would. True when nothing was held or the file reached its destination.
  bool FinishHeldSpoolFile(PDEVOBJ pdevobj);

  WorkflowObject& GetWorkflowObject() { return workflow_; }
  HANDLE GetSpoolFileHandle() const { return spoolFile_.Get(); }

 protected:
  // The PDEV of a device context (the PDEVOBJ's pdevOEM); a derived class that knows
  // which PDEVs are alive answers null for any other.
  virtual VOemPdev* PdevOfDevice(PDEVOBJ pdevobj) { return static_cast<VOemPdev*>(pdevobj->pdevOEM); }

  WorkflowObject workflow_;
  // The job's temporary spool file while spooling to a file (null when none; a file that
  // could not be opened is held as the invalid handle, so the job's writes fail).
  KernelHandle spoolFile_;

 private:
  // Closes the held spool file and hands it over (item 10, post hook, workflow module or
  // copy to the spooler). False when the copy failed.
  bool HandOverSpoolFile(PDEVOBJ pdevobj, VOemPdev& pdev);
  // Copies the file at `path` to the spooler; deletes it only after a complete copy.
  static bool CopyFileToSpooler(HANDLE printer, const CXString& path);
};
