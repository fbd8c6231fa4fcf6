// DeviceInterface: the device declares the features of its product file, and nothing else.
#include "v2core/deviceinterface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/state_dir.h"
#include "v2core/datamodelmanager.h"
#include "v2util/productdata.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Contains;

// Reduces values to plain numbers in their given order, so that the matchers can compare them with
// literal ids and also check the order.
std::vector<int32_t> Ids(const std::vector<ValueId>& values) {
  std::vector<int32_t> ids;
  for (const auto& v : values) ids.push_back(v.GetValueEnum());
  return ids;
}

// Returns null when the device does not declare the feature, so tests that expect a feature assert
// on the result first. The pointer leads into the device's own list and must not outlive the
// device.
const DeviceInterface::DeclaredFeature* Find(const DeviceInterface& device, int32_t feature) {
  for (const auto& f : device.GetDeclaredFeatures())
    if (f.feature == feature) return &f;
  return nullptr;
}

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one. After a failed load the test therefore goes on with the product as it is, and
// the load error is in the output.
ProductData LoadModel(const std::string& id) {
  ProductData product;
  EXPECT_TRUE(product.LoadFromFolder(ProductData::FindModelFolder("", id))) << product.GetLoadError();
  return product;
}

// A model folder of its own: GN01's facts with entries the catalogue refuses.
std::string WriteOddModel() {
  // The folder carries the same name as the Id in the file, inside a temporary folder made for
  // this call.
  const std::string folder = tamrix_test::MakeTempDir() + "/ODD1";
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so the file is complete and closed before the folder is returned to
  // the caller that loads it.
  std::ofstream(folder + "/product.ini") << R"([Product]
Id = ODD1
Family = 8431
Color = true
RatedSpeed = 30

[Info]
14 = Color

[Resolutions]
Default = 1200x1200
Offered = 600x600, 1200x1200

[Drivers]
Kinds = 0x40

[Workflow]
Modules =

[DeviceFeatures]
F247 = bool true
F285 = option 8431
F543 = string ODD1
F978 = bool false
F624 = string ODD model  1
F46 = option 5421 : 5420, 5421, 6436
F9998 = bool true
F168 = integer 5
F252 = option 6436 : 6436, 7721
F377 = list
F43 = list

[StringCapabilities]
638 = 6..6 0123456789
210/638 = 4..8 0123456789

[DeviceRanges]
247 = 1..2
)";
  return folder;
}

TEST(DeviceInterface, DescribesACatalogueModel) {
  ProductData product = LoadModel("GN01");
  DeviceInterface device(CXString(u"Office printer"), CXString(), nullptr, 0, 0, &product, nullptr, CXString(),
                         CXString(), false);
  EXPECT_TRUE(device.GetProblems().empty());

  std::vector<int32_t> features;
  for (const auto& f : device.GetDeclaredFeatures()) features.push_back(f.feature);
  // ElementsAre also fixes the order, which is not by id: 978 comes before 231, and 168 before 46.
  EXPECT_THAT(features, ElementsAre(247, 285, 543, 978, 231, 168, 46, 43, 45, 3, 193, 139, 175, 150, 36, 960, 78, 286,
                                    52, 272, 418, 144, 546, 65));

  const auto* pageSize = Find(device, 168);
  ASSERT_NE(pageSize, nullptr);
  // The offered values keep an order of their own too; 6432 and 6434 stand before 6431.
  EXPECT_THAT(Ids(pageSize->offered),
              ElementsAre(6430, 6432, 6434, 6431, 6436, 6435, 6437, 6441, 6447, 6443, 6442));
  // The finishing list offers its positions and lists none by default.
  const auto* finishing = Find(device, 144);
  ASSERT_NE(finishing, nullptr);
  EXPECT_THAT(Ids(finishing->offered), ElementsAre(6254, 6258, 6285, 6277, 6270, 6271, 6272, 6278));
  EXPECT_FALSE(finishing->hasDefault);
  EXPECT_EQ(pageSize->defaultNumber, 6436);
  // The page size lives inside the media collection, wherever the catalogue puts that.
  EXPECT_THAT(pageSize->paths, Contains(FeatureIdWithContext({210, 168})));
  // One declared feature can carry several paths: 210 holds 168, and 477 and 478 each hold 210, so
  // the same page size is reached in each of these places. The bare 168 is no path, because the
  // feature exists only inside its collection.
  EXPECT_THAT(pageSize->paths, Contains(FeatureIdWithContext({477, 210, 168})));
  EXPECT_THAT(pageSize->paths, Contains(FeatureIdWithContext({478, 210, 168})));
  EXPECT_THAT(pageSize->paths, ::testing::Not(Contains(FeatureIdWithContext(168))));
  // Nothing contains 46, so its single path is the feature itself.
  EXPECT_THAT(Find(device, 46)->paths, ElementsAre(FeatureIdWithContext(46)));
  EXPECT_EQ(Find(device, 543)->defaultText, CXString(u"GN01"));

  EXPECT_THAT(device.GetResolutions(), ElementsAre(Resolution(600, 600), Resolution(1200, 1200)));
  EXPECT_EQ(device.GetDefaultResolution(), Resolution(600, 600));
}

