// Fuzz target: a product's halftone XML file, read for the job that byte 0 describes.
//
// Input: byte 0 picks the job (bit 0: PCL 5 or PCL XL; bits 1-2: the halftone option;
// bit 3: a LAN fax job; bit 4: 1200 dpi; bits 5-7: the print quality, fax resolution and
// application); the rest is the file. Whatever the file holds, the answer is a matrix of
// exactly width x height thresholds (or none) and a tone curve of 256 bytes (or none).
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_state.h"
#include "tamrix/raster/pclhalftone.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 128 * 1024) return 0;
  static const std::string path = fuzz_support::StateDirectory() + "/halftone.xml";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  const uint8_t pick = data[0];
  HalftoneJob job;
  job.monochrome = true;
  job.capability = pick & 1 ? 0x40 : 0x80;
  job.option = 5240 + (pick >> 1 & 3);  // 5243 is no option of the data model
  job.jobType = pick & 8 ? 7894 : 7890;
  job.resolution = pick & 16 ? 5026 : 5025;
  job.printQuality = pick & 32 ? 7001 : 5001;
  job.faxResolution = pick & 64 ? 8111 : 5001;
  job.application = pick & 128 ? CXString(u"C:\\Apps\\WINWORD.EXE") : CXString(u"report");
  HalftoneProduct product;
  product.family = 8430 + pick % 5;
  product.productId = CXString(u"GN24");
  product.ratedSpeed = 30;
  product.halftonePath = CXString::FromUtf8(path);

  PdevHalftone halftone;
  PclHalftone::ParseHalftoneXml(halftone, product.halftonePath, job, product);
  Check(halftone.width >= 0 && halftone.height >= 0);
  Check(halftone.matrix.getDword() == static_cast<DWORD>(halftone.width * halftone.height));
  Check(halftone.toneCurve.getDword() == 0 || halftone.toneCurve.getDword() == 256);
  return 0;
}
