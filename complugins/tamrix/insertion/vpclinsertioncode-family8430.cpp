// Job and page settings of controller family 8430.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertFamilyAJobSettings() { return true; }

bool VPCLInsertionCode::InsertFamilyAPcl5Settings() { return true; }

bool VPCLInsertionCode::InsertFamilyAPclXlSettings() { return true; }
