// WatermarkVerticalFeature: the watermark blocks that a companion hands over by private
// escape and that the plug-in writes at the start of the job and on each page. Each PDEV
// owns one; EnablePDEV gives it Unidrv's driver interface and the PDEV's driver
// capabilities, and ResetPDEV moves the kept blocks to the new PDEV.
#pragma once

#include <cstdint>
#include <memory>

#include "ddi/printoem.h"
#include "v2util/bytebuffer.h"
#include "win/types.h"

class WatermarkVerticalFeature {
 public:
  WatermarkVerticalFeature() = default;
  virtual ~WatermarkVerticalFeature() = default;
  WatermarkVerticalFeature(const WatermarkVerticalFeature&) = delete;
  WatermarkVerticalFeature& operator=(const WatermarkVerticalFeature&) = delete;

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
