// Numbers that travel between the driver, the spooler and the files it writes: answer
// codes, access rights, flags and record kinds must carry the values Windows gives them.
#include <gtest/gtest.h>

#include "win/windows.h"

// Answer codes.
static_assert(S_OK == 0 && S_FALSE == 1);
// HRESULT is a signed 32-bit type while these literals are unsigned, so the cast gives both sides
// the same type. The top bit makes the value negative, and that sign is what FAILED looks at.
static_assert(E_NOTIMPL == static_cast<HRESULT>(0x80004001u) && E_NOINTERFACE == static_cast<HRESULT>(0x80004002u));
static_assert(E_POINTER == static_cast<HRESULT>(0x80004003u) && E_FAIL == static_cast<HRESULT>(0x80004005u));
static_assert(E_UNEXPECTED == static_cast<HRESULT>(0x8000FFFFu) && E_OUTOFMEMORY == static_cast<HRESULT>(0x8007000Eu));
// The low 16 bits are Win32 codes: 0x57 is 87 (ERROR_INVALID_PARAMETER) and 5 is
// ERROR_ACCESS_DENIED. HRESULT_FROM_WIN32 must therefore land on the same two values.
static_assert(E_INVALIDARG == static_cast<HRESULT>(0x80070057u) && E_ACCESSDENIED == static_cast<HRESULT>(0x80070005u));
static_assert(CLASS_E_NOAGGREGATION == static_cast<HRESULT>(0x80040110u) &&
              CLASS_E_CLASSNOTAVAILABLE == static_cast<HRESULT>(0x80040111u));
static_assert(ERROR_FILE_NOT_FOUND == 2 && ERROR_ACCESS_DENIED == 5 && ERROR_INVALID_HANDLE == 6);
static_assert(ERROR_INVALID_PARAMETER == 87 && ERROR_INSUFFICIENT_BUFFER == 122 && ERROR_MORE_DATA == 234);
static_assert(ERROR_NO_MORE_ITEMS == 259 && ERROR_MOD_NOT_FOUND == 126 && ERROR_PROC_NOT_FOUND == 127);
static_assert(ERROR_INVALID_PRINTER_NAME == 1801 && ERROR_INVALID_FORM_NAME == 1902 && ERROR_INVALID_FORM_SIZE == 1903);
static_assert(ERROR_SPL_NO_STARTDOC == 3003 && ERROR_INVALID_LEVEL == 124 && ERROR_ALREADY_EXISTS == 183);

// Files.
static_assert(GENERIC_READ == 0x80000000u && GENERIC_WRITE == 0x40000000u);
// Single bits, so callers can OR them; sharing for read, write and delete together is 7.
static_assert(FILE_SHARE_READ == 1 && FILE_SHARE_WRITE == 2 && FILE_SHARE_DELETE == 4);
// Consecutive numbers, not bits: an open names exactly one. 0 and 6 lie just outside the range.
static_assert(CREATE_NEW == 1 && CREATE_ALWAYS == 2 && OPEN_EXISTING == 3 && OPEN_ALWAYS == 4 && TRUNCATE_EXISTING == 5);
static_assert(FILE_ATTRIBUTE_HIDDEN == 0x2 && FILE_ATTRIBUTE_NORMAL == 0x80 && FILE_ATTRIBUTE_TEMPORARY == 0x100);
// Flags and attributes travel in the same DWORD argument of CreateFileW, so the flag bits must
// stay clear of the attribute bits above.
static_assert(FILE_FLAG_SEQUENTIAL_SCAN == 0x08000000u && FILE_FLAG_RANDOM_ACCESS == 0x10000000u &&
              FILE_FLAG_DELETE_ON_CLOSE == 0x04000000u);