TEST(DeviceInterface, PopulatesTheModelWithTheProductsFeaturesOnly) {
  ProductData product = LoadModel("GN01");
  DeviceInterface device(&product);
  DataModelManager manager(1, CXString(), nullptr, nullptr, false, true);
  manager.PopulateFromSourceData({&device}, false);
  DataModelFeatureServices& services = manager.GetFeatureServices();

  // Declared, with the product's defaults.
  for (int32_t f : {247, 285, 543, 978, 231, 46, 94}) EXPECT_TRUE(services.IsFeatureAvailable(f)) << f;
  // These defaults belong to this model. In the catalogue 285 has no default of its own, so 8430
  // can only come from the product data.
  EXPECT_EQ(services.GetOptionFeature(285).GetValue(), 8430);
  EXPECT_EQ(services.GetOptionFeature(231).GetValue(), 7364);
  EXPECT_EQ(services.GetOptionFeature({210, 168}).GetValue(), 6436);
  // The default reaches the other paths of the feature as well, not just the shortest one.
  EXPECT_EQ(services.GetOptionFeature({477, 210, 168}).GetValue(), 6436);
  CXString code;
  ASSERT_TRUE(services.GetStringFeature(543).GetValue(code));
  EXPECT_EQ(code, CXString(u"GN01"));
  // Starts as the opposite of the expected value, so that a GetValue that returned true without
  // writing would be noticed.
  bool color = true;
  ASSERT_TRUE(services.GetBooleanFeature(247).GetValue(color));
  EXPECT_FALSE(color);
  // 94 is not among the declared features checked for this model above. It is available because of
  // the product's resolutions, and its default is theirs.
  Resolution resolution(1, 1);
  ASSERT_TRUE(services.GetResolutionFeature(94).GetDefaultValue(resolution));
  EXPECT_EQ(resolution, Resolution(600, 600));

  // What an option offers is the product's list.
  std::vector<ValueId> offered;
  auto& definitions = manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  ASSERT_TRUE(definitions.ReadOptionValues({210, 168}, offered));
  // The same eleven page sizes that the device lists as offered for 168; 6452, tried below, is not
  // one of them.
  EXPECT_EQ(offered.size(), 11u);
  EXPECT_FALSE(services.GetOptionFeature({210, 168}).GetOptionCapabilities().ValueIsSupported(ValueId(6452)));
  // The vector still holds the eleven page sizes. Finding exactly three values afterwards shows
  // that the call replaces the content and does not append, which would give 14.
  ASSERT_TRUE(definitions.ReadOptionValues(46, offered));
  EXPECT_THAT(Ids(offered), ElementsAre(5420, 5421, 5422));
  std::vector<Resolution> resolutions;
  ASSERT_TRUE(definitions.GetResolutionList(94, resolutions));
  EXPECT_EQ(resolutions.size(), 2u);

  // Passcode rules: secure-print passcode and the saved jobs' passcodes, 4 to 8 digits.
  for (const FeatureIdWithContext& path : {FeatureIdWithContext(638), FeatureIdWithContext({202, 203, 640})}) {
    // The caller owns the returned rule. A null pointer would mean that no rule was declared on
    // this path, and the assertion stops the test before it is used.
    std::unique_ptr<StringCapability> rule = services.GetBytesFeature(path).GetStringCapabilities();
    ASSERT_NE(rule, nullptr) << CXString(path.ToString()).GetAsUtf8();
    EXPECT_EQ(rule->GetMinCharacters(), 4);
    EXPECT_EQ(rule->GetMaxCharacters(), 8);
    EXPECT_EQ(rule->GetSupportedCharacters(), CXString(u"0123456789"));
  }

  // Nothing else: GN01 lists no stapling (F 252) and no fax settings (F 332), which other
  // models list.
  EXPECT_TRUE(services.IsFeatureAvailable(960));
  // 960 above is the counterpart: it shows that the services do report a feature of this model, so
  // the two refusals are not simply the answer to everything.
  EXPECT_FALSE(services.IsFeatureAvailable(252));
  EXPECT_FALSE(services.IsFeatureAvailable(332));
}

