// Job pages, a memory sink and checks shared by the host-job and tamrix-print tests.
//
// Checks that a decoded job is one job frame, whoever wrote its pieces: one PJL language
// entry, and for PCL XL one stream header and one session (BeginSession, OpenDataSource,
// CloseDataSource, EndSession) with no UEL or PJL line inside it; for PCL 5 a printer
// reset as the first and the last PCL command.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pageraster.h"
#include "printjob.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"

namespace tamrix_test {

// Keeps a job's print stream in memory.
class MemorySink : public unidrv::ByteSink {
 public:
  bool Write(const uint8_t* data, size_t size, std::string*) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;
};

// Each test runs in a folder of its own, as a user in a fresh folder would.
class InOwnFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  std::string dir_;
  std::filesystem::path old_;
};

// A page with a black frame and a diagonal, moved right by `shift` dots.
inline unidrv::PageRaster TestPage(uint32_t width, uint32_t height, uint32_t shift) {
  unidrv::PageRaster page = unidrv::PageRaster::White(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (x == 0 || y == 0 || x + 1 == width || y + 1 == height || (x + shift) % width == y % width)
        page.GreyRow(y)[x] = 0;
  page.ThresholdGreyToMono();
  return page;
}

// The stream header's text (empty for PCL 5); failures are reported to the running test.
inline std::string ExpectOneJobFrame(const DecodedStream& decoded, bool pcl5) {
  EXPECT_TRUE(decoded.ok()) << decoded.Dump();
  EXPECT_EQ(decoded.FindPjl("ENTER").size(), 1u) << decoded.Dump();
  std::string header;
  if (pcl5) {
    const PclCommand* first = nullptr;
    const PclCommand* last = nullptr;
    for (const StreamItem& item : decoded.items) {
      if (item.kind != ItemKind::PclEscape) continue;
      if (!first) first = &item.pcl;
      last = &item.pcl;
    }
    EXPECT_TRUE(first && first->Text() == "E") << decoded.Dump();
    EXPECT_TRUE(last && last->Text() == "E") << decoded.Dump();
    return header;
  }
  int headers = 0, depth = 0, sessions = 0;
  for (const StreamItem& item : decoded.items) {
    if (item.kind == ItemKind::XlHeader) {
      ++headers;
      header = item.text;
    }
    if ((item.kind == ItemKind::Uel || item.kind == ItemKind::Pjl) && depth > 0)
      ADD_FAILURE() << "a UEL or PJL line inside the session at " << item.offset;
    if (item.kind != ItemKind::XlOperator) continue;
    if (item.xl.name == "BeginSession") {
      EXPECT_EQ(depth, 0) << "nested session at " << item.offset;
      ++depth;
      ++sessions;
    } else if (item.xl.name == "EndSession") {
      --depth;
    }
  }
  EXPECT_EQ(headers, 1) << decoded.Dump();
  EXPECT_EQ(sessions, 1) << decoded.Dump();
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(decoded.Operators("OpenDataSource").size(), 1u);
  EXPECT_EQ(decoded.Operators("CloseDataSource").size(), 1u);
  return header;
}

}  // namespace tamrix_test
