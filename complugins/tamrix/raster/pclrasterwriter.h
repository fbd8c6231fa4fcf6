// PclRasterWriter: the raster part of a PCL 5 page. In pass-through mode it writes the
// command each raster callback (20-25) stands for and Unidrv sends the rows itself. In band
// mode it collects finished scanlines into a band, trims the white margins, places the
// cursor and sends the rows as adaptive compression (ESC*b5M): each row the shortest of
// methods 0-3, empty and repeated rows folded into counts, in blocks of at most 32767 bytes.
//
// The whole page passes through here: memory is taken at a page start (band buffer, block,
// scratch, seed row) and never per row; each row is encoded into fixed scratch areas and
// the shortest encoding copied once into the block.
#pragma once

#include <cstdint>
#include <memory>

#include "tamrix/raster/rasteroutput.h"
#include "win/hresult.h"
#include "win/types.h"

class PclRasterWriter {
 public:
  // Largest method 5 block, in bytes.
  static constexpr uint32_t kBlockCapacity = 32767;
  // Widest row that a block can always take as one unencoded entry beside two count
  // entries (capacity - 9); a wider stride runs pass-through.
  static constexpr uint32_t kMaxBandStride = kBlockCapacity - 9;

  enum Flag : uint32_t {
    kRasterStarted = 0x1,
    kBandMode = 0x2,
    kRowsCollected = 0x4,
    kBuffersReady = 0x8,
    kEndRequested = 0x10,
    kYMoveRequested = 0x20,
    kRasterOpen = 0x40,
  };

  PclRasterWriter() = default;
  PclRasterWriter(const PclRasterWriter&) = delete;
  PclRasterWriter& operator=(const PclRasterWriter&) = delete;

  // What EnablePDEV decides: the output, whether the PDEV is on the raster path, and the
  // dither format reported to GDI (1 or 3 become format 1; 2, 4, 5, 6 stay). Band mode
  // serves formats 1 and 5 (24 bpp) only; any other format runs pass-through.
  void Configure(RasterOutput* output, bool rasterPath, int32_t ditherFormat);
  // Changes only the output (the PDEV re-targets it after a reset).
  void SetOutput(RasterOutput* output) { out_ = output; }
  // The band-size limit that MemoryUsage gives: 51% of Unidrv's largest band, at least
  // 0x100000 bytes, computed without wrapping. Set only in band mode.
  static uint32_t BandSizeFor(uint32_t maxBandSize);
  void SetBandSize(uint32_t bytes);

  // Page start: reads the physical paper width (length when `landscape`) in master units,
  // sizes the buffers for half of it (the stride is in bytes, a multiple of 8) and resets
  // the page state. Missing buffers or a stride wider than a block switch band mode off.
  void StartPage(bool landscape);

  // Raster callbacks 20-25 (positions in Unidrv's master units of 1/2400 inch); E_NOTIMPL
  // for any other id, and for 20 and 21 in band mode after a failed write.
  HRESULT CommandCallback(uint32_t callbackId, uint32_t count, const uint32_t* params, int32_t* result);

  // Adds one scanline to the band (null bytes: a white line); sends the band when full.
  // Answers the status, or E_FAIL when the writer is not collecting.
  HRESULT AddScanline(const uint8_t* bytes, uint32_t length);
  // Trims, places and sends the collected band.
  void SendBand();
  // A band that the halftoner found blank: nothing is sent, the page moves on by `rows`.
  void SkipBlankBand(uint32_t rows);

  // ResetPDEV: takes over the old writer's buffers and page state; this writer keeps its
  // band size, format, fill and flags; the old one is left empty with no flags.
  void TakeOver(PclRasterWriter& old);
  // Releases the band, block, scratch and seed buffers.
  void FreeBuffers();
  // Drops the output and the buffers and clears the flags (DisablePDEV).
  void Disable();

  HRESULT Status() const { return status_; }
  uint32_t Flags() const { return flags_; }
  bool InBandMode() const { return (flags_ & kBandMode) != 0; }
  bool BuffersReady() const { return (flags_ & kBuffersReady) != 0; }
  bool HasCollectedRows() const { return rowsInBand_ != 0; }
  uint32_t Stride() const { return stride_; }
  uint32_t RowsPerBand() const { return rowsPerBand_; }
  uint32_t BandSize() const { return bandSize_; }
  int32_t Format() const { return format_; }
  uint32_t CurrentY() const { return y_; }

