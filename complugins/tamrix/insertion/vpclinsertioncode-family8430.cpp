// Job and page settings of controller family 8430: the job's PJL SET lines and the
// family's own V-prefixed PJL extensions (held jobs, edge-to-edge, colour PIN, finishing,
// covers, slip sheets), then the PCL 5 or PCL XL page settings with the print-mode and
// economy lines.
#include <span>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "common/printertext.h"
#include "devicecaps/msdevicecapabilities.h"
#include "devmode/msfeaturemanager.h"
#include "devmode/mslayoutvalues.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

namespace {

// Settings this family reads.
constexpr DWORD kFeatureColourPin = 55;
constexpr DWORD kFeatureSlipSheetKind = 418;
constexpr DWORD kCollectionPrintWith = 636;
constexpr DWORD kFeatureStaplePosition = 661;
constexpr DWORD kFeaturePrintWithJob = 735;

constexpr int32_t kJobPersonal = 7897;
constexpr int32_t kSavedPlain = 8785;
constexpr int32_t kEconomyHighResolution = 8390;
constexpr int32_t kSourceManualFeed = 7121;
constexpr int32_t kStapleFront = 9500;
constexpr int32_t kBinOffset2 = 6386;

constexpr char kResolution600[] = "\x1b*t600R\x1b&u600D";
constexpr char16_t kRasterPresentation[] = u"\x1b*r0F";

// The print-mode and economy lines, exactly.
constexpr char16_t kLineEconomyOn[] = u"@PJL SET RESOLUTION=600\n@PJL SET ECONOMODE=ON\n";
// Both OFF texts hold the same two lines in opposite order. Colour devices get A as their
// fallback, the others get B for high-resolution economy outside the standard print mode, so keep
// the two apart.
constexpr char16_t kLineEconomyOffA[] = u"@PJL SET ECONOMODE=OFF\n@PJL SET RESOLUTION=600\n";
constexpr char16_t kLineEconomyOffB[] = u"@PJL SET RESOLUTION=600\n@PJL SET ECONOMODE=OFF\n";
constexpr char16_t kLine1200[] = u"@PJL SET RESOLUTION=1200\n@PJL SET ECONOMODE=OFF\n";

// MediaSource attribute bytes of each tray (C0 code F8 26).
constexpr BYTE kXlSourceAuto[] = {0xC0, 0x01, 0xF8, 0x26};
constexpr BYTE kXlSource7153[] = {0xC0, 0x04, 0xF8, 0x26};
constexpr BYTE kXlSource7154[] = {0xC0, 0x05, 0xF8, 0x26};
constexpr BYTE kXlSource7155[] = {0xC0, 0x07, 0xF8, 0x26};
constexpr BYTE kXlSource7156[] = {0xC0, 0x82, 0xF8, 0x26};
constexpr BYTE kXlSource7157[] = {0xC0, 0x83, 0xF8, 0x26};
constexpr BYTE kXlSource7158[] = {0xC0, 0x84, 0xF8, 0x26};
constexpr BYTE kXlSourceManual[] = {0xC0, 0x02, 0xF8, 0x26};

// Paper source to command; no default: another source sends nothing.
const PdlCommandRow kSourcePcl5Rows[] = {
    Row(7165, "\x1b&l7H"),  Row(7153, "\x1b&l4H"),  Row(7154, "\x1b&l1H"),  Row(7155, "\x1b&l5H"),
    Row(7156, "\x1b&l8H"),  Row(7157, "\x1b&l21H"), Row(7158, "\x1b&l22H"), Row(7121, "\x1b&l2H"),
};
// The ids match the PCL 5 table. Here the byte-array form of Row takes the whole array length,
// since there is no closing zero to drop.
const PdlCommandRow kSourcePclXlRows[] = {
    Row(7165, kXlSourceAuto),  Row(7153, kXlSource7153), Row(7154, kXlSource7154), Row(7155, kXlSource7155),
    Row(7156, kXlSource7156),  Row(7157, kXlSource7157), Row(7158, kXlSource7158), Row(7121, kXlSourceManual),
};

// Copies by collation; another value takes the first row.
const PdlTextRow kCopiesRows[] = {{5410, 1, u"@PJL SET QTY=%d\n"}, {5411, 1, u"@PJL SET COPIES=%d\n"}};
// Job offset by the first value of its collection; another value takes the first row.
const PdlTextRow kJobOffsetRows[] = {{6360, 1, u""}, {6362, 1, u"@PJL SET JOBOFFSET=SET\n"}};
// Built-in output bins where the product has no command of its own.
const PdlTextRow kOutputBinRows[] = {
    {6381, 1, u"@PJL SET OUTBIN=STANDARD\n"},          {6386, 1, u"@PJL SET OUTBIN=OPTIONALOUTPUTBIN2\n"},
    {6389, 1, u"@PJL SET OUTBIN=OFFSET\n"},            {6391, 1, u"@PJL SET OUTBIN=OPTIONALOUTPUTBIN1\n"},
    {6405, 1, u"@PJL SET OUTBIN=LOWER\n"},
};
// Cover and slip-sheet trays.
const PdlTextRow kTrayNameRows[] = {
    {7154, 1, u"TRAY2"}, {7155, 1, u"TRAY3"}, {7156, 1, u"TRAY4"}, {7157, 1, u"TRAY5"}, {7158, 1, u"TRAY6"},
};

// Null stands for a missing reader as well as for a reader without a list, so callers test the
// result before they read from it.
const AttributeBytesIndexedList* DocProp(VDevmode* reader) {
  return reader ? reader->GetDocPropIndexedListConst() : nullptr;
}

// The tray name of collection `holder`'s 210/193, "TRAY1" for any other tray.
CXString TrayName(const AttributeBytesIndexedList& holder) {
  // kNotSet stays when the holder has no media collection, and the lookup then misses. Tray 7155
  // gives TRAY3, while 7153 has no row and so gives TRAY1.
  DWORD tray = kNotSet;
  if (auto media = holder.GetCollection(kCollectionMedia)) tray = media->GetOptionValue(kFeatureTray);
  const PdlTextRow* row = FindCommandRow(std::span<const PdlTextRow>(kTrayNameRows), static_cast<int32_t>(tray));
  return CXString(row ? row->text : u"TRAY1");
}

}  // namespace

