// LAN fax is not part of the plug-in yet: no job is a fax job, so there are no
// recipients to load, copy or save.
#include "renbase/lanfaxsettings.h"

bool LanFaxSettings::LoadRecipients(bool, int32_t, bool) { return true; }

void LanFaxSettings::StoreRecipientsInDataModel(FeatureServices&, int32_t) {}

void LanFaxSettings::SaveRecipients() {}
