// ProductData and ProductStringLoader: the catalogue's models read from their files, the
// command table's matching rules, and refusal of malformed files and hostile model ids.

#include "v2util/productdata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "support/state_dir.h"
#include "support/test_printer.h"
#include "v2util/productstringloader.h"
#include "win/spooler.h"

namespace fs = std::filesystem;
using namespace std::literals;

namespace {

// Finds the catalogue by searching for GN01 with no driver folder and taking the parent of the
// result, so the tests that walk the directory use the same place as the lookups by id. The result
// is empty when GN01 isn't found; callers assert on that before they iterate.
std::string CatalogueDir() {
  std::string gn01 = ProductData::FindModelFolder("", "GN01");
  return gn01.empty() ? std::string() : fs::path(gn01).parent_path().string();
}

// The checks inside are non-fatal, so a missing or faulty model is reported but still returns an
// object that was not loaded. Tests that would be confusing on such an object assert IsInitialized
// themselves.
ProductData Load(const std::string& id) {
  ProductData pd;
  std::string folder = ProductData::FindModelFolder("", id);
  EXPECT_FALSE(folder.empty()) << id;
  EXPECT_TRUE(pd.LoadFromFolder(folder)) << pd.GetLoadError();
  return pd;
}

// Uses the stored length and not a terminator, so commands that contain a zero byte compare in
// full.
std::string Bytes(const ByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getLpbyte()), b.getDword()); }

// Binary mode keeps CR, LF and zero bytes exactly as given, which the malformed-file tests depend
// on. Opening also truncates, so the new text replaces the old one completely.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that can't be opened reads as an empty string, so a caller that then searches for a known
// line gets npos.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of a catalogue model in a temporary folder, for tests that change its files.
fs::path CopyModel(const std::string& id, const fs::path& parent) {
  fs::path to = parent / id;
  fs::create_directories(to);
  // copy_file throws if the target exists, so a model can be copied only once into the same
  // parent. The loop copies one level only.
  for (const auto& e : fs::directory_iterator(ProductData::FindModelFolder("", id))) fs::copy_file(e.path(), to / e.path().filename());
  return to;
}

// One row of facts per model, as the catalogue plans them.
struct ModelFacts {
  // The folder is what the search uses and it need not equal the product id: `KP13-s60` and
  // `KP20-mono` are variants that report the ids KP13 and KP20.
  const char* folder;
  const char16_t* id;
  // The value 5001 marks a model of no family, as GN11 has. An object that failed to load answers
  // the same number.
  uint32_t family;
  bool color;
  uint32_t speed;
  // The rows fill these by position, so a new flag must be inserted at the same place in each row.
  // In GN16, for example, the second of the seven is T, which is `partner`.
  bool vcpt, partner, mm4, sef, mediaTrays, deviceFonts, pcl5Halftoning;
  const char16_t* vcptText;  // nullptr: absent
  // The level follows the text and not the `vcpt` flag. GN14 has the text 1.0 and passes although
  // its flag is false; GN13 has the flag but only 0.5, so it fails.
  bool level1;               // IsAcceptableMinimumVCPTLevel(1.0)
  bool marginPath;           // GetPath(16) not empty
};

