// The page-size commands of a job.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertPageSizeCommands(int32_t /*pdl*/, bool /*replaceTokens*/, bool /*edgeToEdgeCommand*/,
                                               int32_t /*id*/, int32_t /*point*/) {
  return true;
}
