// Owners of the kernel's and the spooler's handles: a file or other kernel handle
// (CreateFileW, closed by CloseHandle), a module (LoadLibrary*, FreeLibrary) and a printer
// (OpenPrinterW, ClosePrinter). Each owns at most one handle, closes it once when it goes,
// and moves but never copies.
#pragma once

#include <utility>

#include "win/kernel.h"
#include "win/spooler.h"

template <class Traits>
class HandleOwner {
 public:
  using Handle = typename Traits::Handle;

  HandleOwner() = default;
  explicit HandleOwner(Handle h) : handle_(h) {}
  ~HandleOwner() { Reset(); }
  HandleOwner(const HandleOwner&) = delete;
  HandleOwner& operator=(const HandleOwner&) = delete;
  HandleOwner(HandleOwner&& other) noexcept : handle_(other.Release()) {}
  HandleOwner& operator=(HandleOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Handle Get() const { return handle_; }
  // True when a usable handle is held (neither null nor the invalid value).
  bool IsValid() const { return Traits::IsValid(handle_); }
  explicit operator bool() const { return IsValid(); }
  // Gives the handle up without closing it.
  Handle Release() { return std::exchange(handle_, Handle{}); }
  // Closes the handle held (if usable) and holds `h` instead.
  void Reset(Handle h = Handle{}) {
    const Handle old = std::exchange(handle_, h);
    if (Traits::IsValid(old)) Traits::Close(old);
  }
  // For an out parameter (OpenPrinterW(name, owner.Receive(), ...)): closes what is held
  // and answers where the new handle goes.
  Handle* Receive() {
    Reset();
    return &handle_;
  }

 private:
  Handle handle_{};
};

struct KernelHandleTraits {
  using Handle = HANDLE;
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct ModuleHandleTraits {
  using Handle = HMODULE;
  static bool IsValid(HMODULE h) { return h != nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};
struct PrinterHandleTraits {
  using Handle = HANDLE;
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ClosePrinter(h); }
};

using KernelHandle = HandleOwner<KernelHandleTraits>;
using ModuleHandle = HandleOwner<ModuleHandleTraits>;
using PrinterHandle = HandleOwner<PrinterHandleTraits>;
