// MSDeviceCapabilities: the DC_* answers (public and private indexes) and the record
// vectors read from the private devmode. Every blob is read through CapabilityGroupView.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/boundaryguard.h"
#include "ddi/devmode.h"
#include "devicecaps/msdevicecapabilities.h"

namespace {

// As an unsigned number this is the largest DWORD, so it must be kept out of every maximum, where
// it would win over a real count.
constexpr DWORD kNoOldAnswer = 0xFFFFFFFF;
constexpr DWORD kPaperNameChars = 64;
constexpr DWORD kBinNameChars = 24;
constexpr DWORD kSlotChars = 64;
constexpr DWORD kResolutionNameChars = 32;

// One bit in the top four is enough: 0x0FFF is still public, 0x1000 is private.
bool IsPrivateIndex(uint16_t index) { return (index & 0xF000) != 0; }

constexpr const WCHAR* kSourceFile = u"complugins\\msdevicecapabilities";

// The count rule shared by the paper, bin and media-type readers: a count query of a
// public index reports at least Unidrv's own count and the group's floor.
DWORD ReportedCount(DWORD records, uint16_t index, const void* output, DWORD old, DWORD minimum) {
  // Example with 10 paper records, an old answer of 20 and a floor of 374: a public count query
  // reports 374, while a call with an output buffer, or with a private index, reports 10.
  DWORD count = records;
  if (!IsPrivateIndex(index) && !output) {
    if (old != kNoOldAnswer) count = std::max(count, old);
    count = std::max(count, minimum);
  }
  return count;
}

// Callers of a private index see kVectorRead as success, so a test for S_OK alone would miss it.
HRESULT Answered(uint16_t index) { return IsPrivateIndex(index) ? MSDeviceCapabilities::kVectorRead : S_OK; }

// Writes text into consecutive packed strings: each cut to `cut` units and followed by its
// terminator; answers the position after the terminator.
BYTE* PutPacked(BYTE* out, const CXString& text, DWORD cut) {
  // `out` must have room for cut + 1 units. A text of 4 units takes 10 bytes, and the next string
  // starts right after them.
  const DWORD n = std::min<DWORD>(static_cast<DWORD>(text.GetLength()), cut);
  for (DWORD i = 0; i < n; ++i) LittleEndian::WriteWord(out + 2 * i, text.str()[i]);
  LittleEndian::WriteWord(out + 2 * n, 0);
  return out + 2 * (n + 1);
}

// The name of the running module decides, so the same printer can give different paper lists to
// different applications.
bool IsFilteringApplication() {
  const CXString module = OperatingSystem::GetNameOfModule(false);
  return module.compare(CXString(u"acad.exe")) == 0 || module.compare(CXString(u"addplwiz.exe")) == 0;
}

// Read through the field's offset instead of a cast, because a record inside a blob need not be
// aligned for MsPaperRecord.
int32_t PaperType(const BYTE* r) {
  return static_cast<int32_t>(LittleEndian::ReadDword(r + offsetof(MsPaperRecord, pageSizeType)));
}

// The range is closed at both ends: 25003 passes, 25004 does not.
bool IsStandardOrCustomType(int32_t type) { return type >= 25001 && type <= 25003; }

// Answers in two steps: first the count, which is all that a call without output gets, then one
// pass over the records that writes the form the index asks for.
HRESULT PaperAnswer(const CapabilityGroupView& view, uint16_t index, void* output, DWORD old, DWORD* result) {
  auto* out = static_cast<BYTE*>(output);
  const bool filter = IsFilteringApplication();
  DWORD count = ReportedCount(view.Count(), index, output, old, LayoutOf(CapabilityGroup::kPaper).countQueryMinimum);
  // The filtered count replaces the reported one, so neither the old answer nor the floor applies.
  // With 30 records of which 12 pass, a count query for paper names reports 12, and 12 slots are
  // written later.
  if (filter) {
    count = 0;
    for (DWORD i = 0; i < view.Count(); ++i) count += IsStandardOrCustomType(PaperType(view.Record(i))) ? 1 : 0;
  }
  *result = count;
  if (!out) return Answered(index);
  // `out` moves on only after a write, so a filtered record leaves no gap in the list.
  for (DWORD i = 0; i < view.Count(); ++i) {
    const BYTE* r = view.Record(i);
    const bool filtered = filter && !IsStandardOrCustomType(PaperType(r));
    switch (index) {
      case DC_PAPERS:
        if (filtered) break;
        // The first two bytes of a record are its paper id, and DC_PAPERS returns an array of
        // WORDs.
        std::memcpy(out, r, 2);
        out += 2;
        break;
      case DC_PAPERSIZE:
        if (filtered) break;
        // DC_PAPERSIZE returns POINTs. Copying 8 bytes at once relies on the two 32-bit sizes
        // standing next to each other in the record, width first.
        std::memcpy(out, r + offsetof(MsPaperRecord, width), 8);
        out += 8;
        break;
      case DC_PAPERNAMES:
        if (filtered) break;
        // Each slot is 128 bytes whatever the name's length. A stored name that fills all 64 units
        // loses its last one to the terminator.
        WriteText(out, kSlotChars, ReadText(r + offsetof(MsPaperRecord, name), kPaperNameChars));
        out += 2 * kSlotChars;
        break;
      case MSDeviceCapabilities::kIndexPaperRecords:
        // The record is copied raw, so a name without a terminator stays that way here. The vector
        // getter below closes it afterwards.
        std::memcpy(out, r, sizeof(MsPaperRecord));
        out += sizeof(MsPaperRecord);
        break;
      case MSDeviceCapabilities::kIndexPackedPaperNames:
        if (PaperType(r) != 25007)
          out = PutPacked(out, ReadText(r + offsetof(MsPaperRecord, name), kPaperNameChars), kPaperNameChars - 1);
        break;
      default:
        break;
    }
  }
  return Answered(index);
}

// No bin is skipped, so the fixed-size forms are placed by record number. The packed form has no
// fixed slot and moves `out` on instead. The two ways never mix, since the index stays the same
// for the whole loop.
HRESULT BinAnswer(const CapabilityGroupView& view, uint16_t index, void* output, DWORD old, DWORD* result) {
  auto* out = static_cast<BYTE*>(output);
  *result = ReportedCount(view.Count(), index, output, old, LayoutOf(CapabilityGroup::kBins).countQueryMinimum);
  if (!out) return Answered(index);
  for (DWORD i = 0; i < view.Count(); ++i) {
    const BYTE* r = view.Record(i);
    // The name starts at byte 8 and its 24 units fill the record up to its 56 bytes.
    const CXString name = ReadText(r + 8, kBinNameChars);
    switch (index) {
      case DC_BINS:
        std::memcpy(out + 2 * i, r, 2);
        break;
      case DC_BINNAMES:
        WriteText(out + 2 * kBinNameChars * i, kBinNameChars, name);
        break;
      case MSDeviceCapabilities::kIndexTrayValues:
        std::memcpy(out + 4 * i, r + 4, 4);
        break;
      case MSDeviceCapabilities::kIndexBinEntries:
        // An entry takes 8 bytes: the two-byte id at 0 and the four-byte tray value at 4, the same
        // offsets as in the stored record.
        std::memcpy(out + 8 * i, r, 2);
        std::memcpy(out + 8 * i + 4, r + 4, 4);
        break;
      case MSDeviceCapabilities::kIndexPackedBinNames:
        out = PutPacked(out, name, kBinNameChars - 1);
        break;
      default:
        break;
    }
  }
  return Answered(index);
}

// Both indexes that lead here are public, so success is plain S_OK and a count query always gets
// the floor of 64 at least.
HRESULT MediaTypeAnswer(const CapabilityGroupView& view, uint16_t index, void* output, DWORD old, DWORD* result) {
  auto* out = static_cast<BYTE*>(output);
  *result = ReportedCount(view.Count(), index, output, old, LayoutOf(CapabilityGroup::kMedia).countQueryMinimum);
  if (!out) return S_OK;
  for (DWORD i = 0; i < view.Count(); ++i) {
    const BYTE* r = view.Record(i);
    // A record is a 4-byte type followed by a name of 64 units, 132 bytes in all. Whatever is not
    // DC_MEDIATYPES gets the names, so a new index sent here needs its own branch.
    if (index == DC_MEDIATYPES)
      std::memcpy(out + 4 * i, r, 4);
    else
      WriteText(out + 2 * kSlotChars * i, kSlotChars, ReadText(r + 4, kSlotChars));
  }
  return S_OK;
}

HRESULT MediaReadyAnswer(const CapabilityGroupView& view, uint16_t index, void* output, DWORD* result) {
  // The caller has already put the old answer into the result, so returning without touching it is
  // enough.
  if (view.Count() == 0) return S_OK;  // Unidrv's own answer stands
  *result = view.Count();
  auto* out = static_cast<BYTE*>(output);
  if (out) {
    for (DWORD i = 0; i < view.Count(); ++i) {
      const BYTE* r = view.Record(i);
      CXString text = ReadText(r, kSlotChars);
      const CXString media = ReadText(r + 2 * kSlotChars, kSlotChars);
      // A record holds two texts of 64 units. "Tray 1" and "Letter" become "Tray 1, Letter"; when
      // the second text is empty, the first stands without a comma. The joined text can be longer
      // than a slot, and both writers below cut it to 63 units.
      if (!media.IsEmpty()) text += u", " + media;
      if (index == DC_MEDIAREADY) {
        WriteText(out, kSlotChars, text);
        out += 2 * kSlotChars;
      } else {
        out = PutPacked(out, text, kSlotChars - 1);
      }
    }
  }
  return Answered(index);
}

HRESULT DependentFilesAnswer(const CapabilityGroupView& view, void* output, DWORD* result) {
  *result = view.Count();
  // Reading and rewriting each name, instead of copying the bytes, makes sure that every slot is
  // terminated and zero-filled.
  if (auto* out = static_cast<BYTE*>(output))
    for (DWORD i = 0; i < view.Count(); ++i)
      WriteText(out + 2 * kSlotChars * i, kSlotChars, ReadText(view.Record(i), kSlotChars));
  return S_OK;
}

// The scalar answers: each needs its presence bit; otherwise Unidrv's answer stays.
HRESULT ScalarAnswer(const CapabilityGroupView& view, uint16_t index, DWORD old, DWORD* result) {
  // The presence word lies inside the 48-byte payload, as do all offsets read below: the highest,
  // 44, ends exactly at 48. The view must therefore be valid before this is called.
  const DWORD presence = view.HeaderWord(4);
  auto value = [&view](DWORD offset) { return view.HeaderWord(offset); };
  // Without the bit the result keeps the old answer that the caller stored in it, so a stored
  // value of 0 and a missing value remain distinct.
  auto set = [&](DWORD bit, DWORD answer) {
    if (presence & bit) *result = answer;
  };
  switch (index) {
    // Both extents hang on the one bit 0x100, so they are present or absent together.
    case DC_MINEXTENT:
      set(0x100, value(44));
      break;
    case DC_MAXEXTENT:
      set(0x100, value(40));
      break;
    case DC_DUPLEX:
      set(0x8, value(20));
      break;
    case DC_COPIES:
      set(0x4, value(16));
      break;
    case DC_PRINTRATE:
      set(0x20, value(32));
      break;
    case DC_PRINTRATEUNIT: {
      // Subtracting 7699 maps 7700 to 7703 onto the public PRINTRATEUNIT values 1 to 4. A unit
      // outside that range leaves the old answer.
      const DWORD unit = value(36);
      if ((presence & 0x80) && unit >= 7700 && unit <= 7703) *result = unit - 7699;
      break;
    }
    case DC_PRINTERMEM:
      set(0x10, value(24));
      break;
    case DC_PRINTRATEPPM:
      set(0x40, value(28));
      break;
    // Colour needs both sides: Unidrv's answer and the stored value must be nonzero, otherwise the
    // answer is 0. The private colour index below returns the stored value without asking Unidrv.
    case DC_COLORDEVICE:
      set(0x2, old != 0 && value(12) != 0 ? 1 : 0);
      break;
    case MSDeviceCapabilities::kIndexCollation:
      set(0x1, value(8));
      break;
    case MSDeviceCapabilities::kIndexColour:
      set(0x2, value(12));
      break;
    // Here the presence bit is itself the answer, so a missing bit gives 0 and not the old answer.
    case MSDeviceCapabilities::kIndexTrayMapping:
      *result = (presence & 0x40000) ? 1 : 0;
      break;
    default:
      break;
  }
  return S_OK;
}

// Example with three records, one of them 200 dpi, header byte 8 set to 1 and an old answer of 4:
// a count query reports 16, the floor. With output the count is 4, made up of the two other pairs
// and two repeats.
HRESULT ResolutionPairsAnswer(const CapabilityGroupView& view, void* output, DWORD old, DWORD* result) {
  DWORD count = view.Count();
  if (view.Bytes()[8] == 1 && count > 0) --count;
  if (!output) count = std::max(count, LayoutOf(CapabilityGroup::kResolutions).countQueryMinimum);
  // Unlike the floor, the old answer also counts when there is an output buffer, so the list can
  // be longer than the stored records and has to be padded.
  if (old != kNoOldAnswer) count = std::max(count, old);
  *result = count;
  if (!output) return S_OK;
  auto* out = static_cast<BYTE*>(output);
  DWORD written = 0;
  // Starting with record 0 gives the padding something to repeat when no record has 0 in its first
  // word. If several have it, the last one is taken. Without records nothing is padded.
  const BYTE* fill = view.Count() ? view.Record(0) : nullptr;
  for (DWORD i = 0; i < view.Count(); ++i) {
    const BYTE* r = view.Record(i);
    if (LittleEndian::ReadDword(r) == 0) fill = r;
    const int32_t x = static_cast<int32_t>(LittleEndian::ReadDword(r + 4));
    const int32_t y = static_cast<int32_t>(LittleEndian::ReadDword(r + 8));
    // One matching axis is enough: 200 x 400 is left out as well.
    if (x == 200 || y == 200) continue;
    // When header byte 8 lowers the count but no record is skipped, there is one pair more than
    // reported; it is dropped here so that no more than `count` pairs are written.
    if (written >= count) break;
    std::memcpy(out + 8 * written++, r + 4, 8);
  }
  // Every counted pair is written: the rest repeat the default from the pairs written.
  while (fill && written < count) std::memcpy(out + 8 * written++, fill + 4, 8);
  return S_OK;
}

// Gives the records as stored, 200 dpi ones included, with neither floor nor old answer, so the
// count is exact.
HRESULT ResolutionRecordsAnswer(const CapabilityGroupView& view, void* output, DWORD* result) {
  *result = view.Count();
  if (auto* out = static_cast<BYTE*>(output)) {
    for (DWORD i = 0; i < view.Count(); ++i) {
      const BYTE* r = view.Record(i);
      BYTE* o = out + sizeof(ResolutionRecord) * i;
      // Clearing first means that anything the two writes below do not cover reads as zero.
      std::memset(o, 0, sizeof(ResolutionRecord));
      // Three 32-bit words come first, then the name of 32 units: 12 + 64 makes the 76 bytes of a
      // stored record.
      std::memcpy(o, r, 12);
      WriteText(o + 12, kResolutionNameChars, ReadText(r + 12, kResolutionNameChars));
    }
  }
  return S_OK;
}

}  // namespace

