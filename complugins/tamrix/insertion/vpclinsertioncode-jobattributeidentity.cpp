// Identity, accounting, render mode, host address and print-quality lines of the
// job-attribute header. The accounting passcodes are plain only while their lines are
// made: they are scrambled at once and never traced.
#include <vector>

#include "common/datamodelids.h"
#include "common/passcodescramblers.h"
#include "renbase/accountingjobinfo.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode-jobattribute.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2coms/ipaddress.h"
#include "v2core/identifiers.h"
#include "v2util/dataencrypter.h"
#include "v2util/devicesettings.h"
#include "v2util/printer.h"
#include "v2util/productdata.h"

using jobattr::Attr;
using jobattr::AttrF;

namespace {

// Queues the PJL lines that tell the printer who sent the job, how it is accounted for, where it
// came from and at what quality it prints. Its three VPCLInsertionCode methods append to the
// caller's insertion list and share the job state in members such as reader_, productId_ and
// colourMode_. The identity part stops early without a settings reader or accounting data, while
// the quality part falls back to unset values and still writes its built-in rows. A command
// supplied by the product data takes the place of the matching built-in rows.
constexpr DWORD kDeviceAccounting = 814;
constexpr DWORD kDeviceAccountingOn = 9815;
constexpr DWORD kCollectionQuality = 209;
constexpr DWORD kCollectionPrintQuality = 769;
constexpr DWORD kFeatureQualityLevel = 758;
constexpr DWORD kFeatureTrimMargin = 759;
constexpr DWORD kFeatureTrim = 970;
constexpr DWORD kTrimOn = 10297;
constexpr DWORD kFeatureImageAdaptation = 767;
constexpr DWORD kImageAdaptationOn = 9735;
constexpr DWORD kImageAdaptationOff = 9736;

constexpr int32_t kPrintModeFine = 5478;
constexpr int32_t kPrintModeQuality = 5479;

// Lines of the print-mode entry: image adaptation (null: none), resolution, drawing mode,
// bits per pixel.
CXString PrintModeLines(const WCHAR* adapt, int resolution, const WCHAR* drawing, int bits) {
  CXString text;
  // With a null `adapt` the text stays empty here, so the entry starts at the resolution line.
  if (adapt) text.Format(u"@PJL SET IMAGEADAPT=%s\n", adapt);
  // Appending rather than formatting keeps an IMAGEADAPT line that is already in the text.
  text.AppendFormat(u"@PJL SET RESOLUTION=%d\n@PJL SET RET=ON\n", resolution);
  text += Attr(CXString(u"DRDM=") + drawing);
  text.AppendFormat(u"@PJL SET BITSPERPIXEL=%d\n", bits);
  return text;
}

CXString Triple(const WCHAR* kind, int t, int g, int i) {
  CXString text;
  // The kind lands between the letter and the R of each variable name: Scr(4, 4, 4) passes "SC"
  // and gives @TSCR=4, @GSCR=4 and @ISCR=4, one line each.
  text.Format(u"@PJL SET JOBATTR=\"@T%sR=%d\"\n@PJL SET JOBATTR=\"@G%sR=%d\"\n@PJL SET JOBATTR=\"@I%sR=%d\"\n", kind,
              t, kind, g, kind, i);
  return text;
}
CXString Scr(int t, int g, int i) { return Triple(u"SC", t, g, i); }
CXString Cpr(int t, int g, int i) { return Triple(u"CP", t, g, i); }
CXString Ucr(int t, int g, int i) { return Triple(u"UC", t, g, i); }

// `_wtoi`: leading blanks and a sign, digits up to the first other character, 0 without.
int WideToInt(const CXString& text) {
  const WCHAR* p = text.c_str();
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  // The loop stops once the value reaches 2^32, so the largest possible result is about 4.3e10,
  // which 64 bits hold without overflow however long the digit run is.
  int64_t value = 0;
  while (*p >= u'0' && *p <= u'9' && value < 0x100000000LL) value = value * 10 + (*p++ - u'0');
  return static_cast<int>(negative ? -value : value);
}

// A protected passcode read as text, made plain and, when not empty, scrambled.
CXString ScrambledPasscode(const ByteBuffer& protectedBytes, const PasscodeScrambleKeys& keys) {
  // The protected bytes are first read as ANSI text, because the decrypter takes a string; its
  // result is a buffer that is turned into text in the same way.
  const CXString plain =
      DataEncrypter::DecryptStringWithVeltoSimple1(protectedBytes.getAsStringValueFromAnsiBuffer())
          .getAsStringValueFromAnsiBuffer();
  // An empty passcode stays empty instead of becoming the scrambled form of nothing, so the line
  // built from it shows an empty value.
  return plain.IsEmpty() ? CXString() : ScramblePasscodeToBase64(plain, keys);
}

}  // namespace

