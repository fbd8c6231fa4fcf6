// Job inputs of identity, accounting and delivery: who sends the job, under which
// account, under which names, when and from where, and which driver kind and build made
// it.
#include <iterator>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "common/voempdev.h"
#include "renbase/jobticketinputs.h"
#include "renbase/lanfaxsettings.h"
#include "renbase/renbase.h"
#include "settings/vdevmode.h"
#include "v2coms/ipaddress.h"
#include "v2util/impersonation.h"
#include "v2util/printjob.h"
#include "v2util/productdata.h"
#include "v2util/utctime.h"
#include "v2util/veltoutilities.h"

namespace {

// Fills the sender, account, naming, delivery and driver features of the job model from values
// gathered in JobTicketInputs, the PDEV and the devmode properties. Constant tables translate the
// accounting mode, address version and driver kind word into the values to write, and a missing
// row means either no write or a neutral value. ApplyTitleSenderRecipient leaves its title in
// job.chosenTitle, which ApplySavedJobName reads, so it has to run earlier. ApplyApplicationName
// and ApplyDriverKindAndVersion run after the import bracket, the other inputs inside it.
constexpr int32_t kApplicationNone = 8835;

// The driver's build identification: version with a one-letter suffix, build date.
#ifndef TAMRIX_BUILD_TEXT
#define TAMRIX_BUILD_TEXT "0.0.0a 1970.01.01"
#endif
// A build that does not define the macro reports 0.0.0a 1970.01.01 in F 624.
constexpr const char* kBuildText = TAMRIX_BUILD_TEXT;

// What each accounting mode writes; mode 7621 places the account id by account type.
struct AccountingRow {
  int32_t mode;
  bool accountId, userId, userPasscode, secondAccountId, accountPasscode;
};
// A mode without a row, such as the default 5001, writes nothing. Mode 7623, for example, fills
// only F 80 and F 847.
constexpr AccountingRow kAccounting[] = {
    {7621, true, true, false, false, false},  {7622, true, true, false, false, false},
    {7623, false, true, true, false, false},  {7624, true, false, false, false, false},
    {7625, false, false, false, true, true},  {7626, true, true, true, false, false},
    {7627, true, true, true, true, true},     {7628, true, true, true, true, true},
    {7629, true, true, true, true, true},     {7630, true, true, true, true, true},
    {7631, true, true, true, true, true},
};

// F 913 by the address version that CIPAddress answers (0, 1, 2).
constexpr int32_t kAddressVersion[] = {10099, 10097, 10098};

// F 236 by the first kind bit the driver has, per controller family.
struct KindBit {
  uint64_t bits;
  int32_t value;
};
// Row order is priority. Here 0x40 and 0x80 share one value, while the table below tells them
// apart: kind 0x240 gives 8631 from this table but 8632 from the other.
constexpr KindBit kOutputKind8432[] = {{0xC0, 8631}, {0x200, 8630}, {0x400, 8633}};
constexpr KindBit kOutputKind[] = {{0x80, 8631}, {0x40, 8632}, {0x200, 8630}, {0x400, 8633}};

// F 623 by the whole kind word; PCL 5 splits by the colour word; anything else 8825.
struct KindWord {
  uint64_t word;
  int32_t value;
};
// Rows are compared with the whole word, not as a mask, so a combined word such as 0x140 matches
// no row and keeps the default.
constexpr KindWord kDriverKind[] = {{0x40, 8828}, {0x100, 8829}, {0x200, 8825}, {0x400, 8830}};

template <size_t N>
int32_t FirstKindBit(const KindBit (&table)[N], uint64_t kind) {
  // A driver with several kind bits takes the first matching row; with none it gets kNotSet, which
  // the caller treats as "do not write".
  for (const KindBit& row : table)
    if (kind & row.bits) return row.value;
  return ValueId::kNotSet;
}

}  // namespace

