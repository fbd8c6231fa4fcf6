// VPCLInsertionCode: the job-settings builder. One lives for one build of a PDEV's
// insertion queue: it loads the job's context (family, product, job type, user, colour,
// orientation, duplex, media and tray), then runs, by VCPT support, controller family and
// PDL, the writers that queue the job's PJL header, PCL 5 or PCL XL settings and stream
// framing as PdlInsertion records. It writes nothing to the printer itself.
//
// The writers are members declared here and defined in the files of their aspect
// (vpclinsertioncode-framing.cpp, vpclinsertioncode-family8431.cpp, ...). They are
// virtual so that the dispatch can be watched by a recording subclass in the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "ddi/printoem.h"
#include "tamrix/insertion/pdlcommandtables.h"
#include "tamrix/pdev/insertionids.h"
#include "v2rnut/pclxlemitter.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/number.h"
#include "win/types.h"

class ApplicationFeatureServices;
class MsFeatureManager;
class PdlInsertion;
class PdlInsertionList;
class ProductData;
class VDevmode;
class VOemPdevPcl;
class WorkflowModuleObject;

// The writers the dispatch calls, by name; `Header` stands for the partner-API header or
// the comment-and-extension header, chosen by the product when the call is made.
enum class JobWriter {
  TrayMappingComments,  // (wrap, point)
  Header,
  JobAttributeHeader,  // (pdl)
  Pcl5Framing,
  PclXlFraming,
  ImageAssistMarker,  // (pdl)
  XlSessionHeader,    // (the product data given to the build)
  XlSetRop,
  PageSize,  // (pdl, token replacement, edge-to-edge command, id, point)
  VcptPcl5Job,
  VcptPclXlJob,
  FamilyAJobSettings,
  FamilyAPcl5Settings,
  FamilyAPclXlSettings,
  FamilyBJobSettings,
  FamilyBPcl5Settings,
  FamilyBPclXlSettings,
  FamilyCPcl5Settings,
  FamilyCPclXlSettings,
  FamilyDPcl5Settings,
  FamilyDPclXlSettings,
  FamilyEJobSettings,
  FamilyEPcl5Settings,
  FamilyEPclXlSettings,
};

// One call of the dispatch: the writer and the arguments it takes (unused ones 0).
struct JobWriterCall {
  JobWriter writer;
  int32_t pdl = 0;          // 1 PCL 5, 2 PCL XL (marker, attribute header, page size)
  bool flag1 = false;       // wrap (tray comments) or token replacement (page size)
  bool flag2 = false;       // edge-to-edge command (page size)
  int32_t insertionId = 0;  // page size
  int32_t point = 0;        // tray comments, page size
};

// The writers, in calling order, for a product with or without VCPT support, of a
// controller family (8430-8434, anything else), for a PCL 5 or a PCL XL job.
const std::vector<JobWriterCall>& JobWritersFor(bool vcpt, uint32_t family, bool pcl5);

class VPCLInsertionCode {
 public:
  // PDL numbers of the operations that take one.
  static constexpr int32_t kPdlPcl5 = 1;
  static constexpr int32_t kPdlPclXl = 2;
  // The PDL-dependent page rule is kRuleOnceResendOnChange for PCL 5, kRuleOnceResend for
  // PCL XL.
  // The empty placeholder of the screen setting.
  static constexpr LONG kEmptyInsertionId = kIdScreen;
  static constexpr LONG kEmptyInsertionPoint = kCallbackColour;
  // Size of the emitter's scratch buffer as the builder makes it (zero bytes).
  static constexpr DWORD kScratchSize = 256;
  // The text resource of the copyright line (one %s: the years).
  static constexpr UINT kTextCopyright = 4187;
  // The printable-area query type that the page-size pieces ask for.
  static constexpr DWORD kPrintableAreaAdjustment = 8;
  // PCL XL custom media size units: tenths of a millimetre.
  static constexpr BYTE kCustomUnitsTenthMm = 2;
  // Largest settings state the tray synchronisation stores back (bytes).
  static constexpr DWORD kMaxSyncedStateBytes = 5400;

  // Fields at their defaults; `module` gives the product data of the product facts and
  // the printer's current device values (not owned).
  explicit VPCLInsertionCode(WorkflowModuleObject* module);
  virtual ~VPCLInsertionCode();
  VPCLInsertionCode(const VPCLInsertionCode&) = delete;
  VPCLInsertionCode& operator=(const VPCLInsertionCode&) = delete;

