/*
 * Turns raster rows into PCL commands for a RasterOutput, in band mode or pass-through. StartPage
 * settles the mode for the page, and CommandCallback routes the host's numbered commands
 * accordingly. In pass-through each command is translated and written at once. In band mode
 * AddScanline collects rows until SendBand trims the white margins, places the rest by X and Y if
 * needed, and hands the rows to EncodeRow for compression. The position fields y_, cursorRow_ and
 * lastX_ carry over from band to band, and a failed status_ stops further rows until StartPage
 * sets it again.
 */
#include "tamrix/raster/pclrasterwriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Unidrv's positions are in master units of 1/2400 inch.
constexpr uint64_t kMasterUnits = 2400;
// memcpy keeps the load valid at an address that is not aligned for the type.
uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Tests 32 bytes at a time and leaves at the first block with a set bit; the tail is only gathered
// and judged once at the end. For n = 0 the answer is true.
bool AllZero(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  uint64_t acc = 0;
  for (; i + 32 <= n; i += 32) {
    acc |= Load64(p + i) | Load64(p + i + 8) | Load64(p + i + 16) | Load64(p + i + 24);
    if (acc) return false;
  }
  for (; i + 8 <= n; i += 8) acc |= Load64(p + i);
  for (; i < n; ++i) acc |= p[i];
  return acc == 0;
}

// Rows bytes of a dither format per byte of paper at the stride's resolution.
uint64_t RowBytesForFormat(int32_t format, uint64_t units) {
  switch (format) {
    case 1: return units / 8;
    case 2: return units / 2;
    case 3: return units;
    case 4: return units * 2;
    case 5: return units * 3;
    default: return units * 4;  // 6 and 0
  }
}

}  // namespace

// The trailing parentheses zero the new memory. The old contents are dropped, not copied, and size
// changes only once the allocation has succeeded.
void PclRasterWriter::Buffer::Make(uint32_t n) {
  data.reset(new uint8_t[n]());
  size = n;
}

// Formats 1 and 3 are both handled as 1 from here on. There a clear bit is white, so the fill is
// 0; for the other formats white is 0xFF bytes, hence -1.
void PclRasterWriter::Configure(RasterOutput* output, bool rasterPath, int32_t ditherFormat) {
  out_ = output;
  format_ = (ditherFormat == 1 || ditherFormat == 3) ? 1 : ditherFormat;
  fill_ = format_ == 1 ? 0 : -1;
  // Band mode trims and places by bytes per pixel, which it knows for 1 and 24 bpp only.
  if (rasterPath && (format_ == 1 || format_ == 5)) {
    flags_ |= kBandMode;
  } else {
    flags_ &= ~(kBandMode | kBuffersReady);
  }
}

// Takes 51 percent of the given size but at least 1 MiB: 4,000,000 gives 2,040,000, while
// 1,000,000 would give 510,000 and is raised to 1,048,576. The product is formed in 64 bits so
// that it cannot overflow.
uint32_t PclRasterWriter::BandSizeFor(uint32_t maxBandSize) {
  uint64_t size = uint64_t{maxBandSize} * 51 / 100;
  size = std::max<uint64_t>(size, 0x100000);
  return static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu));
}

void PclRasterWriter::SetBandSize(uint32_t bytes) { bandSize_ = bytes; }

// Leaves flags_ alone, so each caller also has to clear kBuffersReady.
void PclRasterWriter::FreeBuffers() {
  band_.Free();
  scratch_.Free();
  seed_.Free();
  block_.Free();
  scratchStride_ = 0;
  rowsPerBand_ = 0;
  rowsInBand_ = 0;
  blockLength_ = 0;
}

void PclRasterWriter::Disable() {
  out_ = nullptr;
  FreeBuffers();
  flags_ = 0;
}