void ApplyAccounting(JobTicketInputs& job) {
  const JobAccounting& a = job.accounting;
  for (const AccountingRow& row : kAccounting) {
    if (row.mode != a.mode) continue;
    if (row.accountId) {
      // F 79 holds the account id unless mode 7621 redirects it: type 7681 moves it to F 929, 7682
      // to F 930, 7680 suppresses it, and other types stay with F 79.
      int32_t feature = 79;
      if (a.mode == 7621) {
        if (a.accountType == 7680) feature = 0;  // no account id for this type
        if (a.accountType == 7681) feature = 929;
        if (a.accountType == 7682) feature = 930;
      }
      if (feature != 0) job.current.GetStringFeature(feature).SetValue(a.accountId);
    }
    if (row.userId) job.current.GetStringFeature(80).SetValue(a.userId);
    // Passcodes arrive already in their protected form and are copied as bytes, so no conversion
    // belongs here.
    if (row.userPasscode) job.current.GetBytesFeature(847).SetValue(a.userPasscode);
    if (row.secondAccountId) job.current.GetStringFeature(852).SetValue(a.secondAccountId);
    if (row.accountPasscode) job.current.GetBytesFeature(853).SetValue(a.accountPasscode);
    return;
  }
}

void ApplyFaxRecipients(JobTicketInputs& job) {
  // The live F 36 value is tested, since job.jobType is only read after the import.
  if (!job.fax || job.current.GetOptionFeature(36).GetValue() != kJobFax) return;
  bool loaded = false;
  if (job.kindWord & msdriver::kKind0x400) {
    // For this driver kind the recipients are loaded under the wrapper. It goes out of scope with
    // the branch, so storing and saving below happen after its lifetime has ended.
    RevertToPrinterSelfWrapper self;
    self.RemoveImpersonationToken();
    loaded = job.fax->LoadRecipients(true, 0, true);
  } else {
    loaded = job.fax->LoadRecipients(true, 0, true);
  }
  // After a failed load neither the model nor the saved recipients are touched.
  if (!loaded) return;
  job.fax->StoreRecipientsInDataModel(job.services, 0);
  job.fax->SaveRecipients();
}

void ApplyPrintAfterTime(JobTicketInputs& job) {
  // The top-level time and the one inside fax block 332 are handled independently; either may be
  // unavailable without stopping the other.
  for (const FeatureIdWithContext& path : {FeatureIdWithContext(827), FeatureIdWithContext({332, 827})}) {
    if (!job.services.IsFeatureAvailable(path, true)) continue;
    DateTimeFeatureRef when = job.services.GetDateTimeFeature(path);
    UtcTime time;
    // The time is written back only when it could be read and the adjustment reports success;
    // otherwise the feature keeps its value.
    if (when.GetValue(time, FeatureRef::kQuietUnsupported) && time.EnsureTimeIsWithinOneDayAfterCurrentTime()) {
      when.SetValue(time);
    }
  }
}

void ApplyTitleSenderRecipient(JobTicketInputs& job) {
  // A preset that is present but empty does not count, so the choice falls through to the document
  // name or the auto-numbered name.
  if (job.hasPresetTitle && !job.presetTitle.IsEmpty()) {
    job.chosenTitle = job.presetTitle;
  } else if (job.titleFromDocument) {
    job.chosenTitle = job.documentName;
  } else {
    job.chosenTitle = RenBase::GetAutoNumberedJobName(job.settings, job.printer, job.title);
  }
  job.current.GetStringFeature(78).SetValue(job.chosenTitle);

  CXString sender = job.senderName;
  // A non-empty owner setting wins over flag439, and the plain sender name remains when neither
  // applies.
  if (job.hasOwnerSetting && !job.ownerSetting.IsEmpty()) {
    sender = job.ownerSetting;
  } else if (job.flag439) {
    sender = job.ownerName;
  }
  job.current.GetStringFeature(82).SetValue(sender);

  const bool ownerIsRecipient = job.services.IsFeatureAvailable(83, true) && job.flag440;
  job.current.GetStringFeature(83).SetValue(ownerIsRecipient ? job.ownerName : job.recipientName);
}