constexpr bool F = false, T = true;
// Each row is loaded by folder name and compared field by field. A folder without a row is still
// read by the two tests that walk the catalogue directory, but its individual facts are checked
// only there.
const ModelFacts kModels[] = {
    {"GN01", u"GN01", 8430, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN02", u"GN02", 8430, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN03", u"GN03", 8431, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN04", u"GN04", 8431, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN05", u"GN05", 8432, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN06", u"GN06", 8432, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN07", u"GN07", 8433, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN08", u"GN08", 8433, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN09", u"GN09", 8434, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN10", u"GN10", 8434, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN11", u"GN11", 5001, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN12", u"GN12", 8431, T, 30, T, F, F, F, F, T, F, u"1.0", T, T},
    {"GN13", u"GN13", 8430, F, 30, T, F, F, F, F, T, F, u"0.5", F, T},
    {"GN14", u"GN14", 8433, T, 30, F, F, F, F, F, T, F, u"1.0", T, T},
    {"GN15", u"GN15", 8433, F, 30, F, F, F, F, F, T, F, u"n/a", F, T},
    {"GN16", u"GN16", 8430, F, 30, F, T, F, F, F, T, F, nullptr, F, T},
    {"GN17", u"GN17", 8433, T, 30, F, T, F, F, F, T, F, nullptr, F, T},
    {"GN18", u"GN18", 8431, F, 30, F, F, T, F, F, T, F, nullptr, F, T},
    {"GN19", u"GN19", 8432, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN20", u"GN20", 8431, F, 30, F, F, F, T, F, T, F, nullptr, F, T},
    {"GN21", u"GN21", 8434, T, 30, F, F, F, F, T, T, F, nullptr, F, T},
    {"GN22", u"GN22", 8430, F, 30, F, F, F, F, F, F, F, nullptr, F, T},
    {"GN23", u"GN23", 8431, T, 30, F, F, F, F, F, T, T, nullptr, F, T},
    {"GN27", u"GN27", 8430, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN28", u"GN28", 8431, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN29", u"GN29", 8432, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN30", u"GN30", 8433, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN31", u"GN31", 8434, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN32", u"GN32", 8434, F, 30, F, F, F, F, F, T, F, nullptr, F, F},
    {"GN33", u"GN33", 8431, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"GN34", u"GN34", 8430, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP01", u"KP01", 8431, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP02", u"KP02", 8431, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP03", u"KP03", 8431, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP04", u"KP04", 8431, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP05", u"KP05", 8431, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP06", u"KP06", 8431, F, 40, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP07", u"KP07", 8431, F, 35, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP08", u"KP08", 8431, F, 50, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP09", u"KP09", 8434, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP10", u"KP10", 8434, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP11", u"KP11", 8431, F, 55, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP12", u"KP12", 8431, F, 35, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP13", u"KP13", 8431, F, 45, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP13-s60", u"KP13", 8431, F, 60, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP14", u"KP14", 8431, F, 75, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP15", u"KP15", 8434, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP16", u"KP16", 8430, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP17", u"KP17", 8433, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP18", u"KP18", 8433, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP19", u"KP19", 8433, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP20", u"KP20", 8433, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP20-mono", u"KP20", 8433, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP21", u"KP21", 8433, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP22", u"KP22", 8433, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP23", u"KP23", 8431, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP24", u"KP24", 8431, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP25", u"KP25", 8434, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP26", u"KP26", 8431, F, 30, F, T, F, F, F, T, F, nullptr, F, T},
    {"KP27", u"KP27", 8431, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP28", u"KP28", 8431, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP29", u"KP29", 8434, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP30", u"KP30", 8434, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP31", u"KP31", 8433, T, 30, T, F, F, F, F, T, F, u"1.0", T, T},
    {"KP32", u"KP32", 8430, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP33", u"KP33", 8430, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP34", u"KP34", 8431, T, 30, F, F, F, F, F, T, F, nullptr, F, T},
    {"KP35", u"KP35", 8434, F, 30, F, F, F, F, F, T, F, nullptr, F, T},
};

// Loads each row's model and compares its answers with the row. The trace names the folder, which
// is needed because the same assertions run for each model.
TEST(ProductDataCatalogue, EveryModelAnswersItsFacts) {
  for (const ModelFacts& m : kModels) {
    SCOPED_TRACE(m.folder);
    ProductData pd = Load(m.folder);
    ASSERT_TRUE(pd.IsInitialized());
    EXPECT_EQ(pd.GetPrinterProductUniqueId(), CXString(m.id));
    EXPECT_EQ(pd.GetControllerFamily(true), m.family);
    EXPECT_EQ(pd.GetRatedSpeed(), m.speed);
    EXPECT_EQ(pd.IsVCPTSupported(), m.vcpt);
    EXPECT_EQ(pd.UsesPartnerAPI(), m.partner);
    EXPECT_EQ(pd.DoesPCLSupport4MMMargins(), m.mm4);
    EXPECT_EQ(pd.IsSEFOnlyProduct(), m.sef);
    EXPECT_EQ(pd.IsMediaTypeInTraysAllowed(), m.mediaTrays);
    EXPECT_EQ(pd.HasDeviceFonts(), m.deviceFonts);
    EXPECT_EQ(pd.DoesDriverSupportPCL5CustomHalftoning(), m.pcl5Halftoning);
    // A null text in the row becomes an empty CXString, which is also what GetInfo gives for a key
    // that isn't there.
    EXPECT_EQ(pd.GetInfo(u"VCPT_SUPPORT"), CXString(m.vcptText));
    EXPECT_EQ(pd.IsAcceptableMinimumVCPTLevel(1.0), m.level1);
    EXPECT_EQ(!pd.GetPath(ProductData::kPathMarginIni).IsEmpty(), m.marginPath);
    EXPECT_TRUE(pd.GetPath(ProductData::kPathHalftoneXml).IsEmpty());
    // Colour models answer 0x800 and the others 0x1000. The answer comes from the same colour fact
    // as info 14 and feature 247 below, so a model that is changed in one place only fails here.
    EXPECT_EQ(pd.GetColorCapabilityWord(), m.color ? 0x800u : 0x1000u);
    // Colour is one fact in three places.
    bool bare = std::string(m.folder) == "GN32";
    EXPECT_EQ(pd.GetInfo(14), bare ? CXString() : CXString(m.color ? u"Color" : u"Mono"));
    // The flags start as false, so a feature that the model doesn't declare fails the test just as
    // a wrong default does.
    bool f247 = false, f543 = false, f978 = false;
    // F285 works the other way round for family 5001: the flag starts as true and any F285 entry
    // sets it to false. For family 8431 it starts as false and needs an option entry whose default
    // is 8431.
    bool f285 = m.family == 5001;  // a model of no family declares no F285
    for (const auto& f : pd.GetDeviceFeatures()) {
      if (f.feature == 247) f247 = (f.defaultNumber != 0) == m.color;
      if (f.feature == 285) f285 = m.family != 5001 && f.type == "option" && f.defaultNumber == m.family;
      if (f.feature == 543) f543 = f.defaultText == CXString(m.id);
      if (f.feature == 978) f978 = f.type == "bool" && f.defaultNumber == 0;
    }
    EXPECT_TRUE(f247 && f285 && f543 && f978);
  }
}

// Every folder of the catalogue reads without error and ships both PDL drivers.
TEST(ProductDataCatalogue, EveryFolderLoads) {
  std::string dir = CatalogueDir();
  ASSERT_FALSE(dir.empty());
  // The counter guards against an empty catalogue directory, where the loop would check nothing
  // and the test would still pass.
  int models = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_directory()) continue;
    ++models;
    ProductData pd;
    ASSERT_TRUE(pd.LoadFromFolder(e.path().string())) << pd.GetLoadError();
    // Only membership is checked, since a model may list more kinds: GN01 also has 0x200 and
    // 0x100. GetDriverLanguageString calls 0x80 PCL5 and 0x40 PCLXL.
    auto kinds = pd.GetDriverKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 0x80u), kinds.end()) << e.path();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 0x40u), kinds.end()) << e.path();
  }
  EXPECT_GT(models, 0);
}

// The conventions that every folder follows, with the exceptions the plan names.
TEST(ProductDataCatalogue, ConventionsOfEveryFolder) {
  struct FamilyRule {
    uint32_t family;
    const char16_t* module;
    uint32_t lowResolution;  // the first offered resolution: 300 on 8432, else 600
    bool stapling;           // F252 offers 7720
  };
  // The expectations depend on the family alone, and the exceptions are spelt out by folder name
  // in the loop. A new family needs a row here, or its models stop at the null check on `rule`.
  const FamilyRule kFamilies[] = {
      {8430, u"v2wftuZB.dll", 600, false}, {8431, u"v2wfwuZB.dll", 600, true}, {8432, u"v2wftuZB.dll", 300, false},
      {8433, u"v2wfuvZB.dll", 600, true},  {8434, u"v2wfwuZB.dll", 600, true},  {5001, u"v2wftuZB.dll", 600, false},
  };
  const std::string dir = CatalogueDir();
  ASSERT_FALSE(dir.empty());
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_directory()) continue;
    const std::string folder = e.path().filename().string();
    SCOPED_TRACE(folder);
    ProductData pd;
    ASSERT_TRUE(pd.LoadFromFolder(e.path().string())) << pd.GetLoadError();
    // GN32 carries only the required facts, so the optional info entries, strings, ranges of
    // commands and several features are expected to be absent there.
    const bool bare = folder == "GN32";
    // The pointer stays null when the family has no row, and the fatal assertion after the loop
    // stops the test before it is dereferenced.
    const FamilyRule* rule = nullptr;
    for (const FamilyRule& r : kFamilies)
      if (r.family == pd.GetControllerFamily(true)) rule = &r;
    ASSERT_NE(rule, nullptr);

    // GN01 lists two workflow modules and GN33 none. Their exact lists are checked in
    // DefaultsOfConventions.
    if (folder != "GN01" && folder != "GN33") {
      EXPECT_EQ(pd.GetWorkflowModules(), (std::vector<CXString>{rule->module}));
    }
    auto res = pd.GetResolutions();
    // With the extra first entry removed, GN03 has to meet the same rule as the other folders:
    // exactly two resolutions, the second twice the first.
    if (folder == "GN03") res.erase(res.begin());  // GN03 offers 200 x 200 first
    ASSERT_EQ(res.size(), 2u);
    EXPECT_EQ(res[0].x, rule->lowResolution);
    // This gives 600 and 1200, or 300 and 600 on family 8432. The default of 600 is therefore the
    // second entry on 8432 and the first one elsewhere.
    EXPECT_EQ(res[1].x, rule->lowResolution * 2);
    EXPECT_EQ(pd.GetDefaultResolution().x, 600u);
    EXPECT_EQ(pd.GetInfo(u"MTKVERSION"), bare ? CXString() : CXString(u"2.4.0"));
    EXPECT_EQ(pd.GetInfo(19), bare ? CXString() : CXString(u"0"));
    EXPECT_EQ(pd.GetProductString(2218).IsEmpty(), bare);
    EXPECT_EQ(pd.GetProductString(1311).IsEmpty(), bare);

    // Indexing the features by number allows direct lookups below. operator[] creates an empty
    // entry for a missing number, so the count is asserted before features 231 and 168 are read.
    std::map<uint32_t, ProductData::DeviceFeature> features;
    for (const auto& f : pd.GetDeviceFeatures()) features[f.feature] = f;
    // Both conditions are needed: GN32 belongs to 8434, a family with stapling, but as the bare
    // model it declares no F252.
    EXPECT_EQ(features.count(252) == 1, rule->stapling && !bare);
    EXPECT_EQ(features.count(46) == 1, !bare);
    ASSERT_EQ(features.count(231), 1u);
    EXPECT_EQ(features[231].defaultNumber, folder == "GN19" ? 7365 : 7364);

    // One page-size entry per offered size: PCL 5 for every orientation, PCL XL as the
    // MediaSize attribute or, on 8434, as a one-byte code.
    ASSERT_EQ(features.count(168), 1u);
    // Family 8434 keeps its PCL XL page sizes under another qualifier than the other families, so
    // one lookup has to fail there and a different one has to succeed.
    const bool byteCodes = pd.GetControllerFamily(true) == 8434;
    for (uint32_t size : features[168].offered) {
      SCOPED_TRACE(size);
      // Option names are the letter V followed by the number, so size 6436 is looked up as
      // `V6436`.
      const CXString option = CXString::FromUtf8("V" + std::to_string(size));
      ByteBuffer out;
      EXPECT_EQ(pd.GetPDLCommand(u"F168", option, 1, out, nullptr, u"T5011"), !bare);
      EXPECT_EQ(pd.GetPDLCommand(u"F168", option, 2, out, nullptr, u"T5010"), !bare && !byteCodes);
      if (byteCodes && !bare) {
        // The empty qualifier finds the one-byte entry that T5010 missed just above. The length is
        // checked because a full attribute sequence would be longer than one byte.
        ASSERT_TRUE(pd.GetPDLCommand(u"F168", option, 2, out, nullptr, u""));
        EXPECT_EQ(out.getDword(), 1u);
      }
    }
    ByteBuffer custom;
    // The custom size is a named option and not a numbered one, so the loop over the offered sizes
    // can't cover it. PDL type 1 has it on each model but the bare one, and type 2 only on GN28.
    EXPECT_EQ(pd.GetPDLCommand(u"F168", u"CustomSize", 1, custom, nullptr, u"T5010"), !bare);
    EXPECT_EQ(pd.GetPDLCommand(u"F168", u"CustomSize", 2, custom, nullptr, u"T5010"), folder == "GN28");
  }
}