// Takes the old writer's buffers and its place on the page, while band size, format, fill, flags
// and output stay this writer's own. StartPage can then reuse a buffer whose size still fits and
// replaces one that does not.
void PclRasterWriter::TakeOver(PclRasterWriter& old) {
  const uint32_t bandSize = bandSize_;
  const int32_t format = format_, fill = fill_;
  const uint32_t flags = flags_;
  RasterOutput* out = out_;
  band_ = std::move(old.band_);
  scratch_ = std::move(old.scratch_);
  block_ = std::move(old.block_);
  seed_ = std::move(old.seed_);
  rowsPerBand_ = old.rowsPerBand_;
  lastBandRows_ = old.lastBandRows_;
  lastBandWidth_ = old.lastBandWidth_;
  leftByte_ = old.leftByte_;
  endByte_ = old.endByte_;
  stride_ = old.stride_;
  scratchStride_ = old.scratchStride_;
  blockLength_ = old.blockLength_;
  pendingEmpty_ = old.pendingEmpty_;
  pendingRepeated_ = old.pendingRepeated_;
  widestRow_ = old.widestRow_;
  rowsInBand_ = old.rowsInBand_;
  callbackX_ = old.callbackX_;
  y_ = old.y_;
  rowSinceMove_ = old.rowSinceMove_;
  lastX_ = old.lastX_;
  cursorRow_ = old.cursorRow_;
  status_ = old.status_;
  seedZero_ = old.seedZero_;
  bandSize_ = bandSize;
  format_ = format;
  fill_ = fill;
  flags_ = flags;
  out_ = out;
  // The buffers moved out; what is left of the old writer is empty.
  old.band_.size = old.scratch_.size = old.block_.size = old.seed_.size = 0;
  old.FreeBuffers();
  old.flags_ = 0;
  // With E_FAIL the old writer accepts no more rows.
  old.status_ = E_FAIL;
}

void PclRasterWriter::StartPage(bool landscape) {
  if (!out_) {
    status_ = E_FAIL;
    return;
  }
  if (flags_ & kBandMode) {
    uint32_t paper = 0;
    status_ = out_->GetStandardVariable(landscape ? SVI_PHYSPAPERLENGTH : SVI_PHYSPAPERWIDTH, paper);
    if (SUCCEEDED(status_)) {
      // Half the paper size in master units is its size in 1/1200 inch. For format 1, 20400 units
      // become 10200 dots and 1275 bytes, which the next line rounds up to a stride of 1280.
      const uint64_t rowBytes = RowBytesForFormat(format_, paper / 2);
      const uint64_t stride = (rowBytes + 7) / 8 * 8;
      // The band must hold at least one whole row, and the stride must stay within kMaxBandStride;
      // otherwise the page falls back to pass-through.
      bool ok = stride != 0 && stride <= kMaxBandStride && bandSize_ != 0 && bandSize_ / stride != 0;
      if (ok) {
        stride_ = static_cast<uint32_t>(stride);
        // A band size that changed (a reset PDEV) needs a band buffer of the new size.
        if (band_.size != bandSize_) band_.Make(bandSize_);
        rowsPerBand_ = bandSize_ / stride_;
        if (scratchStride_ != stride_) {
          // Three areas of one row each: EncodeRow keeps the results of methods 3, 2 and 1 side by
          // side until it has picked the shortest.
          scratch_.Make(3 * stride_);
          scratchStride_ = stride_;
        }
        if (seed_.size != stride_) seed_.Make(stride_);
        if (!block_.get()) block_.Make(kBlockCapacity);
      }
      if (ok && band_.get() && scratch_.get() && seed_.get() && block_.get()) {
        flags_ |= kBuffersReady;
        rowsInBand_ = 0;
        widestRow_ = 0;
        std::memset(seed_.get(), 0, seed_.size);
        seedZero_ = true;
      } else {
        // Without buffers (or with rows too wide for a block) the writer stays pass-through.
        FreeBuffers();
        flags_ &= ~(kBandMode | kBuffersReady);
      }
    }
  } else {
    FreeBuffers();
    flags_ &= ~(kBandMode | kBuffersReady);
  }
  blockLength_ = 0;
  pendingEmpty_ = 0;
  pendingRepeated_ = 0;
  lastX_ = 0;
  callbackX_ = 0;
  y_ = 0;
  rowSinceMove_ = false;
  cursorRow_ = 0;
  // In pass-through status_ is E_FAIL on purpose: it makes AddScanline refuse rows, while
  // PassThroughCallback does not look at it.
  status_ = (flags_ & kBuffersReady) ? S_OK : E_FAIL;
}

