// Delivery of feature changes and events: who gets what, and when.
#include "v2core/notifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "v2core/datamodelmanager.h"

namespace {

// Records each delivery as one line: "b:" and the bundle's items
// "<instance>/<change>/<registered feature>@<changed path>", or "e:<event>".
class RecordingObserver : public IObserver {
 public:
  // The casts tell the two kinds of notification apart, and anything that is neither leaves no
  // line. Inside a bundle, items that are not feature changes are skipped, yet the bundle is still
  // recorded, so a bundle without such items shows up as a bare "b:".
  void OnNotification(Notification& n) override {
    if (auto* bundle = dynamic_cast<NotificationBundle*>(&n)) {
      std::string line = "b:";
      for (Notification& item : *bundle) {
        auto* change = dynamic_cast<FeatureChangeNotification*>(&item);
        if (!change) continue;
        // Each item ends in a space, also the last one, so expected strings must end in one too. A
        // write to 263 inside 926 gives "23002/22003/263@926/263 ".
        line += std::to_string(change->GetSettingsInstance()) + "/" + std::to_string(change->GetChangeId()) + "/" +
                std::to_string(change->GetOriginallyRegisteredSetting().GetSettingId().GetId()) + "@" +
                change->GetChangedSetting().GetFeatureIdWithContext().ToString().GetAsUtf8() + " ";
      }
      deliveries.push_back(line);
    } else if (auto* event = dynamic_cast<EventNotification*>(&n)) {
      deliveries.push_back("e:" + std::to_string(event->GetEventId()));
    }
  }
  std::vector<std::string> deliveries;
};

// gtest builds a new fixture for each test, so registrations, values and recorded deliveries never
// carry over from one test to the next.
class NotificationsTest : public ::testing::Test {
 protected:
  // Features 252 and 422 are left out here; the tests that need them declare them themselves.
  void SetUp() override { definition.DeclareFeatures(2, {43, 45, 46, 201, 202, 926, 210}, true); }