// Outer entry for a single query. A null result pointer is refused before anything else runs; the
// rest goes through RunGuarded, with E_FAIL as its failure answer. Initialize has to come first,
// because DeviceCapabilities works on the printer it sets.
HRESULT MSDeviceCapabilities::GetCachedDeviceCapabilities(void* /*pdevobj*/, HANDLE printer,
                                                          const WCHAR* /*deviceName*/, uint16_t index, void* output,
                                                          AttributeBytesReader* reader, void* /*oemDevmode*/,
                                                          DWORD old, DWORD* result) {
  constexpr const WCHAR* kMethod = u"MSDeviceCapabilities::GetCachedDeviceCapabilities";
  if (!result) return E_FAIL;
  return RunGuarded(TAMRIX_GUARD_SITE(kMethod, GuardFlag::kLowPermissionThread), E_FAIL, [&]() -> HRESULT {
    Initialize(printer);
    return DeviceCapabilities(index, output, reader, old, result);
  });
}

const ByteBuffer* MSDeviceCapabilities::AnswerBlob(CapabilityGroup group, AttributeBytesReader* reader, DWORD key) {
  // A group is read once and then served from its slot. A failed read leaves the slot empty, so
  // the next query tries again. The key matters only for that first read: the two resolution
  // indexes use different keys but share one slot. The returned buffer belongs to the slot and
  // lasts until the slot is replaced.
  if (!groups_[Slot(group)]) {
    std::optional<ByteBuffer> loaded = ReadPersistedCapabilitiesBlob(reader, key);
    if (loaded) groups_[Slot(group)] = std::make_unique<ByteBuffer>(std::move(*loaded));
  }
  return groups_[Slot(group)].get();
}

