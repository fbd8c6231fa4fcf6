#include "rasterstream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace unidrv {

namespace {

// The sizes every catalogue model offers. PCL 5 page-size codes and PCL XL MediaSize
// enumerations of the published references.
constexpr PaperCodes kPaperCodes[] = {
    {6430, 2, 0},    // Letter
    {6432, 3, 1},    // Legal
    {6436, 26, 2},   // A4
    {6434, 1, 3},    // Executive
    {6431, 6, 4},    // Ledger
    {6435, 27, 5},   // A3
    {6441, 81, 6},   // COM10
    {6447, 80, 7},   // Monarch
    {6443, 91, 8},   // C5
    {6442, 90, 9},   // DL
    {6437, 25, 16},  // A5
};

}  // namespace

const PaperCodes* FindPaperCodes(int32_t pageSize) {
  for (const PaperCodes& codes : kPaperCodes)
    if (codes.pageSize == pageSize) return &codes;
  return nullptr;
}

namespace {
constexpr char kUel[] = "\x1b%-12345X";
void Append(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
}  // namespace

void RasterStream::WriteLanguage(std::vector<uint8_t>& out) const {
  Append(out, kUel);
  Append(out, std::string("@PJL ENTER LANGUAGE=") + LanguageName() + "\r\n");
}

void RasterStream::EndLanguage(std::vector<uint8_t>& out) {
  if (language_) Append(out, kUel);
}

JobFraming JobFraming::FoundIn(JobPdl pdl, const uint8_t* bytes, size_t size) {
  const auto has = [&](const char* text) {
    const size_t n = std::strlen(text);
    return std::search(bytes, bytes + size, text, text + n) != bytes + size;
  };
  JobFraming found;
  if (!bytes) return found;
  found.language = has("@PJL ENTER LANGUAGE");
  found.session = pdl == JobPdl::Pcl5 ? has("\x1b" "E") : has(") HP-PCL XL");
  return found;
}

std::unique_ptr<RasterStream> MakePcl5Stream(uint32_t dpi, const PaperCodes* paper);
std::unique_ptr<RasterStream> MakePclXlStream(uint32_t dpi, const PaperCodes* paper, double widthMm,
                                              double lengthMm);

std::unique_ptr<RasterStream> RasterStream::Make(JobPdl pdl, uint32_t dpi, int32_t pageSize, double widthMm,
                                                 double lengthMm) {
  const PaperCodes* paper = FindPaperCodes(pageSize);
  if (pdl == JobPdl::Pcl5) return MakePcl5Stream(dpi, paper);
  return MakePclXlStream(dpi, paper, widthMm, lengthMm);
}

}  // namespace unidrv
