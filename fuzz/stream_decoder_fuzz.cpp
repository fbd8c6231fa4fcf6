// Feeds arbitrary bytes to the print-stream decoder: it must report errors, never crash
// or read past the input.
#include <cstddef>
#include <cstdint>

#include "support/streamdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tamrix_test::DecodedStream decoded = tamrix_test::Decode(data, size);
  if (!decoded.pages.empty()) (void)decoded.Dump();
  for (const auto& page : decoded.pages) (void)page.Compose(64, 64);  // reads every pixel through its palette
  return 0;
}
