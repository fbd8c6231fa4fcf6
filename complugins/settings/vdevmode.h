// VDevmode: the plug-in's private DEVMODE part (5956 bytes, signature 'VLN1', a CRC and
// a property bag) and the settings reader built on it.
//
// The part arrives inside DEVMODEs that applications made, so every offset, size, count
// and length is checked against the real bytes before it is read, and nothing is read or
// written past the end of the part or of the DEVMODE. A part that fails its checks is
// not there (wrong place, size or signature) or reads as holding no property (wrong CRC).
//
// Property 1 holds the settings blob of PersistentAttributes; the typed getters of
// AttributeBytesReader read its DocProp name space through the list slots below.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

#include "common/voempdev.h"
#include "ddi/devmode.h"
#include "ddi/printoem.h"
#include "v2util/attributebytes.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/exceptions.h"
#include "v2util/persistentattributes.h"
#include "win/types.h"

class ApplicationFeatureServicesBase;
class ProductData;

// Byte layout of the private part, all fields little-endian. The part may start at any
// address inside a DEVMODE, so the code reads and writes it byte-wise through
// offsetof(VDevmodeOemPart, ...) and never through a pointer to this struct.
struct VDevmodeOemPart {
  DWORD size;            // 5956
  DWORD signature;       // 'VLN1' as a number (first character in the high byte)
  DWORD version;         // 1
  DWORD dataSize;        // 5900: bytes from the CRC to the end
  int8_t duplexOverride; // not 0: copied, sign-extended, into dmDuplex at each callback
  BYTE reserved[39];
  DWORD crc;             // Crc32::GetCrc of the 5896 bytes from `count` to the end
  WORD count;            // number of entries
  BYTE entries[5894];    // {u16 id, u16 length, bytes}, ascending ids, then zero fill
};
static_assert(sizeof(VDevmodeOemPart) == 5956);
static_assert(offsetof(VDevmodeOemPart, size) == 0 && offsetof(VDevmodeOemPart, signature) == 4);
static_assert(offsetof(VDevmodeOemPart, version) == 8 && offsetof(VDevmodeOemPart, dataSize) == 12);
static_assert(offsetof(VDevmodeOemPart, duplexOverride) == 16 && offsetof(VDevmodeOemPart, reserved) == 17);
static_assert(offsetof(VDevmodeOemPart, crc) == 56 && offsetof(VDevmodeOemPart, count) == 60);
static_assert(offsetof(VDevmodeOemPart, entries) == 62);
// The part starts with the header every plug-in part has.
static_assert(offsetof(VDevmodeOemPart, size) == offsetof(OEM_DMEXTRAHEADER, dwSize) &&
              offsetof(VDevmodeOemPart, signature) == offsetof(OEM_DMEXTRAHEADER, dwSignature) &&
              offsetof(VDevmodeOemPart, version) == offsetof(OEM_DMEXTRAHEADER, dwVersion));

// Ids of the property bag (16-bit).
struct VDevmodePropertyId {
  enum : WORD {
    SettingsBlob = 1,         // PersistentAttributes state of all settings name spaces
    ApplicationFileName = 2,  // text: file name of the printing application
    UserName = 4,             // text
    InputBin = 11,            // 16-bit input-bin number for dmDefaultSource
    CarriedOver14 = 14,       // 14, 15, 16 and 18 travel unchanged across ResetPDEV
    CarriedOver15 = 15,
    CarriedOver16 = 16,
    CarriedOver18 = 18,
    ClientText = 22,          // text used by the job ticket
    SettingsHash = 23,        // Hash32 of the DocProp list in property 1 (long form)
  };
};

class VDevmode : public AttributeBytesReader {
 public:
  static constexpr DWORD kPartSize = 5956;
  static constexpr DWORD kSignature = 0x564C4E31;  // 'V' 'L' 'N' '1'
  static constexpr DWORD kVersion = 1;
  static constexpr DWORD kDataSize = 5900;
  static constexpr DWORD kCrcOffset = offsetof(VDevmodeOemPart, crc);
  static constexpr DWORD kBagOffset = offsetof(VDevmodeOemPart, count);       // first byte under the CRC
  static constexpr DWORD kBagBytes = kPartSize - kBagOffset;                  // 5896
  static constexpr DWORD kEntriesOffset = offsetof(VDevmodeOemPart, entries);
  static_assert(kDataSize == kPartSize - kCrcOffset && kBagBytes == 5896);
  // Smallest DEVMODE public part that can carry a private part (the DEVMODEW record).
  static constexpr DWORD kMinPublicSize = sizeof(DEVMODEW);
  // Cache names of the process-wide list cache.
  static constexpr const WCHAR* kDocPropListCacheName = u"VDevmodeDocPropABILCache";
  static constexpr const WCHAR* kDeviceCapsListCacheName = u"VDevmodeDeviceCapsABILCache";

