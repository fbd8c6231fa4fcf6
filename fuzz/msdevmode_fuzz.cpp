// Fuzz target: MsDevmodeUsingReverseEngineering on hostile DEVMODEs. The strategy trusts
// dmSize + dmDriverExtra as the DEVMODE's extent (as the host guarantees), so the buffer
// is exactly that long (at least the 220-byte record); every read and write it makes must
// stay inside it, whatever the size words say.
//
// Input: byte 0 picks the driver (low 3 bits) and which eighth of the codes 1-39 is read
// back at the end (the rest of its bits, modulo 5); byte 1 the number of operations, then
// that many 5-byte operations {kind, code, value lo, value hi, flags}, then the DEVMODE
// bytes. Reading back all 39 codes for every input made most inputs 39 refusals, each a
// thrown exception; the operations reach any code as well.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_state.h"
#include "devmode/msdevmodeusingreverseengineering.h"
#include "v2util/exceptions.h"
#include "v2util/printdriver.h"

namespace {

// Capability words: kind | colour | language bits, as the drivers ship them.
constexpr uint64_t kDriverWords[] = {0x80 | 0x800, 0x80 | 0x1000, 0x40 | 0x800, 0x40 | 0x1000,
                                     0x200 | 0x1000 | 0x2, 0x200 | 0x800 | 0x2, 0x100 | 0x800, 0x400 | 0x1000};

void SetDriver(uint64_t word) {
  static uint64_t current = ~uint64_t{0};
  if (word == current) return;
  PrintDriver::SetDriverCapabilityWord(fuzz_support::Printer(), word);
  current = word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 70 * 1024) return 0;
  SetDriver(kDriverWords[data[0] & 7]);
  const size_t ops = std::min<size_t>(data[1], (size - 2) / 5);
  const uint8_t* op = data + 2;
  const uint8_t* dmBytes = op + 5 * ops;
  const size_t dmSize = size - 2 - 5 * ops;

  // The DEVMODE: exactly the extent its size fields claim, but never shorter than the
  // fields up to dmDriverExtra (a DEVMODE of an old application may be shorter than the
  // 220-byte record; the strategy reads public fields only inside dmSize).
  constexpr size_t kHead = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
  std::vector<BYTE> head(kHead, 0);
  std::memcpy(head.data(), dmBytes, std::min(dmSize, kHead));
  if (dmSize < kHead) {
    // Too short to say: a record of dmSize 220 and no private part.
    const WORD full = sizeof(DEVMODEW);
    std::memcpy(head.data() + offsetof(DEVMODEW, dmSize), &full, 2);
    std::memset(head.data() + offsetof(DEVMODEW, dmDriverExtra), 0, 2);
  }
  WORD claimedSize = 0, claimedExtra = 0;
  std::memcpy(&claimedSize, head.data() + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&claimedExtra, head.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
  const size_t extent = std::max<size_t>(kHead, size_t{claimedSize} + claimedExtra);
  std::unique_ptr<BYTE[]> buffer(new BYTE[extent]);
  std::memset(buffer.get(), 0, extent);
  std::memcpy(buffer.get(), dmBytes, std::min(dmSize, extent));
  std::memcpy(buffer.get(), head.data(), kHead);
  DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(buffer.get());

  try {
    MsDevmodeUsingReverseEngineering strategy(fuzz_support::Printer(), dm, 3);
    strategy.HasKnownLayout();
    for (size_t i = 0; i < ops; ++i, op += 5) {
      const int32_t code = op[1] % 48;
      const int value = static_cast<int16_t>(op[2] | op[3] << 8);
      const bool asEnum = (op[4] & 1) != 0;
      try {
        switch (op[0] % 6) {
          case 0:
            strategy.GetMsFeatureValue(code, asEnum);
            break;
          case 1:
            strategy.SetMsFeatureValue(code, value, asEnum);
            break;
          case 2:
            strategy.GetMsPrivateDmFeatureValue_Helper(static_cast<uint32_t>(op[1] | op[2] << 8), op[3]);
            break;
          case 3:
            strategy.SetMsPrivateDmFeatureValue_Helper(static_cast<uint32_t>(op[1] | op[2] << 8), op[3], op[4]);
            break;
          case 4: {
            bool found = false;
            strategy.GetMsOptionFeatureDefaultValue(code, asEnum, &found);
            break;
          }
          case 5:
            strategy.SetDevmode(dm);
            break;
        }
      } catch (const VeltoException&) {
        // Refusals are the documented answer.
      }
    }
    const int32_t first = 1 + 8 * ((data[0] >> 3) % 5);
    for (int32_t code = first; code < std::min(first + 8, 40); ++code) {
      try {
        strategy.GetMsFeatureValue(code, code & 1);
      } catch (const VeltoException&) {
      }
    }
  } catch (const VeltoException&) {
  }
  return 0;
}
