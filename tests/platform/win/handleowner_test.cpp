// The handle owners close what they hold exactly once, give it up on Release, and pass it
// on when moved.
#include "win/handleowner.h"

#include <gtest/gtest.h>

#include <string>

#include "support/state_dir.h"

namespace {

HANDLE OpenNewFile(const char* name) {
  const std::string path = tamrix_test::CurrentStateDir() + "/" + name;
  const std::u16string wide(path.begin(), path.end());
  return CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(HandleOwner, ClosesOnceAndHandsOverOnMoveOrRelease) {
  HANDLE closedByScope = nullptr;
  HANDLE moved = nullptr;
  {
    KernelHandle a(OpenNewFile("a"));
    ASSERT_TRUE(a);
    closedByScope = a.Get();
    KernelHandle b(OpenNewFile("b"));
    moved = b.Get();
    KernelHandle c(std::move(b));
    EXPECT_FALSE(b);
    EXPECT_EQ(c.Get(), moved);
  }
  EXPECT_FALSE(CloseHandle(closedByScope)) << "already closed by its owner";
  EXPECT_FALSE(CloseHandle(moved)) << "closed once, by the owner it was moved to";

  KernelHandle kept(OpenNewFile("c"));
  const HANDLE released = kept.Release();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(CloseHandle(released)) << "Release gives the handle up unclosed";

  KernelHandle invalid(INVALID_HANDLE_VALUE);  // a failed CreateFileW is held but never closed
  EXPECT_FALSE(invalid);
}

TEST(HandleOwner, PrinterOwnerReceivesAnOpenPrinterHandleAndClosesIt) {
  PrinterHandle server;
  ASSERT_TRUE(OpenPrinterW(nullptr, server.Receive(), nullptr));
  const HANDLE h = server.Get();
  ASSERT_TRUE(server);
  server.Reset();
  EXPECT_FALSE(ClosePrinter(h)) << "closed by Reset";
}

}  // namespace