HRESULT MSDeviceCapabilities::DeviceCapabilities(uint16_t index, void* output, AttributeBytesReader* reader,
                                                 DWORD old, DWORD* result) {
  *result = old;
  // The result already holds the old answer at this point, so the caller keeps it even when the
  // call ends in E_NOTIMPL.
  if (!InitializePrinterData(false, index == kIndexFields || index == kIndexCollate)) return E_NOTIMPL;
  // A record group that fails its check counts as missing.
  auto view = [&](CapabilityGroup group, DWORD key) {
    return CapabilityGroupView(group, AnswerBlob(group, reader, key));
  };
  // Each case picks the group and the key for a possible read, checks the view, and only then
  // calls the reader for that group. The readers rely on this and do not test the view again.
  switch (index) {
    case kIndexFields:
      *result = old | kFieldBits;
      return S_OK;
    case kIndexCollate:
      *result = 1;
      return S_OK;
    case DC_PAPERS: case DC_PAPERSIZE: case DC_PAPERNAMES: case kIndexPackedPaperNames: case kIndexPaperRecords: {
      const CapabilityGroupView v = view(CapabilityGroup::kPaper, kPaperGroupKey);
      return v.IsValid() ? PaperAnswer(v, index, output, old, result) : E_FAIL;
    }
    case DC_BINS: case DC_BINNAMES: case kIndexTrayValues: case kIndexBinEntries: case kIndexPackedBinNames: {
      const CapabilityGroupView v = view(CapabilityGroup::kBins, kBinGroupKey);
      return v.IsValid() ? BinAnswer(v, index, output, old, result) : E_FAIL;
    }
    case DC_ENUMRESOLUTIONS: {
      const CapabilityGroupView v = view(CapabilityGroup::kResolutions, DC_ENUMRESOLUTIONS);
      return v.IsValid() ? ResolutionPairsAnswer(v, output, old, result) : E_FAIL;
    }
    case kIndexResolutionRecords: {
      const CapabilityGroupView v = view(CapabilityGroup::kResolutions, kResolutionRecordsKey);
      return v.IsValid() ? ResolutionRecordsAnswer(v, output, result) : E_FAIL;
    }
    case DC_FILEDEPENDENCIES: {
      const CapabilityGroupView v = view(CapabilityGroup::kDependentFiles, DC_FILEDEPENDENCIES);
      return v.IsValid() ? DependentFilesAnswer(v, output, result) : E_FAIL;
    }
    case DC_MEDIAREADY: case kIndexPackedMediaReady: {
      const CapabilityGroupView v = view(CapabilityGroup::kMediaReady, DC_MEDIAREADY);
      return v.IsValid() ? MediaReadyAnswer(v, index, output, result) : E_FAIL;
    }
    case DC_MEDIATYPENAMES: case DC_MEDIATYPES: {
      const CapabilityGroupView v = view(CapabilityGroup::kMedia, kMediaGroupKey);
      return v.IsValid() ? MediaTypeAnswer(v, index, output, old, result) : E_FAIL;
    }
    case DC_STAPLE: {
      const ByteBuffer* blob = AnswerBlob(CapabilityGroup::kStaple, reader, DC_STAPLE);
      // Only a missing staple blob fails. One that is too short still answers S_OK and leaves the
      // old answer, unlike the record groups, where it gives E_FAIL.
      if (!blob) return E_FAIL;
      const CapabilityGroupView v(CapabilityGroup::kStaple, blob);
      if (v.IsValid()) *result = v.HeaderWord(4);
      return S_OK;
    }
    case DC_MINEXTENT: case DC_MAXEXTENT: case DC_DUPLEX: case DC_COPIES: case DC_PRINTRATE:
    case DC_PRINTRATEUNIT: case DC_PRINTERMEM: case DC_PRINTRATEPPM: case DC_COLORDEVICE:
    case kIndexCollation: case kIndexColour: case kIndexTrayMapping: {
      const ByteBuffer* blob = AnswerBlob(CapabilityGroup::kScalars, reader, kScalarGroupKey);
      if (!blob) return E_FAIL;
      const CapabilityGroupView v(CapabilityGroup::kScalars, blob);
      // Scalars follow the staple rule: a blob shorter than its 48 bytes keeps Unidrv's answer and
      // still succeeds.
      return v.IsValid() ? ScalarAnswer(v, index, old, result) : S_OK;
    }
    default:
      return E_NOTIMPL;
  }
}

