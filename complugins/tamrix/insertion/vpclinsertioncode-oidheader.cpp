// The comment-and-extension job header.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertOidCommentHeader() { return true; }
