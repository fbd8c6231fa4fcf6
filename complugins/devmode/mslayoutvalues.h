// The layout rules' view of a feature manager: MS codes and the driver's capability word
// of the job's DEVMODE, for the rules that live in the settings folder below.
#pragma once

#include "devmode/msdevmodebase.h"
#include "devmode/msfeaturemanager.h"
#include "settings/layoutservices.h"

class MsFeatureManagerLayoutValues : public MsLayoutValues {
 public:
  // `manager` is borrowed and must outlive this view.
  explicit MsFeatureManagerLayoutValues(MsFeatureManager& manager) : manager_(manager) {}
  int GetMsFeatureValueEnum(int32_t code) override { return manager_.GetMsFeatureValueEnum(code); }
  int GetMsIntegerFeatureValue(int32_t code) override { return manager_.GetMsIntegerFeatureValue(code); }
  // The kind bits the manager's devmode object read from the driver (0 without one).
  uint64_t GetDriverCapabilityWord() override {
    const MsDevmodeBase* strategy = manager_.GetStrategy();
    return strategy ? strategy->GetDriverKindBits() : 0;
  }

 private:
  MsFeatureManager& manager_;
};
