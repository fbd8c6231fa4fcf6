// PclHalftone: which threshold matrix and tone curve a monochrome job uses, decided once
// per PDEV. In order of precedence: a test override in the printer's data, the product's
// halftone XML file (cached process-wide), the matrices built in for the controller
// family, product, resolution, rated speed, PDL and halftone option. Colour jobs and
// products without a table get no matrix, and GDI halftones by itself.
//
// It works on plain facts (HalftoneJob, HalftoneProduct) that the PDEV reads from the
// settings and the product data, and reaches the printer's data through
// HalftoneTestValues, so that it needs nothing else of the PDEV.
#pragma once

#include <cstdint>

#include "tamrix/raster/pclhalftone-tables.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class ProductData;
class Printer;

// The halftone a PDEV keeps: W x H thresholds row by row (W = H = 0 and no bytes when
// there is none) and the tone curve (256 bytes, or empty for none).
struct PdevHalftone {
  LONG width = 0;
  LONG height = 0;
  ByteBuffer matrix;
  ByteBuffer toneCurve;
};

// The job's settings that choose a halftone; value ids of the data model (5001: not set).
struct HalftoneJob {
  bool monochrome = false;     // the DEVMODE's dmColor is DMCOLOR_MONOCHROME
  uint32_t capability = 0;     // driver capability word: 0x80 PCL 5, 0x40 PCL XL
  int32_t option = 5001;       // halftone option, setting code 33 (5240-5242)
  int32_t resolution = 5001;   // setting code 8 (5026 is 1200 x 1200 dpi)
  int32_t jobType = 5001;      // private setting 36 (7894: LAN fax)
  int32_t printQuality = 5001; // private setting 52
  int32_t faxResolution = 5001;  // setting 348 in collection 332 (8110-8112)
  CXString application;        // property 2 of the private settings: the application's file name

  bool IsLanFax() const { return jobType == 7894; }
  bool IsPcl5() const { return (capability & 0x80) != 0; }
};

// The product's facts that choose a halftone.
struct HalftoneProduct {
  uint32_t family = 5001;   // controller family 8430-8434
  CXString productId;       // four-character model code
  uint32_t ratedSpeed = 0;  // pages per minute
  CXString halftonePath;    // the product's halftone XML file (path kind 23), or empty
  static HalftoneProduct From(const ProductData& product);
};

// The printer-data values of the test overrides. Reads answer false when the value is
// absent; the feedback writes never fail the caller.
class HalftoneTestValues {
 public:
  virtual ~HalftoneTestValues() = default;
  virtual bool ReadDword(const CXString& name, DWORD& value) = 0;
  virtual bool ReadBinary(const CXString& name, ByteBuffer& value) = 0;
  virtual void WriteBinary(const CXString& name, const ByteBuffer& value) = 0;
  // REG_SZ: the UTF-16 text and its terminating NUL.
  virtual void WriteString(const CXString& name, const CXString& text) = 0;
};

// HalftoneTestValues on a printer handle; feedback goes through an all-access handle,
// and a refused open or write is ignored (a user without rights still prints).
class PrinterHalftoneTestValues final : public HalftoneTestValues {
 public:
  explicit PrinterHalftoneTestValues(HANDLE printer) : printer_(printer) {}
  bool ReadDword(const CXString& name, DWORD& value) override;
  bool ReadBinary(const CXString& name, ByteBuffer& value) override;
  void WriteBinary(const CXString& name, const ByteBuffer& value) override;
  void WriteString(const CXString& name, const CXString& text) override;

 private:
  HANDLE printer_;
};

class PclHalftone {
 public:
  using MatrixRecord = pclhalftone_tables::MatrixRecord;

  // Feedback texts written when no matrix or no tone curve is in use.
  static const WCHAR* const kDefaultHalftoneText;
  static const WCHAR* const kNoToneCurveText;

  PclHalftone() = default;
  virtual ~PclHalftone() = default;

  // The halftone for a job: file or tables for monochrome jobs, then the test overrides
  // (for every job). `testValues` may be null (no printer data).
  void GetHalftone(PdevHalftone& out, const HalftoneJob& job, const HalftoneProduct& product,
                   HalftoneTestValues* testValues);

  // The record's matrix for the PDL and option (5241 Hi-Contrast, 5242 Hi-Brightness,
  // else Normal); W and H become 0 when it has none.
  static ByteBuffer SelectMatrix(uint32_t capability, int32_t option, const MatrixRecord& record, LONG& width,
                                 LONG& height);

  // The built-in choices; each sets W and H and answers the matrix (empty for none).
  static ByteBuffer GetHalftoneFamily8430(const HalftoneJob& job, const HalftoneProduct& product, LONG& w, LONG& h);
  static ByteBuffer GetHalftoneFamily8431(const HalftoneJob& job, const HalftoneProduct& product, LONG& w, LONG& h);
  static ByteBuffer GetFaxHalftoneFamily8431(const HalftoneJob& job, LONG& w, LONG& h);
  static ByteBuffer GetHalftoneFamily8432(const HalftoneJob& job, LONG& w, LONG& h);
  static ByteBuffer GetHalftoneFamily8433(LONG& w, LONG& h);
  static ByteBuffer GetHalftoneFamily8434(const HalftoneJob& job, const HalftoneProduct& product, LONG& w, LONG& h,
                                          bool anyProduct = false);

  // Process-wide cache keys of a file's result: product, PDL, the names of the option,
  // job type, print quality, resolution and fax resolution, the rated speed and the
  // application; the tone curve's key ends in "_TRC".
  static CXString BuildCacheKey(const HalftoneJob& job, const HalftoneProduct& product);
  static CXString BuildTrcCacheKey(const HalftoneJob& job, const HalftoneProduct& product);

  // Reads the first halftone set of the file that fits the job. A file that does not
  // parse or lacks what a set needs gives no matrix and no tone curve.
  static void ParseHalftoneXml(PdevHalftone& out, const CXString& path, const HalftoneJob& job,
                               const HalftoneProduct& product);
  // Fills `target` from its start with the low 8 bits of each number of `text` (decimal,
  // 0x hexadecimal, leading-0 octal; separators blank, comma, CR, LF, tab and braces).
  static void ParseNumberList(const CXString& text, ByteBuffer& target);

  // The printer-data overrides; answers true when a matrix was applied or cleared or a
  // tone curve applied. Feedback values are written whenever their switch exists.
  static bool ApplyTestOverrides(HalftoneTestValues& values, PdevHalftone& halftone);
};