// Works through ten numbered steps and queues PJL at two callback points: `job` writes at the job
// start, `header` at the job header. Within one point the order of the calls is the order of the
// output, so moving a step changes the stream. Missing settings lead to a default line or to no
// line, and the result is true either way.
bool VPCLInsertionCode::InsertFamilyAJobSettings() {
  const AttributeBytesIndexedList* docProp = DocProp(reader_);
  // Without a reader this gives kNotSet and leaves `present` untouched, so callers must start
  // their flag at false.
  const auto option = [this](DWORD feature, bool* present = nullptr) {
    return reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(feature, present)) : kNotSet;
  };
  const auto job = [this](const CXString& text) { return QueueText(0, text, kCallbackJobStart, GetPdlRule()); };
  const auto header = [this](const CXString& text) { return QueueText(0, text, kCallbackJobHeader, GetPdlRule()); };
  // Reads as 0 without a feature manager. As a collation value 0 has no row, so the copies step
  // then takes its first row.
  const auto ms = [this](int32_t code) { return featureManager_ ? featureManager_->GetMsFeatureValueEnum(code) : 0; };

  // 1. Output bin: the product's own command, else the built-in line.
  const int32_t bin = option(kFeatureOutputBin);
  // Product data handed to the builder goes before the module's own. If both are null, the
  // built-in bin table decides alone.
  ProductData* product = givenProductData_ ? givenProductData_ : ModuleProductData();
  ByteBuffer binCommand;
  if (product && product->GetPDLCommand(FeatureId(kFeatureOutputBin).GetName(), ValueId(bin).GetValueName(),
                                        ProductData::PdlJobControl, binCommand, nullptr, CXString(), true)) {
    // The product's command and the table line exclude each other, so this step sets the bin at
    // most once. A bin known to neither sends nothing.
    job(binCommand.getAsStringValueFromAnsiBuffer());
  } else if (const PdlTextRow* row = FindCommandRow(std::span<const PdlTextRow>(kOutputBinRows), bin)) {
    job(CXString(row->text));
  }

  // 2. Copies; a print-with job always counts them as a quantity.
  const PdlTextRow& copiesRow = jobType_ == kJobPrintWith
                                    ? kCopiesRows[0]
                                    : FindCommandRowOr(std::span<const PdlTextRow>(kCopiesRows), ms(kMsCollate));
  // The row's text is the format string. Three copies with collation 5411 give "@PJL SET
  // COPIES=3"; with 5410, or for a print-with job, they give "@PJL SET QTY=3".
  CXString copies;
  copies.Format(copiesRow.text, ms(kMsCopies));
  job(copies);

  // 3. The kind of held or stored job.
  CXString passcode;
  GetJobPasscode(passcode);
  // Sanitising comes before the emptiness test in `withPasscode`, so a passcode that ends up empty
  // here counts as no passcode.
  passcode = SanitizePrinterText(passcode);
  // The job kind and its password go out as one text. Without a passcode neither is sent, so the
  // printer is not told of a protected job that has no password.
  const auto withPasscode = [&](const char16_t* kind) {
    if (passcode.IsEmpty()) return;
    CXString text;
    text.Format(u"%s@PJL VJOBPASSWORD = %s\n", kind, passcode.c_str());
    job(text);
  };
  switch (jobType_) {
    case kJobSecure: withPasscode(u"@PJL VSECUREJOB\n"); break;
    case kJobPersonal: job(CXString(u"@PJL VPERSONALJOB\n")); break;
    case kJobSaved: {
      // The first entry alone decides. If a collection on the way to it is missing, the kind stays
      // kNotSet, matches neither test below and sends no saved-job line.
      DWORD kind = kNotSet;
      if (docProp) {
        if (auto passcodes = docProp->GetCollection(kCollectionSavedJob)) {
          if (auto entries = passcodes->GetCollection(kCollectionSavedJobEntries)) {
            if (auto first = entries->GetCollectionByIndex(0)) kind = first->GetOptionValue(kFeatureSavedJobSecurity);
          }
        }
      }
      if (kind == kSavedPlain) job(CXString(u"@PJL VSAVEDJOB\n"));
      if (kind == kSavedPrivate) withPasscode(u"@PJL VPERSONALSAVEDJOB\n");
      break;
    }
    case kJobProof: job(CXString(u"@PJL VPROOFJOB\n")); break;
    case kJobPrintWith: {
      const auto others = docProp ? docProp->GetCollection(kCollectionPrintWith) : std::nullopt;
      // Without entries the announcing line is left out too, so a print-with job that names no
      // other job adds nothing in this step.
      if (!others || others->IsEmpty()) break;
      job(CXString(u"@PJL VPRINTWITHJOB\n"));
      for (DWORD i = 0; i < others->GetCount(); ++i) {
        const auto entry = others->GetCollectionByIndex(i);
        if (!entry) continue;
        CXString line;
        // These numbers go to the job header, while the announcing line went to the job start. The
        // two are therefore not adjacent calls at one callback point.
        line.Format(u"@PJL VPRINTWITH = %d\n", entry->GetIntegerValue(kFeaturePrintWithJob));
        header(line);
      }
      break;
    }
    default: break;
  }

  // 4-6. Edge-to-edge, the colour-mode switch, job offset.
  if (edgeToEdge_ == 8010) job(CXString(u"@PJL SET VEDGETOEDGE=OFF\n"));
  if (edgeToEdge_ == 8011) job(CXString(u"@PJL SET VEDGETOEDGE=ON\n"));
  const int32_t colourSwitch = option(kFeaturePrintAspect);
  if (colourSwitch == 9630 || colourSwitch == 9631) job(CXString(u"@PJL SET /DEFAULT VCOLORMODESWITCH=OFF\n"));
  // Only the value at index 0 counts. 6362 gives the JOBOFFSET line; 6360, an unset value or an
  // unknown one takes row 0, whose text is empty.
  const int32_t offset =
      docProp ? static_cast<int32_t>(docProp->GetOptionValueByIndex(kFeatureJobOffset, 0)) : kNotSet;
  job(CXString(FindCommandRowOr(std::span<const PdlTextRow>(kJobOffsetRows), offset).text));

  // 7. Colour PIN: four digits, or nothing when it holds anything but digits.
  bool pinPresent = false;
  CXString pin = reader_ ? reader_->GetStringValueFromAttributeBytes(kFeatureColourPin, &pinPresent) : CXString();
  if (pinPresent) {
    std::u16string digits(pin.c_str());
    // An empty PIN that is present passes this test as well, and the padding below turns it into
    // "0000".
    if (digits.find_first_not_of(u"0123456789") == std::u16string::npos) {
      // Short PINs are padded on the left and long ones keep their first four digits: "12" becomes
      // "0012" and "123456" becomes "1234".
      if (digits.size() < 4) digits.insert(0, 4 - digits.size(), u'0');
      digits.resize(4);
      CXString line;
      line.Format(u"@PJL VPERMITCOLORPIN = %s\n", digits.c_str());
      header(line);
    }
  }

  // 8. Finishing: staples and folds in F, punching in H; a later value replaces an earlier.
  const CXString outBin = CXString(u"@PJL SET OUTBIN=") +
                          (option(kFeatureOutputBin) == kBinOffset2 ? u"OPTIONALOUTPUTBIN2" : u"OPTIONALOUTPUTBIN1");
  // These defaults are sent when no finishing value replaces them. Staples or folds and punching
  // have separate variables, so one of each can survive: with stapling allowed, the values 6254,
  // 6271, 6258 end as STAPLEDUAL with three holes.
  CXString finish(u"@PJL SET FINISH=NONE\n");
  CXString punch(u"@PJL SET VPUNCH=OFF\n");
  const auto stapleFront = [&]() {
    // An explicit staple position wins, and whatever is set other than kStapleFront means rear.
    // The paper rule below serves only an unset position.
    bool present = false;
    const int32_t position = option(kFeatureStaplePosition, &present);
    if (present && position != kNotSet) return position == kStapleFront;
    // Unset (absent or 5001): by paper and orientation, Letter, A4 and Legal stapling front in portrait.
    bool portrait = false;
    if (reader_ && featureManager_) {
      MsFeatureManagerLayoutValues layout(*featureManager_);
      portrait = GetEffectiveOrientation(*reader_, layout) == kOrientationPortrait;
    }
    const int32_t paper = ms(kMsPaperSize);
    const bool frontInPortrait = paper == 1 || paper == 9 || paper == 13;
    // The equality covers all four combinations: paper 9 staples front in portrait and rear in
    // landscape, paper 8 the other way round.
    return frontInPortrait == portrait;
  };
  // The values are read until an index reports none. `present` starts at false in each pass, so a
  // missing document list ends the loop at once.
  for (DWORD i = 0;; ++i) {
    bool present = false;
    const DWORD value = docProp ? docProp->GetOptionValueByIndex(kFeatureFinishing, i, &present) : kNotSet;
    if (!present) break;
    // The OUTBIN line is part of the finishing text, so the optional bin is named only when a
    // finishing value applies. `outBin` has no line end of its own, hence the leading newline.
    const auto staple = [&](const char16_t* kind) { finish = outBin + u"\n@PJL SET FINISH=" + kind + u"\n"; };
    const auto holes = [&](const char16_t* count) {
      punch = outBin + u"\n@PJL SET VPUNCH=ON\n@PJL SET VPUNCHHOLES=" + count + u"\n";
    };
    // This answer gates the three edge staplings 6254, 6258 and 6285. Saddle stitch, fold and
    // punching do not depend on it.
    const bool allowed = AreFinishingCommandsAllowed();
    switch (value) {
      case 6254: if (allowed) staple(stapleFront() ? u"STAPLEFRONT" : u"STAPLEREAR"); break;
      case 6258: if (allowed) staple(u"STAPLEDUAL"); break;
      case 6285: if (allowed) staple(u"STAPLEQUADRUPLE"); break;
      case 6277: staple(u"STAPLESADDLE"); break;
      case 6278: staple(u"FOLD"); break;
      case 6270: holes(u"2"); break;
      case 6271: holes(u"3"); break;
      case 6272: holes(u"4"); break;
      default: break;
    }
  }
  // Both texts are queued even without finishing, so the job states NONE and OFF outright.
  header(finish);
  header(punch);

  // 9. Cover page and its tray.
  const char16_t* cover = u"NONE";
  CXString coverTray(u"TRAY1");
  const int32_t coverMode = option(kFeatureCoverMode);
  if (coverMode != kNoCover && coverMode != kNotSet) {
    bool bookletPresent = false;
    const bool booklet = reader_ && reader_->GetBooleanValueFromAttributeBytes(kFeatureBooklet, &bookletPresent);
    // Front cover only, or a booklet, gives FIRSTONLY; another cover mode gives FIRSTANDLAST. The
    // booklet flag counts only when it is present and true.
    cover = coverMode == kFrontCoverOnly || (bookletPresent && booklet) ? u"FIRSTONLY" : u"FIRSTANDLAST";
    // The front cover's tray serves as the one source line, also for FIRSTANDLAST.
    if (auto front = docProp ? docProp->GetCollection(kCollectionFrontCover) : std::nullopt)
      coverTray = TrayName(*front);
  }
  CXString line;
  line.Format(u"@PJL SET VCOVERPAGE=%s\n", cover);
  header(line);
  // Sent in every case: a job without a cover names TRAY1 beside NONE.
  line.Format(u"@PJL SET VCOVERPAGESOURCE=%s\n", coverTray.c_str());
  header(line);

  // 10. Slip sheets and their tray.
  const char16_t* slip = u"OFF";
  CXString slipTray(u"TRAY1");
  if (auto sheets = docProp ? docProp->GetCollection(kCollectionSlipSheet) : std::nullopt) {
    const DWORD kind = sheets->GetOptionValue(kFeatureSlipSheetKind);
    if (kind != kNoCover) {
      // A kind outside these three values reads as OFF, though its tray is still taken from the
      // collection and sent.
      slip = kind == 8130 ? u"JOB" : kind == 8131 ? u"SET" : kind == 8132 ? u"PAGE" : u"OFF";
      slipTray = TrayName(*sheets);
    }
  }
  line.Format(u"@PJL SET VSLIPSHEET=%s\n", slip);
  header(line);
  line.Format(u"@PJL SET VSLIPSHEETSOURCE=%s\n", slipTray.c_str());
  header(line);
  return true;
}