// ---- Vectors.

CapabilityGroupView MSDeviceCapabilities::LoadPersistedGroup(HANDLE printer, AttributeBytesReader* reader,
                                                             CapabilityGroup group, DWORD key) {
  // Unlike AnswerBlob, this reads afresh each time and replaces the slot, even with nothing when
  // the read fails. A view of the same group obtained earlier is then no longer usable.
  Initialize(printer);
  // A view over no blob is invalid, so callers need just the one IsValid test for every kind of
  // failure.
  if (!InitializePrinterData(false, false) || !reader) return CapabilityGroupView(group, nullptr);
  std::optional<ByteBuffer> blob = ReadPersistedCapabilitiesBlob(reader, key);
  groups_[Slot(group)] = blob ? std::make_unique<ByteBuffer>(std::move(*blob)) : nullptr;
  return CapabilityGroupView(group, groups_[Slot(group)].get());
}

// The vector getters are outer boundaries: exceptions are reported, never thrown.
HRESULT MSDeviceCapabilities::GetPaperDatabaseCachedDeviceCapabilitiesVector(HANDLE printer,
                                                                             AttributeBytesReader* reader,
                                                                             std::vector<MsPaperRecord>& out) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"MSDeviceCapabilities::GetPaperDatabaseCachedDeviceCapabilitiesVector",
                                      GuardFlag::kLowPermissionThread),
                    E_FAIL, [&]() -> HRESULT {
                      const CapabilityGroupView view =
                          LoadPersistedGroup(printer, reader, CapabilityGroup::kPaper, kPaperGroupKey);
                      if (!view.IsValid()) return E_FAIL;
                      // New records are appended, and what the vector held before stays as it was.
                      // An invalid view returns earlier and leaves the vector unchanged.
                      const size_t first = out.size();
                      out.resize(first + view.Count());
                      DWORD count = 0;
                      // The private index makes the old count passed here irrelevant, and `count`
                      // is not used afterwards, since the view has already fixed the size. With an
                      // empty vector and no records the data pointer may be null, which
                      // PaperAnswer takes as a count query.
                      PaperAnswer(view, kIndexPaperRecords, out.data() + first, view.Count(), &count);
                      // The raw copy can bring in a name that fills its whole field, so the last
                      // unit of each appended record is forced to zero.
                      for (size_t i = first; i < out.size(); ++i) out[i].name[std::size(out[i].name) - 1] = 0;
                      return kVectorRead;
                    });
}

