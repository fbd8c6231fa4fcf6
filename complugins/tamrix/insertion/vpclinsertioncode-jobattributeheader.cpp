// The job-attribute header of family 8433.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertJobAttributeHeader(int32_t /*pdl*/) { return true; }
