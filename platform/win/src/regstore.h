// Registry tables of the state database: the key tree and typed values, used by the
// Reg* calls and by the spooler's printer data. Every function here runs inside a
// state::Transact and throws state::SqlError on a database failure.
//
// A key is (hive, path): hive 2 is HKEY_LOCAL_MACHINE, hive 3 HKEY_USERS; the other
// predefined roots are paths inside them (HKEY_CURRENT_USER = HKEY_USERS\<user>,
// HKEY_CLASSES_ROOT = HKEY_LOCAL_MACHINE\SOFTWARE\Classes). Paths are compared
// case-insensitively through their folded form; names keep the case they were made with.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace winstub::reg {

inline constexpr int kHiveMachine = 2;
inline constexpr int kHiveUsers = 3;
// Longest key name component and value name, in UTF-16 units (the Windows limits).
inline constexpr size_t kMaxKeyNameChars = 255;
inline constexpr size_t kMaxValueNameChars = 16383;
// Values up to this size are kept by the read memos of the registry and printer-data
// calls; larger ones are read each time (a memo holds up to a thousand answers).
inline constexpr size_t kMostKeptBytes = 64 * 1024;

using Path = std::vector<std::u16string>;

// Splits "a\b\c" into components, dropping empty ones. False when a component is longer
// than kMaxKeyNameChars.
bool SplitPath(std::u16string_view text, Path* out);

// The key's id, or 0 when it does not exist.
int64_t FindKey(sqlite3* db, int hive, const Path& path);
// Makes every missing key of the path (the hive's root too); answers the id of the last.
int64_t CreateKey(sqlite3* db, int hive, const Path& path, bool* created);
bool KeyExists(sqlite3* db, int64_t id);
bool HasSubkeys(sqlite3* db, int64_t id);
// Removes the key with everything below it.
void DeleteKey(sqlite3* db, int64_t id);
// Removes the key's values and subkeys; the key stays.
void ClearKey(sqlite3* db, int64_t id);

struct Value {
  DWORD type = 0;
  std::vector<BYTE> data;
};
bool ReadValue(sqlite3* db, int64_t key, std::u16string_view name, Value* out);
void WriteValue(sqlite3* db, int64_t key, std::u16string_view name, DWORD type, const BYTE* data, DWORD cb);
// False when there was no such value.
bool DeleteValue(sqlite3* db, int64_t key, std::u16string_view name);

// The checks of a value write: data present when cb > 0, REG_DWORD of 4 bytes, REG_QWORD
// of 8, a name within the limit. ERROR_SUCCESS or ERROR_INVALID_PARAMETER.
DWORD CheckValueWrite(std::u16string_view name, DWORD type, const BYTE* data, DWORD cb);

}  // namespace winstub::reg
