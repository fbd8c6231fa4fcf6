// The spooler's forms database: the built-in forms (data below) followed by the forms that
// AddFormW adds, which persist in the state database in the order they were added.
//
// The built-in forms come in DMPAPER order, so form n of the enumeration (counted from 1)
// is the paper whose DMPAPER value is n. Positions 48 and 49, which DMPAPER leaves
// reserved, hold placeholder forms so that the later positions keep their numbers.
// Sizes are thousandths of a millimetre; a built-in form's imageable area is the whole sheet.
//
// Forms are machine-wide: any valid printer or server handle reads and changes them.
// Built-in forms can be neither changed nor deleted; names compare case-insensitively.
#include <memory>
#include <optional>
#include <vector>

#include "spoolerinternal.h"
#include "statestore.h"
#include "win/kernel.h"

namespace {

namespace state = winstub::state;
using winstub::spool::Bytes16;
using winstub::spool::CheckOutBuffer;
using winstub::spool::HandleInfo;
using winstub::spool::LookupHandle;
using winstub::spool::StoreRecord;
using winstub::spool::StringArea;

struct BuiltinForm {
  const char16_t* name;
  LONG cx, cy;  // thousandths of a millimetre
};

// Index i holds DMPAPER value i + 1.
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},
    {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},
    {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},
    {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},
    {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},
    {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},
    {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},
    {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},
    {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},
    {u"6 3/4 Envelope", 92075, 165100},
    {u"US Std Fanfold", 377825, 279400},
    {u"German Std Fanfold", 215900, 304800},
    {u"German Legal Fanfold", 215900, 330200},
    {u"B4 (ISO)", 250000, 353000},
    {u"Japanese Postcard", 100000, 148000},
    {u"9x11", 228600, 279400},
    {u"10x11", 254000, 279400},
    {u"15x11", 381000, 279400},
    {u"Envelope Invite", 220000, 220000},
    {u"Reserved48", 1000, 1000},  // placeholder
    {u"Reserved49", 1000, 1000},  // placeholder
    {u"Letter Extra", 241300, 304800},
    {u"Legal Extra", 241300, 381000},
    {u"Tabloid Extra", 296926, 457200},
    {u"A4 Extra", 235458, 322326},
    {u"Letter Transverse", 215900, 279400},
    {u"A4 Transverse", 210000, 297000},
    {u"Letter Extra Transverse", 241300, 304800},
    {u"Super A", 227000, 356000},
    {u"Super B", 305000, 487000},
    {u"Letter Plus", 215900, 322326},
    {u"A4 Plus", 210000, 330000},
    {u"A5 Transverse", 148000, 210000},
    {u"B5 (JIS) Transverse", 182000, 257000},
    {u"A3 Extra", 322000, 445000},
    {u"A5 Extra", 174000, 235000},
    {u"B5 (ISO) Extra", 201000, 276000},
    {u"A2", 420000, 594000},
    {u"A3 Transverse", 297000, 420000},
    {u"A3 Extra Transverse", 322000, 445000},
    {u"Japanese Double Postcard", 200000, 148000},
    {u"A6", 105000, 148000},
    {u"Japanese Envelope Kaku #2", 240000, 332000},
    {u"Japanese Envelope Kaku #3", 216000, 277000},
    {u"Japanese Envelope Chou #3", 120000, 235000},
    {u"Japanese Envelope Chou #4", 90000, 205000},
    {u"Letter Rotated", 279400, 215900},
    {u"A3 Rotated", 420000, 297000},
    {u"A4 Rotated", 297000, 210000},
    {u"A5 Rotated", 210000, 148000},
    {u"B4 (JIS) Rotated", 364000, 257000},
    {u"B5 (JIS) Rotated", 257000, 182000},
    {u"Japanese Postcard Rotated", 148000, 100000},
    {u"Double Japan Postcard Rotated", 148000, 200000},
    {u"A6 Rotated", 148000, 105000},
    {u"Japan Envelope Kaku #2 Rotated", 332000, 240000},
    {u"Japan Envelope Kaku #3 Rotated", 277000, 216000},
    {u"Japan Envelope Chou #3 Rotated", 235000, 120000},
    {u"Japan Envelope Chou #4 Rotated", 205000, 90000},
    {u"B6 (JIS)", 128000, 182000},
    {u"B6 (JIS) Rotated", 182000, 128000},
    {u"12x11", 304800, 279400},
    {u"Japan Envelope You #4", 105000, 235000},
    {u"Japan Envelope You #4 Rotated", 235000, 105000},
    {u"PRC 16K", 146000, 215000},
    {u"PRC 32K", 97000, 151000},
    {u"PRC 32K(Big)", 97000, 151000},
    {u"PRC Envelope #1", 102000, 165000},
    {u"PRC Envelope #2", 102000, 176000},
    {u"PRC Envelope #3", 125000, 176000},
    {u"PRC Envelope #4", 110000, 208000},
    {u"PRC Envelope #5", 110000, 220000},
    {u"PRC Envelope #6", 120000, 230000},
    {u"PRC Envelope #7", 160000, 230000},
    {u"PRC Envelope #8", 120000, 309000},
    {u"PRC Envelope #9", 229000, 324000},
    {u"PRC Envelope #10", 324000, 458000},
    {u"PRC 16K Rotated", 215000, 146000},
    {u"PRC 32K Rotated", 151000, 97000},
    {u"PRC 32K(Big) Rotated", 151000, 97000},
    {u"PRC Envelope #1 Rotated", 165000, 102000},
    {u"PRC Envelope #2 Rotated", 176000, 102000},
    {u"PRC Envelope #3 Rotated", 176000, 125000},
    {u"PRC Envelope #4 Rotated", 208000, 110000},
    {u"PRC Envelope #5 Rotated", 220000, 110000},
    {u"PRC Envelope #6 Rotated", 230000, 120000},
    {u"PRC Envelope #7 Rotated", 230000, 160000},
    {u"PRC Envelope #8 Rotated", 309000, 120000},
    {u"PRC Envelope #9 Rotated", 324000, 229000},
    {u"PRC Envelope #10 Rotated", 458000, 324000},
};
// Catches a row added or dropped, but not two rows swapped or a wrong size. A form's number is its
// position alone, so keep the order when editing: A4 sits at index 8 and is therefore form 9.
static_assert(std::size(kBuiltinForms) == 118, "DMPAPER 1..118");

