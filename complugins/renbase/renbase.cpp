#include "renbase/renbase.h"

#include "win/kernel.h"

RenBase::~RenBase() {
  if (spoolFile_ && spoolFile_ != INVALID_HANDLE_VALUE) CloseHandle(spoolFile_);
  spoolFile_ = nullptr;
}