HRESULT PclRasterWriter::WriteBytes(const void* bytes, uint32_t size) {
  if (!out_) return E_FAIL;
  return out_->Write(static_cast<const uint8_t*>(bytes), size);
}

// Serves formats with no, one or two numbers, since snprintf ignores surplus arguments. The
// formats in use stay well below 64 characters even with two ten-digit numbers.
HRESULT PclRasterWriter::WriteCommand(const char* format, uint32_t a, uint32_t b) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, a, b);
  return WriteBytes(text, static_cast<uint32_t>(n));
}

// With exactly two parameters they are a position in master units and a resolution: 1200 at 600
// dpi gives 1200 * 600 / 2400 = 300 dots. With any other count both values are asked from the
// output, and a failure leaves pos at 0.
HRESULT PclRasterWriter::ReadPosition(uint32_t count, const uint32_t* params, uint32_t destIndex,
                                      uint32_t resIndex, uint32_t& pos) {
  if (count == 2 && params) {
    pos = static_cast<uint32_t>(uint64_t{params[0]} * params[1] / kMasterUnits);
    return S_OK;
  }
  uint32_t dest = 0, res = 0;
  HRESULT hr = out_ ? out_->GetStandardVariable(destIndex, dest) : E_FAIL;
  if (SUCCEEDED(hr)) hr = out_->GetStandardVariable(resIndex, res);
  pos = SUCCEEDED(hr) ? static_cast<uint32_t>(uint64_t{dest} * res / kMasterUnits) : 0;
  return hr;
}

HRESULT PclRasterWriter::ReadY(uint32_t count, const uint32_t* params, int32_t* result, uint32_t& y) {
  const HRESULT hr = ReadPosition(count, params, SVI_DESTY, SVI_TEXTYRES, y);
  if (result) *result = static_cast<int32_t>(y);
  if (FAILED(hr)) y_ = 0;
  return hr;
}

HRESULT PclRasterWriter::CommandCallback(uint32_t callbackId, uint32_t count, const uint32_t* params,
                                         int32_t* result) {
  if (callbackId < 20 || callbackId > 25) return E_NOTIMPL;
  // A null array counts as no parameters, so the code below asks the output for the values instead
  // of reading params.
  if (!params) count = 0;
  if (callbackId == 22) {  // X moves are written in both modes
    uint32_t x = 0;
    ReadPosition(count, params, SVI_DESTX, SVI_TEXTXRES, x);
    if (result) *result = static_cast<int32_t>(x);
    // Kept because SendBand moves X for its own bands and has to put the cursor back here when the
    // raster ends.
    callbackX_ = x;
    return WriteCommand("\x1b*p%uX", x);
  }
  if (flags_ & kBandMode) return BandCallback(callbackId, count, params, result);
  return PassThroughCallback(callbackId, count, params, result);
}

