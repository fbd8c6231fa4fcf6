/*
 * Chooses the threshold matrix and tone curve for one job. GetHalftone starts from an empty
 * result, fills it for a monochrome job from the product's halftone file or from the function for
 * its controller family, and lets ApplyTestOverrides change it last. The family functions pick a
 * record, and SelectMatrix takes the matrix for PDL and option out of it. Results read from a file
 * are shared through GlobalCaches under the keys built here.
 */
#include "tamrix/raster/pclhalftone.h"

#include <utility>

#include "common/datamodelids.h"
#include "v2core/identifiers.h"
#include "v2util/globalcaches.h"
#include "v2util/printer.h"
#include "v2util/productdata.h"
#include "win/littleendian.h"
#include "win/registry.h"

namespace tables = pclhalftone_tables;

const WCHAR* const PclHalftone::kDefaultHalftoneText = u"Unidrv used a default halftone, not a Velto custom halftone.";
const WCHAR* const PclHalftone::kNoToneCurveText = u"No TRC will be used";

namespace {

constexpr int32_t kNormal = 5240;
constexpr int32_t kHiContrast = 5241;
constexpr int32_t kHiBrightness = 5242;
constexpr int32_t kResolution1200 = 5026;

bool IsOneOf(uint32_t value, std::initializer_list<uint32_t> list) {
  for (uint32_t v : list)
    if (v == value) return true;
  return false;
}

bool IsProduct(const HalftoneProduct& product, std::initializer_list<const WCHAR*> ids) {
  for (const WCHAR* id : ids)
    if (product.productId == id) return true;
  return false;
}

CXString ValueName(int32_t value) { return ValueId(value).GetValueName(); }

}  // namespace

HalftoneProduct HalftoneProduct::From(const ProductData& product) {
  HalftoneProduct p;
  p.family = product.GetControllerFamily(true);
  p.productId = product.GetPrinterProductUniqueId();
  p.ratedSpeed = product.GetRatedSpeed();
  p.halftonePath = product.GetPath(ProductData::kPathHalftoneXml);
  return p;
}

// The index follows the order in the record: PCL 5 starts at 0 and PCL XL at 3, so capability 0x40
// with Hi-Contrast gives 3 + 2 = 5. A capability word without 0x80 is treated as PCL XL. An empty
// slot gives no matrix; there is no fallback to Normal.
ByteBuffer PclHalftone::SelectMatrix(uint32_t capability, int32_t option, const MatrixRecord& record, LONG& width,
                                     LONG& height) {
  width = record.width;
  height = record.height;
  size_t index = (capability & 0x80) ? 0 : 3;
  if (option == kHiContrast) index += 2;
  if (option == kHiBrightness) index += 1;
  const uint8_t* matrix = record.matrices[index];
  if (width > 0 && height > 0 && matrix) return ByteBuffer(matrix, static_cast<DWORD>(width * height));
  width = height = 0;
  return {};
}

ByteBuffer PclHalftone::GetHalftoneFamily8430(const HalftoneJob& job, const HalftoneProduct& product, LONG& w,
                                              LONG& h) {
  w = h = 0;
  if (!IsProduct(product, {u"KP16"})) return {};
  // Normal is passed in place of the job's option because the record has nothing else; a PCL XL
  // job gets no matrix.
  return SelectMatrix(job.capability, kNormal, tables::kRecord8430, w, h);
}

ByteBuffer PclHalftone::GetHalftoneFamily8431(const HalftoneJob& job, const HalftoneProduct& product, LONG& w,
                                              LONG& h) {
  w = h = 0;
  const MatrixRecord* record = nullptr;
  const uint32_t speed = product.ratedSpeed;
  // For these products the resolution plays no part; a speed outside the list takes set Q.
  if (IsProduct(product, {u"KP06", u"KP11", u"KP07"})) {
    record = IsOneOf(speed, {32, 35, 38, 45, 55}) ? &tables::kRecord8431P : &tables::kRecord8431Q;
  } else if (IsProduct(product, {u"KP08"})) {
    record = &tables::kRecord8431P;
  } else if (IsProduct(product, {u"KP12", u"KP13", u"KP14"})) {
    // The 1200 dpi records hold PCL XL matrices only, so a PCL 5 job at that resolution ends
    // without one. With PCL XL, KP12 at speed 45 takes HiB at 1200 dpi and set P otherwise; a
    // speed in none of the lists, such as 60, gives no record.
    const bool hiRes = job.resolution == kResolution1200;
    if (IsOneOf(speed, {30, 32, 35, 38})) {
      record = hiRes ? &tables::kRecord8431HiA : &tables::kRecord8431P;
    } else if (IsOneOf(speed, {40, 45, 50, 55})) {
      record = hiRes ? &tables::kRecord8431HiB : &tables::kRecord8431P;
    } else if (IsOneOf(speed, {65, 75, 87, 90})) {
      record = hiRes ? &tables::kRecord8431HiC : &tables::kRecord8431Q;
    }
  }
  if (!record) return {};
  return SelectMatrix(job.capability, job.option, *record, w, h);
}

