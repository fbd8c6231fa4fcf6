// The accounting identity of a job (user id, account id and type, an extra id and the two
// passcodes in their protected form) as the printer's accounting configuration asks for
// it: either from the printer's device settings or from the values the printing
// application handed to the PDEV (client job data). Read by the job headers and by the
// job ticket.
#pragma once

#include <cstdint>

#include "v2util/attributebytes.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class ProductData;
class VOemPdev;

// Device settings and values of the accounting configuration.
struct AccountingSetting {
  enum : DWORD {
    DeviceCollection = 926,  // holds the mode
    Mode = 239,
    Kind = 240,              // which source applies (UseClientJobDataForAccounting)
    UserId = 244,
    AccountId = 245,
    AccountType = 246,
    UserPasscode = 604,
    AccountPasscode = 605,
    ExtraId = 606,
    ProtectUserPasscode = 843,     // 8795: the user passcode travels protected
    ProtectAccountPasscode = 844,  // 8795: the account passcode travels protected
  };
  enum : int32_t {
    ModeOff = 7620,
    ModeWithAccountType = 7621,
    ModeByAccountId = 7622,
    KindClient = 7641,
    KindClientForColour = 7644,
    KindClientForFax = 7645,
    KindClientForColourOrFax = 7647,
    AccountTypeZero = 7680,
    AccountTypeGeneral = 7681,
    AccountTypeGroup = 7682,
    PasscodeSent = 8795,
    None = 5001,
  };
};

// Fills the outputs and answers true when the job carries accounting (the device
// settings name a mode other than 7620). Without accounting (mode or kind absent, mode
// 7620, or mode 7621 with a client kind whose application did not set PDEV item 29 to 0)
// the mode and the account type become 5001, both ids empty, the answer false, and the
// other outputs stay as they were. With accounting:
//   - ids, account type, extra id and passcode texts come from PDEV items 13, 14, 15,
//     25, 26, 27 when UseClientJobDataForAccounting says so, else from device settings
//     244, 245, 246, 606, 604, 605;
//   - a user id equal to the logged-on-user placeholder (text resource 632) becomes the
//     name of the user the process runs for;
//   - the ids and the extra id are outside texts on their way into printer text: they
//     come back through SanitizePrinterText;
//   - a passcode output is set (VeltoSimple1 form) only when device setting 843 (user)
//     or 844 (account) is 8795; otherwise it stays as it was. The plain passcode texts
//     never leave this function;
//   - the account type is 5001 for every mode but 7621.
// `productData` is not used. The utility library's exceptions (printer failures) pass.
bool GetAccountingJobInfo(HANDLE printer, ProductData* productData, VOemPdev* pdev, AttributeBytesReader& settings,
                          int32_t& mode, CXString& userId, CXString& accountId, int32_t& accountType,
                          CXString& extraId, ByteBuffer& userPasscode, ByteBuffer& accountPasscode);

// Whether the PDEV's client values (the application's) apply rather than the device
// settings, by accounting kind (device setting 240): 7641 always; 7644 for a colour job
// (job setting 115 not 5971 and 143 not 6018); 7645 for a fax job (setting 36 is 7894);
// 7647 for either; any other kind never.
bool UseClientJobDataForAccounting(AttributeBytesReader& deviceSettings, AttributeBytesReader& settings);
