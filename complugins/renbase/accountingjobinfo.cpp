// The accounting modes of the printers are not part of the plug-in yet: every job is a
// job without accounting.
#include "renbase/accountingjobinfo.h"

bool GetAccountingJobInfo(HANDLE, ProductData*, VOemPdev*, AttributeBytesReader&, int32_t& mode, CXString& userId,
                          CXString& accountId, int32_t& accountType, CXString& secondAccountId,
                          ByteBuffer& userPasscode, ByteBuffer& accountPasscode) {
  mode = 5001;
  accountType = 5001;
  userId.Empty();
  accountId.Empty();
  secondAccountId.Empty();
  userPasscode.clear();
  accountPasscode.clear();
  return false;
}
