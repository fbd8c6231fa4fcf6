// Small COM fakes of what Unidrv publishes to the plug-in, for the plug-in's unit tests.
#pragma once

#include <vector>

#include "ddi/printoem.h"
#include "support/corehelper_stub.h"

namespace tamrix_test {

class FakeDriverUni : public IPrintOemDriverUni {
 public:
  virtual ~FakeDriverUni() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPrintOemDriverUni || riid == IID_IUnknown) {
      *ppv = static_cast<IPrintOemDriverUni*>(this);
      ++refs;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  // Accepts the whole buffer. bytes joins the calls into one stream and writes keeps their
  // boundaries, so calls of 3 and 2 bytes leave five bytes and the sizes {3, 2}.
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID buf, DWORD cb, DWORD* written) override {
    const BYTE* p = static_cast<const BYTE*>(buf);
    bytes.insert(bytes.end(), p, p + cb);
    writes.push_back(cb);
    if (written) *written = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                                          POINTL*, MIX) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

  int refs = 1;
  std::vector<BYTE> bytes;
  std::vector<DWORD> writes;  // the size of each call, in order
};

class FakeCoreHelper final : public CoreHelperStub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPrintCoreHelper || riid == IID_IUnknown) {
      *ppv = static_cast<IPrintCoreHelper*>(this);
      ++refs;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

  // A value of 2 means one reference is held beside the test's own.
  int refs = 1;
};

}  // namespace tamrix_test