HRESULT MSDeviceCapabilities::GetResolutionEnumsCachedDeviceCapabilitiesVector(HANDLE printer,
                                                                               AttributeBytesReader* reader,
                                                                               std::vector<ResolutionRecord>& out) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"MSDeviceCapabilities::GetResolutionEnumsCachedDeviceCapabilitiesVector",
                                      GuardFlag::kLowPermissionThread),
                    E_FAIL, [&]() -> HRESULT {
                      const CapabilityGroupView view =
                          LoadPersistedGroup(printer, reader, CapabilityGroup::kResolutions, kResolutionRecordsKey);
                      if (!view.IsValid()) return E_FAIL;
                      const size_t first = out.size();
                      out.resize(first + view.Count());
                      DWORD count = 0;
                      // No pass over the names is needed afterwards, because WriteText terminates
                      // each of them.
                      ResolutionRecordsAnswer(view, out.data() + first, &count);
                      // Success is S_OK here, while the paper and bin getters answer kVectorRead.
                      return S_OK;
                    });
}

HRESULT MSDeviceCapabilities::GetInputBinDataCachedDeviceCapabilitiesVector(HANDLE printer,
                                                                            AttributeBytesReader* reader,
                                                                            std::vector<_tag_InputBinRec>& out) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"MSDeviceCapabilities::GetInputBinDataCachedDeviceCapabilitiesVector",
                                      GuardFlag::kLowPermissionThread),
                    E_FAIL, [&]() -> HRESULT {
                      const CapabilityGroupView view =
                          LoadPersistedGroup(printer, reader, CapabilityGroup::kBins, kBinGroupKey);
                      if (!view.IsValid()) return E_FAIL;
                      for (DWORD i = 0; i < view.Count(); ++i) {
                        _tag_InputBinRec r;
                        // Copied into a local, so the blob needs no alignment. The structure must
                        // not grow beyond the 56 bytes of a stored bin record, or the last copy
                        // would run past the blob.
                        std::memcpy(&r, view.Record(i), sizeof(r));
                        r.name[std::size(r.name) - 1] = 0;
                        out.push_back(r);
                      }
                      return kVectorRead;
                    });
}
