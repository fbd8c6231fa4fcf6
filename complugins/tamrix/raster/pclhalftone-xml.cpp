// PclHalftone: the product's halftone XML file and its number lists.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "tamrix/raster/pclhalftone.h"
#include "v2core/identifiers.h"
#include "v2util/veltoutilities.h"
#include "v2util/xmlparser.h"

namespace {

// Sizes a set may declare; anything else gives no matrix.
constexpr LONG kMaxSide = 256;

// A whole number from 1 to 256 in the set's child `name`; false when absent or not one.
bool ReadSide(const XmlDomNode& set, const WCHAR* name, LONG& out, bool& present) {
  // An absent element is not an error here: the result is true with `present` false and `out`
  // untouched, so the caller decides whether the size was required. A value of 0 or 257 gives
  // false.
  const XmlDomNode node = set.FindNamedChildElementNode(name);
  present = node.IsValid();
  if (!present) return true;
  bool ok = false;
  out = node.GetLongValue(&ok);
  return ok && out >= 1 && out <= kMaxSide;
}

// The filter element `name` of a set: passes when absent, "any", or equal to `expected`.
bool Passes(const XmlDomNode& set, const CXString& name, const CXString& expected) {
  const XmlDomNode node = set.FindNamedChildElementNode(name);
  if (!node.IsValid()) return true;
  const CXString text = node.GetTextValue();
  return text == u"any" || text == expected;
}

bool SpeedPasses(const XmlDomNode& set, uint32_t ratedSpeed) {
  const XmlDomNode node = set.FindNamedChildElementNode(u"vdrv-rated-speed");
  if (!node.IsValid()) return true;
  const CXString text = node.GetTextValue();
  if (text == u"any") return true;
  const CXString speed(std::to_string(ratedSpeed).c_str());
  // Whole items are compared as text: "30,35" passes for speed 35 but not for speed 3.
  for (const CXString& item : VeltoUtilities::parseCharacterSeparatedStrings(text, u',', true, true)) {
    if (item == speed) return true;
  }
  return false;
}

bool SwitchedOn(const XmlDomNode& settings, const WCHAR* name) {
  const XmlDomNode node = settings.FindNamedChildElementNode(name);
  return node.IsValid() && node.GetTextValue().CompareNoCase(u"Yes") == 0;
}

}  // namespace