// Pins literal values for single folders, including those that the general rules above skip, so an
// exception can't change unnoticed.
TEST(ProductDataCatalogue, DefaultsOfConventions) {
  ProductData gn01 = Load("GN01");
  EXPECT_EQ(gn01.GetInfo(u"MTKVERSION"), CXString(u"2.4.0"));
  // GetInfo takes either a key name or a number; both forms are used here on the same model.
  EXPECT_EQ(gn01.GetInfo(20), CXString(u"3"));
  EXPECT_EQ(gn01.GetInfo(19), CXString(u"0"));
  EXPECT_EQ(gn01.GetDefaultResolution().x, 600u);
  ASSERT_EQ(gn01.GetResolutions().size(), 2u);
  EXPECT_EQ(gn01.GetResolutions()[1].x, 1200u);
  // Vector equality also fixes the order, so the kinds and modules must come back in this
  // sequence.
  EXPECT_EQ(gn01.GetDriverKinds(), (std::vector<uint32_t>{0x80, 0x40, 0x200, 0x100}));
  EXPECT_EQ(gn01.GetWorkflowModules(), (std::vector<CXString>{u"v2wftuZB.dll", u"v2wfuvZB.dll"}));
  EXPECT_TRUE(Load("GN33").GetWorkflowModules().empty());
  EXPECT_FALSE(gn01.GetWorkflowCoverPageCheck());
  EXPECT_TRUE(Load("GN28").GetWorkflowCoverPageCheck());
  EXPECT_EQ(Load("GN07").GetWorkflowModules(), (std::vector<CXString>{u"v2wfuvZB.dll"}));
  EXPECT_EQ(Load("GN05").GetResolutions()[0].x, 300u);  // 8432 offers 300 and 600
  EXPECT_EQ(Load("GN03").GetResolutions().size(), 3u);   // GN03 also offers 200 x 200
  EXPECT_EQ(Load("GN03").GetResolutions()[0].y, 200u);

  ProductData gn32 = Load("GN32");
  EXPECT_TRUE(gn32.GetInfo(u"MTKVERSION").IsEmpty());
  EXPECT_TRUE(gn32.GetInfo(20).IsEmpty());

  // The path names a file inside the model folder, even when the file is missing (GN19).
  CXString margins = Load("GN19").GetPath(16);
  // Only the last 19 characters are compared, because the folder in front depends on where the
  // catalogue lies. The slash is included to show that the file name is complete and not just a
  // suffix of a longer one.
  EXPECT_EQ(margins.Right(19), CXString(u"/margins-absent.ini"));
}

// The passcode length rules of every model but the bare GN32.
TEST(ProductDataCatalogue, StringCapabilitiesOfThePasscodes) {
  auto caps = Load("KP14").GetStringCapabilities();
  ASSERT_EQ(caps.size(), 2u);
  // A path leads through nested features: 202, then 203 inside it, then 640. In product.ini it is
  // written `202/203/640`. A single feature is a path of one step.
  EXPECT_EQ(caps[0].path, (std::vector<uint32_t>{638}));
  EXPECT_EQ(caps[1].path, (std::vector<uint32_t>{202, 203, 640}));
  for (const auto& c : caps) {
    EXPECT_EQ(c.minCharacters, 4u);
    EXPECT_EQ(c.maxCharacters, 8u);
    EXPECT_EQ(c.supported, CXString(u"0123456789"));
  }
  EXPECT_TRUE(Load("GN32").GetStringCapabilities().empty());
  // An object that has loaded nothing returns an empty list, the same as a loaded model without
  // such rules.
  EXPECT_TRUE(ProductData().GetStringCapabilities().empty());
}

TEST(ProductDataCatalogue, DeviceRangesOfCopiesAndCustomSizes) {
  const auto ranges = Load("GN04").GetDeviceRanges();
  // The ranges keep a fixed order: feature 43 as plain integers, then the two custom-size limits
  // in millimetres. 76.2 mm is 3 inches and 457.2 mm is 18 inches.
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].path, std::vector<uint32_t>{43});
  EXPECT_EQ(ranges[0].minimum, 1);
  EXPECT_EQ(ranges[0].maximum, 32000);
  // The unit flag separates counts from lengths; in the file it is the `mm` after the range that
  // makes the difference.
  EXPECT_FALSE(ranges[0].millimetres);
  EXPECT_EQ(ranges[1].path, (std::vector<uint32_t>{210, 164, 172}));
  EXPECT_DOUBLE_EQ(ranges[1].minimum, 76.2);
  EXPECT_DOUBLE_EQ(ranges[1].maximum, 320);
  EXPECT_TRUE(ranges[1].millimetres);
  EXPECT_DOUBLE_EQ(ranges[2].maximum, 457.2);
  EXPECT_TRUE(Load("GN01").GetDeviceRanges().empty());
}

