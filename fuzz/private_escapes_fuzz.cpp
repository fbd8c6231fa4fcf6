// Fuzz target: the escapes an application sends to the plug-in, routed as the escape hook
// routes them, and the PDEV item store's four escapes answered on a PDEV; then every item
// read back the ways the plug-in reads them.
//
// Input: records until the bytes run out, each
//   byte 0      the escape: 0-3 the item escapes (set item, get size, get item, set
//               value), 4 QUERYESCSUPPORT, 5-8 the answered codes (present, answer one,
//               journaling, finishing rotation), 9 a code from the next 4 bytes
//   byte 1, 2   the input and output sizes (0-255; 255 in byte 2 is a null output)
//   then        the input bytes (as many as the record's size, fewer at the end)
// Input and output buffers are exact-size heap copies, so a read or write outside them
// stops the run.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "common/voempdev.h"
#include "fuzz_state.h"
#include "tamrix/plugin/ddihook.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

DWORD ReadU32(const uint8_t* p) { return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24; }

const DWORD kCodes[] = {VOemPdev::kEscapeSetItem,      VOemPdev::kEscapeGetItemSize,
                        VOemPdev::kEscapeGetItem,      VOemPdev::kEscapeSetValue,
                        DdiHooks::kQueryEscSupport,    DdiHooks::kEscapePresent,
                        DdiHooks::kEscapeAnswerOne,    DdiHooks::kEscapeJournaling,
                        DdiHooks::kEscapeFinishingRotation};

// Reads every item as the plug-in's parts do.
void ReadItems(VOemPdev& pdev, const std::set<LONG>& ids) {
  for (LONG id : ids) {
    CXString text;
    LONG value = 0;
    ByteBuffer bytes;
    const bool has = pdev.HasItem(id);
    Check(pdev.GetItem(id, bytes) == has);
    Check(pdev.GetItemLong(id, &value) == has);
    Check(pdev.GetItemString(id, text) == has);
    if (has && bytes.getDword() >= 4) Check(static_cast<DWORD>(value) == ReadU32(bytes.getLpbyte()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  VOemPdev pdev;
  // Items the plug-in itself keeps, which no escape may change or read out.
  pdev.SetItemString(PdevItemId::SpoolFilePath, CXString(u"/spool/job.tmp"));
  pdev.SetItemString(PdevItemId::JobPasscode, CXString(u"1234"));
  std::set<LONG> ids = {PdevItemId::Devmode, PdevItemId::SpoolFilePath, PdevItemId::DocumentName,
                        PdevItemId::JobPasscode, PdevItemId::AccountingUserPasscode, PdevItemId::EscapeValue, -1, 0};
  while (size >= 3) {
    const uint8_t pick = data[0] % 10;
    const DWORD inSize = data[1];
    const bool nullOut = data[2] == 255;
    const DWORD outSize = nullOut ? 0 : data[2];
    data += 3;
    size -= 3;
    DWORD code = 0;
    if (pick < 9) {
      code = kCodes[pick];
    } else {
      if (size < 4) break;
      code = ReadU32(data);
      data += 4;
      size -= 4;
    }
    const size_t given = std::min<size_t>(inSize, size);
    const fuzz_support::ExactCopy in(data, given);
    data += given;
    size -= given;
    std::unique_ptr<uint8_t[]> out(nullOut ? nullptr : new uint8_t[outSize == 0 ? 1 : outSize]());
    const void* inPtr = given ? in.bytes.get() : nullptr;
    if (given >= 4) ids.insert(static_cast<LONG>(ReadU32(in.bytes.get())));

    const ByteBuffer spool = [&] {
      ByteBuffer b;
      pdev.GetItem(PdevItemId::SpoolFilePath, b);
      return b;
    }();
    const DdiHooks::EscapeRoute route =
        DdiHooks::RouteEscape(code, static_cast<ULONG>(given), inPtr, outSize, out.get());
    if (route == DdiHooks::EscapeRoute::PrivateChain) {
      const LONG answer =
          pdev.HandlePrivateEscape(code, static_cast<DWORD>(given), inPtr, outSize, out.get());
      if (answer == 1 && code == VOemPdev::kEscapeGetItem && given == 4)
        Check(VOemPdev::IsReadableFromOutside(static_cast<LONG>(ReadU32(in.bytes.get()))));
    }
    // What the plug-in made is never changed from outside.
    ByteBuffer after;
    Check(pdev.GetItem(PdevItemId::SpoolFilePath, after) && after.getDword() == spool.getDword() &&
          std::memcmp(after.getLpbyte(), spool.getLpbyte(), spool.getDword()) == 0);
  }
  ReadItems(pdev, ids);
  return 0;
}