// 0xFFFFFFFF can also be the low half of a valid position, so a caller that seeks far has to look
// at GetLastError as well.
static_assert(FILE_BEGIN == 0 && FILE_CURRENT == 1 && FILE_END == 2 && INVALID_SET_FILE_POINTER == 0xFFFFFFFFu);
// The count includes the closing NUL, which leaves 259 characters for the path.
static_assert(MAX_PATH == 260);

// Modules, locale and code pages.
static_assert(LOAD_WITH_ALTERED_SEARCH_PATH == 0x8 && GET_MODULE_HANDLE_EX_FLAG_PIN == 1 &&
              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT == 2 && GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS == 4);
static_assert(LOCALE_USER_DEFAULT == 0x400 && LOCALE_ICOUNTRY == 5 && LOCALE_IMEASURE == 0xD);
static_assert(CP_ACP == 0 && CP_UTF8 == 65001 && MB_ERR_INVALID_CHARS == 0x8);
static_assert(WC_DEFAULTCHAR == 0x40 && WC_COMPOSITECHECK == 0x200 && WC_NO_BEST_FIT_CHARS == 0x400 &&
              WC_ERR_INVALID_CHARS == 0x80);

// Registry.
static_assert(REG_SZ == 1 && REG_EXPAND_SZ == 2 && REG_BINARY == 3 && REG_DWORD == 4 && REG_MULTI_SZ == 7 &&
              REG_QWORD == 11);
static_assert(KEY_QUERY_VALUE == 1 && KEY_SET_VALUE == 2 && KEY_READ == 0x20019 && KEY_WRITE == 0x20006 &&
              KEY_ALL_ACCESS == 0xF003F);

// Spooler.
static_assert(PRINTER_ACCESS_ADMINISTER == 4 && PRINTER_ACCESS_USE == 8 && PRINTER_ALL_ACCESS == 0x000F000C);
static_assert(FORM_USER == 0 && FORM_BUILTIN == 1 && FORM_PRINTER == 2);
static_assert(JOB_STATUS_SPOOLING == 0x8 && JOB_STATUS_PRINTING == 0x10);

namespace {

// reinterpret_cast is not allowed in a constant expression, so these pointer-shaped values are
// tested at run time instead of with static_assert.
TEST(Constants, PredefinedKeysCarryTheirWindowsValues) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT), 0x80000000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER), 0x80000001u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE), 0x80000002u);
  // All bits set at the width of a pointer, not just the low 32.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(INVALID_HANDLE_VALUE), ~uintptr_t{0});
}

// Callers read 64-bit sizes and positions through either spelling of the halves.
TEST(Constants, LargeIntegerHalvesAreLowThenHigh) {
  LARGE_INTEGER li{};
  // The halves differ, high 1 and low 2, so a swapped layout cannot pass.
  li.QuadPart = 0x0000000100000002LL;
  EXPECT_EQ(li.LowPart, 2u);
  EXPECT_EQ(li.HighPart, 1);
  EXPECT_EQ(li.u.LowPart, 2u);
}

// Win32 codes become FACILITY_WIN32 failures; success and HRESULTs pass unchanged.
TEST(Constants, HresultFromWin32) {
  // An example: 3003 is 0xBBB, which gives 0x80070BBB. The last row already has its top bit set
  // and must come back as it is; wrapping it again would give 0x80074005.
  struct Case {
    DWORD in;
    uint32_t out;
  } cases[] = {{ERROR_SUCCESS, 0},
               {ERROR_ACCESS_DENIED, 0x80070005u},
               {ERROR_INVALID_PARAMETER, 0x80070057u},
               {ERROR_INSUFFICIENT_BUFFER, 0x8007007Au},
               {ERROR_MORE_DATA, 0x800700EAu},
               {ERROR_SPL_NO_STARTDOC, 0x80070BBBu},
               {0x80004005u, 0x80004005u}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(c.in)), c.out) << c.in;
  EXPECT_TRUE(FAILED(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  // Success is a matter of sign, not of being zero: S_FALSE is 1 and still counts.
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

}  // namespace
