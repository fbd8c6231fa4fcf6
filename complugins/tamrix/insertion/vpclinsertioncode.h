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
  // Page rules: the PDL-dependent rule (3 for PCL 5, 2 for PCL XL).
  static constexpr LONG kRuleOnceResendOnChange = 3;
  static constexpr LONG kRuleOnceResend = 2;
  // The empty placeholder of the screen setting.
  static constexpr LONG kEmptyInsertionId = 143;
  static constexpr LONG kEmptyInsertionPoint = 31;
  // Size of the emitter's scratch buffer as the builder makes it (zero bytes).
  static constexpr DWORD kScratchSize = 256;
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