TEST(ProductStringLoaderTest, StringsFromTheProductFile) {
  ProductData pd = Load("GN04");
  // The loader keeps the pointer it is given and hands the same one back, so the product data must
  // outlive the loader.
  ProductStringLoader loader(&pd);
  EXPECT_EQ(loader.GetProductData(), &pd);
  EXPECT_FALSE(loader.LoadStringW(1311).IsEmpty());
  EXPECT_EQ(loader.LoadStringW(2218), CXString(u"Tray"));
  // An unknown string id and an unknown value both give an empty string, not an error.
  EXPECT_TRUE(loader.LoadStringW(9999).IsEmpty());
  EXPECT_EQ(loader.GetStringForValue(6436), CXString(u"A4"));
  EXPECT_TRUE(loader.GetStringForValue(1).IsEmpty());

  // A loader without product data is allowed and answers like one whose model has no strings.
  ProductStringLoader none(nullptr);
  EXPECT_TRUE(none.LoadStringW(2218).IsEmpty());
  EXPECT_TRUE(none.GetStringForValue(6436).IsEmpty());
  ProductData bare = Load("GN32");
  EXPECT_TRUE(ProductStringLoader(&bare).LoadStringW(2218).IsEmpty());
}

// ---- Command lookups.

struct Lookup {
  const char* model;
  const char16_t* feature;
  const char16_t* option;
  // The PDL type is 0, 1 or 2, and the same feature and option can have a different command under
  // each, so a lookup with the wrong type finds nothing.
  uint32_t pdl;
  const char16_t* qualifier;
  bool found;
  // A string_view with the sv suffix counts zero bytes: `"\0"sv` has length 1, where a plain C
  // string would be empty and the check would prove nothing.
  std::string_view expected;
};

// A lookup needs feature, option and PDL type to match, then prefers an exact qualifier and falls
// back to the `*` entry. For KP19 with F52 and V5470, T5971 has its own entry with RET=OFF, while
// T5970 has none and takes the `*` entry with RET=ON. Rows with `found` false pin what must not
// match, such as a different letter case.
const Lookup kLookups[] = {
    {"GN01", u"F168", u"V6436", 1, u"T5010", true, "\x1b&l26A"sv},
    {"GN01", u"F168", u"V6436", 1, u"", true, "\x1b&l26A"sv},  // "*" matches the empty qualifier too
    {"GN01", u"F168", u"V6441", 2, u"T5011", true, "\xC0\x06\xF8\x25\x43"sv},
    {"GN01", u"f168", u"V6436", 1, u"", false, ""sv},       // case-sensitive
    {"GN01", u"F168", u"V6436", 0, u"", false, ""sv},       // PDL type is part of the key
    {"GN01", u"BeginStream", u"", 0, u"", false, ""sv},
    {"GN12", u"BeginStream", u"", 0, u"", true, "\x1b%-12345X@PJL COMMENT BEGINSTREAM GN12\r\n"sv},
    {"GN12", u"BeginStream", u"", 0, u"x", false, ""sv},     // an exact empty qualifier matches only ""
    {"GN09", u"F168", u"V6436", 2, u"", true, "\x02"sv},         // 8434 one-byte code
    {"GN09", u"F168", u"V6430", 2, u"", true, "\0"sv},           // a NUL byte survives
    {"GN09", u"F168", u"V6436", 2, u"T5010", false, ""sv},   // no PDL-2 page-size entry on 8434
    {"GN32", u"F168", u"V6436", 1, u"T5010", false, ""sv},
    {"KP19", u"F52", u"V5470", 2, u"T5971", true, "@PJL SET IMAGEADAPT=ON\n@PJL SET RESOLUTION=600\n@PJL SET RET=OFF\n@PJL SET BITSPERPIXEL=1\n"sv},
    // Another qualifier takes the model's "*" entry; the exact one above wins over it.
    {"KP19", u"F52", u"V5470", 2, u"T5970", true,
     "@PJL SET IMAGEADAPT=ON\n@PJL SET RESOLUTION=600\n@PJL SET RET=ON\n@PJL SET JOBATTR=\"@DRDM=RASTER\"\n@PJL SET BITSPERPIXEL=1\n"sv},
    {"KP19", u"F52", u"V5471", 2, u"T5970", false, ""sv},
    // Override models: an edge-to-edge (8011) entry beside the "*" entry of the same size.
    {"GN27", u"F168", u"V6436", 1, u"T8011", true, "\x1b&l26A\x1b&l0E"sv},
    {"GN27", u"F168", u"V6436", 1, u"T5010", true, "\x1b&l26A"sv},
    {"GN27", u"F168", u"V6436", 2, u"T8011", true, "\xC8\xC1\x02\x00"  "A4\xF8\x25\x43"sv},
    {"GN28", u"F168", u"CustomSize", 2, u"T5011", true, "\xD5\x00\x00\x08\x41\x00\x00\x30\x41\xF8\x2F\xC0\x00\xF8\x30\x43"sv},
    {"GN04", u"F168", u"CustomSize", 2, u"T5011", false, ""sv},  // PCL XL custom size only on GN28
    {"GN28", u"F193", u"", 2, u"", true, "\xC0\x01\xF8\x26"sv},  // feature level
    {"GN30", u"F52", u"V5470", 2, u"T5970.T7895", true,
     "@PJL SET RENDERMODE=COLOR\n@PJL SET RESOLUTION=600\n@PJL SET IMAGEADAPT=OFF\n"sv},
    {"GN30", u"F143", u"V6017", 2, u"normal-job-V5470", true,
     "@PJL SET JOBATTR=\"@TSCR=5\"\n@PJL SET JOBATTR=\"@GSCR=5\"\n@PJL SET JOBATTR=\"@ISCR=5\"\n"sv},
    {"GN30", u"F175", u"V6800", 0, u"bypass-tray", false, ""sv},
    {"KP15", u"hpgl-anchor-point-and-size", u"", 1, u"", true, "\x1b%0BPS;IP0,0,{PrintableAreaX},{PrintableAreaY};\x1b%0A"sv},
    // Each override of the plan on its carrier, and the model without it.
    {"GN16", u"F36", u"V7899", 2, u"", true, "@PJL COMMENT GN16 PROOF PRINT\n@PJL SET HOLD=PROOF\n"sv},
    {"GN16", u"F6", u"V5411", 0, u"", true, "@PJL SET QTY=1\n@PJL SET COLLATE=ON\n"sv},
    {"KP26", u"F36", u"V7891", 2, u"", false, ""sv},
    {"KP27", u"F193", u"V7151", 2, u"", true, "\xC0\x04\xF8\x26"sv},
    {"KP04", u"F175", u"V6822", 0, u"", true, "@PJL SET MEDIATYPE=CARDSTOCK2\n"sv},
    {"KP01", u"F175", u"V6822", 0, u"", false, ""sv},
    // Duplex overrides differ from every built-in duplex row (here the portrait row C0 01 F8 35).
    {"KP12", u"F46", u"V5421", 2, u"", true, "\xC0\x01\xF8\x35\xC0\x00\xF8\x36"sv},
    {"GN03", u"F46", u"V5421", 2, u"", false, ""sv},
    {"GN31", u"F46", u"V5421", 2, u"", true, "\0"sv},
    {"GN31", u"F175", u"", 2, u"", false, ""sv},  // media-type text at the value level only
    {"GN30", u"F193", u"V7156", 2, u"cover", true, "\x16"sv},
    {"GN30", u"F193", u"V7157", 2, u"cover", true, "\xC0\x17\xF8\x26"sv},
    {"GN30", u"F193", u"V7154", 2, u"non-booklet-job-body", true, "\xC0\x18\xF8\x26"sv},
    {"GN30", u"F193", u"V7154", 2, u"", false, ""sv},
    {"GN27", u"application_name-insertion-code", u"", 0, u"", true,
     "@PJL COMMENT OID_ATT_APPLICATION_NAME \"application-name-token\";\n"sv},
    {"GN01", u"application_name-insertion-code", u"", 0, u"", false, ""sv},
    {"GN31", u"hpgl-anchor-point-and-size", u"", 1, u"", true, "\x1b%0BIN;IP0,0,{PrintableAreaX},{PrintableAreaY};\x1b%0A"sv},
    {"GN10", u"hpgl-anchor-point-and-size", u"", 1, u"", false, ""sv},
};

