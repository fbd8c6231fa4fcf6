// LanFaxSettings: the LAN-fax side of one PDEV. A fax-sending application hands over
// three blocks by private escape (recipients, options, a ready-made cover page); they
// become the fax job attributes of the printer's PJL dialect when the job's insertion
// queue is built, and the cover page goes into the stream at the page-settings callback
// of page 1. It also keeps the user's recipients file and fax preferences: the job
// ticket copies the file's recipients into the job model and then trims or deletes the
// file as the preferences say.
//
// One object per PDEV, used on the PDEV's thread; no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "common/datamodelids.h"
#include "ddi/printoem.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class FeatureServices;
class MsFeatureManager;
class ProductData;
class VOemPdev;

// Where the fax lines go: the PDEV's insertion queue (which sits above this folder).
class FaxLineQueue {
 public:
  virtual ~FaxLineQueue() = default;
  // Queues `bytes` as a text record (id 0, the queue's default page rule) for callback
  // `point`; false when the queue refuses it.
  virtual bool AddTextLine(LONG point, const ByteBuffer& bytes) = 0;
};

class LanFaxSettings {
 public:
  static constexpr DWORD kEscapeRecipients = 0xF43575CC;
  static constexpr DWORD kEscapeCoverSheet = 0xF43575CD;
  static constexpr DWORD kEscapeOptions = 0xF43575CF;

  // Escape block layouts (little-endian; UTF-16 texts zero-terminated inside their field).
  static constexpr DWORD kRecipientsHeaderBytes = 4;  // the count N
  static constexpr DWORD kEscapeRecordBytes = 102;    // number (47 chars), mailbox (4 chars)
  static constexpr DWORD kOptionsFixedBytes = 58;     // then the send-after text to the end
  // One record of the recipients file and of the block loaded from it.
  static constexpr DWORD kFileRecordBytes = 504;

  // Preference ids of the user's fax preferences.
  static constexpr LONG kPrefAddDuplicatePrompt = 351;
  static constexpr LONG kPrefRemovePrompt = 352;
  static constexpr LONG kPrefPersistRecipients = 353;
  static constexpr LONG kPrefPersistNotes = 354;

  LanFaxSettings();
  // The options block (it may hold a credit-card text) is zeroed before it is freed.
  virtual ~LanFaxSettings();
  LanFaxSettings(const LanFaxSettings&) = delete;
  LanFaxSettings& operator=(const LanFaxSettings&) = delete;

  // ---- EnablePDEV.
  void SetDriverInterface(IPrintOemDriverUni* driver) { driver_ = driver; }
  // The PDEV's answer for the driver-capability mask 0x7C0 (bit 0x200: PostScript kind).
  void SetCapabilityWord(uint64_t word) { capabilityWord_ = word; }
  void SetControllerFamily(uint32_t family) { controllerFamily_ = family; }
  // The job type (setting 36) of the PDEV's settings; 7894 is a fax job.
  void SetJobType(DWORD jobType) { jobType_ = jobType; }
  // Clears cover-sheet done and the VCPT-support flag.
  void ClearStateFlags();

  // The three fax escapes: S_OK when the block was kept, E_FAIL when refused (the first
  // output byte, when there is one, says 1 or 0), E_NOTIMPL for any other code. Sizes
  // and pointers are checked here; a second block of a kind is refused.
  HRESULT HandleFaxEscape(DWORD code, DWORD inSize, const void* in, DWORD outSize, void* out);

  // Queues the fax lines of the held blocks into `queue` when the job's insertion list
  // is built: the job-attribute form on family 8433, the comment form elsewhere. `pdev`
  // gives the job's settings (item 1); `features` is not used. Always true.
  bool InsertFaxJobAttributes(VOemPdev* pdev, MsFeatureManager* features, FaxLineQueue& queue,
                              ProductData* productData);
  // Command callback 5: writes a held cover page once, on page 1 (`pageCounter` is the
  // PDEV's). The write's result, or E_FAIL when nothing was written.
  HRESULT WriteCoverSheet(PDEVOBJ pdevobj, DWORD pageCounter);
  // ResetPDEV: takes `old`'s three blocks (old keeps none) and clears cover-sheet done.
  void TakeBuffersFrom(LanFaxSettings& old);
  // DisablePDEV: frees the blocks and forgets the driver interface.
  void ReleaseBuffers();
  // A fax line as the queue takes it: the text in the ANSI code page without its
  // terminator. Empty (refused) for an empty text.
  static ByteBuffer MakeFaxLine(const CXString& text);

  // ---- The recipients file and the preferences (callback 1, then the job ticket).
  // Stores the product data, family and product id, the printer's name and port, the
  // preferences key, the capability word and the driver name, then the file path.
  void Initialize(HANDLE printer, ProductData* productData);
  // <user's application folder>\Velto\vfd<CRC-32 of the name's UTF-16>.fax, or the file
  // directly in the profile folder when the application folder cannot be had.
  void BuildRecipientFilePath(const CXString& printerName);
  // The user's fax preference `id` (351-354, 333), false when absent or unknown.
  bool GetUserPreferenceFlag(LONG id) const;
  void SetPersistenceFlags(bool recipients, bool notes) {
    persistRecipients_ = recipients;
    persistNotes_ = notes;
  }

  // Reads the recipients file into the recipients block (replacing one received by
  // escape). True when read (also with no records); false, after SaveRecipients, when the
  // file is missing or older than version 5. The arguments are the ticket's, unused.
  virtual bool LoadRecipients(bool flag, int32_t reserved, bool flag2);
  // Copies the loaded recipients into the job model's fax recipients (332/377), then frees
  // the block.
  virtual void StoreRecipientsInDataModel(FeatureServices& services, int32_t reserved);
  // Applies the two persistence preferences to the file: deleted, or its recipients or
  // cover-sheet note emptied. A file or folder that is a symbolic link is left alone.
  virtual void SaveRecipients();

  // ---- What the object holds, for the PDEV and tests.
  const ByteBuffer* GetRecipients() const { return recipients_.get(); }
  const ByteBuffer* GetOptions() const { return options_.get(); }
  const ByteBuffer* GetCoverSheet() const { return coverSheet_.get(); }
  bool IsCoverSheetDone() const { return coverSheetDone_; }
  const CXString& GetRecipientFilePath() const { return recipientFilePath_; }
  const CXString& GetCoverSheetNote() const { return coverSheetNote_; }

 private:
  void FreeRecipients();
  void FreeOptions();
  void QueueJobAttributeForm(FaxLineQueue& queue, LONG point, DWORD featurePs);
  void QueueCommentForm(FaxLineQueue& queue, LONG point, const CXString& productId);
  CXString PreferencesKey() const;

  CXString valueNames_[4];  // 351-354
  CXString spareValueName_;  // 333
  HANDLE printer_ = nullptr;
  CXString printerName_, preferencesKey_, driverName_, portName_;
  IPrintOemDriverUni* driver_ = nullptr;  // not owned
  std::unique_ptr<ByteBuffer> coverSheet_;
  std::unique_ptr<ByteBuffer> recipients_;
  std::unique_ptr<ByteBuffer> options_;
  uint64_t capabilityWord_ = 0;
  bool coverSheetDone_ = false;
  CXString recipientFilePath_;
  bool persistRecipients_ = false;
  bool reservedFlag_ = false;
  bool persistNotes_ = false;
  CXString coverSheetNote_;
  uint32_t controllerFamily_ = 5001;
  ProductData* productData_ = nullptr;  // the workflow module's
  CXString productId_;
  DWORD jobType_ = 5001;
  bool vcptSupport_ = false;
  double vcptLevel_ = 0;
};
