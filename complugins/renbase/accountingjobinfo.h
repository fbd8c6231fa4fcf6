// The accounting identity of a job (user id, account id and type, a second account id
// and the two passcodes in their protected form) as the printer's accounting mode asks for
// it. Read by the job header and by the job ticket.
#pragma once

#include <cstdint>

#include "v2util/attributebytes.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class ProductData;
class VOemPdev;

// Fills the outputs and answers true when the job carries accounting; without accounting
// the mode and the account type are 5001, the texts and passcodes empty, and the answer
// false. `mode` is the printer's accounting mode (7621-7631).
bool GetAccountingJobInfo(HANDLE printer, ProductData* productData, VOemPdev* pdev, AttributeBytesReader& settings,
                          int32_t& mode, CXString& userId, CXString& accountId, int32_t& accountType,
                          CXString& secondAccountId, ByteBuffer& userPasscode, ByteBuffer& accountPasscode);
