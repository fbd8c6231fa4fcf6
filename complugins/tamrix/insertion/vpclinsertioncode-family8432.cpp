// Page settings of controller family 8432.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertFamilyCPcl5Settings() { return true; }

bool VPCLInsertionCode::InsertFamilyCPclXlSettings() { return true; }