HRESULT PclRasterWriter::BandCallback(uint32_t callbackId, uint32_t count, const uint32_t* params, int32_t* result) {
  switch (callbackId) {
    case 20:
      rowsInBand_ = 0;
      blockLength_ = 0;
      pendingEmpty_ = 0;
      pendingRepeated_ = 0;
      widestRow_ = 0;
      // No real band has width or row count -1, so the first band of this raster cannot pass for a
      // continuation and gets its own placement and start command.
      lastBandWidth_ = -1;
      lastBandRows_ = -1;
      if (seed_.get()) {
        std::memset(seed_.get(), 0, seed_.size);
        seedZero_ = true;
      }
      if (status_ != S_OK) return E_NOTIMPL;
      flags_ |= kRasterStarted;
      return S_OK;
    case 21:
      // Has to be set before SendBand, which reads it to close the raster after the last rows and
      // restore X.
      flags_ |= kEndRequested;
      SendBand();
      flags_ &= ~kRasterStarted;
      if (status_ != S_OK) return E_NOTIMPL;
      return WriteBytes("\x1b*b0M", 5);
    case 23: {
      uint32_t y = 0;
      const HRESULT hr = ReadY(count, params, result, y);
      if (FAILED(hr)) return hr;
      // Inside a raster a Y move becomes white rows in the band. y_ is the page row of the band's
      // top, so with y = 130, y_ = 100 and 10 rows collected, 20 white rows are due.
      if (flags_ & (kRasterStarted | kRowsCollected)) {
        // Signed: a move back up the page adds no lines.
        int64_t n = int64_t{y} - int64_t{y_} - int64_t{rowsInBand_};
        if (n > 0) {
          // Stops SendBand from treating the next band as a seamless continuation; the band is
          // placed by command instead.
          flags_ |= kYMoveRequested;
          // Whole white bands are skipped without filling them; the rest are white lines.
          while (n >= rowsPerBand_ && rowsInBand_ == 0 && rowsPerBand_ != 0 && ReadyForBand() && status_ == S_OK) {
            SkipWhiteBand(rowsPerBand_);
            n -= rowsPerBand_;
          }
          // A null row is filled with white. Each time the band fills up, AddScanline sends it and
          // moves y_ on, so the loop may cross several bands.
          for (; n > 0 && status_ == S_OK && ReadyForBand(); --n) AddScanline(nullptr, stride_);
        }
        return status_ == S_OK ? S_FALSE : S_OK;
      }
      const HRESULT write = WriteCommand("\x1b*p%uY", y);
      flags_ |= kYMoveRequested;
      y_ = y;
      cursorRow_ = y;
      return write;
    }
    default:  // 24 and 25: the writer sends the width and the blocks itself
      return S_OK;
  }
}

HRESULT PclRasterWriter::PassThroughCallback(uint32_t callbackId, uint32_t count, const uint32_t* params,
                                             int32_t* result) {
  switch (callbackId) {
    case 20: {
      if (out_) out_->CountImage();
      const HRESULT hr = WriteBytes("\x1b*r1A", 5);
      flags_ |= kRasterStarted;
      rowSinceMove_ = false;
      return hr;
    }
    case 21: {
      HRESULT hr = WriteBytes("\x1b*rB", 4);
      if (SUCCEEDED(hr)) hr = WriteBytes("\x1b*b0M", 5);
      flags_ &= ~kRasterStarted;
      return hr;
    }
    case 23: {
      uint32_t y = 0;
      const HRESULT hr = ReadY(count, params, result, y);
      if (FAILED(hr)) return hr;
      HRESULT write = S_OK;
      // A transferred row has already moved the cursor down by one; without one (a white
      // row the host skipped) the move is needed, or the next row prints a row too high.
      const bool rowMoved = (flags_ & kRasterStarted) && rowSinceMove_ && uint64_t{y} == uint64_t{y_} + 1;
      if (y != y_ && !rowMoved) write = WriteCommand("\x1b*p%uY", y);
      y_ = y;
      rowSinceMove_ = false;
      return write;
    }
    case 24: {
      uint32_t w = 0;
      if (count > 0) {
        w = params[0];
      } else {
        const HRESULT hr = out_ ? out_->GetStandardVariable(SVI_WIDTHINBYTES, w) : E_FAIL;
        if (FAILED(hr)) return hr;
      }
      uint64_t pixels = w;
      // Converts the width from bytes to pixels, which the command expects: 300 bytes are 2400
      // pixels in format 1 and 100 in format 5.
      switch (format_) {
        case 1: pixels = uint64_t{w} * 8; break;
        case 2: pixels = uint64_t{w} * 2; break;
        case 4: pixels = w / 2; break;
        case 5: pixels = w / 3; break;
        case 6: pixels = w / 4; break;
        default: break;  // 3 and 0: a byte a pixel
      }
      return WriteCommand("\x1b*r%uS", static_cast<uint32_t>(std::min<uint64_t>(pixels, 0xFFFFFFFFu)));
    }
    default: {  // 25
      uint32_t n = 0;
      if (count > 0) {
        n = params[0];
      } else {
        const HRESULT hr = out_ ? out_->GetStandardVariable(SVI_NUMDATABYTES, n) : E_FAIL;
        if (FAILED(hr)) return hr;
      }
      char text[32];
      const int len = std::snprintf(text, sizeof text, "\x1b*b%dW", static_cast<int32_t>(n));
      // Only the command header is written here. The flag records that a row follows, so that a Y
      // move to the very next row can be left out.
      rowSinceMove_ = true;
      return WriteBytes(text, static_cast<uint32_t>(len));
    }
  }
}

