// LanFaxSettings: the LAN-fax side of one PDEV: the recipients and options a fax
// application hands over, the user's recipients file and fax preferences. The job ticket
// copies the recipients into the job model.
#pragma once

#include <cstdint>

class FeatureServices;

class LanFaxSettings {
 public:
  LanFaxSettings() = default;
  virtual ~LanFaxSettings() = default;
  LanFaxSettings(const LanFaxSettings&) = delete;
  LanFaxSettings& operator=(const LanFaxSettings&) = delete;

  // Loads the recipients of the user's recipients file; true when loaded or when there
  // are none, false when the file is missing or of an older version.
  virtual bool LoadRecipients(bool flag, int32_t reserved, bool flag2);
  // Copies the loaded recipients into the job model's fax features.
  virtual void StoreRecipientsInDataModel(FeatureServices& services, int32_t reserved);
  // Applies the user's fax preferences to the recipients file.
  virtual void SaveRecipients();
};