bool VPCLInsertionCode::IsColorDeviceByCapabilities() {
  // A failed answer leaves 0: not a colour device.
  MSDeviceCapabilities capabilities;
  DWORD answer = 0;
  capabilities.GetCachedDeviceCapabilities(nullptr, printer_, nullptr, MSDeviceCapabilities::kIndexColour, nullptr,
                                           reader_, nullptr, 0, &answer);
  return answer == 1;
}

// Queues at most one print-mode command for the job, and both the PCL 5 and the PCL XL settings
// call it. Colour devices may take it from the product data; other devices use the fixed lines
// alone.
void VPCLInsertionCode::InsertFamilyAPrintModeLine() {
  const int32_t mode =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeaturePrintMode)) : kNotSet;
  const int32_t economy =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureEconomy)) : kNotSet;
  const auto line = [this](const char16_t* text) { QueueText(0, CXString(text), kCallbackJobStart, GetPdlRule()); };
  if (IsColorDeviceByCapabilities()) {
    // PCL XL leaves the economy setting to the product's print-mode command.
    if (pcl5_ && economy == kEconomyOn) return line(kLineEconomyOn);
    // A true result means the product's command was used, so the fixed line is its fallback and
    // does not follow it.
    if (!InsertProductPdlCommand(kFeaturePrintMode, mode, kCallbackJobStart, kRuleOnceResend, ProductData::PdlJobControl))
      line(kLineEconomyOffA);
    return;
  }
  // Outside colour devices, economy decides for both PDLs. High-resolution economy gives 1200 in
  // the standard print mode and 600 otherwise; other economy values send no line.
  if (economy == kEconomyOn) return line(kLineEconomyOn);
  if (economy == kEconomyHighResolution) line(mode == kPrintModeStandard ? kLine1200 : kLineEconomyOffB);
}