TEST(ProductDataCommands, LookupsAcrossTheCatalogue) {
  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(std::string(l.model) + " " + CXString(l.feature).GetAsMultiByte() + " " + CXString(l.option).GetAsMultiByte());
    ProductData pd = Load(l.model);
    // The buffer starts with old content to tell three outcomes apart: a hit must replace it, not
    // append to it, and a miss must leave it as it was.
    ByteBuffer out(reinterpret_cast<const BYTE*>("old"), 3);
    bool found = pd.GetPDLCommand(l.feature, l.option, l.pdl, out, nullptr, l.qualifier, true);
    // The assertion is fatal because the content check that follows depends on the result; with a
    // wrong result it would only add a misleading second failure.
    ASSERT_EQ(found, l.found);
    if (found) {
      EXPECT_EQ(Bytes(out), l.expected);  // replaced, not appended
    } else {
      EXPECT_EQ(Bytes(out), "old");  // a failed lookup leaves the buffer alone
    }
  }
}

TEST(ProductDataCommands, ExactQualifierBeatsWildcardInEitherOrder) {
  fs::path dir = tamrix_test::MakeTempDir();
  fs::path model = CopyModel("GN04", dir);
  // The exact entry comes after the "*" entry of the same key in the file, and a second
  // feature has them the other way round.
  std::string table = ReadFile(model / "pdlcommands.txt");
  table += "{F168} | {V6436} | 1 | {T8011} | \\e&l26A\\e&k0E\n";
  // Here the exact entry has an empty qualifier and stands before the `*` entry. An empty field is
  // a qualifier of its own and doesn't mean "any".
  table += "{F311} | {V8011} | 1 | | \\e&k1E\n";
  table += "{F311} | {V8011} | 1 | * | \\e&k2E\n";
  WriteFile(model / "pdlcommands.txt", table);

  ProductData pd;
  ASSERT_TRUE(pd.LoadFromFolder(model.string())) << pd.GetLoadError();
  ByteBuffer out;
  // T8011 has an exact entry and gets the longer command, although the `*` entry stands earlier in
  // the file. T5010 has none and still gets the model's original one.
  ASSERT_TRUE(pd.GetPDLCommand(u"F168", u"V6436", 1, out, nullptr, u"T8011"));
  EXPECT_EQ(Bytes(out), "\x1b&l26A\x1b&k0E");
  ASSERT_TRUE(pd.GetPDLCommand(u"F168", u"V6436", 1, out, nullptr, u"T5010"));
  EXPECT_EQ(Bytes(out), "\x1b&l26A");
  // The empty qualifier matches both entries of F311, and the exact one wins with `&k1E`. T5010
  // can only match `*` and gets `&k2E`, so the result depends on the match and not on the file
  // order.
  ASSERT_TRUE(pd.GetPDLCommand(u"F311", u"V8011", 1, out, nullptr, u""));
  EXPECT_EQ(Bytes(out), "\x1b&k1E");
  ASSERT_TRUE(pd.GetPDLCommand(u"F311", u"V8011", 1, out, nullptr, u"T5010"));
  EXPECT_EQ(Bytes(out), "\x1b&k2E");
}

// Renames just one feature and one value and gives all other numbers their plain form, such as
// `F311`, so the rest of the table stays reachable under its usual names.
std::u16string TestResolver(char kind, uint32_t id) {
  if (kind == 'F' && id == 168) return u"PageSize";
  if (kind == 'V' && id == 6436) return u"ISOA4";
  std::u16string s(1, static_cast<char16_t>(kind));
  for (char c : std::to_string(id)) s += static_cast<char16_t>(c);
  return s;
}

TEST(ProductDataCommands, TokensFollowTheCoreNames) {
  // The model is loaded before the resolver is set, yet the lookups below already use the new
  // names. The tokens therefore have to follow the resolver in force at the lookup, not the one at
  // load time.
  ProductData pd = Load("GN02");
  // Put back the names in force before, as the rest of the process expects them.
  struct Restore {
    // The current resolver is saved when the object is built, and the destructor puts it back on
    // every way out of the test, even if an assertion or exception ends it early. The setting is
    // static and would otherwise leak into later tests.
    ProductData::CatalogueNameResolver before = ProductData::GetCatalogueNameResolver();
    ~Restore() { ProductData::SetCatalogueNameResolver(before); }
  } restore;
  ProductData::SetCatalogueNameResolver(&TestResolver);
  ByteBuffer out;
  EXPECT_TRUE(pd.GetPDLCommand(u"PageSize", u"ISOA4", 1, out, nullptr, u"T5010"));
  // The plain names stop matching while the resolver is set, since the new name replaces the
  // number and is not an alias beside it. Setting null brings the plain names back.
  EXPECT_FALSE(pd.GetPDLCommand(u"F168", u"V6436", 1, out, nullptr, u"T5010"));
  ProductData::SetCatalogueNameResolver(nullptr);
  EXPECT_TRUE(pd.GetPDLCommand(u"F168", u"V6436", 1, out, nullptr, u"T5010"));
}

// ---- VCPT level.

