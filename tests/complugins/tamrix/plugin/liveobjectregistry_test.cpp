// The live-object registry: a set of pointers with its own lock, and at its end the
// disposal of whatever is still registered, without the objects re-entering it.
#include "tamrix/plugin/liveobjectregistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Declared ahead because the Registry alias names the type, while Counted::Release in turn needs
// the alias through g_registry.
struct Counted;
using Registry = LiveObjectRegistry<Counted, &ReleaseLiveObject<Counted>>;
// Counted::Release follows this without a check, so it must be set wherever a registry can end
// with Counted objects still in it.
Registry* g_registry = nullptr;
std::vector<const Counted*> g_released;

// Releases itself from the registry the way the plug-in object does.
struct Counted {
  void Release() {
    g_released.push_back(this);
    unregisterAnswer = g_registry->Unregister(this);
    registerAnswer = g_registry->Register(this);
  }
  // No count in these tests comes near 99, so a leftover 99 would show that Release never ran.
  size_t unregisterAnswer = 99;
  size_t registerAnswer = 99;
};

struct Deleted {
  explicit Deleted(int* deletions) : deletions_(deletions) {}
  virtual ~Deleted() { ++*deletions_; }
  int* deletions_;
};

// The fixture owns the lock, which therefore exists before a test's registry is made and after it
// is gone.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeCriticalSection(&lock_);
    g_released.clear();
  }
  void TearDown() override { DeleteCriticalSection(&lock_); }
  CRITICAL_SECTION lock_{};
};

TEST_F(RegistryTest, KeepsEachPointerOnce) {
  Registry registry(u"TamRIX Plug-in", lock_);
  Counted a, b;
  EXPECT_EQ(registry.Register(&a), 1u);
  EXPECT_EQ(registry.Register(&a), 1u);
  EXPECT_EQ(registry.Register(&b), 2u);
  // The address is only compared, never followed, so that of the lock can serve as an unknown
  // object.
  EXPECT_EQ(registry.Unregister(reinterpret_cast<Counted*>(&lock_)), 2u);  // not registered: no change
  EXPECT_EQ(registry.Unregister(&a), 1u);
  EXPECT_EQ(registry.Unregister(&a), 1u);
  EXPECT_FALSE(registry.Contains(&a));
  EXPECT_TRUE(registry.Contains(&b));
  // Leaves the registry empty, since its end would otherwise release b while g_registry is null.
  registry.Unregister(&b);
}

TEST_F(RegistryTest, NameIsCutToSixtyThreeCharacters) {
  const std::u16string longName(100, u'x');
  Registry registry(longName.c_str(), lock_);
  EXPECT_EQ(std::u16string(registry.GetName()), std::u16string(63, u'x'));
}

TEST_F(RegistryTest, ShutdownReleasesEachLiveObjectOnceInPointerOrderWithoutReentry) {
  auto objects = std::make_unique<Counted[]>(3);
  {
    Registry registry(u"TamRIX Plug-in", lock_);
    g_registry = &registry;
    // Registered as 2, 0, 1; array elements have rising addresses, so release in pointer order
    // gives 0, 1, 2.
    registry.Register(&objects[2]);
    registry.Register(&objects[0]);
    registry.Register(&objects[1]);
  }
  g_registry = nullptr;
  EXPECT_EQ(g_released, (std::vector<const Counted*>{&objects[0], &objects[1], &objects[2]}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(objects[i].unregisterAnswer, 0u);  // returned at once: the registry was shutting down
    EXPECT_EQ(objects[i].registerAnswer, 0u);
  }
}

TEST_F(RegistryTest, PdevKindOfRegistryDeletesWhatIsLeft) {
  int deletions = 0;
  {
    LiveObjectRegistry<Deleted, &DeleteLiveObject<Deleted>> registry(u"TamRIX Plug-in", lock_);
    registry.Register(new Deleted(&deletions));
    registry.Register(new Deleted(&deletions));
    auto* gone = new Deleted(&deletions);
    registry.Register(gone);
    registry.Unregister(gone);
    delete gone;
  }
  // Two deleted by the registry and one by the test. The unregistered object must not be deleted
  // again.
  EXPECT_EQ(deletions, 3);
}

}  // namespace