// A form as the database holds it.
struct Form {
  // Keeps the spelling the form was added with. Lookups go through the folded name, so this case
  // is for display only.
  std::u16string name;
  DWORD flags = FORM_USER;
  SIZEL_FORM size{};
  RECTL_FORM area{};
};

// Gives a table row the same shape as a stored form, so searching and packing need not tell them
// apart. A4 becomes size {210000, 297000} with area {0, 0, 210000, 297000}; right and bottom are
// coordinates from the top left corner, not margins.
Form FromBuiltin(const BuiltinForm& b) {
  return Form{b.name, FORM_BUILTIN, {b.cx, b.cy}, {0, 0, b.cx, b.cy}};
}

// Lets an error exit set the last error and return in one statement. The success paths do not go
// through here and leave the last error as it was.
BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// Returns an owned copy despite its name, so the result does not depend on the caller's buffer
// afterwards. A null pointer gives an empty string.
std::u16string View(LPCWSTR s) { return s ? std::u16string(s, state::Length16(s)) : std::u16string(); }

// Scans the table and folds both sides of each comparison, so "a4" finds "A4". It touches no
// database, which lets callers settle built-in names before they open a transaction.
std::optional<Form> FindBuiltin(const std::u16string& name) {
  std::u16string fold = state::FoldCase(name);
  for (const auto& b : kBuiltinForms)
    if (state::FoldCase(b.name) == fold) return FromBuiltin(b);
  return std::nullopt;
}

