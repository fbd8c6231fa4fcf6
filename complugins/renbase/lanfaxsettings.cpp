// LanFaxSettings: the escape blocks, the fax job attributes and the cover page. The
// recipients file is in lanfaxsettings-recipients.cpp.
#include "renbase/lanfaxsettings.h"

#include <algorithm>
#include <cstring>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "common/printertext.h"
#include "common/voempdev.h"
#include "settings/vdevmode.h"
#include "v2util/number.h"
#include "v2util/productdata.h"
#include "win/littleendian.h"

namespace {


// Options block fields (byte offsets).
constexpr DWORD kOptConfirmation = 0;
// The offsets here join up: the prefix takes 14 + 2 x 5 = 24, the credit card 24 + 2 x 17 = 58,
// and there the send-after text begins. This is the same 58 that HandleFaxEscape demands as the
// smallest options block.
constexpr DWORD kOptResolution = 4;
constexpr DWORD kOptTransmission = 8;
constexpr DWORD kOptSendLater = 12;
constexpr DWORD kOptPrefix = 14, kPrefixChars = 5;
constexpr DWORD kOptCreditCard = 24, kCreditCardChars = 17;
constexpr DWORD kOptSendAfter = 58;
// Escape recipient record fields.
constexpr DWORD kRecNumber = 0, kNumberChars = 47;
// Follows the 47 number characters (94 bytes) and fills the 102-byte record with its own 8 bytes.
constexpr DWORD kRecMailbox = 94, kMailboxChars = 4;

// A UTF-16 text read from `bytes` at `offset`, at most `maxChars` characters and never
// past `size`, up to its first zero.
CXString ReadField(const BYTE* bytes, DWORD size, DWORD offset, DWORD maxChars) {
  std::u16string text;
  for (DWORD i = 0; i < maxChars; ++i) {
    // Computed in 64 bits so that a large offset cannot wrap around and pass the size test. An odd
    // last byte is left unread, since a character needs two.
    const uint64_t at = static_cast<uint64_t>(offset) + 2ull * i;
    if (at + 2 > size) break;
    const WCHAR c = static_cast<WCHAR>(LittleEndian::ReadWord(bytes + at));
    if (c == 0) break;
    text.push_back(c);
  }
  return CXString(std::move(text));
}

// An outside text as it may enter a fax line.
CXString ReadFaxText(const BYTE* bytes, DWORD size, DWORD offset, DWORD maxChars) {
  // Texts of both blocks reach the printer lines through here. A new field should be read this way
  // too, because the values are placed inside PJL and quoted strings.
  return SanitizePrinterText(ReadField(bytes, size, offset, maxChars));
}

DWORD ReadDword(const ByteBuffer& block, DWORD offset) {
  // A field that does not fit reads as 0, which the option mappings below treat like any unknown
  // value and turn into their default.
  return offset + 4 <= block.getDword() ? LittleEndian::ReadDword(block.getLpbyte() + offset) : 0;
}

// The escape recipients of a block: its count N and the records that really fit.
struct EscapeRecipients {
  DWORD count = 0;    // N as the block says
  DWORD records = 0;  // records held: N bounded by the block's size
};
// Both numbers are kept because they answer different questions: `count` decides whether fax lines
// are written at all, `records` limits the loops. A block of 208 bytes that claims 3 recipients
// gives count 3 and records (208 - 4) / 102 = 2.
EscapeRecipients CountRecipients(const ByteBuffer& block) {
  EscapeRecipients r;
  r.count = ReadDword(block, 0);
  const DWORD fit = block.getDword() >= LanFaxSettings::kRecipientsHeaderBytes
                        ? (block.getDword() - LanFaxSettings::kRecipientsHeaderBytes) / LanFaxSettings::kEscapeRecordBytes
                        : 0;
  r.records = std::min(r.count, fit);
  return r;
}

struct RecipientFields {
  CXString number, mailbox;
};
// `index` must be below the `records` of CountRecipients. Record 1 starts at 4 + 102 = 106, with
// its mailbox at 200.
RecipientFields ReadRecipient(const ByteBuffer& block, DWORD index) {
  const DWORD base = LanFaxSettings::kRecipientsHeaderBytes + index * LanFaxSettings::kEscapeRecordBytes;
  const BYTE* b = block.getLpbyte();
  const DWORD size = block.getDword();
  return {ReadFaxText(b, size, base + kRecNumber, kNumberChars), ReadFaxText(b, size, base + kRecMailbox, kMailboxChars)};
}

// Only the exact text "0" means no mailbox; "00" is treated as one.
bool HasMailbox(const CXString& mailbox) { return !mailbox.IsEmpty() && !(mailbox == u"0"); }

struct FaxOptions {
  DWORD confirmation = 0, resolution = 0, transmission = 0;
  bool sendLater = false;
  CXString prefix, creditCard, sendAfter;
};
// Turns the raw block into values that both line forms share. The send-after length comes from
// what is left of the block: 70 bytes leave (70 - 58) / 2 = 6 characters, and a block of exactly
// 58 bytes gives an empty text.
FaxOptions ReadOptions(const ByteBuffer& block) {
  FaxOptions o;
  const BYTE* b = block.getLpbyte();
  const DWORD size = block.getDword();
  o.confirmation = ReadDword(block, kOptConfirmation);
  o.resolution = ReadDword(block, kOptResolution);
  o.transmission = ReadDword(block, kOptTransmission);
  o.sendLater = size > kOptSendLater && b[kOptSendLater] != 0;
  o.prefix = ReadFaxText(b, size, kOptPrefix, kPrefixChars);
  o.creditCard = ReadFaxText(b, size, kOptCreditCard, kCreditCardChars);
  // The send-after text has no field of its own: it ends with the block.
  o.sendAfter = ReadFaxText(b, size, kOptSendAfter, size > kOptSendAfter ? (size - kOptSendAfter) / 2 : 0);
  return o;
}

void Queue(FaxLineQueue& queue, LONG point, const CXString& text) {
  const ByteBuffer line = LanFaxSettings::MakeFaxLine(text);
  if (!line.isEmpty()) queue.AddTextLine(point, line);
}

// The newline ends the PJL command, so each attribute is a line of its own: @PJL SET
// JOBATTR="@FARE=FINE".
CXString JobAttribute(const CXString& value) { return CXString(u"@PJL SET JOBATTR=\"") + value + u"\"\n"; }

// Copies `in` into a new block, or null when it cannot be had.
std::unique_ptr<ByteBuffer> CopyBlock(const void* in, DWORD size) {
  // Turns a failed allocation into null, so that the escape answers E_FAIL instead of throwing.
  try {
    return std::make_unique<ByteBuffer>(in, size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Accepts a null pointer. Only the options go through here; the other two blocks are simply
// released.
void ZeroAndFree(std::unique_ptr<ByteBuffer>& block) {
  if (block && !block->isEmpty()) std::memset(block->getLpbyte(), 0, block->getDword());
  block.reset();
}

}  // namespace

// Listed in the order of the preference ids 351 to 354, because GetUserPreferenceFlag indexes by
// id - 351.
LanFaxSettings::LanFaxSettings()
    : valueNames_{CXString(u"AddDupRecPrompt"), CXString(u"RemoveRecPrompt"), CXString(u"PersistRecipients"),
                  CXString(u"PersistCoversheetNotes")} {}

// The call is needed because the smart pointer would free the options without zeroing them first.
LanFaxSettings::~LanFaxSettings() { FreeOptions(); }

// The held blocks and vcptLevel_ are not touched, so the level has a meaning only while
// vcptSupport_ is true.
void LanFaxSettings::ClearStateFlags() {
  coverSheetDone_ = false;
  vcptSupport_ = false;
}

// recipients_ is one slot for two layouts: the block received by escape and the one loaded from
// the recipients file. The line builders expect the first, StoreRecipientsInDataModel the second.
void LanFaxSettings::FreeRecipients() { recipients_.reset(); }
void LanFaxSettings::FreeOptions() { ZeroAndFree(options_); }

// The code picks the member to fill and the least size it needs; the checks then run in order and
// only the last branch stores a copy. An unknown code returns before anything is written to `out`.
HRESULT LanFaxSettings::HandleFaxEscape(DWORD code, DWORD inSize, const void* in, DWORD outSize, void* out) {
  std::unique_ptr<ByteBuffer>* slot = nullptr;
  DWORD minimum = 1;
  switch (code) {
    case kEscapeRecipients:
      slot = &recipients_;
      minimum = kRecipientsHeaderBytes;
      break;
    case kEscapeCoverSheet:
      slot = &coverSheet_;
      break;
    case kEscapeOptions:
      slot = &options_;
      minimum = kOptionsFixedBytes;
      break;
    default:
      return E_NOTIMPL;
  }
  HRESULT hr = S_OK;
  if (!in || inSize < minimum) {
    hr = E_FAIL;
  } else if ((outSize != 0 || out) && (outSize != 1 || !out)) {
    hr = E_FAIL;  // the only answer given back is one status byte
  } else if (*slot) {
    hr = E_FAIL;  // the first block of a kind counts
  } else {
    *slot = CopyBlock(in, inSize);
    if (!*slot) hr = E_FAIL;
  }
  // Also runs after a refusal: with an output size of 4 the call fails, yet the first byte is set
  // to 0.
  if (out && outSize >= 1) static_cast<BYTE*>(out)[0] = hr == S_OK ? 1 : 0;
  return hr;
}

ByteBuffer LanFaxSettings::MakeFaxLine(const CXString& text) {
  if (text.IsEmpty()) return ByteBuffer();
  const std::string ansi = text.GetAsMultiByte();
  return ByteBuffer(ansi.data(), static_cast<DWORD>(ansi.size()));
}

// Reads the print language and the VCPT data first, then hands over to one of the two line forms.
// Only the job-attribute form uses the language, and only the comment form the product id.
bool LanFaxSettings::InsertFaxJobAttributes(VOemPdev* pdev, MsFeatureManager*, FaxLineQueue& queue,
                                            ProductData* productData) {
  // The job's settings as the PDEV was enabled or reset.
  ByteBuffer devmodeCopy;
  // Kept when there is no usable devmode; the language line is then left out unless this equals
  // kPrintLanguagePostScript.
  DWORD pdlSwitch = 5001;
  // The size test comes before the cast, so the copy is treated as a DEVMODEW only when it holds a
  // whole one.
  if (pdev && pdev->GetItem(PdevItemId::Devmode, devmodeCopy) && devmodeCopy.getDword() >= sizeof(DEVMODEW)) {
    VDevmode settings;
    if (settings.AttachToDevmode(reinterpret_cast<DEVMODEW*>(devmodeCopy.getLpbyte()), true, devmodeCopy.getDword()) &&
        !settings.IsAttributeBytesListEmpty())
      pdlSwitch = settings.GetOptionValueFromAttributeBytes(kFeaturePrintLanguage);
  }
  CXString productId;
  if (productData) {
    const CXString vcpt = productData->GetInfo(CXString(u"VCPT_SUPPORT"));
    if (!vcpt.IsEmpty()) {
      vcptSupport_ = true;
      vcptLevel_ = Number(vcpt).GetDoubleValue();
    }
    productId = productData->GetPrinterProductUniqueId();
  }
  const LONG point = (capabilityWord_ & msdriver::kKindPostScript) ? 1 : 2;
  if (controllerFamily_ == kFamilyD) {
    QueueJobAttributeForm(queue, point, pdlSwitch);
  } else {
    QueueCommentForm(queue, point, productId);
  }
  return true;
}

// Needs a recipients block even for the language line. When the count is 0, the job is no fax or
// there are no options, the fax attributes are left out but the language line can still follow.
void LanFaxSettings::QueueJobAttributeForm(FaxLineQueue& queue, LONG point, DWORD pdlSwitch) {
  if (!recipients_) return;
  const EscapeRecipients r = CountRecipients(*recipients_);
  if (r.count != 0 && jobType_ == kJobFax && options_) {
    const FaxOptions o = ReadOptions(*options_);
    switch (o.resolution) {
      case 8110: Queue(queue, point, JobAttribute(u"@FARE=NORMAL")); break;
      case 8112: Queue(queue, point, JobAttribute(u"@FARE=SUPERFINE")); break;
      case 8113: Queue(queue, point, JobAttribute(u"@FARE=ULTRAFINE")); break;
      default: Queue(queue, point, JobAttribute(u"@FARE=FINE")); break;
    }
    // 8220 gives OFF and 8222 ONERROR; anything else, including 0, gives ON.
    const WCHAR* confirmation = o.confirmation == 8220 ? u"OFF" : o.confirmation == 8222 ? u"ONERROR" : u"ON";
    Queue(queue, point, JobAttribute(CXString(u"@TRRE=") + confirmation));
    Queue(queue, point, JobAttribute(u"@TXHE=ON"));
    WCHAR transmission = u'0';
    switch (o.transmission) {
      case 8102: transmission = u'1'; break;
      case 8108: transmission = u'2'; break;
      case 8107: transmission = u'3'; break;
      case 8109: transmission = u'4'; break;
      default: break;
    }
    for (DWORD i = 0; i < r.records; ++i) {
      const RecipientFields f = ReadRecipient(*recipients_, i);
      CXString entry(u"@FAEN=");
      // Prefix "9", number "5551234", transmission 8102 and mailbox "12" give
      // @FAEN=9-5551234{20}{31}{40012}: the digit after {3 is the transmission and the mailbox is
      // padded with zeros to four characters.
      entry += o.prefix.IsEmpty() ? f.number : o.prefix + u"-" + f.number;
      entry += u"{20}{3";
      entry += transmission;
      entry += u"}";
      if (HasMailbox(f.mailbox)) {
        CXString mailbox = f.mailbox;
        while (mailbox.GetLength() < 4) mailbox = CXString(u"0") + mailbox;
        entry += CXString(u"{4") + mailbox + u"}";
      }
      Queue(queue, point, JobAttribute(entry));
    }
    if (o.sendLater) Queue(queue, point, JobAttribute(CXString(u"@DESE=") + o.sendAfter));
  }
  // Has to be queued last, since PJL commands end once a language is entered. It uses point 1
  // whatever `point` is.
  if (pdlSwitch == kPrintLanguagePostScript) Queue(queue, 1, CXString(u"@PJL ENTER LANGUAGE=POSTSCRIPT\n"));
}

// Unlike the job-attribute form this one writes all or nothing: without recipients, options or a
// fax job, no line is queued.
void LanFaxSettings::QueueCommentForm(FaxLineQueue& queue, LONG point, const CXString& productId) {
  if (!recipients_) return;
  const EscapeRecipients r = CountRecipients(*recipients_);
  if (r.count == 0 || jobType_ != kJobFax || !options_) return;
  static const WCHAR* const kQuotedMailbox[] = {u"KP01", u"KP02", u"KP03", u"KP04", u"KP05"};
  // A match has two effects: the mailbox value is put in quotes, and the PJL lead is used even on
  // a PostScript printer.
  const bool quotedMailbox = std::any_of(std::begin(kQuotedMailbox), std::end(kQuotedMailbox),
                                         [&](const WCHAR* id) { return productId == id; });
  const bool postScript = (capabilityWord_ & msdriver::kKindPostScript) && !quotedMailbox;
  // Each line: the form's lead, the attribute and its value, then ";\n".
  const CXString lead(postScript ? u"%%" : u"@PJL COMMENT ");
  // For resolution 8112 this gives "%%OID_ATT_FAX_RESOLUTION 2;" in PostScript and "@PJL COMMENT
  // OID_ATT_FAX_RESOLUTION 2;" otherwise.
  auto line = [&](const WCHAR* attribute, const CXString& value) {
    Queue(queue, point, lead + attribute + u" " + value + u";\n");
  };
  auto quoted = [](const CXString& value) { return CXString(u"\"") + value + u"\""; };

  const FaxOptions o = ReadOptions(*options_);
  // Tells whether the cover page is held at this moment. WriteCoverSheet releases it, so the lines
  // must be built before the page is written.
  line(u"OID_ATT_FAX_COVER_SHEET", CXString(coverSheet_ ? u"TRUE" : u"FALSE"));
  line(u"OID_ATT_FAX_CONFIRMATION_SHEET", CXString(o.confirmation == 8221 ? u"TRUE" : u"FALSE"));
  // This form has three levels: 8113, which the other form sends as ULTRAFINE, becomes "1" here
  // like any unlisted value.
  line(u"OID_ATT_FAX_RESOLUTION", CXString(o.resolution == 8110 ? u"0" : o.resolution == 8112 ? u"2" : u"1"));
  const WCHAR* faxType = o.transmission == 8100   ? u"OID_VAL_FAX_TYPE_G3_FORCED_4800"
                         : o.transmission == 8102 ? u"OID_VAL_FAX_TYPE_G3_14400"
                                                  : u"OID_VAL_FAX_TYPE_G3_AUTO";
  line(u"OID_ATT_FAX_TYPE", CXString(faxType));
  if (!o.creditCard.IsEmpty()) line(u"OID_ATT_CREDIT_CARD", quoted(o.creditCard));
  if (o.sendLater) line(u"OID_ATT_JOB_FAX_AFTER", quoted(o.sendAfter));
  for (DWORD i = 0; i < r.records; ++i) {
    const RecipientFields f = ReadRecipient(*recipients_, i);
    // The prefix is joined with a comma here, "9,5551234", where the job-attribute form uses a
    // hyphen. A mailbox line comes directly after the number it was stored with.
    line(u"OID_ATT_FAX_DESTINATION_PHONE", quoted(o.prefix.IsEmpty() ? f.number : o.prefix + u"," + f.number));
    if (HasMailbox(f.mailbox)) line(u"OID_ATT_FAX_MAILBOX", quotedMailbox ? quoted(f.mailbox) : f.mailbox);
  }
}

HRESULT LanFaxSettings::WriteCoverSheet(PDEVOBJ pdevobj, DWORD pageCounter) {
  // Once done, later calls write nothing, even if a new block has arrived by escape, until
  // ClearStateFlags or TakeBuffersFrom clears the flag.
  if (coverSheetDone_) return E_FAIL;
  if (coverSheet_) {
    // A block that comes once page 2 has started is given up: a cover page in the middle
    // of the fax would be sent as one of its pages.
    if (pageCounter > 1 || !driver_) {
      coverSheet_.reset();
      coverSheetDone_ = true;
      return E_FAIL;
    }
    DWORD written = 0;
    const HRESULT hr = driver_->DrvWriteSpoolBuf(pdevobj, coverSheet_->getLpbyte(), coverSheet_->getDword(), &written);
    // Released whatever the write returned, so a failed write is reported once and not tried
    // again.
    coverSheet_.reset();
    coverSheetDone_ = true;
    return hr;
  }
  // Without a block the chance stays open through page 1; from page 2 on it is closed for good, so
  // a late block is not written.
  if (pageCounter > 1) coverSheetDone_ = true;
  return E_FAIL;
}

void LanFaxSettings::TakeBuffersFrom(LanFaxSettings& old) {
  // With the object itself as source, FreeOptions below would destroy the options it is meant to
  // keep.
  if (&old == this) return;
  coverSheet_ = std::move(old.coverSheet_);
  recipients_ = std::move(old.recipients_);
  // Comes before the move, because assigning over held options would free them without zeroing.
  // The driver interface is not taken over and has to be set on the new object.
  FreeOptions();
  options_ = std::move(old.options_);
  coverSheetDone_ = false;
}

void LanFaxSettings::ReleaseBuffers() {
  coverSheet_.reset();
  FreeRecipients();
  FreeOptions();
  // The interface is not owned, so it is only forgotten. A cover page that arrives after this is
  // dropped by WriteCoverSheet.
  driver_ = nullptr;
}