  // An unattached reader; attach later with AttachToDevmode.
  VDevmode();
  // A reader attached at once to `devmode` (not owned). The DEVMODE must hold dmSize +
  // dmDriverExtra bytes; use AttachToDevmode with a buffer size where that is not known.
  // Throws ExceptionInvalidArgumentNullPointer for a null DEVMODE. `flag` has no effect.
  explicit VDevmode(DEVMODEW* devmode, bool flag = true);
  // Frees the list and the bag; never writes to the DEVMODE (unsaved changes are lost).
  ~VDevmode() override;
  VDevmode(const VDevmode&) = delete;
  VDevmode& operator=(const VDevmode&) = delete;

  // ---- Locating and checking the part.
  // The private part inside `devmode`, or null when it has none (found through the core
  // driver's private-size word at offset 114, then 8, of the driver-private data). Trusts
  // dmSize + dmDriverExtra as the DEVMODE's extent. Throws for a null DEVMODE.
  static BYTE* GetOemDevmodeFromDevmode(DEVMODEW* devmode);
  // As above for a DEVMODE of `bufferBytes` real bytes: null when the buffer cannot hold
  // the DEVMODE it claims to be (IsDevmodeWithinBuffer). Null DEVMODE: null.
  static BYTE* GetOemDevmodeFromDevmode(DEVMODEW* devmode, size_t bufferBytes);
  // True when `bufferBytes` hold the public record (at least 220 bytes) and the dmSize +
  // dmDriverExtra bytes the DEVMODE claims.
  static bool IsDevmodeWithinBuffer(const DEVMODEW* devmode, size_t bufferBytes);

  // Binds the reader to `devmode`: terminates dmDeviceName and dmFormName in their last
  // character, locates the part and, when it has size 5956 and signature 'VLN1', resets
  // the bag and the list. Answers true when the part holds data (CRC or count not 0);
  // false for a null DEVMODE, a DEVMODE without part (the former binding stays) or an
  // empty part. `flag` has no effect.
  bool AttachToDevmode(DEVMODEW* devmode, bool flag = true);
  // As above for a DEVMODE of `bufferBytes` real bytes; a DEVMODE that does not fit its
  // buffer is left untouched and answers false.
  bool AttachToDevmode(DEVMODEW* devmode, bool flag, size_t bufferBytes);

  // ---- The property bag.
  // Reads the bag from the part once (through the process-wide cache when an identical
  // part was parsed before). False when there is no part or its CRC is wrong; such a part
  // reads as holding no property until the next attach.
  bool LoadPropertyBag();
  // The value of property `id`, or null. Owned by the bag (valid until the next
  // SetProperty of that id, attach or destruction); never changed in place.
  const ByteBuffer* GetProperty(WORD id);
  // Property `id` read as UTF-16 text into `out`; false (out unchanged) when absent.
  bool GetPropertyString(WORD id, CXString& out);
  static constexpr WORD kPropertyUserName = 4;  // the user name property
  // Stores a copy of `value` under `id` (always true). Setting the settings blob (1)
  // also drops the kept list and refreshes the settings hash (23).
  bool SetProperty(WORD id, const ByteBuffer& value);
  // Hash32 of the serialised DocProp list held in a settings blob.
  static DWORD HashDocPropSettings(const ByteBuffer& settingsBlob);
  // Writes a changed bag into the part (ascending ids, fresh CRC). True when nothing was
  // changed or the write succeeded; false when there is no part or the entries do not fit
  // the 5896 bytes (the part and the changes are then kept as they were). `flag` has no
  // effect.
  bool SavePropertyBag(bool flag = true);

  // ---- Whole-part operations for the DevMode method (parts of 5956 bytes).
  // Writes an empty part (header, everything else zero). Throws for a null pointer.
  static void ClearOemDevmode(void* part);
  // Copies a part: with equal signatures, min(5956, source's size field) bytes over a
  // cleared target, then the header is stamped again (signature as copied); otherwise the
  // target is only cleared. False when either pointer is null. Trusts the source to hold
  // as many bytes as its size field says (at most 5956).
  static bool CopyOemDevmode(const void* source, void* target);
  // As above with the real sizes of both buffers: the copy never reads past
  // `sourceBytes`; a source too short for its header counts as another signature. False
  // (nothing written) when the target is shorter than 5956 bytes.
  static bool CopyOemDevmode(const void* source, size_t sourceBytes, void* target, size_t targetBytes);
  // Stamps size 5956, signature 'VLN1', version 1 and data size 5900 on a part (the
  // merge step of the DevMode method). A null pointer does nothing.
  static void StampOemDevmodeHeader(void* part);
  // Sets Letter or A4 in `devmode` by the user's country (LOCALE_ICOUNTRY): countries
  // 0-2, 50-59 and 500-599, and a failing query, get Letter. Null does nothing.
  static void SetDefaultPaperForLocale(DEVMODEW* devmode);
  // Makes the paper fields of `devmode` (dmPaperSize, dmPaperWidth, dmPaperLength,
  // dmFormName and their dmFields bits) agree with one page size of `services`, found by
  // paper id, then form name, then size (tenths of a millimetre); a paper that matches
  // nothing becomes the default paper of the measurement system. False only when no page
  // size was found and there are no services. `reader` is not used. Defined in
  // vdevmode-papervalidation.cpp.
  static bool ValidatePaperSize(VDevmode& reader, HANDLE printer, DEVMODEW* devmode,
                                ApplicationFeatureServicesBase* services);

