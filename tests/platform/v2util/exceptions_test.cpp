// The exception family: the throw convention's trace, reports, and the per-thread
// execution-context stack that both carry.
#include "v2util/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/trace_capture.h"

namespace {

// Captures the traces of one test.
class ExceptionTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the captured records start empty and
  // the exact counts asserted below do not depend on which tests ran before.
  tamrix_test::TraceCapture capture_;
};

// The macro has two visible effects, one trace record and then the exception. Both must carry the
// same detail, location and context stack, so the test checks the exception in the handler and the
// record after it.
TEST_F(ExceptionTest, ThrowTracesThenThrowsTheFactoryObject) {
  const BasicExecutionContext outer(31557, u"complugins\\msdevmodebase", u"MsDevmodeBase::Outer", 10, false, u"");
  // The guard keeps this entry on the calling thread's stack while the macro runs. That is why the
  // exception and the record are both expected to hold exactly one entry, although no stack is
  // passed to the macro.
  ExecutionContextLifetime guard(outer);
  const WCHAR* nullName = nullptr;
  try {
    // File, line and context are passed as literals so the expectations do not move when this file
    // is edited. The remaining arguments fill the format: %s takes pDevmode and %d takes 7, giving
    // "Argument pDevmode is null (7)".
    VELTO_THROW_AT(ExceptionInvalidArgumentNullPointer, u"complugins\\vdevmode", 123, u"VDevmode::GetProperty",
                   u"Argument %s is null (%d)", u"pDevmode", 7);
    FAIL() << "no throw";
  } catch (const ExceptionInvalidArgument& e) {  // the null-pointer class is an invalid argument
    EXPECT_EQ(e.GetClassName(), CXString(u"ExceptionInvalidArgumentNullPointer"));
    EXPECT_EQ(e.GetDetail(), CXString(u"Argument pDevmode is null (7)"));
    EXPECT_EQ(e.GetSourceFile(), CXString(u"complugins\\vdevmode"));
    EXPECT_EQ(e.GetLine(), 123);
    EXPECT_EQ(e.GetContext(), CXString(u"VDevmode::GetProperty"));
    // This is an assertion rather than an expectation because the next line reads entry 0, which
    // must exist.
    ASSERT_EQ(e.GetExecutionContextStack().GetCount(), 1u);
    EXPECT_EQ(e.GetExecutionContextStack().GetAt(0), outer);
    // The narrow text joins class name and detail with a colon and a space. The trace message
    // further down is the same text with "*Throwing* " in front.
    EXPECT_STREQ(e.what(), "ExceptionInvalidArgumentNullPointer: Argument pDevmode is null (7)");
  }
  ASSERT_EQ(capture_.Records().size(), 1u);
  const VeltoTraceRecord r = capture_.Records()[0];
  EXPECT_EQ(r.kind, VeltoTraceRecord::Kind::Throwing);
  EXPECT_EQ(r.message, CXString(u"*Throwing* ExceptionInvalidArgumentNullPointer: Argument pDevmode is null (7)"));
  EXPECT_EQ(r.sourceFile, CXString(u"complugins\\vdevmode"));
  EXPECT_EQ(r.line, 123);
  EXPECT_EQ(r.context, CXString(u"VDevmode::GetProperty"));
  EXPECT_EQ(r.stack.GetCount(), 1u);

  // A detail that formats to nothing, or cannot be formatted, becomes the fixed text;
  // a '%' inside the detail is never read as a conversion of the trace line.
  capture_.Clear();
  // Formatting works here but yields an empty detail, the first of the two ways to reach the fixed
  // text.
  EXPECT_THROW(VELTO_THROW(ExceptionPrinterFailure, u"Printer::Get", u"%s", u""), ExceptionPrinterFailure);
  // The second way: the string argument is null and %d has no argument at all. The pointer is a
  // typed variable so that it is passed as a string pointer. A formatting failure must still end
  // in the requested throw and not replace or swallow it.
  EXPECT_THROW(VELTO_THROW(ExceptionPrinterFailure, u"Printer::Get", u"%s %d", nullName), VeltoException);
  // The %% becomes one percent sign and %s inserts the text "%d%n", so the detail is "100% of
  // %d%n". Were the finished detail used as a format again, %d and %n would look for arguments
  // that do not exist.
  EXPECT_THROW(VELTO_THROW(ExceptionRegistryRequest, u"User::Get", u"100%% of %s", u"%d%n"), ExceptionRegistryRequest);
  ASSERT_EQ(capture_.Records().size(), 3u);
  const CXString fallback = CXString(u"*Throwing* ExceptionPrinterFailure: ") + VeltoUtilities::kSafeFormatFallbackText;
  EXPECT_EQ(capture_.Records()[0].message, fallback);
  EXPECT_EQ(capture_.Records()[1].message, fallback);
  EXPECT_EQ(capture_.Records()[2].message, CXString(u"*Throwing* ExceptionRegistryRequest: 100% of %d%n"));
}

