// The workflow module's object as the plug-in sees it, and the module's two exports.
//
// The plug-in reaches the object only through its table of virtual operations, by slot
// number (counted from 0), so the order below is the contract: never reorder, insert or
// remove an operation. Slots nobody calls are kept as placeholders answering E_NOTIMPL.
// There is no virtual destructor (it would take table slots): the object is destroyed
// only by the module's ReleaseWorkflowObject.
//
// The data-source provider and the feature services that the plug-in hands over are
// plain fields of the object with non-virtual setters, so the plug-in stores them
// without a call into the module.
#pragma once

#include <cstdint>

#include "ddi/gdi.h"
#include "ddi/printoem.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/hresult.h"
#include "win/types.h"

class ApplicationFeatureServicesBase;
class DataSourceProvider;
class ProductData;
class ProductStringLoader;
class VDevmode;

// Placeholder for a slot that the plug-in never calls.
#define WORKFLOW_RESERVED_SLOT(n) \
  virtual HRESULT ReservedSlot##n() { return E_NOTIMPL; }

class WorkflowModuleObject {
 public:
  // Value ids from this one up, answered by GetDeviceValue, mean "no value".
  static constexpr uint32_t kFirstNewValueId = 11001;

  WORKFLOW_RESERVED_SLOT(0)
  WORKFLOW_RESERVED_SLOT(1)
  WORKFLOW_RESERVED_SLOT(2)
  WORKFLOW_RESERVED_SLOT(3)
  WORKFLOW_RESERVED_SLOT(4)
  WORKFLOW_RESERVED_SLOT(5)
  // Slot 6: sees EnablePDEV before the plug-in makes its PDEV: the job's settings reader,
  // the new PDEV, then EnablePDEV's own arguments. The answer is not used.
  virtual HRESULT OnEnablePDEV(PDEVOBJ pdevobj, VDevmode* devmode, PDEVOEM pdev, PWSTR printerName,
                               ULONG cPatterns, HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* gdiInfo,
                               ULONG cjDevInfo, DEVINFO* devInfo, DRVENABLEDATA* ded) {
    return E_NOTIMPL;
  }
  WORKFLOW_RESERVED_SLOT(7)
  WORKFLOW_RESERVED_SLOT(8)
  WORKFLOW_RESERVED_SLOT(9)
  WORKFLOW_RESERVED_SLOT(10)
  // Slot 11: sees every command callback first. E_NOTIMPL lets the plug-in handle the
  // callback; any other answer ends the callback with it (*result is then the callback's
  // result).
  virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD callbackId, DWORD paramCount, PDWORD params,
                                  PDEVOEM pdev, IPrintOemDriverUni* driver, INT* result) {
    return E_NOTIMPL;
  }
  WORKFLOW_RESERVED_SLOT(12)
  WORKFLOW_RESERVED_SLOT(13)
  WORKFLOW_RESERVED_SLOT(14)
  WORKFLOW_RESERVED_SLOT(15)
  WORKFLOW_RESERVED_SLOT(16)
  WORKFLOW_RESERVED_SLOT(17)
  WORKFLOW_RESERVED_SLOT(18)
  WORKFLOW_RESERVED_SLOT(19)
  WORKFLOW_RESERVED_SLOT(20)
  WORKFLOW_RESERVED_SLOT(21)
  WORKFLOW_RESERVED_SLOT(22)
  WORKFLOW_RESERVED_SLOT(23)
  WORKFLOW_RESERVED_SLOT(24)
  WORKFLOW_RESERVED_SLOT(25)
  WORKFLOW_RESERVED_SLOT(26)
  WORKFLOW_RESERVED_SLOT(27)
  // Slot 28: binds the object to a printer; called once, right after GetWorkflowObject.
  virtual void BindPrinter(HANDLE printer) {}
  WORKFLOW_RESERVED_SLOT(29)
  WORKFLOW_RESERVED_SLOT(30)
  WORKFLOW_RESERVED_SLOT(31)
  // Slot 32: the string loader of the bound printer's product (owned by the object).
  virtual ProductStringLoader* GetProductStringLoader() { return nullptr; }
  WORKFLOW_RESERVED_SLOT(33)
  WORKFLOW_RESERVED_SLOT(34)
  WORKFLOW_RESERVED_SLOT(35)
  WORKFLOW_RESERVED_SLOT(36)
  // Slot 37: the job's settings were (re)built; the feature services follow right after.
  virtual void Refresh() {}
  // Slot 38: the bound printer's product data (owned by the object). Callers use it
  // without a null test, so a module must always answer an object.
  virtual ProductData* GetProductData() { return nullptr; }
  WORKFLOW_RESERVED_SLOT(39)
  WORKFLOW_RESERVED_SLOT(40)
  WORKFLOW_RESERVED_SLOT(41)
  WORKFLOW_RESERVED_SLOT(42)
  WORKFLOW_RESERVED_SLOT(43)
  WORKFLOW_RESERVED_SLOT(44)
  WORKFLOW_RESERVED_SLOT(45)
  WORKFLOW_RESERVED_SLOT(46)
  WORKFLOW_RESERVED_SLOT(47)
  WORKFLOW_RESERVED_SLOT(48)
  WORKFLOW_RESERVED_SLOT(49)
  WORKFLOW_RESERVED_SLOT(50)
  WORKFLOW_RESERVED_SLOT(51)
  // Slot 52: whether the module writes the job's cover page itself; the job header leaves
  // out its cover lines when the answer and *flag are both true.
  virtual bool QueryCoverPage(HANDLE printer, DWORD what, bool* flag) {
    if (flag) *flag = false;
    return false;
  }
  WORKFLOW_RESERVED_SLOT(53)
  WORKFLOW_RESERVED_SLOT(54)
  WORKFLOW_RESERVED_SLOT(55)
  // Slot 56: the printer's current value id of a device setting (kind 8 media type,
  // 9 media colour, 10 paper source); kFirstNewValueId and above mean none.
  virtual uint32_t GetDeviceValue(HANDLE printer, DWORD kind, CXString& name, bool* flag) {
    if (flag) *flag = false;
    return kFirstNewValueId;
  }
  WORKFLOW_RESERVED_SLOT(57)
  WORKFLOW_RESERVED_SLOT(58)
  WORKFLOW_RESERVED_SLOT(59)
  WORKFLOW_RESERVED_SLOT(60)
  WORKFLOW_RESERVED_SLOT(61)
  WORKFLOW_RESERVED_SLOT(62)
  WORKFLOW_RESERVED_SLOT(63)
  WORKFLOW_RESERVED_SLOT(64)
  // Slot 65: brings the public and private DEVMODE in line with the data model.
  virtual HRESULT UpdatePublicAndPrivateDevmodeWithDataModelData(HANDLE printer, DEVMODEW* devmode, void* data) {
    return E_NOTIMPL;
  }
  WORKFLOW_RESERVED_SLOT(66)
  // Slot 67: offered the job's finished spool file (full path) at the job's last write.
  // E_NOTIMPL leaves the file to the plug-in; any other answer means the module took it.
  virtual HRESULT TakeSpoolFile(PDEVOEM pdev, ProductData* productData, const CXString& spoolFile) {
    return E_NOTIMPL;
  }
  WORKFLOW_RESERVED_SLOT(68)
  // Slot 69: brings the printer's registry caches in line with the data model.
  virtual HRESULT UpdateRegistryWithDataModelData(HANDLE printer, DEVMODEW* devmode, void* data) {
    return E_NOTIMPL;
  }
  WORKFLOW_RESERVED_SLOT(70)
  // Slot 71: S_OK when the module wrote a DEVMODE (public part and private parts) into
  // `devmode` for the callback to work on instead of the job's own.
  virtual HRESULT GetReplacementDevmode(PDEVOEM pdev, ByteBuffer& devmode) { return E_NOTIMPL; }

  // ---- Stores of the plug-in (not table slots). Neither pointer is owned.
  void SetDataSourceProvider(DataSourceProvider* provider) { dataSourceProvider_ = provider; }
  void SetApplicationFeatureServices(ApplicationFeatureServicesBase* services) { featureServices_ = services; }
  DataSourceProvider* GetDataSourceProvider() const { return dataSourceProvider_; }
  ApplicationFeatureServicesBase* GetApplicationFeatureServices() const { return featureServices_; }

 protected:
  WorkflowModuleObject() = default;
  ~WorkflowModuleObject() = default;
  WorkflowModuleObject(const WorkflowModuleObject&) = delete;
  WorkflowModuleObject& operator=(const WorkflowModuleObject&) = delete;

 private:
  DataSourceProvider* dataSourceProvider_ = nullptr;
  ApplicationFeatureServicesBase* featureServices_ = nullptr;
};

#undef WORKFLOW_RESERVED_SLOT

// Number of table slots of WorkflowModuleObject (0-71).
inline constexpr size_t kWorkflowModuleObjectSlotCount = 72;

// The module's exports, looked up by name. GetWorkflowObject is called with 0 and answers
// a new object or null; ReleaseWorkflowObject destroys an object that GetWorkflowObject
// made (the object is gone afterwards).
extern "C" {
using GetWorkflowObjectFn = WorkflowModuleObject* (*)(DWORD reserved);
using ReleaseWorkflowObjectFn = void (*)(WorkflowModuleObject* object);
}
inline constexpr char kGetWorkflowObjectExport[] = "GetWorkflowObject";
inline constexpr char kReleaseWorkflowObjectExport[] = "ReleaseWorkflowObject";
