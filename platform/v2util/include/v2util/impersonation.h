// RevertToPrinterSelfWrapper: runs a stretch of code as the spooler itself instead of
// the impersonated client. Linux processes carry no impersonation token, so the stand-in
// only records that the revert was asked (tests read the count).
#pragma once

#include <cstdint>

class RevertToPrinterSelfWrapper {
 public:
  RevertToPrinterSelfWrapper() = default;
  ~RevertToPrinterSelfWrapper();
  RevertToPrinterSelfWrapper(const RevertToPrinterSelfWrapper&) = delete;
  RevertToPrinterSelfWrapper& operator=(const RevertToPrinterSelfWrapper&) = delete;

  // Drops the client's impersonation token until the wrapper is destroyed.
  void RemoveImpersonationToken();
  bool IsReverted() const { return reverted_; }

  // Process-wide count of RemoveImpersonationToken calls, and of wrappers that ended
  // while reverted (the token was put back).
  static uint32_t GetRevertCount();
  static uint32_t GetRestoreCount();

 private:
  bool reverted_ = false;
};
