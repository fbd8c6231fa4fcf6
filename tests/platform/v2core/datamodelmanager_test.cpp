// Population of a model from data sources: call order, delivery around it, persistence.
#include "v2core/datamodelmanager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/state_dir.h"
#include "v2util/exceptions.h"

namespace {

using Log = std::vector<std::string>;

// A source that logs every call of the contract and every notification, with whether
// it had its feature services at that moment. It declares `declares`, writes
// `integrateValue` into 252 while integrating, and writes `currentWrite` (F 43) when it gets
// its feature services; it listens to 43 in the current settings and to 252 in the
// integrate phase.
class RecordingSource : public DataSource, public IObserver {
 public:
  // Sources of one test share the log, so it records the order of calls across them. It is kept by
  // reference and has to outlive the source.
  RecordingSource(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

  void ProvideAdditionalDataSourceObjects(std::vector<DataSource*>& sources) override {
    Record("Provide");
    // The added source is appended to the caller's list. The contract test expects it to be asked
    // for further sources in its turn, after those passed in.
    if (extra) sources.push_back(extra);
  }
  void RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& o) override {
    Record("RegisterForIntegrate");
    o.Register(this, kSettingsInstanceIntegratePhase, 252, kChangeValue, kRegistrationPreferences);
  }
  void SaveSourceDataIntegratorInterfacesReferenceForUpgradeHandling(SourceDataIntegratorInterfaces&) override {
    Record("SaveIntegrator");
  }
  void IntegrateSourceData(SourceDataIntegratorInterfaces& i) override {
    Record("Integrate");
    i.GetFeatureDefinitionInterface().DeclareFeatures(2, declares, true);
    // A default ValueId counts as not set, so such a source declares its features but leaves 252
    // alone and triggers no notification in the integrate phase.
    if (integrateValue.IsSet())
      i.GetIntegratePhaseSettings().GetOptionFeature(252).SetValue(integrateValue, true, false);
  }
  void RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& o) override {
    Record("RegisterForCurrent");
    o.Register(this, kSettingsInstanceCurrent, 43, kChangeValue, kRegistrationPreferences);
  }
  void SaveFeatureServicesReferenceForUpgradeHandling(FeatureServices&) override { Record("SaveServices"); }
  void SetFeatureServices(FeatureServices& s) override {
    Record("SetFeatureServices");
    // Stored before the write below, so a notification set off by that write would already be
    // logged as "with services".
    services_ = &s;
    // Zero stands for "no write", so this source cannot be used to write the value 0 into 43.
    if (currentWrite) s.GetIntegerFeature(43).SetValue(currentWrite, true, false);
  }
  bool GetPersistentAttributes(AttributeBytesNameSpacesId& nameSpace, AttributeBytesIndexedList& settings) override {
    Record("GetPersistentAttributes");
    // The call is logged before this exit, and on false both output arguments stay as they came
    // in.
    if (!persists) return false;
    nameSpace = PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId();
    settings.SetAttributeBytes(AttributeBytesFeatureId(2), AttributeBytesIntegerValue(1));
    return true;
  }
  void OnNotification(Notification& n) override {
    auto* bundle = dynamic_cast<NotificationBundle*>(&n);
    // Changes are expected in bundles. On another type the assertion leaves this void function, so
    // the loop below cannot dereference null.
    ASSERT_NE(bundle, nullptr);
    for (Notification& item : *bundle) {
      // Casting to a reference throws std::bad_cast for another kind of item, so an unexpected
      // notification fails the test instead of being skipped.
      auto& change = dynamic_cast<FeatureChangeNotification&>(item);
      Record("Notified " + std::to_string(change.GetSettingsInstance()) + " " +
             std::to_string(change.GetOriginallyRegisteredSetting().GetSettingId().GetId()) +
             (services_ ? " with services" : " without services"));
    }
  }

  std::vector<FeatureId> declares{252, 43};
  ValueId integrateValue;  // not set: no write
  LONG currentWrite = 0;
  bool persists = false;
  DataSource* extra = nullptr;

