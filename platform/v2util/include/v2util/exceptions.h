// The utility library's exception family and its debug trace.
//
// Throw convention (VeltoThrow / VELTO_THROW do all of it):
//   1. the detail text is formatted with VeltoUtilities::SafeFormatString (a fixed
//      fallback text when it formats to nothing);
//   2. the line "*Throwing* <ClassName>: <detail>" goes to
//      VeltoException::AllowForExceptionDebug with the source file, line and
//      class-and-method context (a true answer breaks into a debugger; here it is false);
//   3. the object made by the class's factory GetExceptionXxx is thrown. It carries the
//      detail, file, line, context and a copy of the thread's execution-context stack.
//
// Trace sink: traces go nowhere (never stdout) unless a sink is installed with
// VeltoException::SetTraceSink. Callers must never put secrets (passcodes, account
// codes, credit-card text, insertion or ticket bytes) into a detail text or a context:
// the library traces the formatted detail and nothing else of the arguments.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "v2util/cxstring.h"
#include "v2util/executioncontext.h"
#include "v2util/veltoutilities.h"
#include "win/types.h"

// One trace of the exception family, as handed to the trace sink.
struct VeltoTraceRecord {
  enum class Kind { Throwing, ExceptionReport };
  Kind kind = Kind::Throwing;
  // Throwing: "*Throwing* <ClassName>: <detail>". Report: "<ClassName>: <detail>", or
  // "Unknown exception" when no exception object was given.
  CXString message;
  CXString exceptionClass;  // empty when the report has no exception object
  CXString detail;          // the exception's detail (VeltoException) or what() text
  CXString sourceFile;
  int line = 0;
  CXString context;  // class-and-method text
  // Report only: the two flags given to DisplayExceptionMessage.
  bool flag1 = false;
  bool flag2 = false;
  ExecutionContextStack stack;
};

using VeltoTraceSink = std::function<void(const VeltoTraceRecord&)>;

class VeltoException : public std::exception {
 public:
  VeltoException(const CXString& detail, const CXString& sourceFile, int line, const CXString& context)
      : VeltoException(u"VeltoException", detail, sourceFile, line, context) {}
  ~VeltoException() override = default;

  // "<ClassName>: <detail>" in UTF-8.
  // "<Class>: <detail>" in UTF-8, made when first asked (most refusals are caught without).
  const char* what() const noexcept override;
  // The class name as it appears in traces ("ExceptionInvalidArgument", ...).
  const CXString& GetClassName() const { return className_; }
  const CXString& GetDetail() const { return detail_; }
  const CXString& GetSourceFile() const { return sourceFile_; }
  int GetLine() const { return line_; }
  const CXString& GetContext() const { return context_; }
  // The thread's execution-context stack when the exception was made.
  const ExecutionContextStack& GetExecutionContextStack() const { return stack_; }

  // Traces `message` (with file, line and context) and answers whether to break into a
  // debugger: always false in this library.
  static bool AllowForExceptionDebug(const CXString& message, const CXString& sourceFile, int line,
                                     const CXString& context);
  // Reports a caught exception: no window is shown (hwnd and the flags are only
  // recorded); the report (flags, exception class and text when `e` is given, file,
  // line, context, stack) goes to the trace sink. `e` may be null (an unknown exception).
  static void DisplayExceptionMessage(HWND hwnd, bool flag1, bool flag2, const std::exception* e,
                                      const CXString& sourceFile, int line, const CXString& context,
                                      const ExecutionContextStack& stack);
  // Installs the trace sink (an empty function switches tracing off) and answers the
  // previous one. Thread-safe; the sink may be called from any thread.
  static VeltoTraceSink SetTraceSink(VeltoTraceSink sink);

  // Step 2 of the throw convention: traces "*Throwing* <className>: <detail>" and breaks
  // into a debugger when AllowForExceptionDebug answers true.
  static void TraceThrowing(const WCHAR* className, const CXString& detail, const CXString& sourceFile, int line,
                            const CXString& context);