// Product and speed are not looked at; a fax resolution other than 8111 and 8112, or one not set,
// takes F1.
ByteBuffer PclHalftone::GetFaxHalftoneFamily8431(const HalftoneJob& job, LONG& w, LONG& h) {
  const MatrixRecord& record = job.faxResolution == 8111   ? tables::kRecord8431F2
                               : job.faxResolution == 8112 ? tables::kRecord8431F3
                                                           : tables::kRecord8431F1;
  return SelectMatrix(job.capability, job.option, record, w, h);
}

ByteBuffer PclHalftone::GetHalftoneFamily8432(const HalftoneJob& job, LONG& w, LONG& h) {
  return SelectMatrix(job.capability, job.option, tables::kRecord8432, w, h);
}

// Also serves families that GetHalftone does not know.
ByteBuffer PclHalftone::GetHalftoneFamily8433(LONG& w, LONG& h) {
  w = h = 0;
  return {};
}

// The record has to match the PDL, since SelectMatrix derives its slot from the same bit. The
// halftone option is ignored, and `anyProduct` skips the model check.
ByteBuffer PclHalftone::GetHalftoneFamily8434(const HalftoneJob& job, const HalftoneProduct& product, LONG& w,
                                              LONG& h, bool anyProduct) {
  w = h = 0;
  if (!anyProduct && !IsProduct(product, {u"KP15"})) return {};
  return SelectMatrix(job.capability, kNormal, job.IsPcl5() ? tables::kRecord8434Pcl5 : tables::kRecord8434PclXl, w,
                      h);
}

// A filter added to ParseHalftoneXml needs its setting here too, or a job would get the result
// cached for another. The file's path is not in the key; the product id stands for it.
CXString PclHalftone::BuildCacheKey(const HalftoneJob& job, const HalftoneProduct& product) {
  CXString key = product.productId;
  if (job.capability & 0x80) {
    key += u"_PCL5";
  } else if (job.capability & 0x40) {
    key += u"_PCL6";
  }
  key += u"_" + ValueName(job.option == kNotSet ? kNormal : job.option);
  key += job.IsLanFax() ? u"_" + ValueName(kJobFax) : CXString(u"_print");
  key += u"_" + ValueName(job.printQuality);
  key += u"_" + ValueName(job.resolution);
  key += u"_" + ValueName(job.faxResolution);
  key += CXString(u"_") + CXString(std::to_string(product.ratedSpeed).c_str());
  key += u"_" + job.application;
  return key;
}

// The suffix keeps the curve apart from the matrix, as one cache entry holds a single buffer.
CXString PclHalftone::BuildTrcCacheKey(const HalftoneJob& job, const HalftoneProduct& product) {
  return BuildCacheKey(job, product) + u"_TRC";
}

void PclHalftone::GetHalftone(PdevHalftone& out, const HalftoneJob& job, const HalftoneProduct& product,
                              HalftoneTestValues* testValues) {
  out = PdevHalftone{};
  if (job.monochrome) {
    if (!product.halftonePath.IsEmpty()) {
      // A product with a halftone file never falls back to the tables.
      const CXString key = BuildCacheKey(job, product);
      const CXString trcKey = BuildTrcCacheKey(job, product);
      std::pair<SIZE, ByteBuffer> cached;
      if (GlobalCaches::CheckPCLHalftonesCache(key, cached)) {
        out.width = cached.first.cx;
        out.height = cached.first.cy;
        out.matrix = std::move(cached.second);
        std::pair<SIZE, ByteBuffer> curve;
        if (GlobalCaches::CheckPCLHalftonesCache(trcKey, curve)) out.toneCurve = std::move(curve.second);
      } else {
        ParseHalftoneXml(out, product.halftonePath, job, product);
        // An empty result is stored as well, so a file that gives no matrix is not parsed again
        // while the entry lasts. The curve's 16 x 16 size matches its 256 bytes, but the lookup
        // above ignores it.
        GlobalCaches::AddPCLHalftonesCacheEntry(key, {SIZE{out.width, out.height}, out.matrix});
        GlobalCaches::AddPCLHalftonesCacheEntry(trcKey, {SIZE{16, 16}, out.toneCurve});
      }
    } else {
      switch (product.family) {
        case 8430: out.matrix = GetHalftoneFamily8430(job, product, out.width, out.height); break;
        case 8431:
          out.matrix = job.IsLanFax() ? GetFaxHalftoneFamily8431(job, out.width, out.height)
                                      : GetHalftoneFamily8431(job, product, out.width, out.height);
          break;
        case 8432: out.matrix = GetHalftoneFamily8432(job, out.width, out.height); break;
        case 8434: out.matrix = GetHalftoneFamily8434(job, product, out.width, out.height); break;
        default: out.matrix = GetHalftoneFamily8433(out.width, out.height); break;
      }
    }
  }
  // Overrides come after the cache is filled, so test data never gets into it from here.
  if (testValues) ApplyTestOverrides(*testValues, out);
}

