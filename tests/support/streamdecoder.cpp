// Stream decoder: the mode loop, the query helpers and the text dump.
#include "support/streamdecoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/streamdecoder-internal.h"

namespace tamrix_test {

namespace streamdecoder_detail {

// The casts matter: toupper is undefined for a negative char, which bytes above 0x7F can be.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Each error is recorded twice: as an item, which shows its place in the stream, and in `errors`,
// which decides ok(). The text is copied before it is moved.
void Decoder::Error(size_t offset, std::string message) {
  StreamItem& it = Add(ItemKind::Error, offset, 0);
  it.text = message;
  out_.errors.push_back({offset, std::move(message)});
}

// The returned reference lets the caller fill in the rest of the item. The next Add may reallocate
// `items` and invalidate it, so finish with one item before adding another.
StreamItem& Decoder::Add(ItemKind kind, size_t offset, size_t length) {
  StreamItem it;
  it.kind = kind;
  it.offset = offset;
  it.length = length;
  out_.items.push_back(std::move(it));
  return out_.items.back();
}

// Both languages' images are marked closed even when no page is stored. With `always` a blank page
// is kept; without it a page that has no images stays the current one.
void Decoder::FinishPage(size_t offset, bool always) {
  pcl_.imageOpen = false;
  xl_.imageOpen = false;
  if (!always && page_.images.empty()) return;
  page_.endOffset = offset;
  out_.pages.push_back(std::move(page_));
  page_ = DecodedPage{};
}

// Testing `pos <= n_` first keeps the subtraction from wrapping, and the size test keeps memcmp
// inside the buffer.
bool Decoder::AtUel(size_t pos) const {
  return pos <= n_ && n_ - pos >= kUel.size() && std::memcmp(d_ + pos, kUel.data(), kUel.size()) == 0;
}

// Returns n_ when there is no further UEL, so callers can use the result as an end position either
// way.
size_t Decoder::FindUel(size_t from) const {
  for (size_t p = from; p < n_; ++p) {
    if (d_[p] == 0x1B && AtUel(p)) return p;
  }
  return n_;
}

// PjlStep picks the next mode; the PCL 5, PCL XL and opaque branches each handle their stretch of
// data and hand back to PJL mode. The result is moved out of `out_`, so a decoder can run only
// once.
DecodedStream Decoder::Run() {
  Mode mode = Mode::Pjl;
  int stalled = 0;
  while (pos_ < n_) {
    size_t before = pos_;
    switch (mode) {
      case Mode::Pjl:
        mode = PjlStep();
        break;
      case Mode::Pcl5:
        RunPcl5();
        mode = Mode::Pjl;
        break;
      case Mode::PclXl:
        RunXl();
        mode = Mode::Pjl;
        break;
      case Mode::Opaque: {
        size_t end = FindUel(pos_);
        Add(ItemKind::Opaque, pos_, end - pos_);
        pos_ = end;
        mode = Mode::Pjl;
        break;
      }
    }
    // A mode switch consumes nothing; more rounds than that without progress mean a fault.
    stalled = pos_ == before ? stalled + 1 : 0;
    if (stalled > 3) {
      Error(pos_, "decoder made no progress");
      break;
    }
  }
  // The stream may end without a page end; a page that already holds images is still delivered.
  FinishPage(n_, false);
  return std::move(out_);
}

}  // namespace streamdecoder_detail

using streamdecoder_detail::EqualsNoCase;

DecodedStream Decode(const uint8_t* data, size_t size) {
  if (!data) size = 0;
  streamdecoder_detail::Decoder d(data, size);
  return d.Run();
}

// The first matching pair wins when a key is repeated. An empty result can also mean an empty
// value; Has tells the two apart.
std::string PjlLine::Value(std::string_view key) const {
  for (const auto& [k, v] : pairs) {
    if (EqualsNoCase(k, key)) return v;
  }
  return {};
}

bool PjlLine::Has(std::string_view key) const {
  return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return EqualsNoCase(p.first, key); });
}

std::string PclCommand::Key() const {
  std::string k;
  // A zero field is skipped, because appending it would put a NUL into the key and it would no
  // longer equal the keys passed to Commands.
  if (parameter) k += parameter;
  if (group) k += group;
  return k;
}

int32_t PclCommand::Int() const { return streamdecoder_detail::ClampCast<int32_t>(value); }