// Copies one row into the band, cutting it at the stride; null bytes give a white row. A full band
// is sent at once, so on entry there is room for one more row.
HRESULT PclRasterWriter::AddScanline(const uint8_t* bytes, uint32_t length) {
  if (!ReadyForBand() || status_ != S_OK) return E_FAIL;
  uint8_t* row = band_.get() + size_t{rowsInBand_} * stride_;
  const uint32_t copied = bytes ? std::min(length, stride_) : 0;
  if (copied) std::memcpy(row, bytes, copied);
  // The band buffer is reused and may still hold an earlier band's rows. SendBand scans up to the
  // widest row, so leftovers behind a shorter row would print.
  if (copied < stride_) std::memset(row + copied, fill_ & 0xFF, stride_ - copied);
  ++rowsInBand_;
  flags_ |= kRowsCollected;
  widestRow_ = std::max(widestRow_, std::min(length, stride_));
  if (rowsInBand_ >= rowsPerBand_) SendBand();
  return status_;
}

void PclRasterWriter::SkipBlankBand(uint32_t rows) { SkipWhiteBand(rows); }

// Nothing is written: only y_ moves on. cursorRow_ stays behind, so the next band with content no
// longer matches the cursor and is placed explicitly.
void PclRasterWriter::SkipWhiteBand(uint32_t rows) {
  lastX_ = 0;
  y_ += rows;
  lastBandWidth_ = 0;
  lastBandRows_ = static_cast<int32_t>(rows);
  rowsInBand_ = 0;
  widestRow_ = 0;
  flags_ &= ~kRowsCollected;
}