// Reads columns by position, so both SELECT statements that feed it must keep the order name,
// flags, cx, cy, left, top, right, bottom. A column inserted in the middle of one would shift
// every later field.
Form ReadRow(const state::Stmt& q) {
  Form f;
  f.name = state::FromWtf8(q.Text(0));
  // The casts narrow the wider integers of the database. They lose nothing for rows written by
  // AddFormW and SetFormW, whose values began as DWORD and LONG.
  f.flags = static_cast<DWORD>(q.Int(1));
  f.size = {static_cast<LONG>(q.Int(2)), static_cast<LONG>(q.Int(3))};
  f.area = {static_cast<LONG>(q.Int(4)), static_cast<LONG>(q.Int(5)), static_cast<LONG>(q.Int(6)),
            static_cast<LONG>(q.Int(7))};
  return f;
}

// A stored (not built-in) form, inside a transaction.
std::optional<Form> FindStored(sqlite3* db, const std::u16string& name) {
  // Matches on the folded key, never on the name column, so the key bound here must be made by the
  // same FoldKey call that AddFormW uses for name_fold.
  state::Stmt q(db, "SELECT name, flags, cx, cy, left_, top_, right_, bottom_ FROM form WHERE name_fold = ?1");
  q.Bind(1, state::FoldKey(name));
  if (!q.Step()) return std::nullopt;
  return ReadRow(q);
}

// Checks a FORM_INFO_1W that AddFormW or SetFormW received; ERROR_SUCCESS when usable.
DWORD CheckForm(const FORM_INFO_1W& f, bool needName) {
  // The pointer is tested before its first character is read. SetFormW passes needName as false
  // because it takes the name from its own argument.
  if (needName && (!f.pName || !*f.pName)) return ERROR_INVALID_FORM_NAME;
  // Compares for equality rather than testing bits, so a caller cannot store a form marked
  // FORM_BUILTIN or a combination of flags.
  if (f.Flags != FORM_USER && f.Flags != FORM_PRINTER) return ERROR_INVALID_PARAMETER;
  if (f.Size.cx <= 0 || f.Size.cy <= 0) return ERROR_INVALID_FORM_SIZE;
  const RECTL_FORM& a = f.ImageableArea;
  // The area must be non-empty and lie within the sheet; touching the edges is allowed. On a
  // 210000 x 297000 sheet, {5000, 5000, 205000, 292000} passes, while a right edge of 215000
  // exceeds cx and an area with left equal to right has no width.
  if (a.left < 0 || a.top < 0 || a.right <= a.left || a.bottom <= a.top || a.right > f.Size.cx || a.bottom > f.Size.cy)
    return ERROR_INVALID_FORM_SIZE;
  return ERROR_SUCCESS;
}

// Writes forms as FORM_INFO_1W records (all records first, then the names).
BOOL PackForms(const std::vector<Form>& forms, LPBYTE buf, DWORD cb, LPDWORD needed) {
  // The total covers the fixed records plus the text of each name, and has to be complete before
  // the buffer check, since it is also the size the caller is told to provide.
  size_t size = forms.size() * sizeof(FORM_INFO_1W);
  for (const auto& f : forms) size += Bytes16(f.name);
  // Nothing is written to the buffer before this check passes. On failure the last error stays as
  // CheckOutBuffer left it, which is why callers return FALSE here without Fail.
  if (!CheckOutBuffer(buf, cb, needed, size)) return FALSE;
  // Names start directly after the last record: with two forms, at offset 2 *
  // sizeof(FORM_INFO_1W). Each pName points into the caller's own buffer, so the records are valid
  // only while that buffer is, and copying the bytes elsewhere does not move the pointers.
  StringArea strings(buf + forms.size() * sizeof(FORM_INFO_1W));
  for (size_t i = 0; i < forms.size(); ++i) {
    FORM_INFO_1W rec{};
    rec.Flags = forms[i].flags;
    rec.pName = strings.Put(forms[i].name);
    rec.Size = forms[i].size;
    rec.ImageableArea = forms[i].area;
    StoreRecord(buf + i * sizeof(FORM_INFO_1W), rec);
  }
  return TRUE;
}

}  // namespace

