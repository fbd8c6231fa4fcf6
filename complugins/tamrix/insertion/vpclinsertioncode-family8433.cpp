// Page settings of controller family 8433.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertFamilyDPcl5Settings() { return true; }

bool VPCLInsertionCode::InsertFamilyDPclXlSettings() { return true; }