 protected:
  VeltoException(const WCHAR* className, const CXString& detail, const CXString& sourceFile, int line,
                 const CXString& context);

 private:
  CXString className_;
  CXString detail_;
  CXString sourceFile_;
  int line_ = 0;
  CXString context_;
  ExecutionContextStack stack_;
  mutable std::shared_ptr<const std::string> what_;  // set once, atomically
};

// Declares exception class `Name` derived from `Base`, and its factory GetName.
#define V2UTIL_DECLARE_EXCEPTION(Name, Base)                                                    \
  class Name : public Base {                                                                    \
   public:                                                                                      \
    static constexpr const WCHAR* kClassName = u"" #Name;                                       \
    Name(const CXString& detail, const CXString& sourceFile, int line, const CXString& context) \
        : Base(kClassName, detail, sourceFile, line, context) {}                                \
                                                                                                \
   protected:                                                                                   \
    Name(const WCHAR* className, const CXString& detail, const CXString& sourceFile, int line,  \
         const CXString& context)                                                               \
        : Base(className, detail, sourceFile, line, context) {}                                 \
  };                                                                                            \
  Name Get##Name(const CXString& detail, const CXString& sourceFile, int line, const CXString& context)

V2UTIL_DECLARE_EXCEPTION(ExceptionInvalidArgument, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionInvalidArgumentNullPointer, ExceptionInvalidArgument);
V2UTIL_DECLARE_EXCEPTION(ExceptionDelayLoadDllLoadFailure, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionWorkflowObjectNotInitialized, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionPrinterFailure, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionPrintDriverFailure, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionUserFailure, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionMicrosoftDevmodeValueMappingFailed, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionMicrosoftFeatureNotFound, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionIPrintCoreHelperWriteFailure, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionInvalidPaperSizeData, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionInvalidFormName, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionInvalidPrinterHandle, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionUnsupportedFeatureRequest, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionPrintJobFailure, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionRegistryRequest, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionDataEncrypterFailure, VeltoException);
V2UTIL_DECLARE_EXCEPTION(ExceptionDataCacheFailure, VeltoException);

// A Win32 error code for a throw's detail: the number, and for the codes the state store
// answers (cannot open, read or write, read-only) its reason naming the path, so the trace
// says why ("1011 (/home/u/.local/state/tamrix/state.db: ...)").
CXString DescribeWin32Error(DWORD code);

// The whole throw convention: formats the detail with SafeFormatString, traces
// "*Throwing* <E>: <detail>" through AllowForExceptionDebug, then throws factory(...).
template <class E, class... Args>
[[noreturn]] void VeltoThrow(E (*factory)(const CXString&, const CXString&, int, const CXString&),
                             const CXString& sourceFile, int line, const CXString& context, const WCHAR* format,
                             const Args&... args) {
  const CXString detail = VeltoUtilities::SafeFormatString(format, args...);
  VeltoException::TraceThrowing(E::kClassName, detail, sourceFile, line, context);
  throw factory(detail, sourceFile, line, context);
}
template <class E, class... Args>
[[noreturn]] void VeltoThrow(E (*factory)(const CXString&, const CXString&, int, const CXString&),
                             const CXString& sourceFile, int line, const CXString& context, const CXString& format,
                             const Args&... args) {
  const CXString detail = VeltoUtilities::SafeFormatString(format, args...);
  VeltoException::TraceThrowing(E::kClassName, detail, sourceFile, line, context);
  throw factory(detail, sourceFile, line, context);
}

// VELTO_THROW(ExceptionXxx, u"Class::Method", u"format", args...): throws with this
// source file and line. VELTO_THROW_AT names the source file and line itself (such as
// u"complugins\\msdevmodebase").
#define VELTO_THROW(ExClass, context, ...) ::VeltoThrow(&Get##ExClass, __FILE__, __LINE__, context, __VA_ARGS__)
#define VELTO_THROW_AT(ExClass, sourceFile, line, context, ...) \
  ::VeltoThrow(&Get##ExClass, sourceFile, line, context, __VA_ARGS__)