TEST(ProductDataVcpt, LevelFromTheInfoText) {
  struct Case {
    // A number at the start of the text is enough: `1.5beta` counts as 1.5. An empty text counts
    // as 0 and so misses the minimum of 0.5.
    const char* text;  // nullptr: key absent
    double minimum;
    bool acceptable;
  } cases[] = {
      {nullptr, 1.0, false}, {nullptr, 0.0, true},  // absent counts as 0
      {"n/a", 1.0, false},   {"n/a", 0.0, true},    // non-numeric counts as 0
      {"", 0.5, false},      {"0.5", 1.0, false},   {"0.5", 0.5, true},
      {"1.0", 1.0, true},    {"2", 1.0, true},      {"1.5beta", 1.5, true},
  };
  fs::path dir = tamrix_test::MakeTempDir();
  fs::path model = CopyModel("GN02", dir);
  // GN02 is used because it has no VCPT_SUPPORT key. The unchanged text serves as the absent case,
  // and inserting the key can't create a duplicate.
  const std::string base = ReadFile(model / "product.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(absent)") + " >= " + std::to_string(c.minimum));
    std::string ini = base;
    // The seven characters replaced are `[Info]` and its line end; they are written back with the
    // key behind them, so the key lands in the right section. Starting from `base` in each round
    // keeps earlier keys out.
    if (c.text) ini.replace(ini.find("[Info]\n"), 7, std::string("[Info]\nVCPT_SUPPORT = ") + c.text + "\n");
    WriteFile(model / "product.ini", ini);
    ProductData pd;
    ASSERT_TRUE(pd.LoadFromFolder(model.string())) << pd.GetLoadError();
    EXPECT_EQ(pd.IsAcceptableMinimumVCPTLevel(c.minimum), c.acceptable);
  }
}

// ---- Malformed files.

struct Fault {
  const char* name;
  const char* file;      // which file of the model to change
  // The first occurrence in the file is the one replaced, so the text must be long enough to
  // identify its place.
  const char* find;      // text to replace (nullptr: append `replace`)
  const char* replace;
  const char* message;   // expected part of the error, after "<file>:<line>: " when line > 0
  // A value of -1 asks for some line number without fixing which one. That suits faults appended
  // to the end of a file, whose line would shift whenever the model's table grows.
  int line;              // expected line, 0 when the error names no line
};

const Fault kFaults[] = {
    {"bad escape", "pdlcommands.txt", nullptr, "{F1} | {V2} | 1 | | \\q\n", "bad escape: \\q", -1},
    {"short hex escape", "pdlcommands.txt", nullptr, "{F1} | {V2} | 1 | | \\x4\n", "two hex digits", -1},
    {"trailing backslash", "pdlcommands.txt", nullptr, "{F1} | {V2} | 1 | | abc\\\n", "bad escape", -1},
    {"too few fields", "pdlcommands.txt", nullptr, "{F1} | {V2} | 1\n", "expected 5 fields", -1},
    {"bad pdl", "pdlcommands.txt", nullptr, "{F1} | {V2} | 3 | | x\n", "PDL type", -1},
    {"bad token", "pdlcommands.txt", nullptr, "{X1} | {V2} | 1 | | x\n", "bad name token", -1},
    {"duplicate command", "pdlcommands.txt", nullptr, "{F168} | {V6436} | 1 | * | \\e&l99A\n", "duplicate entry", -1},
    {"missing family", "product.ini", "Family = 8431\n", "", "missing key Family in [Product]", 4},
    {"bad family number", "product.ini", "Family = 8431\n", "Family = 84x1\n", "bad number for Family", 7},
    {"bad speed", "product.ini", "RatedSpeed = 30\n", "RatedSpeed = -3\n", "bad number for RatedSpeed", 9},
    {"unknown key", "product.ini", "[Flags]\n", "[Flags]\nColour = true\n", "unknown flag Colour", 12},
    {"bad flag", "product.ini", "SEFOnly = false", "SEFOnly = yes", "expected true or false", -1},
    {"colour disagrees", "product.ini", "14 = Color", "14 = Mono", "info 14", -1},
    {"F247 disagrees", "product.ini", "F247 = bool true", "F247 = bool false", "F247", 0},
    {"list with a default", "product.ini", "F247 = bool true\n", "F247 = bool true\nF377 = list 3\n",
     "a list takes no default", -1},
    {"F285 not the family", "product.ini", "F285 = option 8431", "F285 = option 8430", "F285", 0},
    {"F285 on a model of no family", "product.ini", "Family = 8431", "Family = 5001", "F285 must be absent", 0},
    {"unknown family", "product.ini", "Family = 8431", "Family = 8435", "Family must be", 7},
    {"F543 not the product id", "product.ini", "F543 = string GN04", "F543 = string GN05", "F543", 0},
    {"capability path not numbers", "product.ini", "202/203/640 =", "202/x/640 =", "feature numbers joined", -1},
    {"capability path empty step", "product.ini", "202/203/640 =", "202//640 =", "feature numbers joined", -1},
    {"capability feature 0", "product.ini", "638 = 4..8", "0 = 4..8", "feature numbers joined", -1},
    {"capability min above max", "product.ini", "638 = 4..8", "638 = 9..8", "min <= max", -1},
    {"capability without range", "product.ini", "638 = 4..8 0123456789", "638 = 0123456789", "<min>..<max>", -1},
    {"capability too long", "product.ini", "638 = 4..8", "638 = 4..5000", "min <= max <= 4096", -1},
    {"capability no characters", "product.ini", "638 = 4..8 0123456789", "638 = 4..8", "<min>..<max>", -1},
    {"capability two words", "product.ini", "638 = 4..8 0123456789", "638 = 4..8 0123 456789", "one word", -1},
    {"range path not numbers", "product.ini", "43 = 1..32000", "4x = 1..32000", "feature numbers joined", -1},
    {"range min above max", "product.ini", "43 = 1..32000", "43 = 5..2", "min <= max", -1},
    {"integer range with decimals", "product.ini", "43 = 1..32000", "43 = 1.5..32000", "<min>..<max>", -1},
    {"range with four decimals", "product.ini", "76.2..320 mm", "76.2345..320 mm", "<min>..<max>", -1},
    {"range without dots", "product.ini", "43 = 1..32000", "43 = 32000", "<min>..<max>", -1},
    {"path leaves the folder", "product.ini", "16 = margins.ini", "16 = ../GN01/margins.ini", "file name inside", -1},
    {"unknown section", "product.ini", "[Flags]\n", "[Flagz]\n", "unknown section [Flagz]", -1},
    {"missing section", "product.ini", "[Drivers]\nKinds = 0x80, 0x40\n", "", "missing section [Drivers]", 0},
    {"default not offered", "product.ini", "Default = 600x600", "Default = 300x300", "not offered", -1},
    {"unknown driver kind", "product.ini", "Kinds = 0x80, 0x40", "Kinds = 0x80, 0x41", "unknown driver kind", -1},
};

