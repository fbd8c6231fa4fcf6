#include "tamrix/raster/pclperformance.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "common/boundaryguard.h"
#include "v2rnut/pclxlemitter.h"
#include "v2util/exceptions.h"
#include "v2util/executioncontext.h"
#include "v2util/operatingsystem.h"
#include "v2util/veltoutilities.h"
#include "win/kernel.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\tamrix\\raster\\pclperformance";
constexpr const WCHAR* kFlushContext = u"PCLPerformance::ProcessAndSendBufferedPageData";
constexpr const WCHAR* kAppendContext = u"PCLPerformance::Append";
constexpr const WCHAR* kMarkerText = u"ImageAssist=true";
// Largest piece of one file read or one writer call: the page may exceed 32 bits.
constexpr uint64_t kMaxPiece = uint64_t{1} << 30;

// Reports a file failure that is not thrown: the held bytes stay for a later flush.
void ReportFileFailure(int line, const WCHAR* context, const WCHAR* what, uint64_t done, uint64_t size) {
  const DWORD error = GetLastError();
  const VeltoException failure(
      VeltoUtilities::SafeFormatString(u"page buffer %s failed after %llu of %llu bytes (error %lu); kept for the next flush",
                                       what, done, size, error),
      kSourceFile, line, context);
  ReportAtSite(GuardSite{kSourceFile, line, context}, &failure);
}

// Hands `size` bytes to the writer: one call, or pieces when the size passes 32 bits. A
// size of 0 still makes its one call.
void WriteOut(const PCLPerformance::Writer& writer, const uint8_t* bytes, uint64_t size) {
  do {
    const uint32_t piece = static_cast<uint32_t>(std::min(size, kMaxPiece));
    uint32_t written = 0;
    writer(bytes, piece, &written);
    bytes += piece;
    size -= piece;
  } while (size > 0);
}

}  // namespace

ByteBuffer ImageAssistMarker(bool pclxl) {
  const CXString text(kMarkerText);
  ByteBuffer marker;
  if (pclxl) {
    PCLXLEmitter().xl_comment(text, marker);
  } else {
    // ESC &n#W carries # data bytes: the operation byte 'h' and the text.
    CXString command;
    command.Format(u"\x1b&n%dWh%s", text.GetLength() + 1, text);
    marker.appendAscii(command);
  }
  return marker;
}

int64_t FindByteSequence(const uint8_t* data, size_t size, const uint8_t* pattern, size_t patternSize,
                         size_t start) {
  if (start >= size || patternSize > size) return -1;
  const size_t last = size - patternSize;  // the last offset where a whole match fits
  for (size_t i = start; i <= last; ++i) {
    // A leading non-wildcard byte lets the scan jump to its next occurrence.
    if (patternSize && pattern[0]) {
      const void* hit = std::memchr(data + i, pattern[0], last - i + 1);
      if (!hit) return -1;
      i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    }
    size_t k = 0;
    while (k < patternSize && (pattern[k] == 0 || pattern[k] == data[i + k])) ++k;
    if (k == patternSize) return static_cast<int64_t>(i);
  }
  return -1;
}

PCLPerformance::~PCLPerformance() { CloseTempFile(); }

void PCLPerformance::Configure(bool enabled, bool pclxl, uint32_t threshold) {
  enabled_ = enabled;
  pclxl_ = pclxl;
  threshold_ = threshold;
}

bool PCLPerformance::OpenTempFile() {
  if (!enabled_ || HasFile()) return HasFile();
  // The name is reserved by an exclusive create (0600) in the private 0700 folder; the
  // file is then opened for this PDEV alone.
  path_ = OperatingSystem::GetTempFileNameW(u"vlt", 0);
  if (path_.IsEmpty()) return false;
  file_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (!HasFile()) {
    DeleteFileW(path_.c_str());
    path_.Empty();
    return false;
  }
  return true;
}