// A manual-feed rule in the media collection replaces the chosen tray with 7121, which both source
// tables hold. Without that collection the tray in paperSource_ stands.
int32_t VPCLInsertionCode::GetFamilyAPaperSource() const {
  const AttributeBytesIndexedList* docProp = DocProp(reader_);
  const auto media = docProp ? docProp->GetCollection(kCollectionMedia) : std::nullopt;
  return media && media->GetOptionValue(kFeatureSourceRule) == kSourceRuleManualFeed ? kSourceManualFeed
                                                                                        : paperSource_;
}

// Queues the print mode, then prologue escapes, then page settings and the paper source.
// `changed_` gathers results with |=, so a later false cannot clear an earlier true, and the call
// on the right still runs.
bool VPCLInsertionCode::InsertFamilyAPcl5Settings() {
  const LONG rule = GetPdlRule();
  InsertFamilyAPrintModeLine();
  // The size drops the closing zero of the literal, so 14 of the 15 stored bytes are queued.
  QueueBytes(kIdResolution, reinterpret_cast<const BYTE*>(kResolution600), sizeof kResolution600 - 1, kCallbackPrologue,
             rule);
  QueueText(kIdRasterPresentation, CXString(kRasterPresentation), kCallbackPrologue, rule);
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kDuplexPcl5Rows), duplex_), kIdDuplexPcl5, kCallbackPageSettings,
           rule);
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPcl5Rows), GetOrientationCode()),
           kIdOrientation, kCallbackPageSettings, rule);
  const int32_t source = GetFamilyAPaperSource();
  // The product's tray command comes first and the table second. A source known to neither sends
  // nothing and leaves `changed_` as it was.
  if (!InsertProductPdlCommand(kFeatureTray, source, kCallbackPageSource, kRuleOnceResend, kPdlPcl5)) {
    if (const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(kSourcePcl5Rows), source))
      changed_ |= QueueRow(*row, kIdSource, kCallbackPageSource, rule);
  }
  changed_ |= InsertFamilyAPcl5MediaType(kIdMediaType, kCallbackPageSettings, rule);
  changed_ |= InsertPcl5ColorCommands();
  RearmPcl5PageSetup(kCallbackPageSettings);
  return true;
}

