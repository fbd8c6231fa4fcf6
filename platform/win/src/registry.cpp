// The Reg* calls over the registry tables: key handles, access rights, buffer rules.
//
// Handles: a key handle is a tagged number (kKeyTag in the top 16 bits, a serial below)
// that is never a valid address and never reused, so closed or foreign handles are
// recognised. A handle remembers its key's id: when the key is deleted (by this or another
// process), calls through it answer ERROR_KEY_DELETED. The predefined roots are always
// open with every right.
//
// HKEY_CURRENT_USER is HKEY_USERS\<user>, where <user> is the environment's user name
// ('\' written as ',', ".DEFAULT" when empty), resolved at each call through the root.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "regstore.h"
#include "statestore.h"
#include "win/environment.h"
#include "win/registry.h"
#include "win/registryfault.h"

namespace {

using winstub::reg::Path;
namespace reg = winstub::reg;
namespace state = winstub::state;

constexpr uint64_t kKeyTag = 0x4B45ull << 48;  // "KE"
constexpr uint64_t kTagMask = 0xFFFFull << 48;
static_assert(sizeof(void*) == 8, "handle tags need 64-bit pointers");

struct KeyHandle {
  int hive = 0;
  Path path;
  int64_t id = 0;           // 0 for a predefined root: found by path at each call
  REGSAM access = 0;
  bool predefined = false;
};

std::mutex g_handleMutex;
std::unordered_map<uint64_t, KeyHandle> g_handles;
uint64_t g_nextSerial = 1;

std::u16string CurrentUserKeyName() {
  std::u16string user = winstub::CurrentEnvironment().userName;
  if (user.empty()) return u".DEFAULT";
  std::replace(user.begin(), user.end(), u'\\', u',');
  return user;
}

// The key behind a handle; false for an invalid one.
bool Resolve(HKEY h, KeyHandle* out) {
  auto v = reinterpret_cast<uint64_t>(h);
  if (h == HKEY_LOCAL_MACHINE || h == HKEY_USERS || h == HKEY_CURRENT_USER || h == HKEY_CLASSES_ROOT) {
    *out = KeyHandle{};
    out->predefined = true;
    out->access = KEY_ALL_ACCESS;
    if (h == HKEY_LOCAL_MACHINE) {
      out->hive = reg::kHiveMachine;
    } else if (h == HKEY_CLASSES_ROOT) {
      out->hive = reg::kHiveMachine;
      out->path = {u"SOFTWARE", u"Classes"};
    } else if (h == HKEY_USERS) {
      out->hive = reg::kHiveUsers;
    } else {
      out->hive = reg::kHiveUsers;
      out->path = {CurrentUserKeyName()};
    }
    return true;
  }
  if ((v & kTagMask) != kKeyTag) return false;
  std::lock_guard<std::mutex> lock(g_handleMutex);
  auto it = g_handles.find(v);
  if (it == g_handles.end()) return false;
  *out = it->second;
  return true;
}

HKEY NewHandle(KeyHandle k) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  uint64_t v = kKeyTag | g_nextSerial++;
  g_handles.emplace(v, std::move(k));
  return reinterpret_cast<HKEY>(v);
}

// Generic and maximum rights as the key rights they stand for.
REGSAM MapAccess(REGSAM sam) {
  struct Generic {
    REGSAM bit, rights;
  };
  static constexpr Generic kGeneric[] = {
      {0x80000000u, KEY_READ}, {0x40000000u, KEY_WRITE}, {0x20000000u, KEY_READ},
      {0x10000000u, KEY_ALL_ACCESS}, {0x02000000u, KEY_ALL_ACCESS},
  };
  REGSAM out = sam & 0x00FFFFFFu & ~0x0300u;  // KEY_WOW64_* choose a view; there is one
  for (const auto& g : kGeneric)
    if (sam & g.bit) out |= g.rights;
  return out;
}

// The current id of the handle's key inside a transaction. ERROR_KEY_DELETED when an opened
// key has gone; a predefined root whose key is not made yet answers id 0.
DWORD CurrentId(sqlite3* db, const KeyHandle& k, int64_t* id) {
  if (k.predefined) {
    *id = reg::FindKey(db, k.hive, k.path);
    return ERROR_SUCCESS;
  }
  if (!reg::KeyExists(db, k.id)) return ERROR_KEY_DELETED;
  *id = k.id;
  return ERROR_SUCCESS;
}

