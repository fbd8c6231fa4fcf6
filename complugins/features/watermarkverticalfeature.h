// WatermarkVerticalFeature: the watermark blocks that a companion hands over by private
// escape and that the plug-in writes at the start of the job (part C), on each page
// (part A) and at the end of the document (part B). It never looks inside the parts: it
// frames, keeps and places them. Each PDEV owns one; EnablePDEV gives it Unidrv's driver
// interface and the PDEV's driver capabilities, and ResetPDEV moves the kept blocks to
// the new PDEV.
//
// A block is a 32-byte header of eight little-endian 32-bit fields (total size, flags,
// offset and length of part A, of part B, of part C; offsets count from the block's
// first byte) and the parts' bytes. Flag 0x10 sends the page part at command callback
// 10 (else 11); flag 0x20 sends it on the first page only.
#pragma once

#include <cstdint>
#include <memory>

#include "ddi/printoem.h"
#include "v2util/bytebuffer.h"
#include "win/types.h"

class WatermarkVerticalFeature {
 public:
  static constexpr DWORD kEscape = 0xF4357504;
  static constexpr DWORD kHeaderSize = 32;
  // Part selectors of WriteBlockPart.
  enum Part : int { kPartA = 0, kPartC = 1, kPartB = 2, kPartCWord = 3 };

  WatermarkVerticalFeature() = default;
  virtual ~WatermarkVerticalFeature() = default;
  WatermarkVerticalFeature(const WatermarkVerticalFeature&) = delete;
  WatermarkVerticalFeature& operator=(const WatermarkVerticalFeature&) = delete;

  // The private escape: keeps the start block (part C) and the page block (A, then B)
  // of the received block. E_NOTIMPL for other codes; E_FAIL, the object unchanged, for
  // a missing input, an output that is neither absent nor exactly one byte, an input
  // under 32 bytes or a part that reaches past the input; else 1. Once the job has
  // started, part C (and the page part when it is due now) go out at once to `pdevobj`,
  // whose page `pageCounter` is. A one-byte output receives 1 on success, 0 on failure.
  HRESULT OnEscape(PDEVOBJ pdevobj, DWORD pageCounter, DWORD code, DWORD inSize, const void* in, DWORD outSize,
                   void* out);
  // Writes one part of `block` (none: nothing): false for no block, an empty part or a
  // failed spool write.
  bool WriteBlockPart(PDEVOBJ pdevobj, const ByteBuffer* block, int part);
  // The page part at command callback 10 (`printNow` true) or 11 (false) of page
  // `pageCounter` (1 = first page), preceded by the page word on the PostScript kind.
  bool WritePageBlock(PDEVOBJ pdevobj, DWORD pageCounter, bool printNow);
  // Command callback 8: part C once per job, and the job counts as started.
  void OnJobStartCallback(PDEVOBJ pdevobj);
  // End of the document: part B of the page block, and the job flags start over.
  void OnEndDocument(PDEVOBJ pdevobj);

  // Frees both kept blocks and forgets the driver interface (DisablePDEV).
  void Reset();
  // Takes over `old`'s two blocks (freeing those this one held) and clears this one's job
  // flags (ResetPDEV).
  void TakeBlocksFrom(WatermarkVerticalFeature& old);
  // Clears the start-block-written and job-started flags.
  void ClearJobFlags() { startSent_ = jobStarted_ = false; }

  void SetDriverInterface(IPrintOemDriverUni* writer) { writer_ = writer; }
  void SetCapabilityWord(uint64_t word) { capabilityWord_ = word; }
  void SetWatermarkNumber(int32_t number) { watermarkNumber_ = number; }
  // Keeps `block` (owned) as the start or the page block.
  void SetStartBlock(std::unique_ptr<ByteBuffer> block) { startBlock_ = std::move(block); }
  void SetPageBlock(std::unique_ptr<ByteBuffer> block) { pageBlock_ = std::move(block); }

  bool IsStartSent() const { return startSent_; }
  bool IsJobStarted() const { return jobStarted_; }
  uint64_t GetCapabilityWord() const { return capabilityWord_; }
  IPrintOemDriverUni* GetDriverInterface() const { return writer_; }
  const ByteBuffer* GetPageBlock() const { return pageBlock_.get(); }
  const ByteBuffer* GetStartBlock() const { return startBlock_.get(); }
  // Watermark number of the job's settings; above 0, the job must not be journalled.
  int32_t GetWatermarkNumber() const { return watermarkNumber_; }

 private:
  bool startSent_ = false;
  bool jobStarted_ = false;
  uint64_t capabilityWord_ = 0;
  std::unique_ptr<ByteBuffer> pageBlock_;
  std::unique_ptr<ByteBuffer> startBlock_;
  IPrintOemDriverUni* writer_ = nullptr;  // not owned
  int32_t watermarkNumber_ = 0;
};