// Finds the smallest rectangle, in whole words, that covers the non-white content of the collected
// rows, and sends only that. The band counts as used up afterwards, whether it was sent, blank or
// failed.
void PclRasterWriter::SendBand() {
  // Whole words of the widest row, the last one partly filled included: the row's tail
  // up to the stride holds the white fill, and the last bytes of a row are page too.
  const uint32_t words = ReadyForBand() ? (widestRow_ + 3) / 4 : 0;
  const uint32_t white = format_ == 1 ? 0u : 0xFFFFFFFFu;
  uint32_t x = 0, width = 0, transmitted = rowsInBand_;
  int64_t first = -1, last = -1;

  if (status_ == S_OK && words != 0) {
    // The edges start crossed over, so any row with content pulls them in. They cover all rows of
    // the band, while lastLeft and lastRight belong to the current row.
    uint32_t leftEdge = words, rightEdge = 0;
    const uint8_t* row = band_.get();
    for (uint32_t r = 0; r < rowsInBand_; ++r, row += stride_) {
      // Most rows of a page are white: a quick look first, the two-ended scan after.
      if (white == 0 ? AllZero(row, words * 4) : false) continue;
      uint32_t lastLeft = 0, lastRight = (words - 1) / 2;
      bool leftFound = false, rightFound = false;
      // Scans from both ends towards the middle and stops once each side has met content. The test
      // for j == 0 keeps the unsigned j from wrapping below zero.
      for (uint32_t k = 0, j = words - 1; k <= j; ++k, --j) {
        if (LoadWord(row + size_t{k} * 4) != white) {
          leftFound = true;
          lastLeft = k;
          leftEdge = std::min(leftEdge, k);
        }
        if (LoadWord(row + size_t{j} * 4) != white) {
          rightFound = true;
          lastRight = j;
          rightEdge = std::max(rightEdge, j);
        }
        if ((leftFound && rightFound) || j == 0) break;
      }
      if (!leftFound && !rightFound) continue;
      // When content lies only in the right half, the left scan finds nothing. With 10 words and
      // content in 7 and 8, lastRight ends at 7 and leftEdge becomes 6, one spare word to the
      // left. The next line does the same for the other side.
      if (leftEdge > lastRight) leftEdge = lastRight > 0 ? lastRight - 1 : 0;
      if (rightEdge < lastLeft) rightEdge = std::min(lastLeft + 1, words - 1);
      if (first < 0) first = r;
      last = r;
    }
    uint32_t leftByte = leftEdge * 4, endByte = rightEdge * 4 + 4;
    if (first >= 0 && leftByte < endByte) {
      if (format_ == 1) {
        // One bit is one pixel: words 5 to 8 span bytes 20 to 36, so x = 160 and width = 128.
        x = leftByte * 8;
        width = (endByte - leftByte) * 8;
      } else {
        // Three bytes make a pixel, so the left edge moves back to a pixel boundary: byte 20 gives
        // x = 6, and leftByte becomes 18.
        x = leftByte / 3;
        width = (endByte - leftByte) / 3;
        leftByte = x * 3;
        endByte = leftByte + width * 3;
      }
      leftByte_ = leftByte;
      endByte_ = endByte;
      // White rows above the first and below the last row with content are dropped; those in
      // between stay, since the rows are sent without gaps.
      transmitted = static_cast<uint32_t>(last - first + 1);
      const uint32_t y = y_ + static_cast<uint32_t>(first);
      // The open raster is carried on without a new placement only if this band starts at its top
      // row, directly under the cursor, with the same X, width and row count as the last one. Any
      // difference ends the raster and starts another.
      const bool continues = (flags_ & kRasterOpen) && x == lastX_ && y == y_ && !(flags_ & kYMoveRequested) &&
                             static_cast<int32_t>(width) == lastBandWidth_ &&
                             static_cast<int32_t>(transmitted) == lastBandRows_ && cursorRow_ == y;
      if (!continues) {
        if (flags_ & kRasterOpen) {
          status_ = WriteBytes("\x1b*rB", 4);
          flags_ &= ~kRasterOpen;
        }
        // Rows not sent at the end of the last band left the cursor above Y: then the
        // band is placed by X and Y even when it starts at Y.
        status_ = y == y_ && cursorRow_ == y ? WriteCommand("\x1b*p%uX", x) : WriteCommand("\x1b*p%ux%uY", x, y);
        cursorRow_ = y;
        flags_ &= ~kYMoveRequested;
        if (SUCCEEDED(status_)) {
          if (out_) out_->CountImage();
          // Sets the raster width and starts the raster at the cursor just placed. The method 5
          // command after it announces the adaptive blocks that EncodeRow builds.
          status_ = WriteCommand("\x1b*r%us1A", width);
          if (SUCCEEDED(status_)) {
            status_ = WriteBytes("\x1b*b5M", 5);
            flags_ |= kRasterOpen;
          }
        }
      }
      if (status_ == S_OK) {
        const uint8_t* send = band_.get() + size_t(first) * stride_ + leftByte_;
        for (uint32_t i = 0; i < transmitted && status_ == S_OK; ++i, send += stride_) EncodeRow(send);
        // The cursor now stands below the last row sent, which may be above the end of the band.
        // With 100 rows and content in rows 10 to 59, it is at y_ + 60 while y_ moves on by 100,
        // so the next band is placed anew.
        cursorRow_ = uint64_t{y} + transmitted;
      }
      // Must come before leftByte_ and endByte_ change with the next band: the pending repeats
      // refer to a seed row of this width. It also empties the block and zeroes the seed.
      FlushPendingRows();
      if ((flags_ & kEndRequested) && status_ == S_OK) {
        status_ = WriteBytes("\x1b*rB", 4);
        if (callbackX_ != x && SUCCEEDED(status_)) status_ = WriteCommand("\x1b*p%uX", callbackX_);
        flags_ &= ~(kRasterOpen | kEndRequested);
      }
    } else {
      // A band without content reports width 0, so the next band with content cannot count as its
      // continuation.
      x = width = 0;
      transmitted = rowsInBand_;
    }
  }
  lastX_ = x;
  lastBandWidth_ = static_cast<int32_t>(width);
  // Advances by all rows collected, not just those sent, because y_ tracks the page and not the
  // printer's cursor.
  y_ += rowsInBand_;
  flags_ &= ~kRowsCollected;
  lastBandRows_ = static_cast<int32_t>(transmitted);
  rowsInBand_ = 0;
  widestRow_ = 0;
}
