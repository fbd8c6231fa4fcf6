// How the plug-in names its source in what it reports and throws: every file that reports
// or throws defines, in its anonymous namespace,
//   constexpr const WCHAR* kSourceFile = u"complugins\\<name>";
// and throws through TAMRIX_THROW, which reports that constant and the line. The compiler's file-name macro is
// never used: it would put the build machine's absolute paths into libtamrix.so.
#pragma once

#include "v2util/exceptions.h"

// TAMRIX_THROW(ExceptionXxx, u"Class::Method", u"format", args...)
#define TAMRIX_THROW(ExClass, context, ...) VELTO_THROW_AT(ExClass, kSourceFile, __LINE__, context, __VA_ARGS__)