// Queues the names first, since they need no settings reader, and then the accounting values. JOAU
// can be queued more than once: by the product case, by the device switch and by the accounting
// part.
void VPCLInsertionCode::InsertJobAttributeIdentity(PdlInsertion& ins, const CXString& docName) {
  // 23-27. Computer, user and document names.
  QueueJobAttributeText(ins, AttrF(u"CNAM=%s", computerName_.c_str()));
  // These two products get an empty JOEP together with the user name, in one text and whatever the
  // accounting mode is.
  if (productId_ == u"KP21" || productId_ == u"KP22")
    QueueJobAttributeText(ins, Attr(u"JOEP=") + AttrF(u"JOAU=%s", userName_.c_str()));
  QueueJobAttributeText(ins, AttrF(u"LUNA=%s", userName_.c_str()));
  {
    // The device settings are opened in a block of their own, so the manager is released before
    // the accounting part starts.
    DeviceSettingsManager device{Printer(printer_)};
    bool present = false;
    DWORD accounting = kNotSet;
    if (auto collection = device.GetDeviceSettings().GetCollection(kCollectionDeviceSettings))
      accounting = collection->GetOptionValue(kDeviceAccounting, &present);
    // The value counts only when the option was really found; a missing collection leaves
    // `present` false and adds no line.
    if (present && accounting == kDeviceAccountingOn)
      QueueJobAttributeText(ins, AttrF(u"JOAU=%s", userName_.c_str()));
  }
  QueueJobAttributeText(ins, AttrF(u"ACNA=%s", docName.c_str()));

  // 28. Accounting.
  if (!reader_) return;
  // reader_ is known to be non-null from here on, which the dereference in the next call relies
  // on.
  int32_t mode = kNotSet, accountType = kNotSet;
  CXString user, account, extra;
  ByteBuffer userPasscode, accountPasscode;
  // A false result ends the method with no accounting line queued; the name lines above stay.
  if (!GetAccountingJobInfo(printer_, ModuleProductData(), pdev_, *reader_, mode, user, account, accountType, extra,
                            userPasscode, accountPasscode))
    return;
  // Both passcodes are scrambled with the same keys, which belong to this printer.
  const PasscodeScrambleKeys keys = PasscodeScrambleKeys::ForPrinter(printer_);
  // Not const, because modes 7624 and 7625 clear the user passcode below.
  CXString up = ScrambledPasscode(userPasscode, keys);
  const CXString ap = ScrambledPasscode(accountPasscode, keys);
  // The mode decides which values may reach the printer. 7623 drops the account, 7624 hides the
  // user, 7625 does both, and 7626 and 7627 keep both. Where the user is kept, an empty name is
  // replaced by userName_. Other modes pass the values through unchanged.
  switch (mode) {
    case 7623:
      if (user.IsEmpty()) user = userName_;
      account.Empty();
      break;
    case 7624:
      user = u"UnknownUser";
      up.Empty();
      break;
    case 7625:
      user = u"UnknownUser";
      up.Empty();
      account.Empty();
      break;
    case 7626:
    case 7627:
      if (user.IsEmpty()) user = userName_;
      break;
    default: break;
  }
  // These three lines go out in every mode, with an empty value where the switch cleared one. Mode
  // 7625, for example, sends JOAU=UnknownUser with empty JOEP and DAID.
  QueueJobAttributeText(ins, AttrF(u"JOAU=%s", user.c_str()));
  QueueJobAttributeText(ins, AttrF(u"JOEP=%s", up.c_str()));
  QueueJobAttributeText(ins, AttrF(u"DAID=%s", account.c_str()));
  // Only these two modes carry the extra identifier and the account passcode.
  if (mode == 7625 || mode == 7627) {
    QueueJobAttributeText(ins, AttrF(u"ACID=%s", extra.c_str()));
    QueueJobAttributeText(ins, AttrF(u"ACEP=%s", ap.c_str()));
  }
}

