// Per-thread last error, as kernel32 keeps it in each thread's own block.
#include "win/hresult.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}  // namespace

extern "C" DWORD GetLastError() { return t_lastError; }

extern "C" void SetLastError(DWORD err) { t_lastError = err; }