// The two switches work independently. Data that fails its checks is ignored, and the halftone
// already chosen stays.
bool PclHalftone::ApplyTestOverrides(HalftoneTestValues& values, PdevHalftone& halftone) {
  bool applied = false;
  DWORD enable = 0;
  if (values.ReadDword(u"TestHalftone_Enable", enable)) {
    if (enable == 1) {
      DWORD sx = 0, sy = 0;
      ByteBuffer data;
      // The range checks stand before the product, so sx * sy is at most 65536 and cannot
      // overflow. The data must have exactly that length: 16 x 16 needs 256 bytes.
      if (values.ReadDword(u"TestHalftone_SizeX", sx) && values.ReadDword(u"TestHalftone_SizeY", sy) && sx >= 4 &&
          sx <= 256 && sy >= 4 && sy <= 256 && values.ReadBinary(u"TestHalftone_Data", data) &&
          data.getDword() == sx * sy) {
        halftone.matrix = std::move(data);
        halftone.width = static_cast<LONG>(sx);
        halftone.height = static_cast<LONG>(sy);
        applied = true;
      }
    } else if (enable == 2) {
      halftone.matrix.clear();
      halftone.width = halftone.height = 0;
      applied = true;
    }
    // Written whatever the switch holds, even 0, and after the override, so it shows what the job
    // will use.
    if (!halftone.matrix.isEmpty()) {
      values.WriteBinary(u"TestHalftoneOutput_Actual_Data_Used", halftone.matrix);
    } else {
      values.WriteString(u"TestHalftoneOutput_Actual_Data_Used", kDefaultHalftoneText);
    }
  }
  DWORD trcEnable = 0;
  if (values.ReadDword(u"TestTRC_Enable", trcEnable)) {
    ByteBuffer curve;
    // A non-zero value is enough to ask for this override, where the matrix switch knows 1 and 2.
    if (trcEnable != 0 && values.ReadBinary(u"TestTRC_Data", curve) && curve.getDword() == 256) {
      halftone.toneCurve = std::move(curve);
      applied = true;
    }
    if (halftone.toneCurve.getDword() == 256) {
      values.WriteBinary(u"TestTRCOutput_Actual_Data_Used", halftone.toneCurve);
    } else {
      values.WriteString(u"TestTRCOutput_Actual_Data_Used", kNoToneCurveText);
    }
  }
  return applied;
}

// ---- PrinterHalftoneTestValues

bool PrinterHalftoneTestValues::ReadDword(const CXString& name, DWORD& value) {
  ByteBuffer bytes;
  if (!ReadBinary(name, bytes)) return false;
  // A value that is there but is no DWORD counts as switched to "other".
  value = 0;
  // The bytes 01 00 00 00 read as 1. With another length the answer is still true with 0, so no
  // override applies but the feedback is written.
  if (bytes.getDword() == 4) {
    value = LittleEndian::ReadDword(bytes.getLpbyte());
  }
  return true;
}

bool PrinterHalftoneTestValues::ReadBinary(const CXString& name, ByteBuffer& value) {
  try {
    Printer printer(printer_);
    return printer.GetPrinterDataBytes(name, value);
  } catch (...) {
    return false;  // no readable printer data: no override
  }
}

void PrinterHalftoneTestValues::WriteBinary(const CXString& name, const ByteBuffer& value) {
  try {
    Printer printer(printer_);
    // If this open is refused, the exception skips the write.
    Printer admin(printer.CreateAllAccessHandle());
    admin.SetPrinterDataBinary(name, value);
  } catch (...) {
    // Feedback for testers only: without the right to write it the job goes on.
  }
}

void PrinterHalftoneTestValues::WriteString(const CXString& name, const CXString& text) {
  try {
    Printer printer(printer_);
    Printer admin(printer.CreateAllAccessHandle());
    admin.SetPrinterDataString(name, text);
  } catch (...) {
    // As above.
  }
}
