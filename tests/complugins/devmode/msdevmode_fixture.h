// Shared pieces of the devmode-strategy tests: a printer whose driver capability word a
// test chooses, DEVMODEW buffers with a core-driver private part behind them, and a trace
// capture that checks the class, context and source file of a throw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ddi/devmode.h"
#include "support/test_printer.h"
#include "support/trace_capture.h"
#include "v2util/exceptions.h"
#include "v2util/printdriver.h"
#include "win/littleendian.h"
#include "win/spooler.h"

namespace msdevmode_test {

// Capability words of the drivers the tests use (kind | colour | language bits).
inline constexpr uint64_t kPcl5Colour = 0x80 | 0x800;
inline constexpr uint64_t kPcl5Mono = 0x80 | 0x1000;
inline constexpr uint64_t kPclXlColour = 0x40 | 0x800;
inline constexpr uint64_t kPclXlMono = 0x40 | 0x1000;
inline constexpr uint64_t kPostScriptMono = 0x200 | 0x1000 | 0x2;
inline constexpr uint64_t kPostScriptColour = 0x200 | 0x800 | 0x2;
inline constexpr uint64_t kKind100Colour = 0x100 | 0x800;
inline constexpr uint64_t kKind400Mono = 0x400 | 0x1000;

// A DEVMODEW of `dmSize` public bytes followed by a private part of `driverExtra` bytes,
// filled with a pattern so that stray writes show. `sizeWordOffset` places the private
// part's size word (8 for Unidrv, 114 for PostScript); `sizeWord` 0 leaves it out.
struct DevmodeBuffer {
  std::vector<BYTE> bytes;
  DevmodeBuffer(WORD dmSize, WORD driverExtra, uint32_t sizeWordOffset = 8, uint16_t sizeWord = 0)
      : bytes(size_t{dmSize} + driverExtra) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(0xA0 + i % 7);
    const size_t zero = std::min<size_t>(dmSize, sizeof(DEVMODEW));
    std::memset(bytes.data(), 0, zero);
    std::memcpy(bytes.data() + offsetof(DEVMODEW, dmSize), &dmSize, 2);
    std::memcpy(bytes.data() + offsetof(DEVMODEW, dmDriverExtra), &driverExtra, 2);
    if (sizeWord != 0) SetPrivateWord(sizeWordOffset, sizeWord);
  }
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  BYTE* priv() { return bytes.data() + dm()->dmSize; }
  uint16_t PrivateWord(uint32_t offset) { return LittleEndian::ReadWord(priv() + offset); }
  void SetPrivateWord(uint32_t offset, uint16_t v) { LittleEndian::WriteWord(priv() + offset, v); }
};

// Full public part with a Unidrv private part of the given size word.
inline DevmodeBuffer UnidrvDevmode(uint16_t sizeWord = 560) {
  return DevmodeBuffer(sizeof(DEVMODEW), sizeWord, 8, sizeWord);
}
// Full public part with a PostScript private part of the given size word.
inline DevmodeBuffer PostScriptDevmode(uint16_t sizeWord = 708) {
  return DevmodeBuffer(sizeof(DEVMODEW), sizeWord, 114, sizeWord);
}

// A printer of the stand-in spooler; SetDriver installs the capability word that the
// strategies read at construction. Captures the exception traces of each test.
class MsDevmodeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(kPrinterName);
    def.driverName = u"Velto Universal";
    def.driverDirectory = "/opt/velto/driver";
    ASSERT_TRUE(testPrinter_.Define(def));
    printer_ = testPrinter_.Open(PRINTER_ACCESS_USE);
    admin_ = testPrinter_.Open(PRINTER_ALL_ACCESS);
  }
  void SetDriver(uint64_t word) { PrintDriver::SetDriverCapabilityWord(admin_, word); }

  // Runs `action`, which must throw E, and checks the throw's trace: class, context and
  // source file, with an empty detail (the library's fallback text).
  template <class E>
  void ExpectThrow(const std::function<void()>& action, const char16_t* context, const char16_t* sourceFile) {
    traces_.Clear();
    bool thrown = false;
    try {
      action();
    } catch (const E& e) {
      thrown = true;
      EXPECT_EQ(e.GetClassName(), CXString(E::kClassName));
      EXPECT_EQ(e.GetContext(), CXString(context));
      EXPECT_EQ(e.GetSourceFile(), CXString(sourceFile));
    }
    ASSERT_TRUE(thrown) << "expected " << CXString(E::kClassName).GetAsUtf8();
    const std::vector<VeltoTraceRecord> traces = traces_.Records();
    ASSERT_FALSE(traces.empty());
    const VeltoTraceRecord& r = traces.back();
    EXPECT_EQ(r.message, CXString(u"*Throwing* ") + E::kClassName + u": " + VeltoUtilities::kSafeFormatFallbackText);
    EXPECT_EQ(r.context, CXString(context));
    EXPECT_EQ(r.sourceFile, CXString(sourceFile));
  }

  static constexpr const char16_t* kPrinterName = u"Office\\Velto 7200";
  tamrix_test::TestPrinter testPrinter_;
  HANDLE printer_ = nullptr;
  HANDLE admin_ = nullptr;
  tamrix_test::TraceCapture traces_;
};

}  // namespace msdevmode_test