std::string PclCommand::Text() const {
  std::string s = Key();
  if (hasValue) {
    if (hasSign && value >= 0) s += '+';
    // Whole numbers bypass %g, which keeps six significant digits: 1234567 would print as
    // 1.23457e+06.
    if (value == std::trunc(value)) {
      s += std::to_string(static_cast<int64_t>(value));  // values are clamped to +-1e9 when parsed
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", value);
      s += buf;
    }
  }
  s += terminator;
  if (!data.empty()) s += "[" + std::to_string(data.size()) + "]";
  return s;
}

std::string XlValue::Text() const {
  std::string s;
  s.reserve(numbers.size());
  for (double v : numbers) s += static_cast<char>(streamdecoder_detail::ClampCast<uint8_t>(v));
  return s;
}

// Names compare with exact case and the first match wins. The pointer refers into `attributes` and
// lasts only as long as that vector is unchanged.
const XlAttribute* XlOperator::Find(std::string_view n) const {
  for (const auto& a : attributes) {
    if (a.name == n) return &a;
  }
  return nullptr;
}

// Rows round up to whole bytes: width 10 gives a stride of 2. `bits` is sized from `stride`, so
// `stride` must stay declared before it.
Bitmap::Bitmap(uint32_t w, uint32_t h) : width(w), height(h), stride((w + 7) / 8), bits(size_t{stride} * h, 0) {}

bool Bitmap::Get(uint32_t x, uint32_t y) const {
  if (x >= width || y >= height) return false;
  // Example: x = 10 reads byte 1 of the row, shifted right by 5.
  return (bits[size_t{y} * stride + x / 8] >> (7 - x % 8)) & 1;
}

void Bitmap::Set(uint32_t x, uint32_t y, bool on) {
  if (x >= width || y >= height) return;
  uint8_t& b = bits[size_t{y} * stride + x / 8];
  uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
  b = on ? (b | m) : (b & ~m);
}

// Counting through Get leaves out the padding bits at the end of each row.
size_t Bitmap::CountSet() const {
  size_t n = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) n += Get(x, y);
  }
  return n;
}

