// COM base interfaces, in the Windows method order (the vtable slots matter to callers).
#pragma once

#include "win/guid.h"
#include "win/hresult.h"

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  // Objects are destroyed through Release, never through an interface pointer.
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

using LPUNKNOWN = IUnknown*;
using PFNDLLGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**);
using PFNDLLCANUNLOADNOW = HRESULT (*)();
