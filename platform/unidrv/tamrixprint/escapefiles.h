// The files of tamrix-print's --escape options, read into the job's escapes.
#pragma once

#include <string>
#include <vector>

#include "arguments.h"
#include "printjob.h"

namespace tamrixprint {

// An escape's input is at most this many bytes (what an application hands ExtEscape).
inline constexpr size_t kMaxEscapeFileBytes = 16u << 20;

// Reads each escape's file whole into `request->escapes`, in order. False with a one-line
// `error` for a file that cannot be read, is no regular file, or is larger than the limit.
bool ReadEscapeFiles(const std::vector<EscapeOption>& escapes, unidrv::JobRequest* request, std::string* error);

}  // namespace tamrixprint
