// RevertToPrinterSelfWrapper: records reverts; there is no token to drop on Linux.
#include "v2util/impersonation.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_reverts{0};
std::atomic<uint32_t> g_restores{0};
}  // namespace

RevertToPrinterSelfWrapper::~RevertToPrinterSelfWrapper() {
  if (reverted_) ++g_restores;
}

void RevertToPrinterSelfWrapper::RemoveImpersonationToken() {
  if (reverted_) return;
  reverted_ = true;
  ++g_reverts;
}

uint32_t RevertToPrinterSelfWrapper::GetRevertCount() { return g_reverts.load(); }

uint32_t RevertToPrinterSelfWrapper::GetRestoreCount() { return g_restores.load(); }
