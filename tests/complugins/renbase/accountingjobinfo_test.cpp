// The accounting identity of a job by mode and source: a table of (device settings, PDEV
// items, job settings) to the seven outputs, the logged-on-user placeholder, outside texts
// made safe for printer text, and passcodes that never reach a trace.
#include "renbase/accountingjobinfo.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "common/passcodescramblers.h"
#include "common/voempdev.h"
#include "renbase_fixture.h"
#include "support/trace_capture.h"
#include "v2util/dataencrypter.h"
#include "v2util/exceptions.h"

namespace {

using namespace renbase_test;

// Marks an option that is left out of the stored settings, as opposed to one stored with an "off"
// value such as mode 7620.
constexpr DWORD kAbsent = 0;
// The items need a marker of their own because 0 has a meaning for them: item 29 = 0 permits
// accounting in mode 7621, and item 15 = 0 gives account type 7680.
constexpr LONG kNoItem = -1;

// The printer's accounting configuration; its texts are the "dev-" ones below.
struct Device {
  DWORD mode = kAbsent, kind = kAbsent;
  // With 8795 the passcode is delivered; with 8796 or 0 its output stays untouched. Unlike mode
  // and kind, these two are stored even when they are kAbsent, then with the value 0.
  DWORD protectUser = 8795, protectAccount = 8795;
};
// The application's values in the PDEV (the "app-" texts), or no PDEV at all.
struct Items {
  LONG item29 = kNoItem, item15 = kNoItem;
  // When set, the call gets a null PDEV, which is not the same as a PDEV without items 15 and 29.
  bool noPdev = false;
};
// Job settings that choose the source for the colour and fax kinds.
struct Job {
  // With all three absent the job counts as a colour print: kind 7644 then takes the application's
  // values and kind 7645 the device's.
  DWORD colourMode = kAbsent, colour = kAbsent, jobType = kAbsent;
};
// 'D' device settings, 'A' application (PDEV), '-' no accounting, 'E' empty texts (a
// client source without a PDEV).
struct Expect {
  // For the passcodes, null and an empty text differ: null means the output buffer was not
  // written, while u"" means it was written with the protected form of an empty text, as in mode
  // 7622 without a PDEV.
  bool answer;
  int32_t mode;
  char source;
  int32_t accountType;
  const char16_t* userPasscode;     // plain text behind the protected output; null: untouched
  const char16_t* accountPasscode;
};

// The outputs start with values that no case expects, so "cleared" and "not touched" can be told
// apart. Without accounting the user and account ids are cleared, but the extra id and both
// passcodes keep their stale texts.
struct Outputs {
  bool answer = false;
  int32_t mode = -7, accountType = -7;
  CXString userId{u"stale-user"}, accountId{u"stale-account"}, extraId{u"stale-extra"};
  ByteBuffer userPasscode{CXString(u"stale")}, accountPasscode{CXString(u"stale")};
};

class AccountingJobInfo : public PrinterTest {
 protected:
  void StoreConfiguration(const Device& d) {
    // The device's account type 7682 is stored in every case, yet it comes back just in mode 7621;
    // modes 7622 and 7625 answer 5001 instead.
    AttributeBytesIndexedList list = List({Text(244, u"dev-user"), Text(245, u"dev-account"), Option(246, 7682),
                                           Text(606, u"dev-extra"), Text(604, u"1111"), Text(605, u"2222"),
                                           Option(843, d.protectUser), Option(844, d.protectAccount)});
    // An absent mode leaves out the whole collection 926, not merely the option inside it.
    if (d.mode != kAbsent) list.SetAttributeBytes(Collection(926, List({Option(239, d.mode)})));
    if (d.kind != kAbsent) list.SetAttributeBytes(Option(240, d.kind));
    StoreDevice(list);
  }
  static void FillPdev(VOemPdev& pdev, const Items& items) {
    pdev.SetItemString(PdevItemId::AccountingUserId, u"app-user");
    pdev.SetItemString(PdevItemId::AccountingAccountId, u"app-account");
    pdev.SetItemString(PdevItemId::AccountingExtraId, u"app-extra");
    pdev.SetItemString(PdevItemId::AccountingUserPasscode, u"3333");
    pdev.SetItemString(PdevItemId::AccountingAccountPasscode, u"4444");
    // An item equal to kNoItem is not set at all, so the code under test meets a PDEV that lacks
    // it. The five texts are always set, which lets a wrong choice of source show up as "app-"
    // where "dev-" is expected.
    if (items.item15 != kNoItem) pdev.SetItemLong(PdevItemId::AccountingAccountType, items.item15);
    if (items.item29 != kNoItem) pdev.SetItemLong(PdevItemId::ClientAccountingValues, items.item29);
  }
  static AttributeBytesIndexedList JobSettings(const Job& job) {
    AttributeBytesIndexedList list;
    if (job.colourMode != kAbsent) list.SetAttributeBytes(Option(115, job.colourMode));
    if (job.colour != kAbsent) list.SetAttributeBytes(Option(143, job.colour));
    if (job.jobType != kAbsent) list.SetAttributeBytes(Option(36, job.jobType));
    return list;
  }
  // Each call starts from fresh stale outputs, so nothing of an earlier case can satisfy a later
  // one. The PDEV may be null; the job settings may not, as they are dereferenced.
  Outputs Run(VOemPdev* pdev, JobDevmode& job) {
    Outputs o;
    o.answer = GetAccountingJobInfo(printer_, nullptr, pdev, *job.settings, o.mode, o.userId, o.accountId,
                                    o.accountType, o.extraId, o.userPasscode, o.accountPasscode);
    return o;
  }
  // Undoes the protection of a passcode output: the buffer is read as an ANSI string, decrypted,
  // and the result is again read as ANSI text. The table can therefore compare plain passcodes
  // without knowing the protected form.
  static std::u16string Plain(const ByteBuffer& protectedForm) {
    return DataEncrypter::DecryptStringWithVeltoSimple1(protectedForm.getAsStringValueFromAnsiBuffer())
        .getAsStringValueFromAnsiBuffer()
        .str();
  }
};

// Kind 7640 takes the device's values and 7641 the application's; the others depend on the job.
// Kind 7644 asks the application for colour, 7645 for fax, 7647 for either. Option 115 = 5971 or
// option 143 = 6018 makes a job monochrome, so a monochrome fax goes to the device under 7644 and
// to the application under 7647.
TEST_F(AccountingJobInfo, OutputsByModeKindAndSource) {
  // One value serves as both the mode without accounting and the account type that is not given,
  // so a row may expect 5001 for the type while its mode is a real one.
  constexpr int32_t kNone = 5001;
  const std::u16string stale = u"stale";
  // In mode 7621 the application's values count when item 29 is present and 0; missing or 1 means
  // no accounting. Item 15 then picks the type: 0, 1 and 2 give 7680, 7681 and 7682, while 3 or a
  // missing item gives 5001. Mode 7622 needs neither item: the row with item 15 = 1 still answers
  // 5001.
  struct Case {
    const char* name;
    Device device;
    Items items;
    Job job;
    Expect expect;
  } cases[] = {
      {"mode absent", {kAbsent, 7640}, {}, {}, {false, kNone, '-', kNone, nullptr, nullptr}},
      {"kind absent", {7622, kAbsent}, {}, {}, {false, kNone, '-', kNone, nullptr, nullptr}},
      {"mode off", {7620, 7640}, {}, {}, {false, kNone, '-', kNone, nullptr, nullptr}},
      {"7621 app, no item 29", {7621, 7641}, {kNoItem, 1}, {}, {false, kNone, '-', kNone, nullptr, nullptr}},
      {"7621 app, item 29 = 1", {7621, 7641}, {1, 1}, {}, {false, kNone, '-', kNone, nullptr, nullptr}},
      {"7621 app, item 29 = 0", {7621, 7641}, {0, 1}, {}, {true, 7621, 'A', 7681, u"3333", u"4444"}},
      {"7621 app, type 0", {7621, 7641}, {0, 0}, {}, {true, 7621, 'A', 7680, u"3333", u"4444"}},
      {"7621 app, type 2", {7621, 7641}, {0, 2}, {}, {true, 7621, 'A', 7682, u"3333", u"4444"}},
      {"7621 app, type 3", {7621, 7641}, {0, 3}, {}, {true, 7621, 'A', kNone, u"3333", u"4444"}},
      {"7621 app, no item 15", {7621, 7641}, {0, kNoItem}, {}, {true, 7621, 'A', kNone, u"3333", u"4444"}},
      {"7621 app, no PDEV", {7621, 7641}, {0, 1, true}, {}, {false, kNone, '-', kNone, nullptr, nullptr}},
      {"7621 device kind", {7621, 7640}, {}, {}, {true, 7621, 'D', 7682, u"1111", u"2222"}},
      {"7622 app", {7622, 7641}, {kNoItem, 1}, {}, {true, 7622, 'A', kNone, u"3333", u"4444"}},
      {"7622 app, no PDEV", {7622, 7641}, {kNoItem, kNoItem, true}, {}, {true, 7622, 'E', kNone, u"", u""}},
      {"7622 device", {7622, 7640}, {}, {}, {true, 7622, 'D', kNone, u"1111", u"2222"}},
      {"7625 device", {7625, 7640}, {}, {}, {true, 7625, 'D', kNone, u"1111", u"2222"}},
      {"user passcode only", {7622, 7640, 8795, 8796}, {}, {}, {true, 7622, 'D', kNone, u"1111", nullptr}},
      {"account passcode only", {7622, 7640, kAbsent, 8795}, {}, {}, {true, 7622, 'D', kNone, nullptr, u"2222"}},
      {"7644 colour", {7621, 7644}, {0, 2}, {}, {true, 7621, 'A', 7682, u"3333", u"4444"}},
      {"7644 colour, no item 29", {7621, 7644}, {kNoItem, 2}, {}, {false, kNone, '-', kNone, nullptr, nullptr}},
      {"7644 monochrome 115", {7621, 7644}, {0, 1}, {5971}, {true, 7621, 'D', 7682, u"1111", u"2222"}},
      {"7644 black and white 143", {7622, 7644}, {}, {kAbsent, 6018}, {true, 7622, 'D', kNone, u"1111", u"2222"}},
      {"7644 fax", {7622, 7644}, {}, {5971, kAbsent, 7894}, {true, 7622, 'D', kNone, u"1111", u"2222"}},
      {"7645 fax", {7622, 7645}, {}, {5971, kAbsent, 7894}, {true, 7622, 'A', kNone, u"3333", u"4444"}},
      {"7645 colour print", {7622, 7645}, {}, {}, {true, 7622, 'D', kNone, u"1111", u"2222"}},
      {"7647 colour", {7622, 7647}, {}, {}, {true, 7622, 'A', kNone, u"3333", u"4444"}},
      {"7647 monochrome fax", {7622, 7647}, {}, {5971, kAbsent, 7894}, {true, 7622, 'A', kNone, u"3333", u"4444"}},
      {"7647 monochrome print", {7622, 7647}, {}, {5971, kAbsent, 7891}, {true, 7622, 'D', kNone, u"1111", u"2222"}},
      {"7646 colour", {7622, 7646}, {}, {}, {true, 7622, 'D', kNone, u"1111", u"2222"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreConfiguration(c.device);
    // A new PDEV for each case, because items that a row leaves out must not linger from the row
    // before.
    VOemPdev pdev;
    FillPdev(pdev, c.items);
    JobDevmode job(JobSettings(c.job));
    const Outputs o = Run(c.items.noPdev ? nullptr : &pdev, job);
    const Expect& e = c.expect;
    EXPECT_EQ(o.answer, e.answer);
    EXPECT_EQ(o.mode, e.mode);
    EXPECT_EQ(o.accountType, e.accountType);
    // Used by the default branch alone; the two sources without texts have branches of their own.
    const std::u16string prefix = e.source == 'A' ? u"app-" : u"dev-";
    switch (e.source) {
      case '-':
        EXPECT_EQ(o.userId.str(), u"");
        EXPECT_EQ(o.accountId.str(), u"");
        // The extra id is the one id that is not cleared when there is no accounting.
        EXPECT_EQ(o.extraId.str(), u"stale-extra");
        break;
      // The client source without a PDEV still counts as accounting: the answer is true and all
      // three ids are overwritten with empty texts.
      case 'E':
        EXPECT_EQ(o.userId.str(), u"");
        EXPECT_EQ(o.accountId.str(), u"");
        EXPECT_EQ(o.extraId.str(), u"");
        break;
      default:
        EXPECT_EQ(o.userId.str(), prefix + u"user");
        EXPECT_EQ(o.accountId.str(), prefix + u"account");
        EXPECT_EQ(o.extraId.str(), prefix + u"extra");
    }
    // Comparing two conditions checks both directions: a buffer written when it should be left
    // alone fails, and so does one left alone when it should be written.
    EXPECT_EQ(o.userPasscode.getAsStringValue().str() == stale, e.userPasscode == nullptr);
    EXPECT_EQ(o.accountPasscode.getAsStringValue().str() == stale, e.accountPasscode == nullptr);
    // A null expectation means the buffer still holds the stale text, which is not a protected
    // form and must not be decrypted.
    if (e.userPasscode) {
      EXPECT_EQ(Plain(o.userPasscode), e.userPasscode);
    }
    if (e.accountPasscode) {
      EXPECT_EQ(Plain(o.accountPasscode), e.accountPasscode);
    }
  }
}

TEST_F(AccountingJobInfo, PlaceholderUserIdBecomesTheLoggedOnUser) {
  SetContext(winstub::ProcessContext::Application, u"mmueller");
  // Both sources carry the placeholder, so the replacement is shown to apply to the device's text
  // and to the application's.
  for (bool fromApplication : {false, true}) {
    SCOPED_TRACE(fromApplication);
    // Mode 7622 is used because it accepts the application's values without item 29.
    AttributeBytesIndexedList device = List({Collection(926, List({Option(239, 7622)})),
                                             Option(240, fromApplication ? 7641 : 7640), Text(244, u"%USERNAME%")});
    StoreDevice(device);
    VOemPdev pdev;
    pdev.SetItemString(PdevItemId::AccountingUserId, u"%USERNAME%");
    JobDevmode job;
    EXPECT_EQ(Run(&pdev, job).userId.str(), u"mmueller");
    // The placeholder is matched with its case: the lower-case spelling is an ordinary id and
    // comes back as it is.
    pdev.SetItemString(PdevItemId::AccountingUserId, u"%username%");
    // With the device as the source the PDEV's text is not used, so changing it there would prove
    // nothing.
    if (fromApplication) {
      EXPECT_EQ(Run(&pdev, job).userId.str(), u"%username%");
    }
  }
}

// Ids typed by a user or handed over by an application end up between the quotes of a
// header line: they come back without quotes and control characters, so they cannot close
// their quotes or start a PJL command of their own.
TEST_F(AccountingJobInfo, OutsideTextsComeBackSafeForPrinterText) {
  // Kind 7641 makes the ids come from the PDEV, where the application's texts are placed below.
  StoreDevice(List({Collection(926, List({Option(239, 7622)})), Option(240, 7641)}));
  VOemPdev pdev;
  // The quote and the line feed go, the printable rest stays: the PJL words remain, but as plain
  // text inside the quoted value.
  pdev.SetItemString(PdevItemId::AccountingUserId, u"eve\"\n@PJL SET HOLD=OFF");
  // Both control characters are removed without a blank in their place, which joins the two words.
  pdev.SetItemString(PdevItemId::AccountingAccountId, u"cost\r\ncentre");
  // The escape character followed by %-12345X is the sequence that leaves the current printer
  // language; without the escape character it is mere text.
  pdev.SetItemString(PdevItemId::AccountingExtraId, u"x\x1b%-12345X");
  JobDevmode job;
  const Outputs o = Run(&pdev, job);
  EXPECT_EQ(o.userId.str(), u"eve@PJL SET HOLD=OFF");
  EXPECT_EQ(o.accountId.str(), u"costcentre");
  EXPECT_EQ(o.extraId.str(), u"x%-12345X");
}

// Every trace made while passcodes are scrambled and accounting information is built,
// including traces of failures on the way, is free of the passcodes in every form.
TEST_F(AccountingJobInfo, PasscodesNeverReachATrace) {
  std::vector<VeltoTraceRecord> traces;
  // The capture has to exist before the first passcode is scrambled, or the traces of that step
  // would be missed.
  tamrix_test::TraceCapture capture;

  const std::u16string jobPasscode = u"80416";
  const std::u16string userPasscode = u"57291";
  const std::u16string accountPasscode = u"Kx7Qp";
  // Starts with the three plain passcodes and grows by every form they take: six scrambled ones,
  // then two protected outputs in each of two rounds, 13 in all.
  std::vector<std::u16string> secrets = {jobPasscode, userPasscode, accountPasscode};
  {
    const PasscodeScrambleKeys keys = PasscodeScrambleKeys::ForPrinter(printer_);
    // The loop runs over a copy because its body appends to the same vector; iterating the
    // original would use invalid iterators once it reallocates.
    for (const std::u16string& p : std::vector<std::u16string>(secrets)) {
      secrets.push_back(ScramblePasscode(CXString(p), keys).str());
      secrets.push_back(ScramblePasscodeToBase64(CXString(p), keys).str());
    }

    // The same passcodes are stored here and in the PDEV, so both sources must deliver the same
    // plain texts and one list of secrets covers them.
    StoreDevice(List({Collection(926, List({Option(239, 7621)})), Option(240, 7644), Text(604, userPasscode.c_str()),
                      Text(605, accountPasscode.c_str()), Option(843, 8795), Option(844, 8795)}));
    VOemPdev pdev;
    pdev.SetItemString(PdevItemId::AccountingUserPasscode, userPasscode);
    pdev.SetItemString(PdevItemId::AccountingAccountPasscode, accountPasscode);
    pdev.SetItemString(PdevItemId::JobPasscode, jobPasscode);
    // In mode 7621 the application's values need this 0; without it the second round would have no
    // accounting and the assertion on the answer would fail.
    pdev.SetItemLong(PdevItemId::ClientAccountingValues, 0);
    for (DWORD colourMode : {5971u, 5970u}) {  // device settings, then the application
      JobDevmode job(List({Option(115, colourMode)}));
      const Outputs o = Run(&pdev, job);
      // Stops the test without an answer, since the buffers would still hold their stale texts and
      // these would be collected as secrets.
      ASSERT_TRUE(o.answer);
      secrets.push_back(o.userPasscode.getAsStringValueFromAnsiBuffer().str());
      secrets.push_back(o.accountPasscode.getAsStringValueFromAnsiBuffer().str());
      // What the header does next: reverse the protection; a damaged form fails.
      EXPECT_EQ(Plain(o.userPasscode), userPasscode);
      // The damage is done to a copy, after the intact form has joined the secrets. The extra
      // character makes the decryption throw, and such failures are among the traces searched
      // below.
      ByteBuffer damaged = o.accountPasscode;
      damaged.append('Z');
      EXPECT_THROW(DataEncrypter::DecryptStringWithVeltoSimple1(damaged.getAsStringValueFromAnsiBuffer()),
                   ExceptionDataEncrypterFailure);
    }
    // A printer that went away in the middle of the job.
    JobDevmode job;
    Outputs o;
    // The handle belongs to no printer, so the call fails while the PDEV still carries all three
    // passcodes; that is when a careless trace of the inputs would give them away.
    EXPECT_ANY_THROW(GetAccountingJobInfo(reinterpret_cast<HANDLE>(0x5ead), nullptr, &pdev, *job.settings, o.mode,
                                          o.userId, o.accountId, o.accountType, o.extraId, o.userPasscode,
                                          o.accountPasscode));
  }
  // The records are taken after the inner block has ended, so traces made while its objects are
  // destroyed are included.
  traces = capture.Records();

  // Without any records the search below would pass without having looked at anything.
  ASSERT_GE(traces.size(), 2u) << "the failures on the way are traced";
  for (const VeltoTraceRecord& r : traces) {
    // A passcode could slip into any text of a record, for example the exception's detail or the
    // stack description, so all six are searched.
    std::vector<std::u16string> texts = {r.message.str(), r.exceptionClass.str(), r.detail.str(),
                                         r.sourceFile.str(), r.context.str(), r.stack.Describe().str()};
    for (const std::u16string& text : texts) {
      for (const std::u16string& secret : secrets) {
        // An empty text is found in every string, so an empty secret would report a leak in each
        // trace; this names the real cause instead.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(text.find(secret), std::u16string::npos) << CXString(text).GetAsUtf8();
      }
    }
  }
}

}  // namespace
