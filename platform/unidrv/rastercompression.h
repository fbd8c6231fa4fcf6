// Unidrv's own compression of raster rows, in the published formats.
// PCL XL ReadImage blocks: RLECompression is TIFF PackBits over the block's padded rows;
// DeltaRowCompression sends each row as a 16-bit little-endian length and the row's delta
// against the seed row (delta-row commands as PCL 5 method 3). The reader zeroes the seed
// row at BeginImage and carries it across the ReadImage blocks of the image; each delta
// row becomes the next seed.
// PCL 5 rows (ESC*b#W): method 0 sends the row as it is, method 2 its PackBits form,
// method 3 its delta-row commands against the printer's seed row. The printer fills a
// short row with white, so trailing white bytes are never sent in methods 0 and 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unidrv {

// PCL XL CompressMode values.
enum class XlCompression : uint8_t { None = 0, Rle = 1, DeltaRow = 3 };

// Appends the PackBits form of `n` bytes to `out`.
void PackBits(const uint8_t* data, size_t n, std::vector<uint8_t>& out);

// Appends the delta-row commands that turn `seed` into `row` (both `n` bytes) to `out`;
// nothing when they are equal.
void DeltaRow(const uint8_t* row, const uint8_t* seed, size_t n, std::vector<uint8_t>& out);

// The delta-row state of one PCL XL image, from its BeginImage to its EndImage: the seed
// row the reader holds (zeros at first) and the last row sent in any form.
struct XlImageSeed {
  explicit XlImageSeed(uint32_t rowBytes) : seed(rowBytes, 0), last(rowBytes, 0) {}
  std::vector<uint8_t> seed;  // changed by delta rows only
  std::vector<uint8_t> last;
};

// The shortest form of the image's next ReadImage block: `rows` rows of `rowBytes`, each
// followed by `padded - rowBytes` pad bytes in `block` (padded rows, as NoCompression sends
// them). `out` receives the data, the answer says which form it is; `state` follows the
// block. Delta rows are offered only while the seed row is the last row sent, so that a
// reader that keeps the seed through an RLE block and one that takes that block's last row
// read the same image.
XlCompression CompressImageBlock(const std::vector<uint8_t>& block, uint32_t rowBytes, uint32_t padded,
                                 uint32_t rows, XlImageSeed& state, std::vector<uint8_t>& out);

// Unidrv's own PCL 5 rows where no plug-in takes the raster: each row in the shortest of
// methods 0, 2 and 3, the method command (ESC*b#M) counted where the row needs a change.
// The seed row that method 3 changes is the printer's: the last row transferred in any
// method, zeros at the start of raster graphics and after a vertical move (which ends
// raster graphics for the printer, keeping the method). Buffers are kept between rows.
class Pcl5RowEncoder {
 public:
  enum Method : uint8_t { kUnencoded = 0, kPackBits = 2, kDeltaRow = 3 };
  // Length of the method command "ESC*b#M" for one-digit methods.
  static constexpr size_t kMethodCommandBytes = 5;

  // `zeroIsWhite`: the printer fills a short row with zeros, which are white in 1-bit rows
  // and may be cut from a row's end; in 24-bit RGB rows they are black, so rows go whole.
  explicit Pcl5RowEncoder(uint32_t rowBytes, bool zeroIsWhite = true)
      : rowBytes_(rowBytes), zeroIsWhite_(zeroIsWhite), seed_(rowBytes, 0) {}

  // Start of raster graphics: the seed row is white and the printer's method unknown
  // (the first row sets it).
  void StartRaster();
  // After a vertical move: the seed row is white, the method stays.
  void Moved();

  // The form of `row` (rowBytes) to transfer: its bytes (valid until the next call) and
  // its method. `setMethod` is true where the method command must precede the row. The
  // row becomes the seed row.
  struct Row {
    const uint8_t* data;
    size_t size;
    Method method;
    bool setMethod;
  };
  Row Encode(const uint8_t* row);

 private:
  uint32_t rowBytes_;
  bool zeroIsWhite_;
  std::vector<uint8_t> seed_;
  size_t seedUsed_ = 0;  // bytes of the seed row up to its last inked one
  int current_ = -1;  // the printer's method; -1 where unknown
  std::vector<uint8_t> packed_, delta_;
};

}  // namespace unidrv