  // Loads the job's context and runs the writers of its case into `list`, which the
  // caller has put into its building state. `productData` is the workflow module's,
  // `ownerName` the job owner's name; `driver` is not used. Always true: an exception of a
  // library or of the tray lookup ends the build where it happens and passes to the caller.
  bool BuildInsertions(PDEVOBJ devobj, VOemPdevPcl* pdev, VDevmode* reader, MsFeatureManager* featureManager,
                       IPrintOemDriverUni* driver, PdlInsertionList* list, ProductData* productData,
                       const CXString& ownerName, ApplicationFeatureServices* services);

  // ---- Setters: fill `ins` (id, bytes, point, rule; sent cleared, last page 0, skip kept)
  // and answer true, or answer false and leave it unchanged. The caller then adds it.
  bool SetInsertion(PdlInsertion& ins, LONG id, const BYTE* bytes, DWORD count, LONG point, LONG rule);
  bool SetPdlInsertion(PdlInsertion& ins, LONG id, const BYTE* bytes, DWORD count, LONG point);
  // The text in the ANSI code page without its NUL; an empty text is refused.
  bool SetInsertionFromString(PdlInsertion& ins, LONG id, CXString text, LONG point, LONG rule);
  bool SetPdlInsertionFromString(PdlInsertion& ins, LONG id, CXString text, LONG point);
  bool SetInsertionFromBuffer(PdlInsertion& ins, LONG id, const ByteBuffer& bytes, LONG point, LONG rule);
  // Id 143 at point 31 without bytes, PDL-dependent rule: a placeholder that sends nothing.
  bool SetEmptyInsertion(PdlInsertion& ins);
  // The page rule of insertions that follow the PDL: 3 for PCL 5, 2 for PCL XL.
  LONG GetPdlRule() const;

  // ---- Helpers the writers share.
  // The job passcode: feature 960, else PDEV text item 30, else (with a settings reader)
  // feature 965 for a secure job or the DocProp blob 202/203[0]/640 read as ANSI text.
  // True when the passcode found is not empty.
  bool GetJobPasscode(CXString& passcode);
  // Colour device, colour, colour mode and screen; failures are reported and swallowed.
  void GetColorSettings(ProductData* productData);
  // The PDEV's long item 11 is present and not 0; failures are reported and answer false.
  bool IsSideJob(VOemPdevPcl* pdev);
  // Reconciles the job's media type, media colour and paper source with the printer's
  // tray configuration and writes what changed back into the private devmode.
  void SyncMediaAndTrayAttributes();
  // False exactly for collated copies (MS code 6 = 5411, MS code 5 > 1) outside family
  // 8434 and products "KP14" and "KP12"; true without a feature manager.
  bool AreFinishingCommandsAllowed();
  // The printer's Windows separator-page setting.
  bool IsSeparatorPageSelected();
  // The tray-mapping comment block as PJL comments at `point` (wrapped in its own UEL
  // "@PJL JOB" / "@PJL EOJ" when `wrap`); nothing without services or mappings.
  virtual bool InsertTrayMappingComments(bool wrap, int32_t point);

  // ---- Product-data commands and the page-setting rules every family shares.
  // Queues the product's commands for `feature` at `point` with `rule`, id = feature: the
  // feature-level command (empty option name) when the value has a name, then the
  // value-level command (the value's name). One buffer serves both questions. True when
  // at least one was queued.
  bool InsertProductPdlCommand(int32_t feature, int32_t valueId, int32_t point, int32_t rule, int32_t pdl);
  // The orientation code 5600-5603: rotated by 180 degrees when exactly one of the
  // rotation setting (5602) and the finishing-position rule says so, plus 1 for any
  // orientation but portrait.
  int32_t GetOrientationCode();
  // The PCL XL duplex row: by duplex and orientation (landscape swaps the two bindings).
  const PdlCommandRow& GetDuplexPclXlRow() const;
  // The PCL 5 colour-mode commands (id 9) and colour configuration (id 143, an empty
  // placeholder on monochrome) at point 31 with the PDL-dependent rule. Answers whether
  // either add changed the list.
  bool InsertPcl5ColorCommands();
  // When the changed flag is set, marks the PCL 5 page set-up to be written again: the
  // reset (-998), resolution (-997), duplex (10) and orientation (3) at `pageSetupPoint`
  // (each only when the writer queued it), and raster presentation (-996).
  void RearmPcl5PageSetup(int32_t pageSetupPoint, bool duplex = true, bool orientation = true);
  // Fills one insertion and adds it to the list; the add's answer (false when refused).
  bool QueueBytes(LONG id, const BYTE* bytes, DWORD count, LONG point, LONG rule);
  bool QueueBuffer(LONG id, const ByteBuffer& bytes, LONG point, LONG rule);
  bool QueueText(LONG id, const CXString& text, LONG point, LONG rule);
  // A table row's bytes (nothing for a row without a command).
  bool QueueRow(const PdlCommandRow& row, LONG id, LONG point, LONG rule);
  bool IsChanged() const { return changed_; }

