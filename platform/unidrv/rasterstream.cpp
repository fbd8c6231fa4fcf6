#include "rasterstream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace unidrv {

namespace {

// The sizes every catalogue model offers. PCL 5 page-size codes and PCL XL MediaSize
// enumerations of the published references.
// The PCL 5 logical page begins 0.25 inch in from the sheet's left edge on inch-sized paper
// and 0.24 inch on metric paper (portrait); in landscape 0.2 inch in from the landscape
// page's left edge on inch-sized paper, 59 dots at 300 dpi on metric paper.
constexpr PaperCodes kPaperCodes[] = {
    {6430, 2, 0, DMPAPER_LETTER, 75, 60},        // Letter
    {6432, 3, 1, DMPAPER_LEGAL, 75, 60},         // Legal
    {6436, 26, 2, DMPAPER_A4, 71, 59},           // A4
    {6434, 1, 3, DMPAPER_EXECUTIVE, 75, 60},     // Executive
    {6431, 6, 4, DMPAPER_LEDGER, 75, 60},        // Ledger
    {6435, 27, 5, DMPAPER_A3, 71, 59},           // A3
    {6441, 81, 6, DMPAPER_ENV_10, 75, 60},       // COM10
    {6447, 80, 7, DMPAPER_ENV_MONARCH, 75, 60},  // Monarch
    {6443, 91, 8, DMPAPER_ENV_C5, 71, 59},       // C5
    {6442, 90, 9, DMPAPER_ENV_DL, 71, 59},       // DL
    {6437, 25, 16, DMPAPER_A5, 71, 59},          // A5
};

}  // namespace

const PaperCodes* FindPaperCodesForDevmode(SHORT dmPaper) {
  for (const PaperCodes& codes : kPaperCodes)
    if (codes.dmPaper == dmPaper) return &codes;
  return nullptr;
}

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

namespace {

// Bytes of a PCL XL data value after its type tag (arrays read their length); 0 when the
// tag is not a data type or the value is cut off.
size_t XlValueSize(const uint8_t* p, const uint8_t* end) {
  static constexpr uint8_t kElement[] = {1, 2, 4, 2, 4, 4};  // ubyte uint16 uint32 sint16 sint32 real32
  const uint8_t tag = *p;
  if (tag >= 0xC0 && tag <= 0xC5) return 1 + kElement[tag - 0xC0];
  if (tag >= 0xD0 && tag <= 0xD5) return 1 + 2 * kElement[tag - 0xD0];
  if (tag >= 0xE0 && tag <= 0xE5) return 1 + 4 * kElement[tag - 0xE0];
  if (tag >= 0xC8 && tag <= 0xCD) {
    if (end - p < 3) return 0;
    size_t count = 0, head = 0;
    if (p[1] == 0xC0) {
      count = p[2];
      head = 3;
    } else if (p[1] == 0xC1 && end - p >= 4) {
      count = p[2] | (p[3] << 8);
      head = 4;
    } else {
      return 0;
    }
    return head + count * kElement[tag - 0xC8];
  }
  return 0;
}

}  // namespace

PageFraming PageFraming::FoundIn(JobPdl pdl, const uint8_t* bytes, size_t size) {
  PageFraming found;
  if (pdl != JobPdl::PclXl || !bytes) return found;
  const uint8_t* p = bytes;
  const uint8_t* end = bytes + size;
  while (p < end) {
    const uint8_t tag = *p;
    if (tag == 0x00 || (tag >= 0x09 && tag <= 0x0D) || tag == 0x20) {
      ++p;
    } else if (tag == 0xF8 && end - p >= 2) {  // attribute id
      found.openAttributes.push_back(p[1]);
      p += 2;
    } else if (tag == 0xFA && end - p >= 5) {  // embedded data, 32-bit length
      const size_t n = p[1] | (p[2] << 8) | (p[3] << 16) | (static_cast<size_t>(p[4]) << 24);
      if (static_cast<size_t>(end - p) - 5 < n) break;
      p += 5 + n;
    } else if (tag == 0xFB && end - p >= 2) {  // embedded data, 8-bit length
      p += 2 + p[1];
    } else if (tag == 0x1B) {
      // The page buffer's marker (ESC "&n#W" and its data) may stand between pieces.
      const uint8_t* q = p + 1;
      if (end - q < 3 || q[0] != '&' || q[1] != 'n') break;
      size_t count = 0;
      for (q += 2; q < end && *q >= '0' && *q <= '9'; ++q) count = count * 10 + (*q - '0');
      if (q == end || *q != 'W' || static_cast<size_t>(end - q - 1) < count) break;
      p = q + 1 + count;
    } else if (tag >= 0x41 && tag <= 0xBF) {  // an operator takes the attributes before it
      found.beginPage |= tag == 0x43;
      found.endPage |= tag == 0x44;
      found.openAttributes.clear();
      ++p;
    } else {
      const size_t n = XlValueSize(p, end);
      if (n == 0 || static_cast<size_t>(end - p) < n) break;
      p += n;
    }
  }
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