  // The row encoders (limit: bytes of room in `out`). Each answers the encoded length, 0
  // for a row that is all zeros (methods 1 and 2) or equal to the seed (method 3), and -1
  // when the encoding does not fit the limit.
  static int32_t EncodeMode1(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t limit);
  static int32_t EncodeMode2(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t limit);
  static int32_t EncodeMode3(const uint8_t* row, const uint8_t* seed, uint32_t n, uint8_t* out, uint32_t limit);

 private:
  // A heap buffer of a stated size; made at page starts only.
  struct Buffer {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    void Make(uint32_t n);
    void Free() {
      data.reset();
      size = 0;
    }
    uint8_t* get() const { return data.get(); }
  };

  HRESULT WriteBytes(const void* bytes, uint32_t size);
  HRESULT WriteCommand(const char* format, uint32_t a, uint32_t b = 0);
  HRESULT BandCallback(uint32_t callbackId, uint32_t count, const uint32_t* params, int32_t* result);
  HRESULT PassThroughCallback(uint32_t callbackId, uint32_t count, const uint32_t* params, int32_t* result);
  // Position of callbacks 22/23 in dots: from two parameters, else from Unidrv's variables.
  HRESULT ReadPosition(uint32_t count, const uint32_t* params, uint32_t destIndex, uint32_t resIndex, uint32_t& pos);
  // Position of callback 23 in dots; a failed read also sets Y to 0.
  HRESULT ReadY(uint32_t count, const uint32_t* params, int32_t* result, uint32_t& y);
  bool ReadyForBand() const { return (flags_ & (kBandMode | kBuffersReady)) == (kBandMode | kBuffersReady); }

  void EncodeRow(const uint8_t* row);
  void FlushBlock();
  void FlushEmptyRows();
  void FlushDuplicateRows();
  void FlushPendingRows();
  // Writes `count` rows of entry `command` (4 or 5) into the block, remainder first.
  // Writes the pending repeated rows; when the block has no room for them it is sent and
  // the next block first carries the seed row itself, so that the repeats still repeat it.
  void WriteRepeatedRowsWithRoom();
  void WriteEmptyRowsWithRoom();
  // Appends an entry: the command, its 16-bit count, and `length` data bytes (0 for the
  // row counts of commands 4 and 5).
  void AppendEntry(uint8_t command, uint32_t count, const uint8_t* data, uint32_t length);
  void ZeroSeed();
  // Moves the page on by `rows` white rows without sending anything.
  void SkipWhiteBand(uint32_t rows);

  RasterOutput* out_ = nullptr;
  uint32_t bandSize_ = 0;
  Buffer band_;
  uint32_t rowsPerBand_ = 0;
  int32_t lastBandRows_ = 0;
  int32_t lastBandWidth_ = 0;
  uint32_t leftByte_ = 0;
  uint32_t endByte_ = 0;
  uint32_t stride_ = 0;
  uint32_t scratchStride_ = 0;
  Buffer scratch_;  // area A (method 3), B (method 2), C (method 1), one stride each
  Buffer block_;
  uint32_t blockLength_ = 0;
  Buffer seed_;
  uint32_t currentRow_ = 0;  // index of the next row to fill
  uint32_t pendingEmpty_ = 0;
  uint32_t pendingRepeated_ = 0;
  uint32_t widestRow_ = 0;
  uint32_t rowsInBand_ = 0;
  uint32_t callbackX_ = 0;
  uint32_t y_ = 0;
  bool rowSinceMove_ = false;  // pass-through: a row block went out since the last Y move
  uint32_t lastX_ = 0;
  // The printer's cursor row as the writer's own output left it: Y moves it writes, and
  // the rows it sends. A band is placed by X alone, or continues the open raster, only
  // when it starts on that row.
  uint64_t cursorRow_ = 0;
  bool seedZero_ = true;  // the seed row is all zeros (saves clearing it again)
  int32_t format_ = 0;
  int32_t fill_ = 0;
  uint32_t flags_ = 0;
  HRESULT status_ = E_FAIL;
};