TEST(ProductDataFaults, MalformedFilesFailCleanlyWithFileAndLine) {
  fs::path dir = tamrix_test::MakeTempDir();
  fs::path model = CopyModel("GN04", dir);
  const std::string ini = ReadFile(model / "product.ini");
  const std::string cmds = ReadFile(model / "pdlcommands.txt");
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.name);
    // Each fault starts from the original text of the file it changes, so faults don't add up.
    std::string text = std::string(f.file) == "product.ini" ? ini : cmds;
    if (f.find) {
      size_t at = text.find(f.find);
      // If the model's text changes and the pattern is no longer found, the test stops here;
      // otherwise it would load an undamaged file.
      ASSERT_NE(at, std::string::npos);
      text.replace(at, strlen(f.find), f.replace);
    } else {
      text += f.replace;
    }
    // Both files are restored first, because the previous fault may have damaged the other one.
    // The damaged text has to be written last or the restore would undo it.
    WriteFile(model / "product.ini", ini);
    WriteFile(model / "pdlcommands.txt", cmds);
    WriteFile(model / f.file, text);

    ProductData pd;
    EXPECT_FALSE(pd.LoadFromFolder(model.string()));
    EXPECT_FALSE(pd.IsInitialized());
    const std::string& err = pd.GetLoadError();
    EXPECT_NE(err.find(f.message), std::string::npos) << err;
    std::string prefix = (model / f.file).string();
    // rfind with position 0 tests whether the message starts with the prefix. The path comes
    // first, so the error tells which of the two files is at fault.
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    if (f.line > 0) {
      EXPECT_EQ(err.rfind(prefix + ":" + std::to_string(f.line) + ": ", 0), 0u) << err;
    } else if (f.line < 0) {
      EXPECT_EQ(err.rfind(prefix + ":", 0), 0u) << err;  // some line is named
    }
    // An uninitialised object answers the empty forms.
    ByteBuffer out;
    EXPECT_FALSE(pd.GetPDLCommand(u"F168", u"V6436", 1, out, nullptr, u""));
    // The failed load must not leave a half-read model: the family is 5001 even when the fault
    // lies in the commands and product.ini itself was good.
    EXPECT_EQ(pd.GetControllerFamily(true), 5001u);
    EXPECT_TRUE(pd.GetPrinterProductUniqueId().IsEmpty());
    EXPECT_FALSE(pd.HasDeviceFonts());
  }
}

TEST(ProductDataFaults, RawNulBytesAreRefused) {
  fs::path model = CopyModel("GN04", tamrix_test::MakeTempDir());
  const std::string ini = ReadFile(model / "product.ini");
  const std::string cmds = ReadFile(model / "pdlcommands.txt");
  ProductData pd;
  // The escape \0 is fine; a raw NUL byte in the file is not.
  WriteFile(model / "pdlcommands.txt", cmds + "BeginStream | | 1 | | a"s + '\0' + "b\n");
  // The zero byte is joined on as a character because a plain literal would end there. The message
  // must name NUL, so that the load is known to fail for this reason and not for another fault in
  // the line.
  EXPECT_FALSE(pd.LoadFromFolder(model.string()));
  EXPECT_NE(pd.GetLoadError().find("NUL"), std::string::npos) << pd.GetLoadError();
  // Here the file contains a backslash and the digit 0 as text, and the loader turns the escapes
  // into bytes. The command comes out as five bytes: `a`, zero, `b`, CR and LF.
  WriteFile(model / "pdlcommands.txt", cmds + "BeginStream | | 0 | | a\\0b\\r\\n\n");
  ASSERT_TRUE(pd.LoadFromFolder(model.string())) << pd.GetLoadError();
  ByteBuffer out;
  ASSERT_TRUE(pd.GetPDLCommand(u"BeginStream", u"", 0, out, nullptr, u""));
  EXPECT_EQ(Bytes(out), "a\0b\r\n"sv);
  std::string badIni = ini;
  // `Name = ` is seven characters long, so the zero byte becomes the first one of the value. The
  // commands file is valid again at this point, which leaves product.ini as the only cause of the
  // failure.
  badIni.insert(badIni.find("Name = ") + 7, 1, '\0');
  WriteFile(model / "product.ini", badIni);
  EXPECT_FALSE(pd.LoadFromFolder(model.string()));
}

// What stands in a model folder in place of a product file, and what the load must say:
// never a hang on a FIFO, never an empty load from a folder, never a silent acceptance of
// text that is not what the format says.
struct FileFault {
  const char* name;
  const char* file;
  // Receives the path and the original text and puts the faulty thing in place. A function is
  // needed because some faults change the kind of file and not its text.
  std::function<void(const fs::path& path, const std::string& original)> make;
  const char* message;
  // A negative number asks for some line and a positive one for exactly that line, as in the fault
  // table above.
  int line;  // 0: no line named
};

const FileFault kFileFaults[] = {
    {"commands as a fifo", "pdlcommands.txt",
     [](const fs::path& p, const std::string&) { fs::remove(p); mkfifo(p.c_str(), 0600); },
     "not a regular file", 0},
    {"product file as a fifo", "product.ini",
     [](const fs::path& p, const std::string&) { fs::remove(p); mkfifo(p.c_str(), 0600); },
     "not a regular file", 0},
    {"commands as a folder", "pdlcommands.txt",
     [](const fs::path& p, const std::string&) { fs::remove(p); fs::create_directory(p); },
     "is a folder, not a file", 0},
    {"commands over the size cap", "pdlcommands.txt",
     [](const fs::path& p, const std::string&) { fs::resize_file(p, 4u * 1024 * 1024 + 1); },
     "file too large", 0},
    {"invalid UTF-8 in the product file", "product.ini",
     [](const fs::path& p, const std::string& text) {
       std::string bad = text;
       // C3 announces a two-byte character, but 28 is not a continuation byte, so the pair is
       // invalid UTF-8.
       bad.insert(bad.find("Name = ") + 7, "\xC3\x28");
       WriteFile(p, bad);
     },
     "not valid UTF-8", -1},
    {"encoded surrogate in the commands", "pdlcommands.txt",
     [](const fs::path& p, const std::string& text) { WriteFile(p, "# \xED\xA0\x80\n" + text); },
     "not valid UTF-8", 1},
    {"CR-only line ends", "product.ini",
     [](const fs::path& p, const std::string& text) {
       std::string cr = text;
       std::replace(cr.begin(), cr.end(), '\n', '\r');
       WriteFile(p, cr);
     },
     "lines must end in LF or CR LF", 1},
};

TEST(ProductDataFaults, FilesThatAreNotProductTextAreRefusedByName) {
  fs::path model = CopyModel("GN04", tamrix_test::MakeTempDir());
  const std::string ini = ReadFile(model / "product.ini");
  const std::string cmds = ReadFile(model / "pdlcommands.txt");
  for (const FileFault& f : kFileFaults) {
    SCOPED_TRACE(f.name);
    for (const char* name : {"product.ini", "pdlcommands.txt"}) {
      // The previous fault may have left a FIFO or a folder under this name. Writing to a FIFO
      // without a reader would block and a folder can't be opened as a file, so the entry is
      // removed before the text is written.
      fs::remove_all(model / name);
      WriteFile(model / name, std::string(name) == "product.ini" ? ini : cmds);
    }
    f.make(model / f.file, std::string(f.file) == "product.ini" ? ini : cmds);
    alarm(20);  // a reader that blocks fails the test instead of stalling the run
    ProductData pd;
    EXPECT_FALSE(pd.LoadFromFolder(model.string()));
    // Cancels the pending alarm; otherwise its signal would end the process during some later
    // test.
    alarm(0);
    const std::string& err = pd.GetLoadError();
    EXPECT_NE(err.find(f.message), std::string::npos) << err;
    const std::string prefix = (model / f.file).string();
    // Three forms of prefix are told apart: the path with an exact line, the path with any line,
    // and the path directly followed by a colon and a space. The last one shows that no line is
    // claimed for a fault of the file as a whole.
    if (f.line > 0)
      EXPECT_EQ(err.rfind(prefix + ":" + std::to_string(f.line) + ": ", 0), 0u) << err;
    else if (f.line < 0)
      EXPECT_EQ(err.rfind(prefix + ":", 0), 0u) << err;
    else
      EXPECT_EQ(err.rfind(prefix + ": ", 0), 0u) << err;
  }
}

