// Registry tables: key tree and typed values in the state database.
#include "regstore.h"

#include "statestore.h"
#include "win/hresult.h"
#include "win/registry.h"

namespace winstub::reg {

using state::FoldKey;
using state::Stmt;
using state::ToWtf8;

// Runs of backslashes and leading or trailing ones add nothing, so "\a\\b\" gives {a, b}, and ""
// or "\" gives true with an empty path. Callers that need a key name must test for empty
// themselves. After false, out holds the components before the one that was too long.
bool SplitPath(std::u16string_view text, Path* out) {
  out->clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\\', start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) {
      if (end - start > kMaxKeyNameChars) return false;
      out->emplace_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

namespace {

// Folded form of the first count components, joined by backslashes. A count of 0 gives the folded
// empty string, which is how the hive's root row is found. A component must hold no backslash
// itself, or it would read as two levels.
std::string FoldedPath(const Path& path, size_t count) {
  std::u16string joined;
  for (size_t i = 0; i < count; ++i) {
    if (i) joined.push_back(u'\\');
    joined += path[i];
  }
  return FoldKey(joined);
}

// 0 can stand for "not found" because SQLite numbers new rows from 1.
int64_t FindFolded(sqlite3* db, int hive, const std::string& fold) {
  Stmt q(db, "SELECT id FROM reg_key WHERE hive = ?1 AND path_fold = ?2");
  q.Bind(1, hive).Bind(2, fold);
  return q.Step() ? q.Int(0) : 0;
}

void Touch(sqlite3* db, int64_t id) {
  Stmt u(db, "UPDATE reg_key SET written = ?2 WHERE id = ?1");
  u.Bind(1, id).Bind(2, static_cast<int64_t>(state::NowFileTime())).Run();
}

}  // namespace

int64_t FindKey(sqlite3* db, int hive, const Path& path) { return FindFolded(db, hive, FoldedPath(path, path.size())); }

int64_t CreateKey(sqlite3* db, int hive, const Path& path, bool* created) {
  if (created) *created = false;
  // Most keys written to are there already: one look-up instead of one for each level.
  if (int64_t id = FindFolded(db, hive, FoldedPath(path, path.size()))) return id;
  int64_t parent = 0;
  // Depth 0 is the hive's root, and each pass hands its id on as the next row's parent. For {A, B}
  // the passes look up "", "A" and "A\B", inserting where the look-up gives 0.
  for (size_t depth = 0; depth <= path.size(); ++depth) {
    std::string fold = FoldedPath(path, depth);
    int64_t id = FindFolded(db, hive, fold);
    if (id == 0) {
      std::u16string name = depth ? path[depth - 1] : std::u16string();
      Stmt ins(db,
               "INSERT INTO reg_key (hive, parent, path_fold, name, name_fold, written)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      ins.Bind(1, hive);
      // Only the root has no parent. It is stored as NULL, since 0 is no row's id.
      if (parent)
        ins.Bind(2, parent);
      else
        ins.BindNull(2);
      ins.Bind(3, fold).Bind(4, ToWtf8(name)).Bind(5, FoldKey(name));
      ins.Bind(6, static_cast<int64_t>(state::NowFileTime())).Run();
      id = sqlite3_last_insert_rowid(db);
      // Set for the last key alone: parents made on the way are not reported.
      if (created && depth == path.size()) *created = true;
    }
    parent = id;
  }
  return parent;
}

bool KeyExists(sqlite3* db, int64_t id) {
  Stmt q(db, "SELECT 1 FROM reg_key WHERE id = ?1");
  return q.Bind(1, id).Step();
}

bool HasSubkeys(sqlite3* db, int64_t id) {
  Stmt q(db, "SELECT 1 FROM reg_key WHERE parent = ?1 LIMIT 1");
  return q.Bind(1, id).Step();
}

void DeleteKey(sqlite3* db, int64_t id) {
  // Subkeys and values go with it (foreign-key cascades).
  Stmt d(db, "DELETE FROM reg_key WHERE id = ?1");
  d.Bind(1, id).Run();
}

void ClearKey(sqlite3* db, int64_t id) {
  // Names only the direct subkeys; deeper levels follow through the cascades.
  Stmt k(db, "DELETE FROM reg_key WHERE parent = ?1");
  k.Bind(1, id).Run();
  Stmt v(db, "DELETE FROM reg_value WHERE key = ?1");
  v.Bind(1, id).Run();
  Touch(db, id);
}

bool ReadValue(sqlite3* db, int64_t key, std::u16string_view name, Value* out) {
  Stmt q(db, "SELECT type, data FROM reg_value WHERE key = ?1 AND name_fold = ?2");
  q.Bind(1, key).Bind(2, FoldKey(name));
  if (!q.Step()) return false;
  out->type = static_cast<DWORD>(q.Int(0));
  out->data = q.Blob(1);
  return true;
}

// Insert or overwrite in one statement, matched on the folded name. Writing "ABC" over "abc" keeps
// one row, which takes the new spelling, type and data. Arguments are not checked here: callers
// run CheckValueWrite first.
void WriteValue(sqlite3* db, int64_t key, std::u16string_view name, DWORD type, const BYTE* data, DWORD cb) {
  Stmt up(db,
          "INSERT INTO reg_value (key, name, name_fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
          " ON CONFLICT (key, name_fold) DO UPDATE SET name = excluded.name, type = excluded.type,"
          " data = excluded.data");
  up.Bind(1, key).Bind(2, ToWtf8(name)).Bind(3, FoldKey(name)).Bind(4, static_cast<int64_t>(type));
  up.BindBlob(5, data, cb).Run();
  Touch(db, key);
}

bool DeleteValue(sqlite3* db, int64_t key, std::u16string_view name) {
  Stmt d(db, "DELETE FROM reg_value WHERE key = ?1 AND name_fold = ?2");
  d.Bind(1, key).Bind(2, FoldKey(name)).Run();
  // A delete that matched nothing leaves the key's written time alone.
  if (sqlite3_changes(db) == 0) return false;
  Touch(db, key);
  return true;
}

DWORD CheckValueWrite(std::u16string_view name, DWORD type, const BYTE* data, DWORD cb) {
  if (cb > 0 && !data) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && cb != 4) return ERROR_INVALID_PARAMETER;
  if (type == REG_QWORD && cb != 8) return ERROR_INVALID_PARAMETER;
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

}  // namespace winstub::reg
