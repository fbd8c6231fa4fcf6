// Base of the tests' IPrintCoreHelper fakes: every method a fake doesn't script answers
// E_NOTIMPL, as a helper without that service would.
#pragma once

#include "ddi/printoem.h"

namespace tamrix_test {

// A base for fakes that script only a few calls. It defines no QueryInterface, AddRef or Release,
// so each fake brings its own identity and lifetime.
class CoreHelperStub : public IPrintCoreHelper {
 public:
  // Here and below the output parameters are left untouched, so a caller must check the result
  // before it reads them.
  HRESULT STDMETHODCALLTYPE GetOption(const DEVMODEW*, DWORD, PCSTR, PCSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                                       DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(const DEVMODEW*, DWORD, PCSTR, PCSTR**, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE WhyConstrained(const DEVMODEW*, DWORD, PCSTR, PCSTR, const PRINT_FEATURE_OPTION**,
                                           DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumFeatures(PCSTR**, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumOptions(PCSTR, PCSTR**, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetFontSubstitution(PCWSTR, PCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateInstanceOfMSXMLObject(REFCLSID, IUnknown*, DWORD, REFIID, LPVOID*) override {
    return E_NOTIMPL;
  }

 protected:
  // Protected, so code outside cannot delete a fake through a CoreHelperStub pointer; a fake is
  // destroyed as its own type.
  ~CoreHelperStub() = default;
};

}  // namespace tamrix_test
