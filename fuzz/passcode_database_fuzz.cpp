// Fuzz target: the stored "PasscodeDatabase" value of the user's passcode database, read
// as the database reads it. What it reads must write back to a form that reads the same
// entries again, and the reader never runs past the bytes it is given.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "features/passcodedatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteBuffer stored(data, static_cast<DWORD>(size));
  const std::vector<PasscodeRecord> entries = PasscodeDatabase::ParseEntries(stored);
  const std::vector<PasscodeRecord> again = PasscodeDatabase::ParseEntries(PasscodeDatabase::SerializeEntries(entries));
  if (again.size() != entries.size()) std::abort();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (again[i].index != entries[i].index || !(again[i].passcode == entries[i].passcode) ||
        again[i].name.Compare(entries[i].name) != 0) {
      std::abort();
    }
  }
  return 0;
}
