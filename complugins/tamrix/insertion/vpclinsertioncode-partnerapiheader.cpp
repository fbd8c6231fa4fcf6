// The job header of products that use the partner API.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertPartnerApiHeader() { return true; }
