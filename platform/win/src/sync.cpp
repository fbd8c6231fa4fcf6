// Interlocked counts, critical sections, thread and process ids.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

#include "win/kernel.h"

namespace {

// The Interlocked calls take volatile pointers, as on Windows; the atomic view needs the
// plain object.
std::atomic_ref<LONG> Atomic(volatile LONG* v) { return std::atomic_ref<LONG>(*const_cast<LONG*>(v)); }

// Entering a section that was never initialised is a programming error that Windows would
// answer with a crash somewhere later; fail at once and say why.
std::recursive_mutex& Impl(LPCRITICAL_SECTION cs) {
  if (!cs || !cs->impl) {
    std::fputs("winstub: critical section used before InitializeCriticalSection\n", stderr);
    std::abort();
  }
  return *cs->impl;
}

}  // namespace

// Counts wrap at the ends of the 32-bit range, as on Windows (atomic arithmetic wraps; the
// answer is computed unsigned so that it wraps too instead of overflowing).
LONG InterlockedIncrement(volatile LONG* v) {
  return static_cast<LONG>(static_cast<ULONG>(Atomic(v).fetch_add(1)) + 1u);
}

LONG InterlockedDecrement(volatile LONG* v) {
  return static_cast<LONG>(static_cast<ULONG>(Atomic(v).fetch_sub(1)) - 1u);
}

LONG InterlockedExchange(volatile LONG* v, LONG value) { return Atomic(v).exchange(value); }

LONG InterlockedCompareExchange(volatile LONG* v, LONG exchange, LONG comparand) {
  Atomic(v).compare_exchange_strong(comparand, exchange);
  return comparand;  // the value found, whether or not it was swapped
}

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new std::recursive_mutex; }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { Impl(cs).lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return Impl(cs).try_lock() ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { Impl(cs).unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  delete cs->impl;
  cs->impl = nullptr;
}

DWORD GetCurrentThreadId() {
  // The kernel's thread id: stable for the thread's life and distinct between live threads.
  thread_local const DWORD id = static_cast<DWORD>(gettid());
  return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
