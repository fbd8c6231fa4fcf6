// The stream framing of a job: PCL 5 prologue, PCL XL stream header and session, the page marker and SetROP.
// Until its feature is built, the writer answers true and queues nothing.
#include "tamrix/insertion/vpclinsertioncode.h"

bool VPCLInsertionCode::InsertPcl5Framing() { return true; }

bool VPCLInsertionCode::InsertPclXlFraming() { return true; }

bool VPCLInsertionCode::InsertImageAssistMarker(int32_t /*pdl*/) { return true; }

bool VPCLInsertionCode::InsertXlSessionHeader(ProductData* /*productData*/) { return true; }

bool VPCLInsertionCode::InsertXlSetRop() { return true; }