BOOL EnumFormsW(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
  HandleInfo info;
  // The handle only has to resolve; the info it fills in is not used, because the forms do not
  // depend on which printer or server was opened.
  if (!LookupHandle(h, &info)) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  // The list, built-in forms first, kept while the database is unchanged (a caller sizes
  // its buffer with one call and fills it with the next, and some read it per question).
  struct FormList {
    // The outcome travels inside the list, since the memo's maker can return only one value.
    DWORD rc = ERROR_SUCCESS;
    std::vector<Form> forms;
  };
  // Shared by all calls in the process. The lists are const behind a shared_ptr, so this call
  // keeps its list alive while packing it, even if the memo replaces its own copy meanwhile.
  static state::ReadMemo<std::shared_ptr<const FormList>> lists;
  const std::shared_ptr<const FormList> list = lists.Answer(
      std::string(),
      [] {
        auto made = std::make_shared<FormList>();
        for (const auto& b : kBuiltinForms) made->forms.push_back(FromBuiltin(b));
        made->rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
          // Cuts the list back to the 118 built-in forms, so that if the body runs again, rows
          // from an earlier attempt do not appear twice.
          made->forms.resize(std::size(kBuiltinForms));
          // The id order gives stored forms their numbers: the first is form 119. Deleting it
          // makes the next one 119, so a stored form's number can change while a built-in form's
          // cannot.
          state::Stmt q(db, "SELECT name, flags, cx, cy, left_, top_, right_, bottom_ FROM form ORDER BY id");
          while (q.Step()) made->forms.push_back(ReadRow(q));
          return ERROR_SUCCESS;
        });
        // A list made by a failed read is still returned, so that its rc reaches the caller, but
        // the predicate below accepts only successful ones.
        return std::shared_ptr<const FormList>(std::move(made));
      },
      [](const std::shared_ptr<const FormList>& made) { return made->rc == ERROR_SUCCESS; });
  if (list->rc != ERROR_SUCCESS) return Fail(list->rc);
  // When the buffer is too small, the returned count stays at the 0 set above and only the needed
  // size is reported.
  if (!PackForms(list->forms, buf, cb, needed)) return FALSE;
  *returned = static_cast<DWORD>(list->forms.size());
  return TRUE;
}

BOOL GetFormW(HANDLE h, LPWSTR name, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  HandleInfo info;
  if (!LookupHandle(h, &info)) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!name || !*name) return Fail(ERROR_INVALID_FORM_NAME);
  std::u16string formName = View(name);
  // Built-in names are answered without a transaction, so they can be read even when the database
  // cannot.
  std::optional<Form> form = FindBuiltin(formName);
  if (!form) {
    DWORD rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
      // Captured by reference, so the row found outlives the transaction and can be packed after
      // it ends.
      form = FindStored(db, formName);
      return form ? ERROR_SUCCESS : ERROR_INVALID_FORM_NAME;
    });
    if (rc != ERROR_SUCCESS) return Fail(rc);
  }
  return PackForms({*form}, buf, cb, needed);
}