void ApplyClientAddress(JobTicketInputs& job) {
  CXString address;
  job.settings.GetPropertyString(22, address);
  // The collection must offer the address itself; the version is checked separately below, so an
  // address can be written without one.
  if (address.IsEmpty() || !job.services.IsFeatureAvailable({911, 914}, true)) return;
  ListOfFeaturesRef client = job.services.GetListOfFeatures(911);
  client.GetStringFeature(914).SetValue(address);
  if (!job.services.IsFeatureAvailable({911, 913}, true)) return;
  const int version = CIPAddress(address, false).GetIPVer();
  // The version indexes the table directly, hence the check at both ends. Version 1 gives 10097,
  // while a negative or larger answer writes kNotSet.
  const int32_t value = version >= 0 && version < static_cast<int>(std::size(kAddressVersion))
                            ? kAddressVersion[version]
                            : ValueId::kNotSet;
  client.GetOptionFeature(913).SetValue(value, true, false);
}

void ApplyOwnerCopies(JobTicketInputs& job) {
  if (job.services.IsFeatureAvailable(278, true)) job.current.GetStringFeature(278).SetValue(job.ownerName);
  if (job.services.IsFeatureAvailable(765, true)) {
    CXString text;
    job.pdev->GetItemString(PdevItemId::Feature765Text, text);
    job.current.GetStringFeature(765).SetValue(text);
  }
}

void ApplyJobIdKey(JobTicketInputs& job) {
  if (!job.services.IsFeatureAvailable(716, true)) return;
  LONG jobId = 0;
  // Without a spooler job id no key can be formed, and F 716 stays as it was.
  if (!job.pdev->GetItemLong(PdevItemId::JobId, &jobId)) return;
  job.current.GetStringFeature(716).SetValue(
      PrintJob::GetCorvanPrintJobIDkey(job.printer, static_cast<DWORD>(jobId), job.ownerName));
}

void ApplyOutputKind(JobTicketInputs& job) {
  const bool family8432 = static_cast<int32_t>(job.productData->GetControllerFamily(true)) == kFamilyC;
  const int32_t value =
      family8432 ? FirstKindBit(kOutputKind8432, job.kindWord) : FirstKindBit(kOutputKind, job.kindWord);
  // No matching kind bit leaves the existing F 236 alone instead of clearing it.
  if (value != ValueId::kNotSet) job.current.GetOptionFeature(236).SetValue(value, true, false);
}

void ApplyApplicationName(JobTicketInputs& job) {
  // One available feature is enough to go on, and both are then written.
  if (!job.services.IsFeatureAvailable(628, true) && !job.services.IsFeatureAvailable(629, true)) return;
  CXString application;
  job.pdev->GetItemString(PdevItemId::Feature628Name, application);
  // Lower-casing first makes names that differ only in case yield the same value.
  const CXString name = VeltoUtilities::GetNameWithoutExtensionOrSpaces(application.GetLower());
  OptionFeatureRef applicationName = job.current.GetOptionFeature(628);
  if (!name.IsEmpty()) {
    applicationName.SetValue(name, true);
  } else {
    // An empty name is recorded as the explicit value 8835, so F 628 does not keep an earlier
    // application.
    applicationName.SetValue(kApplicationNone, true, false);
  }
  CXString text;
  job.pdev->GetItemString(PdevItemId::Feature629Text, text);
  job.current.GetStringFeature(629).SetValue(text);
}

void ApplyDriverKindAndVersion(JobTicketInputs& job) {
  if (!job.services.IsFeatureAvailable(623, true) && !job.services.IsFeatureAvailable(624, true)) return;
  int32_t kind = 8825;
  // PCL 5 is absent from the table because its value also depends on the colour word: 8827 for
  // colour, 8826 otherwise.
  if (job.kindWord == msdriver::kKindPcl5) {
    kind = job.colourWord == msdriver::kColour ? 8827 : 8826;
  } else {
    for (const KindWord& row : kDriverKind)
      if (row.word == job.kindWord) kind = row.value;
  }
  job.current.GetOptionFeature(623).SetValue(kind, true, false);

  CXString version;
  // With the fallback build text, product KP31 and an info value of 1.2, the text reads "0.0.0a
  // 1970.01.01; MTK: KP31(1.2)".
  version.Format(u"%s; MTK: %s(%s)", CXString(kBuildText), job.productId,
                 job.productData->GetInfo(CXString(u"MTKVERSION")));
  job.current.GetStringFeature(624).SetValue(version);
}