// As CurrentId, making a predefined root's key when it is missing (write transactions).
DWORD CurrentIdForWrite(sqlite3* db, const KeyHandle& k, int64_t* id) {
  DWORD rc = CurrentId(db, k, id);
  if (rc == ERROR_SUCCESS && *id == 0) *id = reg::CreateKey(db, k.hive, k.path, nullptr);
  return rc;
}

Path Join(const Path& a, const Path& b) {
  Path out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::u16string_view NameOf(LPCWSTR name) { return name ? std::u16string_view(name, state::Length16(name)) : u""; }

// Copies a stored value out under the RegQueryValueExW rules.
LONG CopyValueOut(const reg::Value& v, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  if (type) *type = v.type;
  auto size = static_cast<DWORD>(v.data.size());
  if (!data) {
    if (cbData) *cbData = size;
    return ERROR_SUCCESS;
  }
  if (*cbData < size) {
    *cbData = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(data, v.data.data(), size);
  *cbData = size;
  return ERROR_SUCCESS;
}

// Reads kept while the database is unchanged (a caller that reads a cache of values opens
// its key and reads each value again and again). Each is kept under the key handle's
// identity: a predefined root by hive and folded path, an opened key by its id.
std::string MemoKey(const KeyHandle& k) {
  if (!k.predefined) return "k" + std::to_string(k.id);
  std::string key = "p" + std::to_string(k.hive);
  for (const std::u16string& part : k.path) key += '\\' + state::FoldKey(part);
  return key;
}

// The answers that depend on the database alone, not on a failure of the moment.
bool Keepable(DWORD rc) {
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED || rc == ERROR_NO_MORE_ITEMS;
}

struct OpenAnswer {
  DWORD rc = ERROR_SUCCESS;
  int64_t id = 0;
};
state::ReadMemo<OpenAnswer> g_opened;

struct ValueAnswer {
  DWORD rc = ERROR_SUCCESS;
  std::u16string name;  // RegEnumValueW only
  reg::Value value;
};
state::ReadMemo<ValueAnswer> g_values;

}  // namespace

LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                     SECURITY_ATTRIBUTES* sa, PHKEY out, LPDWORD disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  KeyHandle base;
  if (!Resolve(root, &base)) return ERROR_INVALID_HANDLE;
  Path rel;
  if (!reg::SplitPath(NameOf(subKey), &rel)) return ERROR_INVALID_PARAMETER;
  KeyHandle k{base.hive, Join(base.path, rel), 0, MapAccess(sam), false};
  bool created = false;
  DWORD rc = state::Transact(true, [&](sqlite3* db) -> DWORD {
    int64_t parent = 0;
    if (DWORD e = CurrentId(db, base, &parent)) return e;
    k.id = reg::FindKey(db, k.hive, k.path);
    created = false;
    if (k.id) return ERROR_SUCCESS;
    if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    k.id = reg::CreateKey(db, k.hive, k.path, &created);
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return static_cast<LONG>(rc);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *out = NewHandle(std::move(k));
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  KeyHandle base;
  if (!Resolve(root, &base)) return ERROR_INVALID_HANDLE;
  Path rel;
  if (!reg::SplitPath(NameOf(subKey), &rel)) return ERROR_INVALID_PARAMETER;
  KeyHandle k{base.hive, Join(base.path, rel), 0, MapAccess(sam), false};
  // A predefined root itself always exists: opening it makes its key when needed.
  bool makeRoot = base.predefined && rel.empty();
  auto open = [&] {
    OpenAnswer a;
    a.rc = state::Transact(makeRoot, [&](sqlite3* db) -> DWORD {
      int64_t parent = 0;
      if (DWORD e = CurrentId(db, base, &parent)) return e;
      a.id = makeRoot ? reg::CreateKey(db, k.hive, k.path, nullptr) : reg::FindKey(db, k.hive, k.path);
      return a.id ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    return a;
  };
  OpenAnswer answer;
  if (makeRoot) {
    answer = open();
  } else {
    std::string memoKey = MemoKey(base) + '\0';
    for (const std::u16string& part : rel) memoKey += state::FoldKey(part) + '\\';
    answer = g_opened.Answer(memoKey, open, [](const OpenAnswer& a) { return Keepable(a.rc); });
  }
  if (answer.rc != ERROR_SUCCESS) return static_cast<LONG>(answer.rc);
  k.id = answer.id;
  *out = NewHandle(std::move(k));
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  KeyHandle k;
  if (!Resolve(key, &k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const ValueAnswer answer = g_values.Answer(
      MemoKey(k) + "\0q" + state::FoldKey(NameOf(name)),
      [&] {
        ValueAnswer a;
        a.rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
          int64_t id = 0;
          if (DWORD e = CurrentId(db, k, &id)) return e;
          return id && reg::ReadValue(db, id, NameOf(name), &a.value) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
        return a;
      },
      [](const ValueAnswer& a) { return Keepable(a.rc) && a.value.data.size() <= reg::kMostKeptBytes; });
  if (answer.rc != ERROR_SUCCESS) return static_cast<LONG>(answer.rc);
  return CopyValueOut(answer.value, type, data, cbData);
}

namespace {
std::mutex g_valueFaultMutex;
std::u16string g_valueFaultName;
DWORD g_valueFaultError = ERROR_SUCCESS;

DWORD ValueWriteFault(std::u16string_view name) {
  std::lock_guard lock(g_valueFaultMutex);
  return !g_valueFaultName.empty() && name == g_valueFaultName ? g_valueFaultError : ERROR_SUCCESS;
}
}  // namespace

void winstub::SetRegistryValueWriteFault(const std::u16string& name, DWORD error) {
  std::lock_guard lock(g_valueFaultMutex);
  g_valueFaultName = name;
  g_valueFaultError = error;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData) {
  KeyHandle k;
  if (!Resolve(key, &k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (DWORD e = ValueWriteFault(NameOf(name))) return static_cast<LONG>(e);
  if (DWORD e = reg::CheckValueWrite(NameOf(name), type, data, cbData)) return static_cast<LONG>(e);
  return static_cast<LONG>(state::Transact(true, [&](sqlite3* db) -> DWORD {
    int64_t id = 0;
    if (DWORD e = CurrentIdForWrite(db, k, &id)) return e;
    reg::WriteValue(db, id, NameOf(name), type, data, cbData);
    return ERROR_SUCCESS;
  }));
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  KeyHandle k;
  if (!Resolve(key, &k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return static_cast<LONG>(state::Transact(true, [&](sqlite3* db) -> DWORD {
    int64_t id = 0;
    if (DWORD e = CurrentId(db, k, &id)) return e;
    return id && reg::DeleteValue(db, id, NameOf(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }));
}

namespace {

// RegDeleteKeyW and RegDeleteTreeW: `tree` also removes what lies below.
LONG DeleteKeyCommon(HKEY root, LPCWSTR subKey, bool tree) {
  KeyHandle base;
  if (!Resolve(root, &base)) return ERROR_INVALID_HANDLE;
  Path rel;
  if (!reg::SplitPath(NameOf(subKey), &rel)) return ERROR_INVALID_PARAMETER;
  Path full = Join(base.path, rel);
  if (rel.empty()) {
    // The handle's own key: a predefined root is never deleted; an opened key needs DELETE.
    if (base.predefined) return ERROR_ACCESS_DENIED;
    if (!(base.access & DELETE)) return ERROR_ACCESS_DENIED;
  }
  return static_cast<LONG>(state::Transact(true, [&](sqlite3* db) -> DWORD {
    int64_t parent = 0;
    if (DWORD e = CurrentId(db, base, &parent)) return e;
    int64_t id = reg::FindKey(db, base.hive, full);
    if (!id) return ERROR_FILE_NOT_FOUND;
    if (full.empty()) return ERROR_ACCESS_DENIED;  // a hive's root
    if (!tree && reg::HasSubkeys(db, id)) return ERROR_ACCESS_DENIED;
    reg::DeleteKey(db, id);
    return ERROR_SUCCESS;
  }));
}

}  // namespace

LONG RegDeleteKeyW(HKEY root, LPCWSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return DeleteKeyCommon(root, subKey, false);
}

LONG RegDeleteTreeW(HKEY root, LPCWSTR subKey) {
  if (subKey && *subKey) return DeleteKeyCommon(root, subKey, true);
  // No subkey: empty the key itself (values and subkeys), which stays.
  KeyHandle k;
  if (!Resolve(root, &k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return static_cast<LONG>(state::Transact(true, [&](sqlite3* db) -> DWORD {
    int64_t id = 0;
    if (DWORD e = CurrentId(db, k, &id)) return e;
    if (id) reg::ClearKey(db, id);
    return ERROR_SUCCESS;
  }));
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                   LPDWORD cbData) {
  if (!name || !cchName || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  KeyHandle k;
  if (!Resolve(key, &k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const ValueAnswer answer = g_values.Answer(
      MemoKey(k) + "\0e" + std::to_string(index),
      [&] {
        ValueAnswer a;
        a.rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
          int64_t id = 0;
          if (DWORD e = CurrentId(db, k, &id)) return e;
          if (!id) return ERROR_NO_MORE_ITEMS;
          state::Stmt q(db,
                        "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY name_fold LIMIT 1 OFFSET ?2");
          q.Bind(1, id).Bind(2, static_cast<int64_t>(index));
          if (!q.Step()) return ERROR_NO_MORE_ITEMS;
          a.name = state::FromWtf8(q.Text(0));
          a.value.type = static_cast<DWORD>(q.Int(1));
          a.value.data = q.Blob(2);
          return ERROR_SUCCESS;
        });
        return a;
      },
      [](const ValueAnswer& a) { return Keepable(a.rc) && a.value.data.size() <= reg::kMostKeptBytes; });
  if (answer.rc != ERROR_SUCCESS) return static_cast<LONG>(answer.rc);
  const std::u16string& valueName = answer.name;
  const reg::Value& v = answer.value;
  // The name needs room for its NUL; *cchName answers its length without it.
  if (*cchName <= valueName.size()) return ERROR_MORE_DATA;
  std::memcpy(name, valueName.c_str(), (valueName.size() + 1) * sizeof(WCHAR));
  *cchName = static_cast<DWORD>(valueName.size());
  return CopyValueOut(v, type, data, cbData);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR cls, LPDWORD cchCls,
                   FILETIME* lastWrite) {
  if (!name || !cchName || (cls && !cchCls)) return ERROR_INVALID_PARAMETER;
  KeyHandle k;
  if (!Resolve(key, &k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  std::u16string keyName;
  uint64_t written = 0;
  DWORD rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
    int64_t id = 0;
    if (DWORD e = CurrentId(db, k, &id)) return e;
    if (!id) return ERROR_NO_MORE_ITEMS;
    state::Stmt q(db, "SELECT name, written FROM reg_key WHERE parent = ?1 ORDER BY name_fold LIMIT 1 OFFSET ?2");
    q.Bind(1, id).Bind(2, static_cast<int64_t>(index));
    if (!q.Step()) return ERROR_NO_MORE_ITEMS;
    keyName = state::FromWtf8(q.Text(0));
    written = static_cast<uint64_t>(q.Int(1));
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return static_cast<LONG>(rc);
  if (*cchName <= keyName.size()) return ERROR_MORE_DATA;
  std::memcpy(name, keyName.c_str(), (keyName.size() + 1) * sizeof(WCHAR));
  *cchName = static_cast<DWORD>(keyName.size());
  // Keys carry no class.
  if (cls) {
    if (*cchCls < 1) return ERROR_MORE_DATA;
    cls[0] = 0;
    *cchCls = 0;
  } else if (cchCls) {
    *cchCls = 0;
  }
  if (lastWrite) {
    lastWrite->dwLowDateTime = static_cast<DWORD>(written);
    lastWrite->dwHighDateTime = static_cast<DWORD>(written >> 32);
  }
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_USERS || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  auto v = reinterpret_cast<uint64_t>(key);
  if ((v & kTagMask) != kKeyTag) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(g_handleMutex);
  return g_handles.erase(v) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