  // ---- Private escapes: single settings of the job, answered from the DocProp list of
  // `reader` (the job's DEVMODE). The input's first 32-bit word is a feature number F
  // unless said otherwise; every size is checked before anything is read, and the output
  // is written only on success.
  static constexpr DWORD kEscapeGetOption = 0xF4357568;     // option value id of F -> 4-byte output
  static constexpr DWORD kEscapeGetInteger = 0xF4357569;    // integer of F -> 4-byte output
  static constexpr DWORD kEscapeGetBoolean = 0xF435756B;    // boolean of F -> 1-byte output
  static constexpr DWORD kEscapeOptionAnswer = 0xF435756C;  // option value id of F as the answer
  static constexpr DWORD kEscapeIntegerAnswer = 0xF435756D; // integer of F as the answer
  static constexpr DWORD kEscapePaperSize = 0xF435756E;     // paper collection F (477, 478): length << 16 | width
  static constexpr DWORD kEscapeBooleanAnswer = 0xF435756F; // boolean of F as the answer, 0 or 1
  static constexpr DWORD kEscapePageSize = 0xF4357570;      // paper collection F (477, 478): page-size value id
  static constexpr DWORD kEscapePrintableArea = 0xF4357571; // {width, height} pixels -> printable height << 16 | width
  // Answers one of the codes above: 1 or the value the code answers with, E_FAIL when a
  // condition fails (short or missing buffer, absent setting where one is needed, another
  // paper collection), E_NOTIMPL for any other code. `surface` (Unidrv's, its device
  // handle the DEVOBJ) and `product` serve the printable area; either may be null, and
  // the page then comes back as it was asked for. Sizes in tenths of a millimetre.
  static LONG HandlePrivateEscape(VDevmode& reader, SURFOBJ* surface, DWORD escape, DWORD inSize, const void* in,
                                  DWORD outSize, void* out, ProductData* product);

  // ---- Settings lists (virtual slots 1, 2, 4 and 5 of the reader).
  const AttributeBytesIndexedList* GetDocPropIndexedListConst() override;
  AttributeBytesIndexedList* GetDocPropIndexedList() override;
  AttributeBytesIndexedList* GetIndexedListForNameSpace(AttributeBytesNameSpacesId nameSpace) override;
  // The settings list of a name space, built from property 1 (or the process-wide cache)
  // and kept until another name space is asked for, property 1 is set, or the next
  // attach. Never null: a part without settings gives an empty list.
  AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& nameSpace) override;

  // A reader on the devobj's public DEVMODE whose DocProp list comes from the PDEV's
  // item 22 when that holds a list, else is parsed once and stored there, so that the
  // many DDI calls of one job parse the settings once. Throws
  // ExceptionInvalidArgumentNullPointer for a null devobj or PDEV.
  static std::unique_ptr<VDevmode> VDevmodeWithCachingInPdev(PDEVOBJ devobj, VOemPdev* pdev);

  // ---- State, for the device-capability code and tests.
  DEVMODEW* GetDevmode() const { return devmode_; }
  BYTE* GetOemPart() const { return part_; }
  // A valid part was found at the last attach.
  bool IsAttached() const { return attached_; }
  bool IsDirty() const { return dirty_; }
  // The name space of the kept list, -1 when none.
  LONG GetCachedNameSpaceId() const { return cachedNameSpace_; }

 private:
  void ResetBinding();
  void DropCachedList();
  // True when the part is empty (CRC and count 0) or its CRC matches its bytes.
  bool PartCrcIsValid() const;
  void AdoptDocPropListState(const ByteBuffer& state);
  [[noreturn]] static void ThrowNullPointer(const WCHAR* context);

  std::map<WORD, std::shared_ptr<ByteBuffer>> bag_;
  BYTE* part_ = nullptr;
  DEVMODEW* devmode_ = nullptr;
  std::unique_ptr<AttributeBytesIndexedList> cachedList_;
  LONG cachedNameSpace_ = -1;
  bool dirty_ = false;
  bool attached_ = false;
  bool bagNeedsLoad_ = false;
  bool useProcessWideCaches_ = true;
};