TEST(DeviceInterface, RangesOfTheProductAreDeclared) {
  ProductData product = LoadModel("GN04");
  DeviceInterface device(&product);
  EXPECT_TRUE(device.GetProblems().empty());
  DataModelManager manager(1, u"", nullptr, nullptr, false, true);
  manager.PopulateFromSourceData({&device}, false);
  FeatureDefinitionInterface& definitions = manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  LONG minimum = 0, maximum = 0;
  // The catalogue gives 43 the range 1..9999. Reading back 32000 shows that the product's range is
  // the one declared.
  ASSERT_TRUE(definitions.ReadIntegerRange(43, minimum, maximum));
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 32000);
  // The custom width range belongs to 172 in the paper size, shared by every media path.
  Dimension low, high;
  ASSERT_TRUE(definitions.GetDimensionRange({477, 210, 164, 172}, low, high));
  // Ranges are compared in millimetres: 76.2 is 3 inches of 25.4, and the 457.2 further down is 18
  // inches.
  EXPECT_DOUBLE_EQ(low.GetValue(kDimensionUnitMillimetre).GetDoubleValue(), 76.2);
  EXPECT_DOUBLE_EQ(high.GetValue(kDimensionUnitMillimetre).GetDoubleValue(), 320);
  // 173 is the other member of 164. It is read through the shorter path here, while 172 was read
  // through 477, so both media paths are covered.
  ASSERT_TRUE(definitions.GetDimensionRange({210, 164, 173}, low, high));
  EXPECT_DOUBLE_EQ(high.GetValue(kDimensionUnitMillimetre).GetDoubleValue(), 457.2);
}

// A list of features is declared inside the collection that holds it, with its members
// and no items: the fax recipients of a model that sends fax jobs.
TEST(DeviceInterface, AListIsDeclaredWithItsMembersAndNoItems) {
  ProductData product = LoadModel("GN07");
  DeviceInterface device(&product);
  EXPECT_TRUE(device.GetProblems().empty());
  const auto* recipients = Find(device, 377);
  ASSERT_NE(recipients, nullptr);
  EXPECT_THAT(recipients->paths, ElementsAre(FeatureIdWithContext({332, 377})));
  EXPECT_FALSE(recipients->hasDefault);

  DataModelManager manager(1, u"", nullptr, nullptr, false, true);
  manager.PopulateFromSourceData({&device}, false);
  DataModelFeatureServices& services = manager.GetFeatureServices();
  EXPECT_TRUE(services.IsFeatureAvailable({332, 377}));
  ListOfValuesRef list = services.GetListOfValues({332, 377});
  EXPECT_EQ(list.GetNumItems(), 0);
  // Creating the item also adds it to the list: the count goes from 0 to 1 without a separate
  // insert. The members 379 and 384 can be set because the declaration included them.
  ListOfFeaturesRef item = list.CreateListOfFeatures();
  ASSERT_TRUE(item.IsAvailable());
  EXPECT_TRUE(item.GetStringFeature(379).SetValue(CXString(u"Ann")));
  EXPECT_TRUE(item.GetIntegerFeature(384).SetValue(3));
  EXPECT_EQ(list.GetNumItems(), 1);
  CXString name;
  // Reads the name through the list by index, not through the item that was written, to show that
  // both refer to the same entry.
  ASSERT_TRUE(list.GetListOfFeatures(0).GetStringFeature(379).GetValue(name));
  EXPECT_EQ(name, CXString(u"Ann"));
  // GN01 sends no fax jobs: no list to add to.
  ProductData mono = LoadModel("GN01");
  DeviceInterface plain(&mono);
  DataModelManager other(1, u"", nullptr, nullptr, false, true);
  other.PopulateFromSourceData({&plain}, false);
  EXPECT_FALSE(other.GetFeatureServices().IsFeatureAvailable({332, 377}));
}

