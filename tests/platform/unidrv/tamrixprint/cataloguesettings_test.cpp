// Every setting the catalogue offers reaches the printer where its family's writers put
// it. For each model, each setting that --list-settings shows and each of its values (a
// number at its minimum, its maximum and one value between), a one-page job through the
// host's job path is decoded and compared with the model's default job: the lines that
// differ must all be the ones the table names for that family and setting, and a setting
// whose job stays identical must have a row saying why its family sends nothing for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "jobframe.h"
#include "tamrixprintrun.h"
#include "settings.h"
#include "support/streamdecoder.h"

namespace {

using tamrix_test::DecodedStream;

using tamrix_test::PluginPath;

// One white page of the job's paper: the settings, not the picture, are under test.
class WhitePage : public unidrv::PageSource {
 public:
  uint32_t PageCount() const override { return 1; }
  bool RenderPage(uint32_t, const unidrv::PageGeometry& g, unidrv::PageRaster* page, std::string*) override {
    *page = unidrv::PageRaster::White(g.paperWidth, g.paperHeight);
    page->ThresholdGreyToMono();
    return true;
  }
};

// The job's commands outside raster data, in stream order, each as one line with its
// data: "PJL <line>", "ESC <escape> <data>", "<operator> <attribute>=<value>...", "TEXT <line>".
std::vector<std::string> CommandLines(const DecodedStream& decoded) {
  auto printable = [](const tamrix_test::Bytes& data) {
    std::string text;
    for (uint8_t b : data) text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    return text;
  };
  std::vector<std::string> lines;
  for (const tamrix_test::StreamItem& item : decoded.items) {
    using tamrix_test::ItemKind;
    switch (item.kind) {
      case ItemKind::Pjl: lines.push_back("PJL " + item.text); break;
      case ItemKind::Text: lines.push_back("TEXT " + item.text); break;
      case ItemKind::PclText: lines.push_back("PCLTEXT " + printable(tamrix_test::Bytes(item.text.begin(), item.text.end()))); break;
      case ItemKind::FormFeed: lines.push_back("FF"); break;
      case ItemKind::XlHeader: lines.push_back("XLHEADER " + item.text); break;
      case ItemKind::Uel: lines.push_back("UEL"); break;
      case ItemKind::PclEscape: {
        const std::string key = item.pcl.Key();
        if (key == "*b" || key == "*r" || key == "*p") break;  // raster and its placement
        lines.push_back("ESC " + item.pcl.Text() + (item.pcl.data.empty() ? "" : " " + printable(item.pcl.data)));
        break;
      }
      case ItemKind::XlOperator: {
        const std::string& name = item.xl.name;
        if (name == "ReadImage" || name == "BeginImage" || name == "EndImage" || name == "SetCursor") break;
        std::string line = name;
        for (const tamrix_test::XlAttribute& a : item.xl.attributes) {
          line += " " + a.name + "=";
          if (a.value.type == tamrix_test::XlType::UByteArray) {
            line += a.value.Text();
          } else {
            for (size_t i = 0; i < a.value.numbers.size(); ++i)
              line += (i ? "," : "") + std::to_string(static_cast<long long>(a.value.numbers[i]));
          }
        }
        lines.push_back(line);
        break;
      }
      default: lines.push_back(item.text); break;
    }
  }
  return lines;
}

// Lines of `a` that `b` lacks (as multisets).
std::vector<std::string> Minus(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// The values a test job takes for `s`: every option and boolean value but the default; an
// integer's minimum, maximum and one between; a text that the model's rule accepts.
std::vector<std::string> TestValues(const tamrixprint::OfferedSetting& s) {
  std::vector<std::string> values;
  if (s.kind == "integer") {
    for (int64_t v : {int64_t{s.min}, (int64_t{s.min} + s.max) / 2, int64_t{s.max}})
      if (v != s.defaultValue) values.push_back(std::to_string(v));
  } else if (s.kind == "string") {
    const std::string alphabet = s.allowed.empty() ? std::string("Report") : s.allowed;
    std::string text;
    for (int i = 0; i < std::max(s.min, 4) && i < s.max; ++i) text += alphabet[(i * 7 + 1) % alphabet.size()];
    values.push_back(text);
  } else {
    for (size_t i = 0; i < s.values.size(); ++i)
      if (s.values[i] != s.defaultValue) values.push_back(s.valueNames[i]);
  }
  return values;
}

struct Job {
  bool ok = false;
  std::string error;
  std::vector<std::string> lines;
};

Job RunJob(const tamrixprint::ModelFacts& model, unidrv::JobPdl pdl,
           const std::vector<std::pair<std::string, std::string>>& settings) {
  Job job;
  unidrv::JobRequest request;
  request.pdl = pdl;
  if (!tamrixprint::ResolveSettings(model, settings, &request, &job.error)) return job;
  request.pluginPath = PluginPath();
  request.documentName = "Sample";
  request.userName = "tester";
  WhitePage page;
  tamrix_test::MemorySink sink;
  const unidrv::JobResult result = unidrv::RunJob(request, page, sink);
  if (!result.ok) {
    job.error = result.error;
    return job;
  }
  const DecodedStream decoded = tamrix_test::Decode(sink.bytes);
  if (!decoded.ok()) {
    job.error = "the stream does not decode:\n" + decoded.Dump();
    return job;
  }
  job.ok = true;
  job.lines = CommandLines(decoded);
  return job;
}

// Where a family's writers put a setting: a pattern that every line the setting changes
// matches (the PJL line, PCL escape or PCL XL attribute); or, for a setting that leaves
// the job as it is, why the family sends nothing for it.
struct Row {
  const char* scope;    // a family ("8431"), a model ("GN34"), or "*" for every family
  int32_t feature;
  const char* value;    // a value's name, or nullptr for every value
  const char* where;    // regular expression over decoded lines
  const char* why;      // set when the job stays byte for byte the default job
  const char* pdl;      // "pcl5" or "pclxl" for a row of one PDL only; nullptr for both
};

// Lines of a PCL XL page's set-up: the BeginPage attributes (orientation, media size,
// source and type, simplex or duplex), the page origin, and EndPage's copies.
#define XL_PAGE "BeginPage .*|SetPageOrigin .*"

constexpr char kResolution[] =
    R"(^(ESC &u\d+D|ESC \*t\d+R|ESC \*c\d+[XY]|PCLTEXT .*IP[0-9,]+;|PJL @PJL SET RESOLUTION ?= ?\d+|PJL @PJL SET (IMAGEADAPT|RET|BITSPERPIXEL)=\w+|PJL @PJL SET JOBATTR="@(DRDM|[TGI](SCR|CPR|UCR))=\w+"|BeginSession .*|SetPageOrigin .*)$)";
constexpr char kPageSize[] =
    R"(^(ESC &l\d+[AOE]|ESC \*c\d+[XY]|PCLTEXT .*|PJL @PJL COMMENT OID_ATT_(FEED_EDGE|FIRSTLAST_PAGE_MEDIA_SIZE) .*|PJL @PJL SET (PAPER|JOBATTR)=.*|)" XL_PAGE R"()$)";
constexpr char kDuplex[] = R"(^(ESC &l\d+S|PJL @PJL SET (DUPLEX|BINDING)=\w+|)" XL_PAGE R"()$)";
constexpr char kOrientation[] = R"(^(ESC &l\d+O|PJL @PJL COMMENT OID_ATT_CONTENT_ORIENTATION .*|)" XL_PAGE R"()$)";
constexpr char kTicket[] = R"(^TEXT )";
constexpr char kColour[] =
    R"(^(ESC (&b|\*l|\*o|\*t|\*v)\d+\w.*|PJL @PJL SET (RENDERMODE|JOBATTR)=.*|Set(ColorSpace|ColorTrapping|ColorTreatment|HalftoneMethod|NeutralAxis) .*)$)";
// A tray other than automatic selection also changes the media lines that some families
// send only for automatic selection.
constexpr char kTray[] =
    R"(^(ESC &l\d+H|ESC &n\d+W.*|PJL @PJL COMMENT OID_ATT_.*(MEDIUM|MEDIA|SOURCE|TRAY|INTERLEAVE).*|PJL @PJL SET JOBATTR=".*"|)" XL_PAGE R"()$)";
constexpr char kOidJobType[] = R"(^PJL @PJL COMMENT OID_ATT_JOB_(TYPE|PASSWORD) .*$)";
constexpr char kAttributeJobType[] =
    R"(^PJL @PJL (JOB MODE=PRINTER|SET (HOLD|HOLDTYPE|HOLDKEY|HOLDENCRYPTKEY|JOBNAME|USERNAME)=.*)$)";

// A fax job goes to the fax unit: family 8433 opens it in fax mode, families 8431 and 8434
// leave out the printing lines (output, media, copies, collation, offset, resolution, print
// mode) and their PCL XL pages the printing set-up (halftone, colour treatment, duplex).
constexpr char kFaxJob[] =
    R"(^(PJL @PJL JOB MODE=(DIRECTFAX|PRINTER)|PJL @PJL COMMENT OID_ATT_.*|PJL @PJL SET (COPIES|JOBOFFSET|RESOLUTION)=.*|ESC &b\d+M|ESC \*t\d+J|ESC &n\d+W.*|Set(HalftoneMethod|AdaptiveHalftoning|ColorTrapping|ColorTreatment) .*|)" XL_PAGE R"()$)";

// Finishing in the OID comment block: stapling, punching, folding and booklets, with the
// feed edge a fold asks for; a folded or booklet job names its first page's media, not
// the first and last pages'.
constexpr char kOidFinishing[] =
    R"(^PJL @PJL COMMENT (VLTSTAPLE=\w+;|OID_ATT_(FINISHING|PUNCH|FOLD|BOOKLET|FEED_EDGE|FIRST(LAST)?_PAGE_\w+) .*)$)";
// Finishing of the job-attribute header: FINISH, STAPLE, PUNCH with its holes, the fold.
constexpr char kAttributeFinishing[] =
    R"(^PJL @PJL (SET (FINISH|STAPLE|PUNCH)=\w+|SET JOBATTR="@(FOLD|PNHN)=\w+"|COMMENT OID_ATT_FINISHING .*)$)";

constexpr char kNoLanguageLine[] =
    "the print language (231) is the printer's, not the job's: the job's PDL is the driver's kind word, and no job "
    "or page writer reads 231 (only the layout's edge width and the fax switch do)";
constexpr char kNoTitleLine[] =
    "the title (78) is read by no header writer: the job's name in the header is the spooler's document name";
constexpr char kNoFamily[] =
    "a product of no family (5001) gets the job header only: no job or page settings writer runs for it";
constexpr char kFamilyCNothing[] =
    "family 8432's writers send only resolution, paper, source, duplex, orientation and colour: no job type, "
    "passcode, copies (its PCL XL end of page is fixed at one copy), collation, output bin, economy mode or media "
    "type";

const Row kRows[] = {
    // Settings every family places alike.
    {"*", 94, nullptr, kResolution, nullptr},
    {"*", 168, nullptr, kPageSize, nullptr},
    {"*", 46, nullptr, kDuplex, nullptr},
    {"*", 3, nullptr, kOrientation, nullptr},
    {"*", 286, nullptr, kTicket, nullptr},
    {"*", 115, nullptr, kColour, nullptr},
    {"*", 231, nullptr, nullptr, kNoLanguageLine},
    {"*", 78, nullptr, nullptr, kNoTitleLine},
    {"*", 193, nullptr, kTray, nullptr},
    {"*", 345, nullptr, nullptr, "the dialling prefix is read by fax jobs only"},
    // ---- Finishing positions (the finishing list 144: Staple, Punch, Fold), the saved job's
    // name and the job ticket's form.
    {"8430", 144, nullptr, R"(^PJL @PJL SET (OUTBIN|FINISH|VPUNCH|VPUNCHHOLES)=\w+$)", nullptr},
    {"8431", 144, nullptr, kOidFinishing, nullptr},
    {"8434", 144, nullptr, kOidFinishing, nullptr},
    {"8433", 144, nullptr, kAttributeFinishing, nullptr},
    {"8433", 840, nullptr, nullptr,
     "the finishing edge is read only for the position words of a stapled or punched job; the default job has no "
     "finishing"},
    {"*", 65, nullptr, nullptr,
     "the saved job's name is sent only for a held job: a saved job on family 8430, a secure, mailbox or proof job "
     "on family 8433, a store job on families 8431 and 8434; the default job is a normal job"},
    {"*", 546, nullptr, nullptr,
     "the ticket's form is read only when the job ticket is on (286); the default job has no ticket"},
    // ---- End of the finishing, saved-name and ticket-form rows.
    // Family 8430: "@PJL SET" lines and the VLT job-storage lines.
    {"8430", 139, nullptr, R"(^PJL @PJL SET OUTBIN=\w+$)", nullptr},
    {"8430", 150, nullptr, R"(^PJL @PJL SET (ECONOMODE|RESOLUTION)=\w+$)", nullptr},
    {"8430", 175, nullptr, R"(^(ESC &n\d+W.*|PJL @PJL SET MEDIATYPE=.*|)" XL_PAGE R"()$)", nullptr},
    {"GN02", 150, nullptr, nullptr,
     "family 8430's PCL XL writer does not read the economy mode on a colour device (only its PCL 5 writer does)",
     "pclxl"},
    {"8430", 43, nullptr, R"(^(PJL @PJL SET QTY=\d+|EndPage PageCopies=\d+)$)", nullptr},
    {"8430", 45, nullptr, R"(^PJL @PJL SET (COPIES|QTY)=\d+$)", nullptr},
    {"8430", 272, nullptr, R"(^(PJL @PJL SET VCOVERPAGE=\w+|TEXT .*)$)", nullptr},
    {"8430", 418, nullptr, R"(^PJL @PJL SET VSLIPSHEET=\w+$)", nullptr},
    {"8430", 960, nullptr, R"(^PJL @PJL (VSECUREJOB|VJOBPASSWORD = .*)$)", nullptr},
    {"8430", 36, "Secure", nullptr, "family 8430 sends the secure job's lines only with its passcode"},
    {"8430", 36, "Saved", nullptr,
     "family 8430 sends a saved job's line by its disposition (635 of the saved-job entry), which the job has not"},
    {"8430", 36, "Mailbox", nullptr, "family 8430 sends no line for a mailbox job"},
    {"8430", 36, "PrintWith", nullptr, "family 8430 sends the print-with lines only for the entries of 636: none"},
    {"8430", 36, nullptr, R"(^(ESC &l\d+H|PJL @PJL COMMENT VLT(begin|end)|PJL @PJL V\w+JOB|PJL @PJL SET \w+=.*)$)",
     nullptr},
    {"8430", 52, nullptr, nullptr,
     "family 8430 sends a print mode only through the product's commands on a colour device; these models have "
     "none for it, so the colour device's fixed OFF line stays"},
    {"GN34", 36, "Proof", nullptr,
     "a proof job of one copy on a product with the proof conversion (800 = 9790) is printed as a normal job"},
    {"GN34", 36, "Store", nullptr, "family 8430 sends no line for a store job"},
    {"GN34", 63, nullptr, nullptr, "the saved job's disposition is read by the job ticket, which GN34 does not print"},
    {"GN34", 736, nullptr, nullptr, "the document-name copy is read by the job ticket only"},
    {"GN34", 82, nullptr, nullptr, "the sender's name is read by the job ticket and fax jobs only"},
    {"GN34", 965, nullptr, nullptr,
     "the second passcode source is read only for a secure job without a passcode in 960 or the PDEV"},
    // Family 8431: OID comments and the family B tables.
    {"8431", 139, nullptr, R"(^PJL @PJL COMMENT OID_ATT_OUTPUT_BINS .*$)", nullptr},
    {"8431", 150, nullptr, R"(^PJL @PJL COMMENT OID_ATT_PRINT_QUALITY .*$)", nullptr},
    {"8431", 175, nullptr, R"(^(PJL @PJL COMMENT OID_ATT_(DEFAULT_MEDIUM_TYPE|FIRSTLAST_PAGE_MEDIA_TYPE|INTERLEAVE) .*)$)",
     nullptr},
    {"8431", 43, nullptr, R"(^(PJL @PJL SET COPIES=\d+|EndPage PageCopies=\d+)$)", nullptr},
    {"8431", 45, nullptr, R"(^PJL @PJL COMMENT OID_ATT_OUTPUT .*$)", nullptr},
    {"8431", 36, "Fax", kFaxJob, nullptr},
    {"8431", 36, nullptr, kOidJobType, nullptr},
    {"8431", 960, nullptr, kOidJobType, nullptr},
    // Family 8432. With the ticket switch on, its PCL 5 writer leaves out the duplex command.
    {"8432", 286, nullptr, R"(^(TEXT .*|ESC &l\d+S)$)", nullptr},
    {"8432", 139, nullptr, nullptr, kFamilyCNothing},
    {"8432", 150, nullptr, nullptr, kFamilyCNothing},
    {"8432", 175, nullptr, nullptr, kFamilyCNothing},
    {"8432", 36, nullptr, nullptr, kFamilyCNothing},
    {"8432", 43, nullptr, nullptr, kFamilyCNothing},
    {"8432", 45, nullptr, nullptr, kFamilyCNothing},
    {"8432", 960, nullptr, nullptr, kFamilyCNothing},
    // Family 8433: the job-attribute header.
    {"8433", 139, nullptr, R"(^PJL @PJL SET OUTBIN=\w+$)", nullptr},
    {"8433", 150, nullptr, R"(^PJL @PJL SET ECONOMODE=\w+$)", nullptr},
    {"8433", 175, nullptr, R"(^PJL @PJL SET JOBATTR=".*"$)", nullptr},
    {"8433", 43, nullptr, R"(^(PJL @PJL SET QTY=\d+|EndPage PageCopies=\d+)$)", nullptr},
    {"8433", 45, nullptr, nullptr,
     "family 8433 sends collation only beside copies above one (QTY with the collated form): one copy here"},
    // A cover is a sheet of its own: its page set-up, and the cover-source comment in PCL XL.
    {"8433", 272, nullptr,
     R"(^(ESC &l\d+[AH]|FF|page \d+:.*|TEXT .*|EndPage .*|Comment CommentData=FXCC=.*|SetPage\w+.*|)" XL_PAGE R"()$)",
     nullptr},
    {"8433", 418, nullptr, nullptr, "family 8433 sends slip sheets only with a slip-sheet mode (419), which is off"},
    {"8433", 36, "Fax", kFaxJob, nullptr},
    {"8433", 36, nullptr, kAttributeJobType, nullptr},
    {"8433", 960, nullptr, kAttributeJobType, nullptr},
    {"8433", 52, "Draft", nullptr,
     "a PCL 5 job's print-mode lines are the same for every mode but 5478 and 5479 (600 dpi, raster, one bit)",
     "pcl5"},
    {"8433", 52, "Premium", nullptr,
     "a PCL 5 job's print-mode lines are the same for every mode but 5478 and 5479 (600 dpi, raster, one bit)",
     "pcl5"},
    {"8433", 52, nullptr, kResolution, nullptr},
    // Family 8434: OID comments and the family E tables.
    {"8434", 139, nullptr, R"(^PJL @PJL COMMENT OID_ATT_OUTPUT_BINS .*$)", nullptr},
    {"8434", 150, nullptr, R"(^PJL @PJL COMMENT OID_ATT_PRINT_QUALITY .*$)", nullptr},
    {"8434", 175, nullptr,
     R"(^(ESC &n\d+W.*|PJL @PJL COMMENT OID_ATT_(DEFAULT_MEDIUM_TYPE|FIRSTLAST_PAGE_MEDIA_TYPE|INTERLEAVE) .*|)" XL_PAGE
     R"()$)",
     nullptr},
    {"8434", 43, nullptr, R"(^(PJL @PJL SET COPIES=\d+|EndPage PageCopies=\d+)$)", nullptr},
    {"8434", 45, nullptr, R"(^PJL @PJL COMMENT OID_ATT_OUTPUT .*$)", nullptr},
    {"8434", 36, "Fax", kFaxJob, nullptr},
    {"8434", 36, nullptr, kOidJobType, nullptr},
    {"8434", 960, nullptr, kOidJobType, nullptr},
    {"8434", 52, nullptr, R"(^(PJL @PJL COMMENT OID_ATT_PRINT_MODE .*|SetColorTreatment .*)$)", nullptr},
    {"8434", 815, nullptr, R"(^PJL @PJL COMMENT OID_ATT_\w*WRINKLE.*$)", nullptr},
    // No family.
    {"5001", 139, nullptr, nullptr, kNoFamily},
    {"5001", 150, nullptr, nullptr, kNoFamily},
    {"5001", 175, nullptr, nullptr, kNoFamily},
    {"5001", 193, nullptr, nullptr, kNoFamily},
    {"5001", 36, nullptr, nullptr, kNoFamily},
    {"5001", 43, nullptr, nullptr, kNoFamily},
    {"5001", 45, nullptr, nullptr, kNoFamily},
    {"5001", 46, nullptr, nullptr, kNoFamily},
    {"5001", 960, nullptr, nullptr, kNoFamily},
};

// Settings whose job must carry a line that names the chosen value where the family puts
// it, not only lose the default's line: an input tray that the family's source table lacks
// drops the source command (or, in family 8433, changes only the tray-switch attribute).
struct AddedLine {
  int32_t feature;
  const char* added;  // regular expression that some added line matches
};
const AddedLine kAddedLines[] = {
    {193, R"(^(ESC &l\d+H|BeginPage .*MediaSource=\d+.*)$)"},
};

// The row of a model's setting and value: the model's own, else its family's, else every family's.
const Row* FindRow(const tamrixprint::ModelFacts& model, unidrv::JobPdl pdl, int32_t feature,
                   const std::string& value) {
  const std::string pdlName = pdl == unidrv::JobPdl::Pcl5 ? "pcl5" : "pclxl";
  const std::string family = std::to_string(model.family);
  for (const std::string& scope : {model.id, family, std::string("*")}) {
    for (const Row& row : kRows) {
      if (row.scope != scope || row.feature != feature || (row.pdl && pdlName != row.pdl)) continue;
      if (!row.value || value == row.value) return &row;
    }
  }
  return nullptr;
}

class CatalogueSettings : public tamrix_test::InOwnFolder, public ::testing::WithParamInterface<std::string> {};

// Runs a model's table in its first PDL; "<model>/xl" in PCL XL.
TEST_P(CatalogueSettings, EverySettingChangesItsJobWhereItsFamilyPutsIt) {
  std::string id = GetParam();
  const bool xl = id.size() > 3 && id.compare(id.size() - 3, 3, "/xl") == 0;
  if (xl) id.resize(id.size() - 3);
  tamrixprint::ModelFacts model;
  std::string error;
  ASSERT_TRUE(tamrixprint::LoadModel(id, &model, &error)) << error;
  if (model.id == "GN33") GTEST_SKIP() << "its driver names no workflow module: no job prints";
  const unidrv::JobPdl pdl = xl ? unidrv::JobPdl::PclXl : model.pdls.front();
  const Job base = RunJob(model, pdl, {});
  ASSERT_TRUE(base.ok) << base.error;
  const bool survey = std::getenv("TAMRIX_SURVEY") != nullptr;
  for (const tamrixprint::OfferedSetting& s : model.settings) {
    for (const std::string& value : TestValues(s)) {
      SCOPED_TRACE(model.id + " " + s.name + "=" + value);
      const Job job = RunJob(model, pdl, {{s.name, value}});
      ASSERT_TRUE(job.ok) << job.error;
      const std::vector<std::string> added = Minus(job.lines, base.lines);
      const std::vector<std::string> removed = Minus(base.lines, job.lines);
      if (survey) {
        std::string text = model.id + " F" + std::to_string(s.feature) + " " + s.name + "=" + value + ":";
        if (added.empty() && removed.empty()) text += " IDENTICAL";
        for (const std::string& l : added) text += "\n   + " + l;
        for (const std::string& l : removed) text += "\n   - " + l;
        std::printf("%s\n", text.c_str());
        continue;
      }
      const Row* row = FindRow(model, pdl, s.feature, value);
      std::string diff;
      for (const std::string& l : added) diff += "\n  + " + l;
      for (const std::string& l : removed) diff += "\n  - " + l;
      if (!row) {
        ADD_FAILURE() << "no row says where the family puts this setting:" << diff;
        continue;
      }
      if (row->why) {
        EXPECT_TRUE(added.empty() && removed.empty()) << "the row says nothing is sent (" << row->why << "):" << diff;
        continue;
      }
      EXPECT_FALSE(added.empty() && removed.empty()) << "accepted and ignored: the job is the default job";
      const std::regex where(row->where);
      for (const std::string& l : added) EXPECT_TRUE(std::regex_search(l, where)) << "unexpected line + " << l;
      for (const std::string& l : removed) EXPECT_TRUE(std::regex_search(l, where)) << "unexpected line - " << l;
      for (const AddedLine& must : kAddedLines) {
        if (must.feature != s.feature) continue;
        const std::regex named(must.added);
        EXPECT_TRUE(std::any_of(added.begin(), added.end(),
                                [&](const std::string& l) { return std::regex_search(l, named); }))
            << "no line names the chosen value where the family puts it:" << diff;
      }
    }
  }
}

std::vector<std::string> ModelIds() {
  std::vector<std::string> ids = tamrixprint::ListModelIds();
  // The baselines of each family in PCL XL too.
  for (const char* id : {"GN01", "GN02", "GN03", "GN04", "GN05", "GN06", "GN07", "GN08", "GN09", "GN10", "GN11"})
    ids.push_back(std::string(id) + "/xl");
  return ids;
}

INSTANTIATE_TEST_SUITE_P(Models, CatalogueSettings, ::testing::ValuesIn(ModelIds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           std::replace(name.begin(), name.end(), '/', '_');
                           return name;
                         });

}  // namespace