  // Must stay the first member: the references below are initialized from it in declaration order,
  // and definition in turn needs integrator.
  DataModelManager manager{1, u"", nullptr, nullptr, false, true};
  SourceDataIntegratorInterfaces& integrator = manager.GetSourceDataIntegratorInterfaces();
  FeatureDefinitionInterface& definition = integrator.GetFeatureDefinitionInterface();
  DataModelFeatureServices& services = manager.GetFeatureServices();
  DataModelObserverInterfaces& observers = manager.GetObserverInterfaces();
  RecordingObserver a, b;
};

TEST_F(NotificationsTest, OnlyRegisteredObserversGetMatchingChanges) {
  observers.Register(&a, kSettingsInstanceCurrent, FeatureIdWithContext({926, 263}), kChangeValue,
                     kRegistrationFinishing);
  observers.Register(&b, kSettingsInstanceIntegratePhase, FeatureIdWithContext({926, 263}), kChangeValue,
                     kRegistrationFinishing);
  services.GetOptionFeature(FeatureIdWithContext({926, 263})).SetValue(7800);
  services.GetIntegerFeature(43).SetValue(3);  // nobody registered for 43
  // The number after the second slash is the registered path's last feature, 263, while the part
  // after "@" is the whole changed path.
  EXPECT_EQ(a.deliveries, (std::vector<std::string>{"b:23002/22003/263@926/263 "}));
  EXPECT_TRUE(b.deliveries.empty());
  // The same path and value, written through the other settings instance, now reach b alone,
  // because a registration is bound to its instance.
  integrator.GetIntegratePhaseSettings().GetOptionFeature(FeatureIdWithContext({926, 263})).SetValue(7800);
  EXPECT_EQ(b.deliveries, (std::vector<std::string>{"b:23003/22003/263@926/263 "}));
  EXPECT_EQ(a.deliveries.size(), 1u);
}

TEST_F(NotificationsTest, ARegistrationCoversThePathAndWhatIsInside) {
  // "203 inside 202" and "640 inside item 0 of 203 inside 202".
  observers.Register(&a, kSettingsInstanceCurrent, FeatureIdWithContext({202, 203}), kChangeValue,
                     kRegistrationPreferences);
  FeatureIdWithContext item0({202, 203});
  item0.SetListItem(0);
  // The push works on a copy, so item0 itself keeps naming the list item.
  observers.Register(&a, kSettingsInstanceCurrent, FeatureIdWithContext(item0).PushFeature(640), kChangeValue,
                     kRegistrationPreferences);
  // Written through the path without index, which is item 0.
  services.GetBytesFeature(FeatureIdWithContext({202, 203, 640})).SetValue(ByteBuffer(CXString(u"1")));
  // Stops the test here on a wrong count, since the next line indexes into the vector.
  ASSERT_EQ(a.deliveries.size(), 1u);
  // Two matching registrations of one observer give one bundle with two items. Both carry the same
  // changed path and differ only in the registered feature, 203 or 640. The first matched although
  // it was registered without an index.
  EXPECT_EQ(a.deliveries[0], "b:23002/22003/203@202/203[0]/640 23002/22003/640@202/203[0]/640 ");
  // A write of the same value changes nothing and reports nothing.
  services.GetBytesFeature(FeatureIdWithContext({202, 203, 640})).SetValue(ByteBuffer(CXString(u"1")));
  EXPECT_EQ(a.deliveries.size(), 1u);
}

TEST_F(NotificationsTest, BracketsBundleChangesUntilTheOutermostEnd) {
  observers.Register(&a, kSettingsInstanceCurrent, 43, kChangeValue, kRegistrationPreferences);
  observers.Register(&a, kSettingsInstanceCurrent, 46, kChangeValue, kRegistrationPreferences);
  // The two kinds of bracket nest in each other: EndChange below closes only the inner one, so
  // nothing is delivered until EndMassSet.
  services.BeginMassSet();
  services.GetIntegerFeature(43).SetValue(2);
  services.BeginChange();
  services.GetOptionFeature(46).SetValue(5421);
  services.GetIntegerFeature(43).SetValue(3);  // 43 again: one item
  services.EndChange();
  EXPECT_TRUE(a.deliveries.empty());
  services.EndMassSet();
  // Three writes become two items, with 43 ahead of 46 because it was written first, even though
  // its last write came after 46.
  EXPECT_EQ(a.deliveries, (std::vector<std::string>{"b:23002/22003/43@43 23002/22003/46@46 "}));
  // Outside a bracket every change is a bundle of one, at once.
  services.GetIntegerFeature(43).SetValue(4);
  services.GetOptionFeature(46).SetValue(5422);
  // One bundle from the bracket plus one for each of the two single writes.
  EXPECT_EQ(a.deliveries.size(), 3u);
  EXPECT_EQ(a.deliveries[2], "b:23002/22003/46@46 ");
  // An unmatched end does no harm.
  services.EndChange();
}

TEST_F(NotificationsTest, AvailabilityChangesReport22007In23004) {
  observers.Register(&a, kSettingsInstanceIntegrateCapabilities, 45, kChangeAvailability, kRegistrationCapabilities);
  observers.Register(&a, kSettingsInstanceIntegrateCapabilities, FeatureIdWithContext({201, 191}), kChangeAvailability,
                     kRegistrationCapabilities);
  // Same feature, but another instance and change id, so b must stay silent when availability
  // changes.
  observers.Register(&b, kSettingsInstanceCurrent, 45, kChangeValue, kRegistrationCapabilities);
  definition.SetFeatureAvailability(45, false);
  definition.SetFeatureAvailability(45, false);   // no change
  definition.SetFeatureAvailability(201, false);  // the container of 191
  // Three calls give two deliveries. In the second, the registered feature is 191 but the changed
  // path is its container, 201.
  EXPECT_EQ(a.deliveries, (std::vector<std::string>{"b:23004/22007/45@45 ", "b:23004/22007/191@201 "}));
  EXPECT_TRUE(b.deliveries.empty());
  // Declaring a feature makes it available: reported too.
  observers.Register(&a, kSettingsInstanceIntegrateCapabilities, 252, kChangeAvailability, kRegistrationCapabilities);
  definition.DeclareFeatures(2, {252}, true);
  EXPECT_EQ(a.deliveries.back(), "b:23004/22007/252@252 ");
}

TEST_F(NotificationsTest, CapabilityChangesReport22003In23004) {
  observers.Register(&a, kSettingsInstanceIntegrateCapabilities, FeatureIdWithContext({210, 168}), kChangeValue,
                     kRegistrationCapabilities);
  definition.SetOptionValues(FeatureIdWithContext({210, 168}), {6430}, false);
  definition.SetOptionValues(FeatureIdWithContext({210, 168}), {6430}, true);  // nothing new
  // A change to the allowed options is reported with the value change id, 22003, not with the
  // availability id 22007, though both arrive from instance 23004.
  EXPECT_EQ(a.deliveries, (std::vector<std::string>{"b:23004/22003/168@210/168 "}));
}

TEST_F(NotificationsTest, RegisterFormWithoutChangeIdAndUnregister) {
  observers.Register(&a, kSettingsInstanceCurrent, 43, kRegistrationPreferences);
  observers.Register(&a, kSettingsInstanceCurrent, 43, kRegistrationPreferences);  // kept once
  services.GetIntegerFeature(43).SetValue(5);
  // Had the repeated registration counted twice, a second item or a second delivery would appear
  // here.
  EXPECT_EQ(a.deliveries, (std::vector<std::string>{"b:23002/22003/43@43 "}));
  // Observer, instance, feature and last argument all match, but the registration was made without
  // a change id, so this call leaves it in place.
  observers.Unregister(&a, kSettingsInstanceCurrent, 43, kChangeValue, kRegistrationPreferences);  // not that one
  services.GetIntegerFeature(43).SetValue(6);
  EXPECT_EQ(a.deliveries.size(), 2u);
  observers.Unregister(&a, kSettingsInstanceCurrent, 43, kRegistrationPreferences);
  // The value has to be new: a write of the current value reports nothing, and the check below
  // would then pass even with the registration still active.
  services.GetIntegerFeature(43).SetValue(7);
  EXPECT_EQ(a.deliveries.size(), 2u);
}

TEST_F(NotificationsTest, EventsGoToTheirObserversAsEventNotifications) {
  services.RegisterForEvent(&a, kEventMediaReady, kRegistrationEvents);
  // b listens for a different event, which shows that events are matched by id.
  services.RegisterForEvent(&b, kEvent21002, kRegistrationEvents);
  services.RaiseEvent(kEventMediaReady);
  EXPECT_EQ(a.deliveries, (std::vector<std::string>{"e:21040"}));
  EXPECT_TRUE(b.deliveries.empty());
  services.UnregisterForEvent(&a, kEventMediaReady, kRegistrationEvents);
  services.RaiseEvent(kEventMediaReady);
  EXPECT_EQ(a.deliveries.size(), 1u);
}

// Writes a feature (422 unless told) whenever it hears of a change, as the layout observer does.
class EchoObserver : public IObserver {
 public:
  explicit EchoObserver(FeatureServices& s, int32_t writes = 422) : services(s), feature(writes) {}
  void OnNotification(Notification&) override {
    ++calls;
    // Counting up makes each write a real change (100, then 200), because a repeated value would
    // not be reported.
    services.GetIntegerFeature(feature).SetValue(calls * 100);
  }
  FeatureServices& services;
  int32_t feature;
  int calls = 0;
};

TEST_F(NotificationsTest, AnObserverIsNotNotifiedOfItsOwnWrites) {
  definition.DeclareFeatures(2, {422}, true);
  EchoObserver echo(services);
  observers.Register(&echo, kSettingsInstanceCurrent, 422, kRegistrationPreferences);
  observers.Register(&a, kSettingsInstanceCurrent, 422, kRegistrationPreferences);
  // The write of 1 reaches echo, which writes 100 to the same feature. That second change goes to
  // a but not back to echo; otherwise each echo would set off another one without end.
  services.GetIntegerFeature(422).SetValue(1);
  EXPECT_EQ(echo.calls, 1);
  // The other observer hears both the first write and the echo's.
  EXPECT_EQ(a.deliveries, (std::vector<std::string>{"b:23002/22003/422@422 ", "b:23002/22003/422@422 "}));
}

TEST_F(NotificationsTest, AWriteDuringANotificationIsDeliveredAfterItReachedEveryObserver) {
  definition.DeclareFeatures(2, {422}, true);
  // This one listens to 422 but writes 43, which a also listens to, so the order in which a hears
  // the two shows when the nested write is delivered.
  EchoObserver writer(services, 43);
  observers.Register(&writer, kSettingsInstanceCurrent, 422, kRegistrationPreferences);
  observers.Register(&a, kSettingsInstanceCurrent, 422, kRegistrationPreferences);
  observers.Register(&a, kSettingsInstanceCurrent, 43, kRegistrationPreferences);
  services.GetIntegerFeature(422).SetValue(1);
  EXPECT_EQ(writer.calls, 1);
  // The change to 43 was made while 422 was still being delivered, yet a hears of 422 first.
  EXPECT_EQ(a.deliveries, (std::vector<std::string>{"b:23002/22003/422@422 ", "b:23002/22003/43@43 "}));
}

}  // namespace
