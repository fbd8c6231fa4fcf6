// The exception family, its factories and the trace sink.
#include "v2util/exceptions.h"

#include <cxxabi.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "win/environment.h"
#include "win/hresult.h"

namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const VeltoTraceSink>& SinkSlot() {
  static std::shared_ptr<const VeltoTraceSink> sink;
  return sink;
}

// Hands a record to the sink, if any. Never throws: traces run inside throw sites and
// catch-all boundaries.
void Emit(const VeltoTraceRecord& record) {
  std::shared_ptr<const VeltoTraceSink> sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = SinkSlot();
  }
  if (!sink || !*sink) return;
  try {
    (*sink)(record);
  } catch (...) {
  }
}

// Readable name of an exception's dynamic type ("std::bad_alloc").
CXString TypeName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  CXString name(status == 0 && demangled ? demangled : mangled);
  std::free(demangled);
  return name;
}

bool HasSink() {
  std::lock_guard<std::mutex> lock(SinkMutex());
  return SinkSlot() && *SinkSlot();
}

// The answer of AllowForExceptionDebug after its trace: never break in this library.
bool TraceAndAnswer(const VeltoTraceRecord& record) {
  Emit(record);
  return false;
}

}  // namespace

VeltoException::VeltoException(const WCHAR* className, const CXString& detail, const CXString& sourceFile, int line,
                               const CXString& context)
    : className_(className),
      detail_(detail),
      sourceFile_(sourceFile),
      line_(line),
      context_(context),
      stack_(UtilitiesDllPerThreadStorage::GetExecutionContextStack()) {}

const char* VeltoException::what() const noexcept {
  std::shared_ptr<const std::string> text = std::atomic_load(&what_);
  if (text) return text->c_str();
  try {
    auto made = std::make_shared<const std::string>((className_ + u": " + detail_).GetAsUtf8());
    // Another thread may have made it meanwhile: the first one made stays.
    std::shared_ptr<const std::string> expected;
    if (std::atomic_compare_exchange_strong(&what_, &expected, made)) return made->c_str();
    return expected->c_str();
  } catch (...) {
    return "VeltoException";  // out of memory: a text that needs none
  }
}

bool VeltoException::AllowForExceptionDebug(const CXString& message, const CXString& sourceFile, int line,
                                            const CXString& context) {
  VeltoTraceRecord record;
  record.kind = VeltoTraceRecord::Kind::Throwing;
  record.message = message;
  record.sourceFile = sourceFile;
  record.line = line;
  record.context = context;
  record.stack = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
  return TraceAndAnswer(record);
}

void VeltoException::TraceThrowing(const WCHAR* className, const CXString& detail, const CXString& sourceFile, int line,
                                   const CXString& context) {
  // Nobody listening: the record is not made (a refusal thrown in a loop would format
  // its text for nothing), and the answer would be false all the same.
  if (!HasSink()) return;
  // "*Throwing* <Class>: %s" filled with the detail; the detail is inserted as an
  // argument, so a '%' inside it is never read as a conversion.
  CXString format(u"*Throwing* ");
  format += className;
  format += u": %s";
  const CXString message = VeltoUtilities::SafeFormatString(format, detail);
  if (AllowForExceptionDebug(message, sourceFile, line, context)) std::raise(SIGTRAP);
}

void VeltoException::DisplayExceptionMessage(HWND hwnd, bool flag1, bool flag2, const std::exception* e,
                                             const CXString& sourceFile, int line, const CXString& context,
                                             const ExecutionContextStack& stack) {
  try {
    VeltoTraceRecord record;
    record.kind = VeltoTraceRecord::Kind::ExceptionReport;
    record.flag1 = flag1;
    record.flag2 = flag2;
    record.sourceFile = sourceFile;
    record.line = line;
    record.context = context;
    record.stack = stack;
    if (const auto* velto = dynamic_cast<const VeltoException*>(e)) {
      record.exceptionClass = velto->GetClassName();
      record.detail = velto->GetDetail();
    } else if (e) {
      record.exceptionClass = TypeName(*e);
      record.detail = CXString::FromUtf8(e->what());
    }
    record.message = e ? record.exceptionClass + u": " + record.detail : CXString(u"Unknown exception");
    Emit(record);
  } catch (...) {
    // A report must never throw out of a catch-all boundary (out of memory here).
  }
}

VeltoTraceSink VeltoException::SetTraceSink(VeltoTraceSink sink) {
  auto next = sink ? std::make_shared<const VeltoTraceSink>(std::move(sink)) : nullptr;
  std::lock_guard<std::mutex> lock(SinkMutex());
  std::shared_ptr<const VeltoTraceSink> previous = std::move(SinkSlot());
  SinkSlot() = std::move(next);
  return previous ? *previous : VeltoTraceSink();
}

// ---- Factories: one per class, each making the object that the throw site throws.
#define V2UTIL_DEFINE_FACTORY(Name)                                                                       \
  Name Get##Name(const CXString& detail, const CXString& sourceFile, int line, const CXString& context) { \
    return Name(detail, sourceFile, line, context);                                                       \
  }

V2UTIL_DEFINE_FACTORY(ExceptionInvalidArgument)
V2UTIL_DEFINE_FACTORY(ExceptionInvalidArgumentNullPointer)
V2UTIL_DEFINE_FACTORY(ExceptionDelayLoadDllLoadFailure)
V2UTIL_DEFINE_FACTORY(ExceptionWorkflowObjectNotInitialized)
V2UTIL_DEFINE_FACTORY(ExceptionPrinterFailure)
V2UTIL_DEFINE_FACTORY(ExceptionPrintDriverFailure)
V2UTIL_DEFINE_FACTORY(ExceptionUserFailure)
V2UTIL_DEFINE_FACTORY(ExceptionMicrosoftDevmodeValueMappingFailed)
V2UTIL_DEFINE_FACTORY(ExceptionMicrosoftFeatureNotFound)
V2UTIL_DEFINE_FACTORY(ExceptionIPrintCoreHelperWriteFailure)
V2UTIL_DEFINE_FACTORY(ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds)
V2UTIL_DEFINE_FACTORY(ExceptionInvalidPaperSizeData)
V2UTIL_DEFINE_FACTORY(ExceptionInvalidFormName)
V2UTIL_DEFINE_FACTORY(ExceptionInvalidPrinterHandle)
V2UTIL_DEFINE_FACTORY(ExceptionUnsupportedFeatureRequest)
V2UTIL_DEFINE_FACTORY(ExceptionPrintJobFailure)
V2UTIL_DEFINE_FACTORY(ExceptionRegistryRequest)
V2UTIL_DEFINE_FACTORY(ExceptionDataEncrypterFailure)
V2UTIL_DEFINE_FACTORY(ExceptionDataCacheFailure)

CXString DescribeWin32Error(DWORD code) {
  CXString text;
  text.Format(u"%lu", code);
  const bool storeCode = code == ERROR_CANTOPEN || code == ERROR_CANTREAD || code == ERROR_CANTWRITE ||
                         code == ERROR_ACCESS_DENIED || code == ERROR_PATH_NOT_FOUND;
  if (storeCode) {
    const std::string why = winstub::StateStoreError();
    if (!why.empty()) text += CXString(u" (") + CXString::FromUtf8(why) + CXString(u")");
  }
  return text;
}
