// PCLPerformance: the page buffer. While buffering is on, every byte of the current page
// is held in a private temporary file instead of going to the spool; at the next page,
// at the end of the document and at ResetPDEV the held page is read back and sent on
// through the normal writer, without its first ImageAssist marker when the page counted
// fewer images than the job's threshold, so the printer sees the marker only on pages
// that carry enough pictures.
//
// Used on the thread that drives the device context; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

// The ImageAssist marker as the job-settings builder queues it into every page and as the
// page buffer searches for it: in PCL 5 the 23 bytes ESC "&n17Wh" "ImageAssist=true", in
// PCL XL the Comment operator carrying "ImageAssist=true". One function for both users,
// so the queued bytes and the searched bytes cannot drift apart.
ByteBuffer ImageAssistMarker(bool pclxl);

// Offset of the first match of `pattern` in `data` at or after `start`, or -1. A pattern
// byte 0 matches any byte; a match lies wholly inside `data`.
int64_t FindByteSequence(const uint8_t* data, size_t size, const uint8_t* pattern, size_t patternSize,
                         size_t start);

class PCLPerformance {
 public:
  // The normal writer (RenBase::WritePrinter for the PDEV): takes `count` bytes, reports
  // the bytes it wrote and answers an HRESULT. It may throw.
  using Writer = std::function<HRESULT(const uint8_t* bytes, uint32_t count, uint32_t* written)>;

  PCLPerformance() = default;
  // Closes and deletes a buffer file still held (CloseTempFile).
  ~PCLPerformance();
  PCLPerformance(const PCLPerformance&) = delete;
  PCLPerformance& operator=(const PCLPerformance&) = delete;

  // EnablePDEV's choice: whether this PDEV buffers pages, its PDL, and the image count
  // below which a page loses its marker.
  void Configure(bool enabled, bool pclxl, uint32_t threshold);

  // StartDoc: when buffering is enabled and no file is open, makes the buffer file (a new
  // name in the plug-in's private temporary folder, created exclusively, mode 0600, not
  // shared) and keeps it open across documents. A failure leaves no file: nothing is
  // buffered and the next call tries again. Answers whether a file is open.
  bool OpenTempFile();

  // Whether WritePrinter's bytes go into the buffer: enabled, active and a file open.
  bool IsBuffering() const { return enabled_ && active_ && HasFile(); }

  // WritePrinter: without IsBuffering() the bytes go straight to `writer`. Otherwise they
  // are appended to the file (no file call for 0 bytes) and the answer is S_OK with
  // *written = count. When the file takes them only in part
  // or not at all, the page held so far goes to `writer` unchanged (marker kept), the file
  // is emptied and the bytes not taken follow through `writer`, so nothing is lost and the
  // order holds; the answer is then the writer's, *written what the file and the writer
  // took. The next write buffers again.
  HRESULT Append(const uint8_t* bytes, uint32_t count, uint32_t* written, const Writer& writer);

  // The flush (StartPage twice per page, EndDoc, ResetPDEV): sends the held page through
  // `writer`, judged by `imageCount`, and empties the file. Does nothing unless buffering is
  // enabled. A file that cannot be read whole is reported and left as it is, new bytes
  // still following it, so its page goes out at the next flush. Failures are reported,
  // never thrown; buffering is active again afterwards.
  void ProcessAndSendBufferedPageData(uint32_t imageCount, const Writer& writer);

  // Sends one held page: whole (one write) when `imageCount` reaches the threshold or the
  // page has no marker, else the bytes before the first marker (one write, also when there
  // are none) and the bytes after it (a second write, only when some remain).
  void SendBufferedPageData(const uint8_t* page, size_t size, uint32_t imageCount, const Writer& writer) const;

  // Closes and deletes the buffer file; buffering is off afterwards.
  void CloseTempFile();

  // ResetPDEV: this (new) PDEV takes the old one's file, path, active and enabled flags;
  // the old one keeps no file, so its destruction deletes nothing. The image count stays
  // with the PDEVs (it is not part of this object). The caller flushes afterwards.
  void TakeOver(PCLPerformance& old);

  // Buffering starts or stops taking writes (StartDoc and StartPage set it).
  void SetActive(bool active) { active_ = active; }

  bool IsEnabled() const { return enabled_; }
  bool IsActive() const { return active_; }
  bool IsPclXl() const { return pclxl_; }
  uint32_t GetThreshold() const { return threshold_; }
  bool HasFile() const { return file_ != INVALID_HANDLE_VALUE; }
  HANDLE GetFileHandle() const { return file_; }
  const CXString& GetPath() const { return path_; }

 private:
  enum class Held { None, Page, Unreadable };
  // Reads the whole file into `page`; Unreadable (reported under `context`) leaves the
  // file as it is, its pointer at the end.
  Held ReadHeldPage(std::vector<uint8_t>& page, const WCHAR* context) const;
  // Empties the file after its page went out.
  void Truncate() const;
  // Runs `step`; an exception is reported under `context` and the file keeps its bytes,
  // the next append following them.
  void KeepOnFailure(const WCHAR* context, int line, const std::function<void()>& step) const;
  // Puts the file pointer after the held bytes, where the next append belongs.
  void SeekToEnd() const;

  CXString path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool active_ = false;
  bool enabled_ = false;
  bool pclxl_ = false;
  uint32_t threshold_ = 0;
};
