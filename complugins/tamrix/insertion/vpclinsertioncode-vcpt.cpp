// The job of a product with VCPT support, PCL 5 and PCL XL.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertVcptPcl5Job() { return true; }

bool VPCLInsertionCode::InsertVcptPclXlJob() { return true; }