 private:
  void Record(const std::string& what) { log_.push_back(name_ + ":" + what); }
  std::string name_;
  Log& log_;
  FeatureServices* services_ = nullptr;
};

TEST(DataModelManagerTest, DrivesSourcesInContractOrder) {
  Log log;
  RecordingSource a("A", log), b("B", log), c("C", log);
  // C is not handed to the manager directly; it gets there through A's Provide call.
  a.extra = &c;
  a.currentWrite = 5;
  b.integrateValue = 7720;
  DataModelManager manager(1, u"", nullptr, nullptr, false, true);
  manager.PopulateFromSourceData({&a, &b}, true);
  // The whole log is compared, so an additional, missing or swapped call fails the test as well as
  // a wrong notification.
  const Log expected = {
      "A:Provide",
      "B:Provide",
      "C:Provide",
      "A:RegisterForIntegrate",
      "B:RegisterForIntegrate",
      "C:RegisterForIntegrate",
      "A:SaveIntegrator",
      "A:Integrate",
      "B:SaveIntegrator",
      "B:Integrate",
      "C:SaveIntegrator",
      "C:Integrate",
      // B changed 252 in the integrate phase: A and C hear it once all have integrated;
      // B does not hear its own change.
      "A:Notified 23003 252 without services",
      "C:Notified 23003 252 without services",
      "A:RegisterForCurrent",
      "B:RegisterForCurrent",
      "C:RegisterForCurrent",
      "A:SaveServices",
      "A:SetFeatureServices",
      "B:SaveServices",
      "B:SetFeatureServices",
      "C:SaveServices",
      "C:SetFeatureServices",
      // A's write of 43 reaches B and C after every source has its feature services.
      "B:Notified 23002 43 with services",
      "C:Notified 23002 43 with services",
      "A:GetPersistentAttributes",
      "B:GetPersistentAttributes",
      "C:GetPersistentAttributes",
  };
  EXPECT_EQ(log, expected);
  // Neither the 0 set here nor the 3 passed to GetValue is the expected 5, so a 5 has to come from
  // A's write.
  LONG copies = 0;
  ASSERT_TRUE(manager.GetFeatureServices().GetIntegerFeature(43).GetValue(copies, 3));
  EXPECT_EQ(copies, 5);
}

TEST(DataModelManagerTest, KeepsPersistentAttributesOnlyWhenAsked) {
  Log log;
  RecordingSource a("A", log);
  a.persists = true;
  // The same source offers its attributes to both managers; the second argument of
  // PopulateFromSourceData is the difference between the two halves.
  DataModelManager without(1, u"", nullptr, nullptr, false, true);
  without.PopulateFromSourceData({&a}, false);
  EXPECT_FALSE(
      without.GetPersistentAttributes().HasNameSpace(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId()));
  DataModelManager with(1, u"", nullptr, nullptr, false, true);
  with.PopulateFromSourceData({&a}, true);
  EXPECT_TRUE(with.GetPersistentAttributes().HasNameSpace(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId()));
}

TEST(DataModelManagerTest, UnreadableDriverDataFailsPopulation) {
  Log log;
  RecordingSource a("A", log);
  const std::string dir = tamrix_test::MakeTempDir();
  // The temporary folder is new and nothing has written this file, so the path names a file that
  // does not exist.
  DataModelManager missing(1, CXString::FromUtf8(dir + "/missing.dat"), nullptr, nullptr, false, true);
  EXPECT_THROW(missing.PopulateFromSourceData({&a}, true), ExceptionUnsupportedFeatureRequest);
  // An empty log shows that the driver data is checked before the first source is called: not even
  // Provide has run.
  EXPECT_TRUE(log.empty());

  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the manager looks for it.
  std::ofstream(dir + "/driver.dat") << "data";
  DataModelManager present(1, CXString::FromUtf8(dir + "/driver.dat"), nullptr, nullptr, false, true);
  EXPECT_NO_THROW(present.PopulateFromSourceData({&a}, true));
  // Contrast to the failing case: with the file in place, the same source is called.
  EXPECT_FALSE(log.empty());
}

}  // namespace
