// Job and page settings of controller family 8431.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertFamilyBJobSettings() { return true; }

bool VPCLInsertionCode::InsertFamilyBPcl5Settings() { return true; }

bool VPCLInsertionCode::InsertFamilyBPclXlSettings() { return true; }
