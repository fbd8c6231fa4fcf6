// Fuzz target: the devmode escapes (VDevmode::HandlePrivateEscape) with the buffers an
// application passes to ExtEscape.
//
// Input: byte 0 picks the code (0xF4357568 + byte % 10, so one code above the range is
// asked too), byte 1 the output size (byte % 9), byte 2 bit 0 a missing input buffer and
// bit 1 a missing output buffer; the rest is the escape's input, in a buffer of exactly
// its length. The job's settings hold each kind of value and both paper collections, so
// every code reaches the settings it reads.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "settings/vdevmode.h"

namespace {

AttributeBytesIndexedList PaperCollection(bool withSize) {
  AttributeBytesIndexedList size;
  size.SetAttributeBytes(AttributeBytesIndexedList::kPaperWidthFeature,
                         AttributeBytesDimensionValue(Dimension(2100, kDimensionUnitTenthMillimetre)));
  size.SetAttributeBytes(AttributeBytesIndexedList::kPaperLengthFeature,
                         AttributeBytesDimensionValue(Dimension(2970, kDimensionUnitTenthMillimetre)));
  AttributeBytesIndexedList media;
  if (withSize) media.SetAttributeBytes(164, size);
  media.SetAttributeBytes(168, AttributeBytesOptionValue(6436));
  AttributeBytesIndexedList paper;
  paper.SetAttributeBytes(210, media);
  return paper;
}

void FillSettings(VDevmode& reader) {
  AttributeBytesIndexedList* list = reader.GetDocPropIndexedList();
  if (!list) std::abort();
  list->SetAttributeBytes(5, AttributeBytesOptionValue(5010));
  list->SetAttributeBytes(6, AttributeBytesIntegerValue(-7));
  list->SetAttributeBytes(7, AttributeBytesBooleanValue(true));
  list->SetAttributeBytes(477, PaperCollection(true));
  list->SetAttributeBytes(478, PaperCollection(false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static VDevmode* reader = [] {
    auto* r = new VDevmode();
    FillSettings(*r);
    return r;
  }();
  const DWORD code = VDevmode::kEscapeGetOption + data[0] % 10;
  const DWORD outSize = data[1] % 9;
  const bool noInput = data[2] & 1, noOutput = data[2] & 2;
  const size_t inSize = size - 3;
  std::unique_ptr<BYTE[]> in(new BYTE[inSize ? inSize : 1]);
  if (inSize) std::memcpy(in.get(), data + 3, inSize);
  std::unique_ptr<BYTE[]> out(new BYTE[outSize ? outSize : 1]);
  std::memset(out.get(), 0xA5, outSize ? outSize : 1);
  const LONG answer = VDevmode::HandlePrivateEscape(*reader, nullptr, code, static_cast<DWORD>(inSize),
                                                    noInput ? nullptr : in.get(), outSize,
                                                    noOutput ? nullptr : out.get(), nullptr);
  // A refused escape leaves the output as it was.
  if (answer == E_FAIL || answer == E_NOTIMPL)
    for (DWORD i = 0; i < outSize; ++i)
      if (out[i] != 0xA5) std::abort();
  return 0;
}