// Decides which images Level can read and Compose draws: one plane only, and then 24-bit direct
// RGB, 1-bit PCL 5, or 1, 4 or 8-bit PCL XL gray. The bit depth is therefore never 0 for an image
// that passes.
bool RasterImage::Gray() const {
  if (planes != 1) return false;
  // 24-bit direct colour has a level too: its luminance.
  if (colorSpace == XlColorSpace::Rgb) return !indexed && bitsPerPixel == 24;
  if (!pclxl) return bitsPerPixel == 1;
  return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

uint32_t RasterImage::Value(uint32_t px, uint32_t row) const {
  if (row >= rows.size() || bitsPerPixel == 0 || bitsPerPixel > 32 || (width && px >= width)) return 0;
  const Bytes& r = rows[row];
  // Computed in 64 bits so that a large `px` cannot overflow. A pixel only partly held by the row
  // counts as absent.
  uint64_t bit = uint64_t{px} * bitsPerPixel;
  if (bit + bitsPerPixel > uint64_t{r.size()} * 8) return 0;
  uint32_t v = 0;
  // Bits are gathered from the most significant end: with 4 bits per pixel, pixel 1 of byte 0x5A
  // is 0xA.
  for (uint32_t k = 0; k < bitsPerPixel; ++k, ++bit) v = v << 1 | ((r[bit / 8] >> (7 - bit % 8)) & 1);
  return v;
}

uint8_t RasterImage::Level(uint32_t px, uint32_t row) const {
  constexpr uint8_t kWhite = 255;
  if (!Gray() || row >= rows.size()) return kWhite;
  const Bytes& r = rows[row];
  // Value returns 0 for an absent pixel, which would read as black in a direct gray image, so
  // absence is tested here before asking for the value.
  if ((uint64_t{px} + 1) * bitsPerPixel > uint64_t{r.size()} * 8 || (width && px >= width)) return kWhite;
  uint32_t v = Value(px, row);
  if (colorSpace == XlColorSpace::Rgb) {
    // The weights add up to 1000, so white stays 255. Pure red (255, 0, 0) gives 76, which is ink;
    // the same bytes as CMY give 179, which is not.
    const uint32_t luma = ((v >> 16 & 0xFF) * 299 + (v >> 8 & 0xFF) * 587 + (v & 0xFF) * 114) / 1000;
    return static_cast<uint8_t>(cmy ? 255 - luma : luma);
  }
  if (!pclxl) return v ? 0 : kWhite;  // PCL 5: a set bit is black
  if (indexed) return v < palette.size() ? palette[v] : kWhite;
  // Scales the largest value to 255: with 4 bits, 5 becomes 5 * 255 / 15 = 85.
  return static_cast<uint8_t>(v * 255 / ((1u << bitsPerPixel) - 1));
}

Bitmap DecodedPage::Compose(uint32_t w, uint32_t h) const {
  // Pixels in row r of an image: its width when known, else what the row holds.
  auto rowPixels = [](const RasterImage& im, const Bytes& r) {
    // The division relies on callers having checked Gray() first, which rules out a bit depth of
    // 0.
    uint64_t held = uint64_t{r.size()} * 8 / im.bitsPerPixel;
    return im.width ? std::min<uint64_t>(im.width, held) : held;
  };
  // The images are measured when either side is 0, but a side the caller gave is kept.
  if (w == 0 || h == 0) {
    int64_t maxX = 0, maxY = 0;
    for (const auto& im : images) {
      if (!im.Gray()) continue;
      uint64_t iw = im.width;
      for (const auto& r : im.rows) iw = std::max(iw, rowPixels(im, r));
      const int64_t across = static_cast<int64_t>(std::min<uint64_t>(iw, kMaxComposeSide));
      const int64_t down = static_cast<int64_t>(im.rows.size());
      maxX = std::max<int64_t>(maxX, int64_t{im.x} + (im.turned ? down : across));
      // A turned image's rows run upward from `y`, so it reaches only one pixel below that line,
      // while its number of rows counts as its width.
      maxY = std::max<int64_t>(maxY, int64_t{im.y} + (im.turned ? 1 : down));
    }
    if (w == 0) w = static_cast<uint32_t>(std::clamp<int64_t>(maxX, 0, kMaxComposeSide));
    if (h == 0) h = static_cast<uint32_t>(std::clamp<int64_t>(maxY, 0, kMaxComposeSide));
  }
  Bitmap bm(w, h);
  for (const auto& im : images) {
    if (!im.Gray()) continue;
    for (size_t ry = 0; ry < im.rows.size(); ++ry) {
      uint64_t n = rowPixels(im, im.rows[ry]);
      if (im.turned) {
        // The row runs up the sheet in column x + row.
        const int64_t x = int64_t{im.x} + static_cast<int64_t>(ry);
        if (x < 0 || x >= w) continue;
        for (uint64_t px = 0; px < n; ++px) {
          const int64_t y = int64_t{im.y} - static_cast<int64_t>(px);
          // `y` only decreases along the row, so nothing after this point can land on the sheet.
          // Pixels still below the bitmap are merely skipped, as later ones may enter it. Example:
          // in an image at (10, 100), pixel 5 of row 2 lands at (12, 95).
          if (y < 0) break;
          if (y < h && im.Ink(static_cast<uint32_t>(px), static_cast<uint32_t>(ry)))
            bm.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        }
        continue;
      }
      int64_t y = int64_t{im.y} + static_cast<int64_t>(ry);
      if (y < 0 || y >= h) continue;
      for (uint64_t px = 0; px < n; ++px) {
        int64_t x = int64_t{im.x} + static_cast<int64_t>(px);
        if (x < 0) continue;
        if (x >= w) break;
        // Only ink is written and white never clears a bit, so overlapping images combine whatever
        // their order.
        if (im.Ink(static_cast<uint32_t>(px), static_cast<uint32_t>(ry))) {
          bm.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        }
      }
    }
  }
  return bm;
}

// An empty `key` accepts every line with the command. The pointers refer into `items`, so they
// must not outlive this stream or a change to that vector.
std::vector<const StreamItem*> DecodedStream::FindPjl(std::string_view command, std::string_view key) const {
  std::vector<const StreamItem*> r;
  for (const auto& it : items) {
    if (it.kind != ItemKind::Pjl || !EqualsNoCase(it.pjl.command, command)) continue;
    if (!key.empty() && !it.pjl.Has(key)) continue;
    r.push_back(&it);
  }
  return r;
}

// Testing Has first means a key present with an empty value ends the search; later lines are not
// consulted.
std::string DecodedStream::PjlValue(std::string_view key) const {
  for (const auto& it : items) {
    if (it.kind == ItemKind::Pjl && it.pjl.Has(key)) return it.pjl.Value(key);
  }
  return {};
}

// Unlike the PJL lookups, the key and terminator compare with exact case. A terminator of 0
// accepts any. The pointers refer into `items`.
std::vector<const PclCommand*> DecodedStream::Commands(std::string_view key, char terminator) const {
  std::vector<const PclCommand*> r;
  for (const auto& it : items) {
    if (it.kind != ItemKind::PclEscape || it.pcl.Key() != key) continue;
    if (terminator && it.pcl.terminator != terminator) continue;
    r.push_back(&it.pcl);
  }
  return r;
}

bool DecodedStream::HasCommand(std::string_view key, char terminator) const {
  return !Commands(key, terminator).empty();
}

std::vector<const XlOperator*> DecodedStream::Operators(std::string_view name) const {
  std::vector<const XlOperator*> r;
  for (const auto& it : items) {
    if (it.kind == ItemKind::XlOperator && it.xl.name == name) r.push_back(&it.xl);
  }
  return r;
}

std::vector<std::string> DecodedStream::TextLines(std::string_view prefix) const {
  std::vector<std::string> r;
  for (const auto& it : items) {
    // substr stops at the end of a short line, so a line shorter than the prefix simply fails to
    // match.
    if (it.kind == ItemKind::Text && std::string_view(it.text).substr(0, prefix.size()) == prefix) r.push_back(it.text);
  }
  return r;
}

std::string DecodedStream::JobTicket() const {
  std::string ticket;
  bool open = false;
  for (const auto& it : items) {
    if (it.kind != ItemKind::Text) {
      // Items before the ticket are passed over, but once it has begun the first item that is not
      // text ends it.
      if (open) break;
      continue;
    }
    const std::string_view line(it.text);
    if (!open && line.substr(0, 9) != "%VLTbegin" && line.substr(0, 5) != "<?xml") continue;
    open = true;
    ticket += it.text;
    // `length` covers the line end while `text` does not, so a last line cut off by the end of the
    // stream gets no line feed added.
    if (it.length > it.text.size()) ticket += '\n';  // the line ended in a line feed
    const std::string_view close = "</job-ticket>";
    // The opening line is tested as well, so an XML ticket written on a single line ends there.
    if (line == "%VLTend" || (line.size() >= close.size() && line.substr(line.size() - close.size()) == close)) break;
  }
  return ticket;
}

namespace {

std::string Printable(std::string_view s) {
  std::string r;
  // Reading as unsigned char keeps high bytes from being sign-extended, which would make %02X
  // print eight digits. The backslash is escaped too, so escapes in the output stay unambiguous.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      r += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      r += buf;
    }
  }
  return r;
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A byte array is always quoted, even with one element; another value with a single number prints
// bare, and one with none prints as "()".
std::string ValueText(const XlValue& v) {
  if (v.type == XlType::UByteArray) return "\"" + Printable(v.Text()) + "\"";
  if (v.numbers.size() == 1) return Number(v.numbers[0]);
  std::string s = "(";
  for (size_t i = 0; i < v.numbers.size(); ++i) s += (i ? "," : "") + Number(v.numbers[i]);
  return s + ")";
}

}  // namespace