// Guards the pairing of factory and class: a factory copied from another and left with the old
// class name or return type fails here. A new exception class needs its own CASE row, since
// nothing else adds it to the table.
TEST_F(ExceptionTest, EveryFactoryMakesItsOwnClass) {
  struct {
    // CASE puts an empty u"" literal before the stringized name, and the joined literal becomes
    // UTF-16. The same macro argument is pasted onto Get to choose the factory, so the expected
    // name and the called function cannot drift apart.
    const char16_t* name;
    std::function<void()> thrower;
  } const cases[] = {
#define CASE(N)                                       \
  {                                                   \
    u"" #N, [] { throw Get##N(u"d", u"f", 1, u"c"); } \
  }
      CASE(ExceptionInvalidArgument),
      CASE(ExceptionInvalidArgumentNullPointer),
      CASE(ExceptionDelayLoadDllLoadFailure),
      CASE(ExceptionWorkflowObjectNotInitialized),
      CASE(ExceptionPrinterFailure),
      CASE(ExceptionPrintDriverFailure),
      CASE(ExceptionUserFailure),
      CASE(ExceptionMicrosoftDevmodeValueMappingFailed),
      CASE(ExceptionMicrosoftFeatureNotFound),
      CASE(ExceptionIPrintCoreHelperWriteFailure),
      CASE(ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds),
      CASE(ExceptionInvalidPaperSizeData),
      CASE(ExceptionInvalidFormName),
      CASE(ExceptionInvalidPrinterHandle),
      CASE(ExceptionUnsupportedFeatureRequest),
      CASE(ExceptionPrintJobFailure),
      CASE(ExceptionRegistryRequest),
      CASE(ExceptionDataEncrypterFailure),
      CASE(ExceptionDataCacheFailure),
#undef CASE
  };
  for (const auto& c : cases) {
    // The handler takes the base class by reference, which keeps the thrown object whole. The name
    // it reports is therefore that of the class the factory made.
    try {
      c.thrower();
      ADD_FAILURE() << "no throw";
    } catch (const VeltoException& e) {
      EXPECT_EQ(e.GetClassName(), CXString(c.name));
    }
  }
  // Only the null-pointer class is a kind of another one.
  EXPECT_THROW(throw GetExceptionInvalidArgumentNullPointer(u"", u"", 0, u""), ExceptionInvalidArgument);
  // The handler for the wrong class stands first because handlers are tried in order. If
  // ExceptionPrinterFailure derived from ExceptionInvalidArgument, it would stop there and fail;
  // otherwise it reaches the empty handler, which is the passing path.
  try {
    throw GetExceptionPrinterFailure(u"", u"", 0, u"");
  } catch (const ExceptionInvalidArgument&) {
    ADD_FAILURE() << "caught as the wrong class";
  } catch (const ExceptionPrinterFailure&) {
  }
  EXPECT_TRUE(capture_.Records().empty());  // factories alone trace nothing
}

// Three reports cover a family exception, a standard exception and no exception object. The two
// bool arguments come back as flag1 and flag2 in that order, so the mixed values here would expose
// a swap.
TEST_F(ExceptionTest, DisplayExceptionMessageRecordsTheReport) {
  ExecutionContextStack stack;
  // This stack is built by hand and is not pushed on the thread's own stack, so a match in the
  // record proves that the argument was used.
  stack.Push(BasicExecutionContext(31558, u"complugins\\renbase", u"RenBase::GenerateVpif", 77, true, u"ticket"));

  const ExceptionUserFailure velto(u"no profile", u"v2util\\user", 5, u"User::GetUserProfileDirectory");
  VeltoException::DisplayExceptionMessage(nullptr, false, true, &velto, u"complugins\\tamrix\\tamrix", 900,
                                          u"Tamrix::CommandCallback", stack);
  // A class outside the family has no GetClassName, yet its record is expected to name it as
  // std::bad_alloc.
  const std::bad_alloc oom;
  VeltoException::DisplayExceptionMessage(nullptr, false, false, &oom, u"complugins\\tamrix\\ddihook", 50,
                                          u"OEMStartDoc", ExecutionContextStack());
  // With a null exception pointer there is nothing to describe, so the class stays empty and the
  // message becomes "Unknown exception".
  VeltoException::DisplayExceptionMessage(nullptr, true, false, nullptr, u"f", 1, u"OEMEscape", stack);

  ASSERT_EQ(capture_.Records().size(), 3u);
  const VeltoTraceRecord a = capture_.Records()[0];
  EXPECT_EQ(a.kind, VeltoTraceRecord::Kind::ExceptionReport);
  EXPECT_FALSE(a.flag1);
  EXPECT_TRUE(a.flag2);
  EXPECT_EQ(a.exceptionClass, CXString(u"ExceptionUserFailure"));
  EXPECT_EQ(a.detail, CXString(u"no profile"));
  EXPECT_EQ(a.message, CXString(u"ExceptionUserFailure: no profile"));
  EXPECT_EQ(a.sourceFile, CXString(u"complugins\\tamrix\\tamrix"));
  EXPECT_EQ(a.line, 900);
  EXPECT_EQ(a.context, CXString(u"Tamrix::CommandCallback"));
  EXPECT_EQ(a.stack, stack);

  EXPECT_EQ(capture_.Records()[1].exceptionClass, CXString(u"std::bad_alloc"));
  EXPECT_EQ(capture_.Records()[1].context, CXString(u"OEMStartDoc"));
  EXPECT_TRUE(capture_.Records()[1].stack.IsEmpty());

  EXPECT_TRUE(capture_.Records()[2].exceptionClass.IsEmpty());
  EXPECT_EQ(capture_.Records()[2].message, CXString(u"Unknown exception"));
  EXPECT_TRUE(capture_.Records()[2].flag1);
}

