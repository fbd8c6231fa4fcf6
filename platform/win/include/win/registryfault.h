// Test seam of the stand-in registry: a value write that fails.
#pragma once

#include <string>

#include "win/hresult.h"
#include "win/types.h"

namespace winstub {
// While set, RegSetValueExW of a value named `name` (under any key) fails with `error`;
// an empty name clears it.
void SetRegistryValueWriteFault(const std::u16string& name, DWORD error = ERROR_ACCESS_DENIED);
}  // namespace winstub
