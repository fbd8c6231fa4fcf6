// Job and page settings of controller family 8434.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertFamilyEJobSettings() { return true; }

bool VPCLInsertionCode::InsertFamilyEPcl5Settings() { return true; }

bool VPCLInsertionCode::InsertFamilyEPclXlSettings() { return true; }