BOOL AddFormW(HANDLE h, DWORD level, LPBYTE form) {
  HandleInfo info;
  if (!LookupHandle(h, &info)) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!form) return Fail(ERROR_INVALID_PARAMETER);
  FORM_INFO_1W f;
  // The argument is a plain byte pointer with no promise of alignment, so the record is copied out
  // first. Only the struct is copied: pName still refers to the caller's memory until View copies
  // the text.
  std::memcpy(&f, form, sizeof f);
  if (DWORD e = CheckForm(f, true)) return Fail(e);
  std::u16string name = View(f.pName);
  // Built-in forms have no rows in the table, so the database lookup below cannot detect a clash
  // with them. Both kinds of duplicate answer the same error.
  if (FindBuiltin(name)) return Fail(ERROR_FILE_EXISTS);
  DWORD rc = state::Transact(true, [&](sqlite3* db) -> DWORD {
    // The lookup and the insert share one write transaction, so the answer still holds when the
    // row is written.
    if (FindStored(db, name)) return ERROR_FILE_EXISTS;
    state::Stmt ins(db,
                    "INSERT INTO form (name, name_fold, flags, cx, cy, left_, top_, right_, bottom_)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // Stores the name twice: as given, in WTF-8, which can hold unpaired surrogates, and folded
    // for lookup.
    ins.Bind(1, state::ToWtf8(name)).Bind(2, state::FoldKey(name)).Bind(3, static_cast<int64_t>(f.Flags));
    ins.Bind(4, f.Size.cx).Bind(5, f.Size.cy).Bind(6, f.ImageableArea.left).Bind(7, f.ImageableArea.top);
    ins.Bind(8, f.ImageableArea.right).Bind(9, f.ImageableArea.bottom).Run();
    return ERROR_SUCCESS;
  });
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL SetFormW(HANDLE h, LPWSTR name, DWORD level, LPBYTE form) {
  HandleInfo info;
  if (!LookupHandle(h, &info)) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!form) return Fail(ERROR_INVALID_PARAMETER);
  if (!name || !*name) return Fail(ERROR_INVALID_FORM_NAME);
  FORM_INFO_1W f;
  std::memcpy(&f, form, sizeof f);
  // The pName in the record is ignored, so this call cannot rename a form.
  if (DWORD e = CheckForm(f, false)) return Fail(e);
  std::u16string formName = View(name);
  if (FindBuiltin(formName)) return Fail(ERROR_INVALID_PARAMETER);  // built-in forms are fixed
  DWORD rc = state::Transact(true, [&](sqlite3* db) -> DWORD {
    // Leaves name, name_fold and id alone, so the form keeps its spelling and its place in the
    // enumeration.
    state::Stmt up(db,
                   "UPDATE form SET flags = ?2, cx = ?3, cy = ?4, left_ = ?5, top_ = ?6, right_ = ?7, bottom_ = ?8"
                   " WHERE name_fold = ?1");
    up.Bind(1, state::FoldKey(formName)).Bind(2, static_cast<int64_t>(f.Flags)).Bind(3, f.Size.cx);
    up.Bind(4, f.Size.cy).Bind(5, f.ImageableArea.left).Bind(6, f.ImageableArea.top);
    up.Bind(7, f.ImageableArea.right).Bind(8, f.ImageableArea.bottom).Run();
    // SQLite counts matched rows even if the values are the same, so setting identical values
    // succeeds; zero means no stored form has that name.
    return sqlite3_changes(db) ? ERROR_SUCCESS : ERROR_INVALID_FORM_NAME;
  });
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL DeleteFormW(HANDLE h, LPWSTR name) {
  HandleInfo info;
  if (!LookupHandle(h, &info)) return Fail(ERROR_INVALID_HANDLE);
  if (!name || !*name) return Fail(ERROR_INVALID_FORM_NAME);
  std::u16string formName = View(name);
  // Refused here with a different error from an unknown name, which the DELETE below would
  // otherwise report for a built-in form too.
  if (FindBuiltin(formName)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD rc = state::Transact(true, [&](sqlite3* db) -> DWORD {
    state::Stmt d(db, "DELETE FROM form WHERE name_fold = ?1");
    d.Bind(1, state::FoldKey(formName)).Run();
    // The row count tells a deletion from a name that matched nothing, so deleting the same form
    // twice fails the second time.
    return sqlite3_changes(db) ? ERROR_SUCCESS : ERROR_INVALID_FORM_NAME;
  });
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}