TEST(ProductDataFaults, MissingFolderOrFile) {
  ProductData pd;
  EXPECT_FALSE(pd.LoadFromFolder(tamrix_test::MakeTempDir() + "/nothing"));
  // With the whole folder missing, the error still names product.ini.
  EXPECT_NE(pd.GetLoadError().find("product.ini"), std::string::npos);
  // A failed reload drops the model read before.
  ASSERT_TRUE(pd.LoadFromFolder(ProductData::FindModelFolder("", "GN01")));
  // The same object held GN01 a moment ago, so this shows that a failed load clears it and doesn't
  // keep the old answers.
  EXPECT_FALSE(pd.LoadFromFolder("/nonexistent"));
  EXPECT_FALSE(pd.IsInitialized());
}

// ---- Initialize from a printer handle.

class ProductDataPrinter : public ::testing::Test {
 protected:
  // Defines a printer whose model is the given id and returns a handle to it. The id is passed on
  // unchecked, so tests can use ids that no model could have. An empty driver folder leaves the
  // search to its other places.
  HANDLE Open(const std::string& model, const std::string& driverDir = "") {
    winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(u"Tamrix Test", model);
    def.port = u"LPT1:";
    def.driverName = u"Tamrix PCL 5";
    def.driverDirectory = driverDir;
    // The printer is kept in the fixture because the returned handle belongs to it and must stay
    // usable for the rest of the test. Holding it by pointer keeps its address fixed when the
    // vector grows.
    printers_.push_back(std::make_unique<tamrix_test::TestPrinter>(def));
    return printers_.back()->OpenWithoutDefaults();
  }
  // Runs even when a test stops at a fatal assertion, so the variable can't redirect the model
  // search of later tests.
  void TearDown() override { unsetenv("TAMRIX_PRODUCTDATA_DIR"); }
  std::vector<std::unique_ptr<tamrix_test::TestPrinter>> printers_;
};

TEST_F(ProductDataPrinter, FindsTheModelOfThePrinter) {
  ProductData pd;
  // The model id isn't passed to Initialize; it has to come from the printer behind the handle.
  // The speed of 35 differs from the usual 30 and confirms that the right folder was read.
  ASSERT_TRUE(pd.Initialize(Open("KP07"), u"", 4, u"")) << pd.GetLoadError();
  EXPECT_EQ(pd.GetPrinterProductUniqueId(), CXString(u"KP07"));
  EXPECT_EQ(pd.GetRatedSpeed(), 35u);
}

TEST_F(ProductDataPrinter, SearchOrderDriverFolderThenEnvironmentThenSourceTree) {
  fs::path driverDir = tamrix_test::MakeTempDir();
  fs::path envDir = tamrix_test::MakeTempDir();
  // Marks a copy through its rated speed, so the value read later tells which folder won. GN01
  // normally has 30, and the 15 characters replaced are `RatedSpeed = 30`.
  auto withSpeed = [](const fs::path& model, int speed) {
    std::string ini = ReadFile(model / "product.ini");
    ini.replace(ini.find("RatedSpeed = 30"), 15, "RatedSpeed = " + std::to_string(speed));
    WriteFile(model / "product.ini", ini);
  };
  // The two places are laid out differently: the driver folder holds its models in a `productdata`
  // subfolder, while the environment variable points directly at the folder of the models.
  fs::create_directories(driverDir / "productdata");
  withSpeed(CopyModel("GN01", driverDir / "productdata"), 41);
  withSpeed(CopyModel("GN01", envDir), 42);
  setenv("TAMRIX_PRODUCTDATA_DIR", envDir.c_str(), 1);

  ProductData pd;
  // All three places have a GN01 here, and the driver folder's 41 must win over 42 and 30.
  ASSERT_TRUE(pd.Initialize(Open("GN01", driverDir.string()), u"", 4, u""));
  EXPECT_EQ(pd.GetRatedSpeed(), 41u);
  // A new, empty driver folder has no model, so the search moves on to the environment folder. The
  // same object is used again and must take over the new model's speed.
  ASSERT_TRUE(pd.Initialize(Open("GN01", tamrix_test::MakeTempDir()), u"", 4, u""));
  EXPECT_EQ(pd.GetRatedSpeed(), 42u);
  unsetenv("TAMRIX_PRODUCTDATA_DIR");
  // With the variable gone and a driver folder that doesn't exist, only the catalogue is left,
  // with its unchanged speed of 30.
  ASSERT_TRUE(pd.Initialize(Open("GN01", driverDir.string() + "/none"), u"", 4, u""));
  EXPECT_EQ(pd.GetRatedSpeed(), 30u);
}

TEST_F(ProductDataPrinter, HostileOrUnknownModelIdsAreRefused) {
  fs::path driverDir = tamrix_test::MakeTempDir();
  // A folder that a path-walking id would reach: it must never be read.
  fs::create_directories(driverDir / "outside");
  // The copy is a complete, loadable model. If the id `../outside/GN01` were simply joined to the
  // path, the load would succeed and the test would notice.
  CopyModel("GN01", driverDir / "outside");
  // This folder has to exist, because a path through `productdata/..` can only be resolved if
  // `productdata` is there.
  fs::create_directories(driverDir / "productdata");
  // The ids cover parent steps, an absolute path, a trailing space, a dot inside a name,
  // backslashes and the empty id. `NOSUCH` is well formed but unknown, and it must fail in the
  // same way, with an error text.
  for (const char* id : {"../outside/GN01", "..", "GN01/../GN02", "/etc", "GN01 ", "GN.01", "", "NOSUCH",
                         "GN01\\..\\GN02"}) {
    SCOPED_TRACE(id);
    ProductData pd;
    EXPECT_FALSE(pd.Initialize(Open(id, driverDir.string()), u"", 4, u""));
    EXPECT_FALSE(pd.IsInitialized());
    EXPECT_FALSE(pd.GetLoadError().empty());
  }
  // The static search is called directly as well, since it can be used without Initialize and has
  // to refuse the id itself.
  EXPECT_TRUE(ProductData::FindModelFolder(driverDir.string(), "../outside/GN01").empty());
  ProductData pd;
  // A null handle names no printer, so the call returns false and does not throw.
  EXPECT_FALSE(pd.Initialize(nullptr, u"", 4, u""));
}

}  // namespace