void VPCLInsertionCode::InsertJobAttributeRenderAndHost(PdlInsertion& ins) {
  // A colour mode that is neither of the two adds no RENDERMODE line.
  if (colourMode_ == kColour) QueueJobAttributeText(ins, u"@PJL SET RENDERMODE=COLOR\n");
  if (colourMode_ == kMonochrome) QueueJobAttributeText(ins, u"@PJL SET RENDERMODE=GRAYSCALE\n");

  const CXString address = CIPAddress::GetSingleIPv4HostInterface();
  if (address.IsEmpty()) return;
  CXString hex;
  int start = 0;
  // Runs one step past the last character, so that the final number, which has no dot after it, is
  // written too.
  for (int i = 0; i <= address.GetLength(); ++i) {
    // The length test comes first, so the end position counts as a separator without its character
    // being compared.
    if (i < address.GetLength() && address.c_str()[i] != u'.') continue;
    hex.AppendFormat(u"%02X", WideToInt(address.Mid(start, i - start)));
    start = i + 1;
  }
  QueueJobAttributeText(ins, AttrF(u"HOAD=I%s", hex.c_str()));
}

// Queues print mode, quality level, trim, image adaptation, screens and document name in that
// order. Each group reads its own setting, and without a reader the settings count as unset.
void VPCLInsertionCode::InsertJobAttributePrintQuality(PdlInsertion& ins, int32_t pdl, bool storedMailboxJob,
                                                       const CXString& docName) {
  const int32_t printMode =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeaturePrintMode)) : kNotSet;

  // 34. Print mode: the product's colour command, else the built-in rows.
  ByteBuffer command;
  std::vector<int32_t> further;
  // A mailbox job adds its job type to the values the product command is looked up by.
  if (storedMailboxJob) further.push_back(kJobMailbox);
  if (GetColorPdlCommand(printMode, pdl, further, command)) {
    QueueJobAttributeBytes(ins, command);
  } else {
    const CXString pcl5Row = PrintModeLines(u"ON", 600, u"RASTER", 1);
    CXString text;
    // The order of the tests matters: the two special print modes win over the page language and
    // the mailbox case. A PCL 5 job in mode 5478 therefore gets 1200 dpi, not the 600 dpi row.
    if (printMode == kPrintModeFine)
      text = PrintModeLines(nullptr, 1200, u"RASTER", 1);
    else if (printMode == kPrintModeQuality)
      text = PrintModeLines(u"ON", 300, u"QCIQUALITY", 8);
    else if (pdl == kPdlPcl5 || (productId_ == u"KP19" && colourMode_ == kMonochrome))
      text = pcl5Row;
    else if (storedMailboxJob)
      text = PrintModeLines(u"OFF", 600, u"RASTER", 1);
    else
      text = PrintModeLines(u"ON", 300, u"QCIFAST", 8);
    QueueJobAttributeText(ins, text);
  }

  // 35-36. Quality level and trim.
  const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
  std::optional<AttributeBytesIndexedList> quality;
  if (docProp) {
    // The quality settings sit two collections deep; if either level is missing, `quality` stays
    // empty.
    if (auto outer = docProp->GetCollection(kCollectionQuality)) quality = outer->GetCollection(kCollectionPrintQuality);
  }
  bool levelPresent = false;
  const DWORD level = quality ? quality->GetOptionValue(kFeatureQualityLevel, &levelPresent) : DWORD{kNotSet};
  if (levelPresent) {
    // The scale runs backwards: 9710 gives LEVEL5 and 9714 gives LEVEL1. A value outside the range
    // adds no line, not even SQFD=OFF.
    if (level >= 9710 && level <= 9714) QueueJobAttributeText(ins, AttrF(u"SQFD=LEVEL%d", 5 - int(level - 9710)));
  } else if (quality) {
    // Quality settings without a level switch the feature off explicitly; with no quality settings
    // at all nothing is sent.
    QueueJobAttributeText(ins, Attr(u"SQFD=OFF"));
  }
  bool trimPresent = false, marginPresent = false;
  const DWORD trim = reader_ ? reader_->GetOptionValueFromAttributeBytes(kFeatureTrim, &trimPresent) : DWORD{kNotSet};
  const Dimension margin = quality ? quality->GetDimensionValue(kFeatureTrimMargin, &marginPresent) : Dimension();
  // The switch comes from the job's settings and the margin from the quality collection, and the
  // line needs both.
  if (trimPresent && trim == kTrimOn && marginPresent)
    QueueJobAttributeText(ins, AttrF(u"TRMR=%d", margin.GetValue(6).GetIntValue(0.499999)));

  // 37. Image adaptation.
  const DWORD adapt = reader_ ? reader_->GetOptionValueFromAttributeBytes(kFeatureImageAdaptation) : DWORD{kNotSet};
  // The print-mode rows above may already have set IMAGEADAPT; this explicit choice is queued
  // after them.
  if (adapt == kImageAdaptationOn) QueueJobAttributeText(ins, u"@PJL SET IMAGEADAPT=ON\n");
  if (adapt == kImageAdaptationOff)
    QueueJobAttributeText(ins, CXString(u"@PJL SET IMAGEADAPT=OFF\n") + Attr(u"PMOD=PRINTPAGEMODE"));

  // 38. Screens, PCL XL only: the product's screen or colour-mode command, else built-in.
  if (pdl == kPdlPclXl) {
    // The qualifier joins job kind and print-mode name, so a product can hold separate commands
    // for stored and normal jobs.
    const CXString qualifier = CXString(storedMailboxJob ? u"save-job-" : u"normal-job-") +
                               ValueId(printMode).GetValueName();
    ProductData* product = ModuleProductData();
    ByteBuffer screenCommand;
    // The colour-mode lookup runs only when the screen lookup fails, and both fill the same
    // buffer.
    if (product && (product->GetPDLCommand(FeatureId(kFeatureScreen).GetName(), ValueId(screen_).GetValueName(),
                                           static_cast<uint32_t>(pdl), screenCommand, nullptr, qualifier, true) ||
                    product->GetPDLCommand(FeatureId(kFeatureColorMode).GetName(),
                                           ValueId(colourMode_).GetValueName(), static_cast<uint32_t>(pdl),
                                           screenCommand, nullptr, qualifier, true))) {
      QueueJobAttributeBytes(ins, screenCommand);
    } else {
      const bool fine = printMode == kPrintModeFine;
      CXString text;
      if (colourMode_ == kMonochrome) {
        // Monochrome jobs get screen lines without CPR or UCR lines, and the fine mode wins over
        // the mailbox case.
        text = fine ? Scr(2, 2, 2) : storedMailboxJob ? Scr(1, 1, 1) + Attr(u"GRGU=OFF") : Scr(4, 4, 4);
      } else if (fine) {
        // In fine mode the screen setting changes only the CPR values: 6017 gives 7, 7, 7, and
        // 6043 and 6046 give 2, 2, 2.
        text = Scr(2, 2, 2) + (screen_ == 6017                      ? Cpr(7, 7, 7)
                               : screen_ == 6043 || screen_ == 6046 ? Cpr(2, 2, 2)
                                                                    : Cpr(3, 3, 4));
      } else if (storedMailboxJob) {
        text = Scr(1, 1, 1) + Cpr(3, 3, 4) + Attr(u"GRGU=TEXTGRAPHICS");
      } else if (screen_ == 6017) {
        text = Scr(4, 4, 4) + Cpr(28, 28, 28) + Ucr(28, 28, 28);
      } else if (screen_ == 6043 || screen_ == 6046) {
        text = Scr(4, 4, 4) + Cpr(23, 23, 23) + Ucr(23, 23, 23);
      } else {
        text = Scr(4, 4, 4) + Cpr(24, 24, 25) + Ucr(24, 24, 25);
      }
      QueueJobAttributeText(ins, text);
    }
  }

  // 39. Document name.
  CXString line;
  line.Format(u"@PJL COMMENT DNAME=%s\n", docName.c_str());
  QueueJobAttributeText(ins, line);
}