// Queues the page's attributes at the XL page start under the every-page rule, since PCL XL states
// them anew for each page. The print-mode line and the media type follow rules of their own.
bool VPCLInsertionCode::InsertFamilyAPclXlSettings() {
  InsertXlEndPage(GetCopyCount());
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPclXlRows), GetOrientationCode()),
           kIdOrientation, kCallbackPageStartXl, kRuleEveryPage);
  const int32_t source = GetFamilyAPaperSource();
  // The effective source serves both lookups, so manual feed reaches the product data and the
  // table alike as 7121.
  if (!InsertProductPdlCommand(kFeatureTray, source, kCallbackPageStartXl, kRuleEveryPage, kPdlPclXl)) {
    if (const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(kSourcePclXlRows), source))
      QueueRow(*row, kIdSource, kCallbackPageStartXl, kRuleEveryPage);
  }
  InsertFamilyAPrintModeLine();
  InsertFamilyAPclXlMediaType(kIdMediaType, kCallbackPageStartXl, GetPdlRule());
  // The product is asked by the duplex value, but the fallback row is picked by GetDuplexPclXlRow
  // rather than by a lookup of that value.
  if (!InsertProductPdlCommand(kFeatureDuplex, duplex_, kCallbackPageStartXl, kRuleEveryPage, kPdlPclXl))
    QueueRow(GetDuplexPclXlRow(), kIdDuplexPclXl, kCallbackPageStartXl, kRuleEveryPage);
  return true;
}