std::string DecodedStream::Dump() const {
  std::string s;
  for (const auto& it : items) {
    s += "@" + std::to_string(it.offset) + " ";
    switch (it.kind) {
      case ItemKind::Uel:
        s += "UEL";
        break;
      case ItemKind::Pjl:
        s += "PJL " + Printable(it.text);
        break;
      case ItemKind::Text:
        s += "TEXT " + Printable(it.text);
        break;
      case ItemKind::PclEscape:
        s += "ESC " + it.pcl.Text();
        break;
      case ItemKind::PclText:
        s += "PCLTEXT \"" + Printable(it.text) + "\"";
        break;
      case ItemKind::FormFeed:
        s += "FF";
        break;
      case ItemKind::XlHeader:
        s += "XLHEADER " + Printable(it.text);
        break;
      case ItemKind::XlOperator:
        s += "XL " + it.xl.name;
        for (const auto& a : it.xl.attributes) s += " " + a.name + "=" + ValueText(a.value);
        if (it.xl.hasData) s += " [data " + std::to_string(it.xl.data.size()) + "]";
        break;
      case ItemKind::Opaque:
        s += "OPAQUE " + std::to_string(it.length) + " bytes";
        break;
      case ItemKind::Error:
        s += "ERROR " + it.text;
        break;
    }
    s += "\n";
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    s += "page " + std::to_string(i + 1) + ":";
    // Images without grey levels are listed too, though Compose leaves them out. The height shown
    // is the number of rows actually decoded.
    for (const auto& im : pages[i].images) {
      s += " [" + std::to_string(im.x) + "," + std::to_string(im.y) + " " + std::to_string(im.width) + "x" +
           std::to_string(im.rows.size()) + " " + std::to_string(im.bitsPerPixel) + "bpp]";
    }
    s += "\n";
  }
  return s;
}

}  // namespace tamrix_test