// Removing the sink must silence the traces without changing the throw itself, since callers
// depend on the exception and not on its record.
TEST_F(ExceptionTest, TracesGoNowhereWithoutASink) {
  VeltoException::SetTraceSink(nullptr);
  // False is the answer when no sink is there to take the line.
  EXPECT_FALSE(VeltoException::AllowForExceptionDebug(u"*Throwing* X: y", u"f", 1, u"c"));
  EXPECT_THROW(VELTO_THROW(ExceptionDataCacheFailure, u"DataCache::Get", u"x"), ExceptionDataCacheFailure);
  EXPECT_TRUE(capture_.Records().empty());
  // The previous sink is handed back.
  VeltoException::SetTraceSink([](const VeltoTraceRecord&) {});
  // The call hands back the lambda installed just above, which converts to true. It also leaves no
  // sink installed at the end of the test.
  EXPECT_TRUE(static_cast<bool>(VeltoException::SetTraceSink(nullptr)));
}

TEST(ExecutionContext, StackIsPerThreadAndScoped) {
  // This is a reference to the thread's live stack, not a copy, so the later counts follow the
  // guards as they come and go.
  ExecutionContextStack& mine = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
  // The exact counts below need an empty start. An entry left behind on this thread by an earlier
  // test would stop the test here.
  ASSERT_TRUE(mine.IsEmpty());
  {
    ExecutionContextLifetime a(BasicExecutionContext(1, u"f", u"A::a", 1, false, u""));
    {
      ExecutionContextLifetime b(BasicExecutionContext(2, u"f", u"B::b", 2, false, u"inner"));
      ASSERT_EQ(mine.GetCount(), 2u);
      EXPECT_EQ(mine.GetAt(1).GetId(), 2u);
      // Entries are listed from the outermost to the innermost, one per line, as id, file, line in
      // brackets and context. The extra text follows after a colon only where there is some: the
      // first entry has none and ends at A::a.
      EXPECT_EQ(mine.Describe(), CXString(u"1 f(1) A::a\n2 f(2) B::b: inner"));

      // 99 is a value the thread cannot produce, so a count that was not written would fail the
      // check below.
      size_t otherCount = 99;
      std::thread other([&] {
        ExecutionContextStack& theirs = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
        ExecutionContextLifetime c(BasicExecutionContext(3, u"g", u"C::c", 3, false, u""));
        otherCount = theirs.GetCount();
      });
      // Joining first makes the thread's write to otherCount visible here, and keeps the captured
      // local alive while the thread uses it.
      other.join();
      EXPECT_EQ(otherCount, 1u);  // the other thread saw only its own entry
      EXPECT_EQ(mine.GetCount(), 2u);
    }
    EXPECT_EQ(mine.GetCount(), 1u);
    EXPECT_EQ(mine.GetAt(0).GetContextText(), CXString(u"A::a"));
  }
  EXPECT_TRUE(mine.IsEmpty());

  // A guard restores its depth even when an inner push was never popped.
  {
    ExecutionContextLifetime a(BasicExecutionContext(1, u"f", u"A::a", 1, false, u""));
    // Two entries are on the stack when the guard ends, but the depth before it was 0. A guard
    // that popped just one entry would remove the stray one and leave A::a behind.
    mine.Push(BasicExecutionContext(9, u"f", u"stray", 9, false, u""));
  }
  EXPECT_TRUE(mine.IsEmpty());
}

}  // namespace