  // ---- Product-data lookups, resolution and page size.
  // The job's resolution in dots per inch (MS code 8; 600 x 600 unless it says otherwise).
  void GetResolution(int32_t& x, int32_t& y);
  // The product's PCL XL media-type text for `valueId`; true when it is not empty.
  bool GetMediaTypePdlCommand(int32_t valueId, CXString& text);
  // The product's one-byte PCL XL code for `valueId` of `feature`.
  bool GetPdlCommandByte(int32_t feature, int32_t valueId, BYTE& code);
  // The product's colour command for print mode `valueId`, qualified by the job's colour
  // (or colour mode on "KP19" PCL XL) and the texts of `furtherValues`, joined by ".".
  bool GetColorPdlCommand(int32_t valueId, int32_t pdl, const std::vector<int32_t>& furtherValues, ByteBuffer& out);
  // The product's page-size command for `valueId` (5001: the custom size); `data` is
  // handed to the product data as it stands.
  bool GetPageSizePdlCommand(int32_t valueId, int32_t pdl, ByteBuffer& out, void* data);
  // The HP-GL/2 anchor point and picture frame (id 2255, point 30, rule 2); true when queued.
  bool InsertHpglAnchorPoint();
  // Every "{PrintableAreaX}" and "{PrintableAreaY}" becomes the printable-area X / Y.
  void ReplacePrintableAreaTokens(CXString& text);
  // Fills the paper fields: width and length, custom flag, PCL XL media-size name (when
  // `wantName`) or code, and the printable rectangle whose left and top are the page origin.
  void ResolvePaperName(bool wantName);
  int32_t GetPrintableAreaX() const { return printableAreaX_; }
  int32_t GetPrintableAreaY() const { return printableAreaY_; }
  bool IsCustomSize() const { return customSize_; }
  uint8_t GetXlMediaSizeCode() const { return xlMediaSize_; }
  const CXString& GetXlMediaSizeName() const { return xlMediaSizeName_; }
  const Dimension& GetPaperWidth() const { return paperWidth_; }
  const Dimension& GetPaperLength() const { return paperLength_; }
  const int32_t* GetPrintableRect() const { return printableRect_; }

  // ---- PCL XL page pieces that the family writers call.
  // A blank page (id, point and rule given): BeginPage with `mediaSize` (a PCL XL code
  // 0..255, or 11001 for the custom `width` x `length` in tenths of a millimetre) and
  // `mediaSource`, the default coordinate system, EndPage.
  bool InsertXlCoverPage(int32_t id, int32_t mediaSize, const Dimension& width, const Dimension& length,
                         int32_t point, int32_t rule, WORD mediaSource);
  // EndPage with `copies` (id 5, point 13, rule 7); false, queuing nothing, when refused.
  bool InsertXlEndPage(WORD copies);

  // ---- Writers of the dispatch. Each writer not yet built here queues nothing.
  virtual bool InsertOidCommentHeader();
  virtual bool InsertPartnerApiHeader();
  virtual bool InsertJobAttributeHeader(int32_t pdl);
  virtual bool InsertPcl5Framing();
  virtual bool InsertPclXlFraming();
  virtual bool InsertImageAssistMarker(int32_t pdl);
  virtual bool InsertXlSessionHeader(ProductData* productData);
  virtual bool InsertXlSetRop();
  virtual bool InsertPageSizeCommands(int32_t pdl, bool replaceTokens, bool edgeToEdgeCommand, int32_t id,
                                      int32_t point);
  virtual bool InsertVcptPcl5Job();
  virtual bool InsertVcptPclXlJob();
  virtual bool InsertFamilyAJobSettings();
  virtual bool InsertFamilyAPcl5Settings();
  virtual bool InsertFamilyAPclXlSettings();
  virtual bool InsertFamilyBJobSettings();
  virtual bool InsertFamilyBPcl5Settings();
  virtual bool InsertFamilyBPclXlSettings();
  virtual bool InsertFamilyCPcl5Settings();
  virtual bool InsertFamilyCPclXlSettings();
  virtual bool InsertFamilyDPcl5Settings();
  virtual bool InsertFamilyDPclXlSettings();
  virtual bool InsertFamilyEJobSettings();
  virtual bool InsertFamilyEPcl5Settings();
  virtual bool InsertFamilyEPclXlSettings();