// The caller must size `target` beforehand, as its length is the limit: surplus numbers are
// dropped, and after a short list the remaining bytes keep what they held. "{0x10, 300, -1}"
// writes 16, 44 and 255.
void PclHalftone::ParseNumberList(const CXString& text, ByteBuffer& target) {
  BYTE* out = target.getLpbyte();
  const DWORD length = target.getDword();
  DWORD next = 0;
  const std::u16string_view s = text.view();
  auto separator = [](char16_t c) {
    return c == u' ' || c == u',' || c == u'\r' || c == u'\n' || c == u'\t' || c == u'{' || c == u'}';
  };
  for (size_t i = 0; i < s.size() && next < length;) {
    if (separator(s[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    std::string item;
    // A character outside ASCII becomes '?', which ends the number at that point.
    for (; end < s.size() && !separator(s[end]); ++end) item += s[end] < 0x80 ? static_cast<char>(s[end]) : '?';
    // A C long of 32 bits with automatic base; text that is no number reads 0.
    long long value = std::strtoll(item.c_str(), nullptr, 0);
    // Clamping comes before the cut to 8 bits, so 4294967296 becomes INT32_MAX and writes 255, not
    // 0.
    value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
    out[next++] = static_cast<BYTE>(value & 0xFF);
    i = end;
  }
}

// Narrows the file step by step, from settings to PDL to option to the first fitting set. The
// result is built in a local and moved to `out` at the end, so each early return leaves the empty
// halftone assigned at the start.
void PclHalftone::ParseHalftoneXml(PdevHalftone& out, const CXString& path, const HalftoneJob& job,
                                   const HalftoneProduct& product) {
  out = PdevHalftone{};
  if (path.IsEmpty()) return;
  try {
    const MicrosoftXmlParser parser(u"Don't Know");
    const XmlDomDocument doc = parser.parse(path);
    const XmlDomNode root = doc.GetDocumentElement();
    // A file that does not parse, or lacks the settings, the PDL or the option, gives no
    // matrix: the job prints with GDI's halftoning.
    if (!root.IsValid()) return;
    const XmlDomNode settings = root.FindNamedChildElementNodeRecursive(u"HalftoneSettings", 0);
    if (!settings.IsValid()) return;
    // These switches tell which filters count. With one off or absent, the matching element of a
    // set is ignored, even if it names another job type or resolution.
    const bool useFax = SwitchedOn(settings, u"UseFaxHalftones");
    const bool useQuality = SwitchedOn(settings, u"UsePrintQualityHalftones");
    const bool useResolution = SwitchedOn(settings, u"UsePrintResolutionHalftones");
    const bool useFaxResolution = SwitchedOn(settings, u"UseFaxResolutionHalftones");
    const bool useSpeed = SwitchedOn(settings, u"UseRatedSpeedHalftones");
    const bool useApplication = SwitchedOn(settings, u"UseApplicationHalftones");

    // PCL 5 wins when both bits are set; with neither there is no section to search.
    const WCHAR* pdlName = (job.capability & 0x80) ? u"PCL5" : (job.capability & 0x40) ? u"PCL6" : nullptr;
    if (!pdlName) return;
    const XmlDomNode pdl = root.FindNamedChildElementNodeRecursive(pdlName, 0);
    if (!pdl.IsValid()) return;
    // An option that is not set (5001) is looked up as Normal (5240).
    const XmlDomNode option = pdl.FindNamedChildElementNode(ValueId(job.option == 5001 ? 5240 : job.option).GetValueName());
    if (!option.IsValid()) return;

    const CXString jobType = job.IsLanFax() ? ValueId(7894).GetValueName() : CXString(u"print");
    const CXString application = VeltoUtilities::GetNameWithoutExtension(job.application);
    // The count of child elements is only an upper bound for the index: when the sets run out
    // earlier, the invalid node below ends the search without a matrix.
    const DWORD n = option.GetNumberOfElementNodes();
    for (DWORD i = 0; i < n; ++i) {
      const XmlDomNode set = option.FindNamedChildElementNodeRecursive(u"HalftoneSet", i);
      if (!set.IsValid()) return;
      if (useFax && !Passes(set, FeatureId(36).GetName(), jobType)) continue;
      if (useQuality && !Passes(set, FeatureId(52).GetName(), ValueId(job.printQuality).GetValueName())) continue;
      if (useResolution && !Passes(set, FeatureId(8).GetName(), ValueId(job.resolution).GetValueName())) continue;
      if (useFaxResolution && !Passes(set, FeatureId(348).GetName(), ValueId(job.faxResolution).GetValueName()))
        continue;
      if (useSpeed && !SpeedPasses(set, product.ratedSpeed)) continue;
      if (useApplication && !Passes(set, FeatureId(628).GetName(), application)) continue;

      // The first set that fits decides; sizes outside 1..256 give no matrix.
      LONG sx = 0, sy = 0, ox = 0, oy = 0;
      bool hasX = false, hasY = false, hasOx = false, hasOy = false;
      // The set's own sizes are required and the output sizes optional. A bad size ends the whole
      // search; later sets are not tried.
      if (!ReadSide(set, u"HalftoneSizeX", sx, hasX) || !ReadSide(set, u"HalftoneSizeY", sy, hasY) || !hasX ||
          !hasY || !ReadSide(set, u"HalftoneOutputSizeX", ox, hasOx) || !ReadSide(set, u"HalftoneOutputSizeY", oy, hasOy)) {
        return;
      }
      PdevHalftone result;
      // Sizing comes first because ParseNumberList fills only bytes that exist. With sides up to
      // 256 the product is at most 65536.
      result.matrix.resize(static_cast<DWORD>(sx * sy));
      const XmlDomNode array = set.FindNamedChildElementNode(u"HalftoneArray");
      ParseNumberList(array.IsValid() ? array.GetTextValue() : CXString(), result.matrix);
      result.width = hasOx ? ox : sx;
      // An output size replaces the declared one for its side, and the buffer is resized so that
      // its length stays width times height: 16 x 16 with an output height of 8 leaves 128 bytes.
      if (hasOy) {
        result.height = oy;
        result.matrix.resize(static_cast<DWORD>(result.width * result.height));
      } else {
        result.height = sy;
        if (hasOx) result.matrix.resize(static_cast<DWORD>(result.width * result.height));
      }
      if (result.matrix.isEmpty()) result.width = result.height = 0;
      const XmlDomNode curve = set.FindNamedChildElementNode(u"TRCArray");
      if (curve.IsValid()) {
        result.toneCurve.resize(256);
        ParseNumberList(curve.GetTextValue(), result.toneCurve);
      }
      out = std::move(result);
      return;
    }
  } catch (...) {
    out = PdevHalftone{};  // no matrix rather than no job
  }
}