TEST(DeviceInterface, EntriesThatDisagreeWithTheCatalogueAreLeftOut) {
  ProductData product;
  // Loading succeeds although entries are wrong. The file is well formed, and the entries are
  // compared with the catalogue only when the DeviceInterface is built from it.
  ASSERT_TRUE(product.LoadFromFolder(WriteOddModel())) << product.GetLoadError();
  DeviceInterface device(&product);

  std::vector<int32_t> features;
  for (const auto& f : device.GetDeclaredFeatures()) features.push_back(f.feature);
  EXPECT_THAT(features, ElementsAre(247, 285, 543, 978, 624, 46, 252, 377));  // no 9998, 168 or 43
  EXPECT_THAT(Ids(Find(device, 46)->offered), ElementsAre(5420, 5421));  // 6436 is no duplex value
  EXPECT_EQ(Find(device, 46)->defaultNumber, 5421);
  // A refused value costs only itself: 6436 is dropped from the list, 7721 stays, and the feature
  // is still declared.
  EXPECT_THAT(Ids(Find(device, 252)->offered), ElementsAre(7721));
  EXPECT_FALSE(Find(device, 252)->hasDefault);  // 6436 is no stapling value
  EXPECT_EQ(Find(device, 624)->defaultText, CXString(u"ODD model  1"));  // inner blanks kept
  EXPECT_EQ(device.GetDefaultResolution(), Resolution(1200, 1200));

  // The file holds two rules for 638. The one on the plain path is kept, the one under 210 is
  // refused. The size is asserted first because the next line indexes the list.
  ASSERT_EQ(device.GetStringRules().size(), 1u);  // 210 holds no 638
  EXPECT_EQ(device.GetStringRules()[0].path, FeatureIdWithContext(638));

  const auto& problems = device.GetProblems();
  // One problem each for 46, 9998, 168, 43, the rule under 210 and the range of 247, and two for
  // 252: its offered value and its default. They come in the order of the feature entries, then
  // the string rules, then the ranges.
  ASSERT_EQ(problems.size(), 8u);
  EXPECT_THAT(problems[0], HasSubstr("F46: offers value 6436"));
  EXPECT_THAT(problems[1], HasSubstr("F9998"));
  EXPECT_THAT(problems[2], HasSubstr("F168: type integer"));
  EXPECT_THAT(problems[3], HasSubstr("F252: offers value 6436"));
  EXPECT_THAT(problems[4], HasSubstr("F252: default 6436"));
  EXPECT_THAT(problems[5], HasSubstr("F43: type list"));  // the copies are no list
  EXPECT_THAT(problems[6], HasSubstr("F638: string rule on a path"));
  EXPECT_THAT(problems[7], HasSubstr("F247: range on a path"));  // a boolean has no range

  // The declared part populates a model; a default that is not offered stays unset.
  DataModelManager manager(1, CXString(), nullptr, nullptr, false, true);
  manager.PopulateFromSourceData({&device}, false);
  EXPECT_TRUE(manager.GetFeatureServices().IsFeatureAvailable(252));
  // 5421 is still the default after 6436 was taken out of the offered values of 46.
  EXPECT_EQ(manager.GetFeatureServices().GetOptionFeature(46).GetValue(), 5421);
  EXPECT_FALSE(manager.GetFeatureServices().IsFeatureAvailable(168));
}

TEST(DeviceInterface, WithoutProductDataDeclaresNothing) {
  ProductData uninitialised;
  // Covers a missing product and one that was never loaded. The cast gives both list elements the
  // type ProductData*, without which the list has no common type.
  for (ProductData* data : {static_cast<ProductData*>(nullptr), &uninitialised}) {
    DeviceInterface device(data);
    EXPECT_TRUE(device.GetDeclaredFeatures().empty());
    EXPECT_TRUE(device.GetResolutions().empty());
    DataModelManager manager(1, CXString(), nullptr, nullptr, false, true);
    manager.PopulateFromSourceData({&device}, false);
    // Population itself has to succeed without sources of features; even 94, which follows from
    // the resolutions, is then absent.
    EXPECT_FALSE(manager.GetFeatureServices().IsFeatureAvailable(94));
    EXPECT_FALSE(manager.GetFeatureServices().IsFeatureAvailable({210, 168}));
  }
}

// Every model of the catalogue reads, and the core accepts every entry of its device
// description: an entry the core leaves out would silently hide a data error.
TEST(DeviceInterface, EveryCatalogueModelLoadsWithoutProblems) {
  const std::string gn01 = ProductData::FindModelFolder("", "GN01");
  ASSERT_FALSE(gn01.empty());
  int models = 0;
  // The folder of a known model leads to its parent, where the other models lie side by side, so a
  // new model folder is covered without a change here.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(gn01).parent_path())) {
    if (!entry.is_directory()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++models;
    ProductData product;
    // ASSERT ends the whole test at the first model that does not load, while the EXPECT checks
    // below let the loop go on to the next model.
    ASSERT_TRUE(product.LoadFromFolder(entry.path().string())) << product.GetLoadError();
    DeviceInterface device(&product);
    EXPECT_THAT(device.GetProblems(), ::testing::IsEmpty());
    // Equal counts show that no feature entry was dropped, in addition to the empty problem list.
    EXPECT_EQ(device.GetDeclaredFeatures().size(), product.GetDeviceFeatures().size());
    EXPECT_FALSE(device.GetResolutions().empty());
    DataModelManager manager(1, CXString(), nullptr, nullptr, false, true);
    manager.PopulateFromSourceData({&device}, false);
    EXPECT_TRUE(manager.GetFeatureServices().IsFeatureAvailable(94));
  }
  // Without this, a folder with no models in it would pass, because the loop would check nothing.
  EXPECT_GT(models, 0);
}

}  // namespace