HRESULT PCLPerformance::Append(const uint8_t* bytes, uint32_t count, uint32_t* written, const Writer& writer) {
  if (!IsBuffering()) return writer(bytes, count, written);
  DWORD appended = 0;
  if (count == 0 || WriteFile(file_, bytes, count, &appended, nullptr)) {
    if (written) *written = count;
    return S_OK;
  }
  // The file took `appended` bytes at most: the page so far goes out as it is, then the
  // rest, both to the normal writer (even one that would buffer while active).
  appended = std::min(appended, count);
  struct Inactive {
    bool& active;
    ~Inactive() { active = true; }
  } inactive{active_};
  active_ = false;
  KeepOnFailure(kAppendContext, __LINE__, [&] {
    std::vector<uint8_t> page;
    if (ReadHeldPage(page, kAppendContext) == Held::Page) {
      WriteOut(writer, page.data(), page.size());
      Truncate();
    }
  });
  uint32_t restWritten = 0;
  const HRESULT hr = writer(bytes + appended, count - appended, &restWritten);
  if (written) *written = appended + restWritten;
  return hr;
}

void PCLPerformance::ProcessAndSendBufferedPageData(uint32_t imageCount, const Writer& writer) {
  if (!enabled_) return;
  // The flush's own writes go to the normal writer.
  active_ = false;
  if (HasFile()) {
    KeepOnFailure(kFlushContext, __LINE__, [&] {
      std::vector<uint8_t> page;
      if (ReadHeldPage(page, kFlushContext) == Held::Page) {
        SendBufferedPageData(page.data(), page.size(), imageCount, writer);
        Truncate();
      }
    });
  }
  active_ = true;
}

void PCLPerformance::SendBufferedPageData(const uint8_t* page, size_t size, uint32_t imageCount,
                                          const Writer& writer) const {
  if (imageCount >= threshold_) {
    WriteOut(writer, page, size);
    return;
  }
  const ByteBuffer marker = ImageAssistMarker(pclxl_);
  const int64_t at = FindByteSequence(page, size, marker.getLpbyte(), marker.getDword(), 0);
  if (at < 0) {
    WriteOut(writer, page, size);
    return;
  }
  const size_t before = static_cast<size_t>(at);
  WriteOut(writer, page, before);
  const size_t after = before + marker.getDword();
  if (after < size) WriteOut(writer, page + after, size - after);
}

void PCLPerformance::CloseTempFile() {
  if (HasFile()) {
    CloseHandle(file_);
    DeleteFileW(path_.c_str());
  }
  file_ = INVALID_HANDLE_VALUE;
  enabled_ = false;
}

void PCLPerformance::TakeOver(PCLPerformance& old) {
  if (&old == this) return;
  if (HasFile()) {
    // Never the case at ResetPDEV (the file opens at StartDoc); kept from leaking all the same.
    const bool enabled = enabled_;
    CloseTempFile();
    enabled_ = enabled;
  }
  path_ = old.path_;
  file_ = old.file_;
  active_ = old.active_;
  enabled_ = old.enabled_;
  old.file_ = INVALID_HANDLE_VALUE;
  old.active_ = false;
  old.enabled_ = false;
}

PCLPerformance::Held PCLPerformance::ReadHeldPage(std::vector<uint8_t>& page, const WCHAR* context) const {
  FlushFileBuffers(file_);
  SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_, &size)) {
    ReportFileFailure(__LINE__, context, u"size query", 0, 0);
    SeekToEnd();
    return Held::Unreadable;
  }
  if (size.QuadPart <= 0) return Held::None;  // the pointer is at 0, the end
  const uint64_t total = static_cast<uint64_t>(size.QuadPart);
  page.resize(total);  // may throw; the caller keeps the file
  uint64_t done = 0;
  while (done < total) {
    const DWORD want = static_cast<DWORD>(std::min(total - done, kMaxPiece));
    DWORD got = 0;
    if (!ReadFile(file_, page.data() + done, want, &got, nullptr) || got == 0) {
      ReportFileFailure(__LINE__, context, u"read", done, total);
      SeekToEnd();
      return Held::Unreadable;
    }
    done += got;
  }
  return Held::Page;
}

void PCLPerformance::Truncate() const {
  SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(file_);
}

void PCLPerformance::KeepOnFailure(const WCHAR* context, int line, const std::function<void()>& step) const {
  RunGuarded(GuardSite{kSourceFile, line, context}, [&] {
    try {
      step();
    } catch (...) {
      SeekToEnd();  // the held bytes stay for a later flush
      throw;
    }
  });
}

void PCLPerformance::SeekToEnd() const {
  LONG high = 0;
  SetFilePointer(file_, 0, &high, FILE_END);
}
