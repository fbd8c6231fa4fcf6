// Fuzz target: a product's margin INI file, read as the printable area of a job is.
//
// Input: byte 0 picks the driver kind (bit 0: PCL 5 or PCL XL), the orientation (bit 1)
// and which line's paper the job asks for (bits 2-7); the rest is the file. Every line of
// each section is read, then the printable margins of that paper at 600 dpi.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_state.h"
#include "settings/layoutservices.h"
#include "v2util/productdata.h"

namespace {

void WriteFile(const std::string& path, const char* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes, static_cast<std::streamsize>(size));
}

// A model whose margin file is the fuzz input, loaded once.
ProductData& Model(std::string* marginPath) {
  static std::string margins;
  static ProductData* product = [] {
    const std::string folder = fuzz_support::StateDirectory() + "/MG01";
    mkdir(folder.c_str(), 0700);
    const std::string ini = "[Product]\nId = MG01\nFamily = 8431\nColor = false\nRatedSpeed = 30\n\n"
                            "[Flags]\nVCPTSupported = false\n\n[Info]\n14 = Mono\nMTKVERSION = 2.4.0\n\n"
                            "[Paths]\n16 = margins.ini\n\n[Resolutions]\nDefault = 600x600\nOffered = 600x600\n\n"
                            "[Drivers]\nKinds = 0x80, 0x40\n\n[Workflow]\nModules =\n\n[DeviceFeatures]\n"
                            "F247 = bool false\nF285 = option 8431\nF543 = string MG01\nF978 = bool false\n";
    WriteFile(folder + "/product.ini", ini.data(), ini.size());
    margins = folder + "/margins.ini";
    WriteFile(margins, "", 0);
    auto* p = new ProductData();
    if (!p->LoadFromFolder(folder)) {
      std::fprintf(stderr, "%s\n", p->GetLoadError().c_str());
      std::abort();
    }
    return p;
  }();
  *marginPath = margins;
  return *product;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  std::string path;
  ProductData& product = Model(&path);
  WriteFile(path, reinterpret_cast<const char*>(data + 1), size - 1);
  const uint8_t pick = data[0];
  const CXString widePath = CXString::FromUtf8(path);
  const std::vector<MarginRecord> pcl5 = ReadMarginTableSection(CXString(u"PCL5"), widePath);
  ReadMarginTableSection(CXString(u"PCL6"), widePath);

  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmPrintQuality = 600;
  dm.dmYResolution = 600;
  dm.dmOrientation = pick & 2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  dm.dmPaperSize = 9;
  dm.dmPaperWidth = 2100;
  dm.dmPaperLength = 2970;
  if (!pcl5.empty()) {
    // A paper the table lists, in tenths of a millimetre.
    const MarginRecord& r = pcl5[(pick >> 2) % pcl5.size()];
    dm.dmPaperWidth = static_cast<short>(r.PaperWidth() / 100);
    dm.dmPaperLength = static_cast<short>(r.PaperHeight() / 100);
  }
  int32_t leftTop[2] = {0, 0};
  int32_t widthHeight[2] = {4960, 7016};
  DWORD matched = 0;
  GetPrintableMargins(&product, fuzz_support::Printer(), pick & 1 ? 0x40 : 0x80, &dm, leftTop, widthHeight, &matched);
  return 0;
}
