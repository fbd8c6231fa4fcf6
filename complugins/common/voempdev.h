// VOemPdev: the plug-in's per-device-context object (the PDEV) as every folder of the
// plug-in sees it: a keyed store of byte buffers, the PDEV items, through which the parts
// of the plug-in (and outside companions, through four private escapes or the job's client
// job data) exchange job facts. VOemPdevPcl (tamrix/pdev) adds the device-context state.
//
// The store has no lock: a PDEV is used on the one thread that Unidrv drives it on.
#pragma once

#include <map>
#include <memory>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

// Ids of the item store (32-bit). "Presence counts" items mean something by existing.
struct PdevItemId {
  enum : LONG {
    Devmode = 1,              // public DEVMODE + private part as the PDEV was enabled or reset
    AbortSpoolFile = 4,       // presence: abort the job's spool file
    SpoolToFile = 5,          // presence: spool the job to a temporary file
    SpoolFilePath = 6,        // path of that file (made by the plug-in)
    DocumentName = 7,
    JobLayout = 8,
    LastWrite = 9,            // presence: the next write is the job's last
    SpooledThroughFile = 10,  // 1 once the job went through a spool file
    SideJob = 11,
    AccountingUserId = 13,
    AccountingAccountId = 14,
    AccountingAccountType = 15,
    JobId = 16,
    CurrentPage = 17,
    DocPropListState = 22,    // serialised DocProp list of item 1's settings
    FirstPageOrientation = 24,
    AccountingExtraId = 25,
    AccountingUserPasscode = 26,
    AccountingAccountPasscode = 27,
    ClientAccountingValues = 29,
    JobPasscode = 30,
    OwnerDomain = 31,
    JobLayout2 = 32,
    Feature628Name = 33,
    Feature629Text = 34,
    JobOwnerName = 45,
    ClientHostName = 46,
    Feature765Text = 47,
    EscapeValue = 48,
  };
};

class VOemPdev {
 public:
  // Private escapes of the item store.
  static constexpr DWORD kEscapeSetItem = 0xF43574AA;      // {id, length, bytes} -> stored
  static constexpr DWORD kEscapeGetItemSize = 0xF43574AB;  // id -> size
  static constexpr DWORD kEscapeGetItem = 0xF43574AC;      // id -> bytes
  static constexpr DWORD kEscapeSetValue = 0xF43574AD;     // value -> item 48

  VOemPdev() = default;
  virtual ~VOemPdev() = default;
  VOemPdev(const VOemPdev&) = delete;
  VOemPdev& operator=(const VOemPdev&) = delete;

  // The item read as UTF-16 text up to its first NUL; absent: empty text and false.
  virtual bool GetItemString(LONG id, CXString& out);
  // The item's first 4 bytes as a little-endian value; absent: 0 and false.
  virtual bool GetItemLong(LONG id, LONG* out);
  // A copy of the item's bytes; absent: `out` emptied and false.
  virtual bool GetItem(LONG id, ByteBuffer& out);
  // Stores `value` in its 4-byte little-endian form.
  virtual void SetItemLong(LONG id, LONG value);
  // Stores the text with its terminating NUL (2 x length + 2 bytes).
  virtual void SetItemString(LONG id, const CXString& value);
  // Stores a copy of `value`. Setting item 1 (the DEVMODE copy) empties item 22, whose
  // settings list belonged to the former copy.
  virtual void SetItem(LONG id, const ByteBuffer& value);
  // Removes every item.
  virtual void ClearItems();

  bool HasItem(LONG id) const { return items_.count(id) != 0; }
  void RemoveItem(LONG id) { items_.erase(id); }
  size_t GetItemCount() const { return items_.size(); }

  // Ids that only the plug-in itself writes (the DEVMODE copy, the spool path, the cached
  // settings list, the facts the hooks record): neither the set-item escape nor the job's
  // client job data may write them.
  static bool IsWritableFromOutside(LONG id);
  // Ids whose bytes hold passcodes: the item escapes never hand them out.
  static bool IsReadableFromOutside(LONG id);

  // The four item escapes (codes above); any other code answers E_NOTIMPL so that the
  // escape goes on to the next handler. Sizes and pointers are checked here: nothing is
  // read or written outside the caller's buffers. Answers 1 or an HRESULT (E_FAIL).
  LONG HandlePrivateEscape(DWORD code, DWORD inSize, const void* in, DWORD outSize, void* out);

  // Moves the whole store to `target` (ResetPDEV): the target gets this store, this PDEV
  // gets the target's former one.
  void SwapItems(VOemPdev& target) { items_.swap(target.items_); }

 private:
  const ByteBuffer* Find(LONG id) const;

  std::map<LONG, std::shared_ptr<ByteBuffer>> items_;
};