  // ---- Media type, medium colour and interleave sheets. Each queues on the build's list
  // and answers what the list answered for its command (false when nothing was queued).
  // Family 8430, PCL 5: the media-by-name escape for the builder's media type.
  bool InsertFamilyAPcl5MediaType(LONG id, LONG point, LONG rule);
  // Family 8430, PCL XL: the MediaType attribute for the job's media setting.
  bool InsertFamilyAPclXlMediaType(LONG id, LONG point, LONG rule);
  // Family 8434: a paper size of the envelope type makes the media type 6806, unless the
  // media type came from the tray.
  void ApplyEnvelopeRule();
  // Family 8434: the row of the media tables B for the builder's media type and source.
  int GetFamilyEMediaRow() const;
  // Family 8434, PCL 5: the media-by-name escape of that row.
  bool InsertFamilyEPcl5MediaType(LONG id, LONG point, LONG rule);
  // Family 8434, PCL XL: the media name of that row, for BeginPage.
  CXString GetFamilyEMediaName() const;
  // Family 8431: the OID medium-type line, after a product-data override.
  bool InsertOidMediumType();
  // Families 8431 and 8434: the OID medium-colour line.
  bool InsertMediumColour();
  // Families 8431 and 8434: the interleave lines of a transparency job.
  bool InsertInterleaveLines();

  // ---- Job-attribute header of family 8433 (vpclinsertioncode-jobattribute*.cpp). Each
  // queues its lines through `ins` (id 0, point 5002 unless said, the PDL's rule).
  // One line (text as ANSI, an empty text queues nothing) or product bytes as they stand.
  void QueueJobAttributeText(PdlInsertion& ins, const CXString& text, LONG point = 5002);
  void QueueJobAttributeBytes(PdlInsertion& ins, const ByteBuffer& bytes);
  // The media-type line of one tray kind (7151 the bypass tray, else the standard trays):
  // the product's command, else the built-in keyword line. Always true.
  bool InsertMediaTypeJobAttribute(PdlInsertion& ins, int32_t trayKind, int32_t mediaValue);
  // FINISH, STAPLE, PUNCH, fold, PODR, custom-size, copies and job-offset lines.
  void InsertJobAttributeFinishing(PdlInsertion& ins, int32_t orientation);
  void InsertJobAttributeOutputBin(PdlInsertion& ins);
  void InsertJobAttributeSlipSheets(PdlInsertion& ins);
  // Computer, user and document names and the accounting lines (`docName` cut and safe).
  void InsertJobAttributeIdentity(PdlInsertion& ins, const CXString& docName);
  // Render mode and host address.
  void InsertJobAttributeRenderAndHost(PdlInsertion& ins);
  // Print mode, quality, trim, image adaptation, screens and the document-name comment.
  void InsertJobAttributePrintQuality(PdlInsertion& ins, int32_t pdl, bool storedMailboxJob, const CXString& docName);
  // The L dialect of product "KP20" (between the header's head and trailer).
  void InsertLDialectHeader(PdlInsertion& ins, const CXString& docName);

  // ---- Pieces of the family 8430, 8431 and 8434 writers.
  // The device capabilities' private colour answer (index -6): 1 means a colour device.
  virtual bool IsColorDeviceByCapabilities();
  // Family 8430: the PJL print-mode and economy line at point 1, or the product's own.
  void InsertFamilyAPrintModeLine();
  // Family 8430: the paper source its writers send (manual feed when 210/711 says so).
  int32_t GetFamilyAPaperSource() const;
  // Families 8431 and 8434, each line with id 0 and the PDL-dependent rule (PJL SET lines
  // at point 1, comments at point 2); each answers what the list answered.
  bool InsertPjlResolutionLine();
  bool InsertPcl5ResolutionEscape();  // id -997 at point 4
  bool InsertCopiesLine();
  bool InsertCollationLine();
  bool InsertOutputBinLine();  // by the family's bin table
  bool InsertStartSheetLine();
  bool InsertFaceUpLine(bool onlyWhenPresent);
  bool InsertJobOffsetLine();
  // The custom-size comment, width and length in millimetres with six decimals.
  bool InsertCustomDimensionsLine(const Dimension& width, const Dimension& length);
  // The DEVMODE's paper (MS codes 13 and 14): the custom-size comment for a user's size,
  // otherwise on family 8431 the feed-edge line of its page size.
  bool InsertPageSizeLine();
  // The copy count (MS code 5; 1 without a feature manager).
  WORD GetCopyCount();

