// Fuzz target: the three LAN-fax escape blocks an application hands over, and the fax
// lines they become for every controller form.
//
// Input: byte 0 picks the family form (bit 0: family 8433, bit 1: the PostScript kind,
// bit 2: a fax job), then up to three blocks, each a u16 length and its bytes, in the
// order recipients, options, cover sheet; the output size of each escape comes from the
// length's top bits being taken as is (a bad output size must be refused).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/datamodelids.h"
#include "renbase/lanfaxsettings.h"

namespace {

class CountingQueue : public FaxLineQueue {
 public:
  bool AddTextLine(LONG, const ByteBuffer& bytes) override {
    // Every line is one line: a single line feed, at its end.
    const BYTE* p = bytes.getLpbyte();
    for (DWORD i = 0; i + 1 < bytes.getDword(); ++i)
      if (p[i] == '\n' || p[i] == '\r') std::abort();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  size_t at = 1;
  LanFaxSettings fax;
  fax.SetControllerFamily(mode & 1 ? 8433 : 8431);
  fax.SetCapabilityWord(mode & 2 ? 0x280 : 0x80);
  fax.SetJobType(mode & 4 ? kJobFax : kJobNormal);
  const DWORD codes[] = {LanFaxSettings::kEscapeRecipients, LanFaxSettings::kEscapeOptions,
                         LanFaxSettings::kEscapeCoverSheet};
  for (DWORD code : codes) {
    if (at + 2 > size) break;
    const size_t length = static_cast<size_t>(data[at] | (data[at + 1] << 8)) & 0x3FFF;
    const DWORD outSize = data[at + 1] >> 6;
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    std::vector<uint8_t> in(data + at, data + at + take);  // exactly the bytes given
    at += take;
    uint8_t out[4] = {};
    fax.HandleFaxEscape(code, static_cast<DWORD>(in.size()), in.empty() ? nullptr : in.data(), outSize,
                        outSize ? out : nullptr);
  }
  CountingQueue queue;
  fax.InsertFaxJobAttributes(nullptr, nullptr, queue, nullptr);
  fax.ReleaseBuffers();
  return 0;
}