  // ---- Comment-and-extension and partner-API job headers: the pieces both share.
  // The job's document name: feature 1015, else the PDEV's document name, else feature
  // 78; passed through the printer-text gate. `fromName` tells whether 1015 gave it.
  CXString GetHeaderDocumentName(bool* fromName = nullptr);
  // One header line: id 0 at `point` with the PDL-dependent rule.
  bool QueueHeaderLine(LONG point, const CXString& text);
  // The density line (feature 152) when set, then the "VLTbegin" comment (point 2).
  void InsertDensityAndBlockStart();
  // The accounting comment lines of the job's accounting identity (point 3).
  void InsertOidAccountingLines();
  // Driver comments, tray-mapping block and PDL switch (point 3), then the end of job (19).
  void InsertHeaderTrailer();
  // The driver's own comment lines of every job header: name and language; build,
  // copyright (with the header's years) and title; operating system and data type.
  struct DriverComments {
    CXString nameAndLanguage, build, system;
  };
  DriverComments MakeDriverComments(const WCHAR* copyrightYears);
  // The 4-digit secure-print passcode that product "KP14" makes up (1000-9999), from the
  // system's random source; empty when that source fails.
  static CXString MakeRandomJobPasscode();

  // Runs one call of the dispatch table on this builder.
  void RunWriter(const JobWriterCall& call);

  // ---- The job's context, as the build loaded it.
  uint32_t GetControllerFamily() const { return family_; }
  bool IsPcl5Job() const { return pcl5_; }
  bool UsesPartnerApi() const { return usesPartnerApi_; }
  int32_t GetJobType() const { return jobType_; }
  int32_t GetColor() const { return colour_; }
  int32_t GetColorMode() const { return colourMode_; }
  int32_t GetScreen() const { return screen_; }
  bool IsColorDevice() const { return colourDevice_; }
  int32_t GetEdgeToEdge() const { return edgeToEdge_; }
  int32_t GetOrientation() const { return orientation_; }
  int32_t GetRotation() const { return rotation_; }
  int32_t GetDuplex() const { return duplex_; }
  int32_t GetPaperSource() const { return paperSource_; }
  int32_t GetMediaColor() const { return mediaColour_; }
  int32_t GetMediaType() const { return mediaType_; }
  bool IsMediaFromTray() const { return mediaFromTray_; }
  bool GetSideJob() const { return sideJob_; }
  bool GetFeature286Flag() const { return feature286_; }
  bool HasPublicPaperDimensions() const { return publicPaperDimensions_; }
  const CXString& GetProductId() const { return productId_; }
  const CXString& GetUserName() const { return userName_; }
  const CXString& GetComputerName() const { return computerName_; }

 protected:
  // What the writers work on (borrowed for one build).
  PDEVOBJ devobj_ = nullptr;
  HANDLE printer_ = INVALID_HANDLE_VALUE;
  VOemPdevPcl* pdev_ = nullptr;
  VDevmode* reader_ = nullptr;
  MsFeatureManager* featureManager_ = nullptr;
  PdlInsertionList* list_ = nullptr;
  ApplicationFeatureServices* services_ = nullptr;
  ProductData* givenProductData_ = nullptr;
  WorkflowModuleObject* module_;

  // The job's context.
  uint32_t family_ = 0;
  bool pcl5_ = false;
  bool usesPartnerApi_ = false;
  int32_t jobType_ = 0;
  int32_t colour_ = 5971;
  int32_t colourMode_ = 5971;
  int32_t screen_ = 5001;
  int32_t edgeToEdge_ = 8010;
  int32_t orientation_ = 5010;
  int32_t rotation_ = 5600;
  int32_t duplex_ = 5420;
  int32_t paperSource_ = 5001;
  int32_t mediaColour_ = 5001;
  int32_t mediaType_ = 5001;
  bool mediaFromTray_ = false;
  bool colourDevice_ = false;
  CXString productId_;
  bool changed_ = false;
  bool sideJob_ = false;
  int32_t printableAreaX_ = 0;  // decipoints
  int32_t printableAreaY_ = 0;
  CXString userName_;
  PCLXLEmitter emitter_;
  ByteBuffer scratch_;
  Dimension paperWidth_;
  Dimension paperLength_;
  uint8_t xlMediaSize_ = 0;
  CXString xlMediaSizeName_;
  bool customSize_ = false;
  bool publicPaperDimensions_ = false;
  CXString computerName_;
  bool feature286_ = false;
  int32_t printableRect_[4] = {0, 0, 0, 0};  // left, top, width, height (device dots)

 private:
  // The job-type rule of the context loading; `deviceSettingsOption486` is the printer's
  // device setting 486 (5001 when absent).
  void LoadJobType(DWORD deviceSettingsOption486, bool option486Present);
  // The product data of the workflow module object (its slot 38).
  ProductData* ModuleProductData() const;
};
