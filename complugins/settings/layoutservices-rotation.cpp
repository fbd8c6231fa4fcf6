// Layout rules of finishing: effective orientation, paper size and feed edge, and whether
// the finishing position turns with the page image, by family, model and user rule.
#include <cstdlib>
#include <iterator>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "common/msfeaturecodes.h"
#include "common/voempdev.h"
#include "settings/layoutservices.h"
#include "v2core/pagesize.h"
#include "v2util/attributebytes.h"
#include "v2util/productdata.h"

namespace {

// Settings (DocProp features) and their values.
constexpr DWORD kFeatureUserPaper = 947;
constexpr DWORD kFeatureUserOrientation = 948;
constexpr DWORD kFeatureOrientationRule = 949;
constexpr DWORD kFeatureUserRule = 950;

constexpr DWORD kModelRuleItem = 6280;
constexpr DWORD kAnyPaper = 6521;
constexpr DWORD kAnyShortEdgePaper = 6520;
constexpr DWORD kUserPortrait = 10235;
constexpr DWORD kUserLandscape = 10236;
constexpr DWORD kUserBoth = 10237;
constexpr DWORD kOrientationRuleOn = 10238;
constexpr DWORD kUserRuleOn = 10240;

constexpr int32_t kMsOutputFormat = 24;
constexpr int kOutputWithoutFinishing1 = 5162;
constexpr int kOutputWithoutFinishing2 = 5163;

constexpr uint64_t kPcl = 0x80 | 0x40;

// Envelope sizes (width, length; tenths of a mm): C5, C4, Monarch, Commercial #10, DL,
// B5, Chou #3.
constexpr uint32_t kEnvelopes[][2] = {{1620, 2290}, {2290, 3240}, {984, 1905}, {1048, 2413},
                                      {1100, 2200}, {1760, 2500}, {1200, 2350}};
// Both sides in this range (tenths of a mm, inclusive): fed long edge first.
constexpr uint32_t kLongEdgeMin = 1390;
constexpr uint32_t kLongEdgeMax = 2980;

// Model groups of the model rules.
constexpr const WCHAR* kGroup1[] = {u"KP01", u"KP02", u"KP03", u"KP04", u"KP05"};
// KP10 is in neither group, though ModelRules tests for it by name.
constexpr const WCHAR* kGroup2[] = {u"KP06", u"KP07", u"KP08", u"KP09"};

bool InGroup(const CXString& model, const WCHAR* const* begin, const WCHAR* const* end) {
  for (auto it = begin; it != end; ++it)
    if (model.Compare(*it) == 0) return true;
  return false;
}
bool Is(const CXString& model, const WCHAR* code) { return model.Compare(code) == 0; }

DWORD Option(AttributeBytesReader& reader, DWORD feature) { return reader.GetOptionValueFromAttributeBytes(feature); }

bool IsFax(AttributeBytesReader& reader) { return Option(reader, kFeatureJobType) == kJobFax; }

bool IsNUp(AttributeBytesReader& reader) {
  // Two-up and six-up turn the sheet against the pages; other page counts are treated as unturned.
  const DWORD n = Option(reader, kFeaturePagesPerSheet);
  return n == kTwoUp || n == kSixUp;
}

// Everything the rule sets look at, read once.
struct Facts {
  uint32_t family = 0;
  CXString model;
  uint64_t capability = 0;
  int m3 = 0;       // MS orientation
  // Differs from m3 when N-up or booklet turns the sheet: a portrait two-up job has m3 portrait
  // and o landscape.
  int32_t o = 0;    // effective orientation
  bool r = false;   // orientation rotated
  bool t = false;   // N-up
  bool s = false;   // short edge feed of the paper
  bool sp = false;  // S or feed-edge setting 5441
  bool e = false;   // envelope
  bool feedEdgeSetting = false;
  bool orientationRule = false;  // 949 = 10238
  bool pageCountHolds = false;
  // Keeps kNotSet when the PDEV has no items or none for the first page.
  int32_t firstPageOrientation = kNotSet;
  uint64_t paper = 0;
};

// Collects the facts in dependency order: the paper size has to be known before the short-edge and
// envelope tests, and `s` before `sp`. Without product data the family stays 0 and the model
// empty.
Facts Gather(ProductData* productData, AttributeBytesReader& reader, MsLayoutValues& ms, const LayoutPdevFacts& pdev,
             bool countFromFirstPage) {
  Facts f;
  if (productData) {
    f.family = productData->GetControllerFamily(true);
    f.model = productData->GetPrinterProductUniqueId();
  }
  f.capability = ms.GetDriverCapabilityWord();
  f.m3 = ms.GetMsFeatureValueEnum(kMsOrientation);
  f.o = GetEffectiveOrientation(reader, ms);
  f.r = IsOrientationRotated(reader, ms);
  f.t = IsNUp(reader);
  f.paper = GetPaperSizeTenthsMm(reader, ms);
  f.s = IsShortEdgeFeed(productData, reader, f.paper);
  f.feedEdgeSetting = Option(reader, kFeatureFeedEdge) == kShortEdgeFirst;
  f.sp = f.s || f.feedEdgeSetting;
  f.e = IsEnvelopeSize(productData, reader, f.paper);
  f.orientationRule = Option(reader, kFeatureOrientationRule) == kOrientationRuleOn;
  // Decides whether page 1 already counts: with a counter of 1 this is true when counting from the
  // first page and false otherwise.
  f.pageCountHolds = countFromFirstPage ? pdev.pageCounter > 0 : pdev.pageCounter > 1;
  LONG first = 0;
  if (pdev.items && pdev.items->GetItemLong(PdevItemId::FirstPageOrientation, &first)) f.firstPageOrientation = first;
  return f;
}

// Starts from the rotated state and flips it once when the orientation rule is on, the feed is
// short edge and the effective orientation is landscape.
bool DefaultRules(const Facts& f) {
  bool v = f.r;
  if (f.orientationRule && f.sp && f.o == kOrientationLandscape) v = !v;
  return v;
}

// Unlike the other rule sets this one does not start from f.r; it works out the N-up cases itself.
// `a` is the answer outside those cases and is inverted inside them.
bool BasicRules(const Facts& f) {
  const bool ps = (f.capability & msdriver::kKindPostScript) != 0;
  const bool pcl = (f.capability & kPcl) != 0;
  const bool a = f.orientationRule && f.sp && f.o == kOrientationLandscape;
  // Portrait N-up with short-edge feed counts for PostScript only in family D and for PCL only in
  // the other families; with long-edge feed it counts for PostScript alone.
  if (f.m3 == kOrientationPortrait && f.t &&
      ((f.sp && ((ps && f.family == kFamilyD) || (pcl && f.family != kFamilyD))) || (!f.sp && ps))) {
    return !a;
  }
  // N-up has turned landscape to an effective portrait here, so `a` is false and the answer is
  // true.
  if (f.m3 == kOrientationLandscape && f.t && pcl) return !a;
  return a;
}

// Each step flips the result so far, so two flips cancel out and the order of the early returns
// matters.
bool ModelRules(const Facts& f, AttributeBytesReader& reader) {
  bool v = f.r;
  if (f.orientationRule) {
    if (InGroup(f.model, std::begin(kGroup2), std::end(kGroup2))) {
      if (f.sp && f.o == kOrientationLandscape) {
        // KP09 flips here only for a paper that is no envelope and is fed short edge by its size,
        // not by the setting. KP08 falls through both tests and keeps its value.
        if (Is(f.model, u"KP09")) {
          if (!f.e && !f.feedEdgeSetting) v = !v;
        } else if (!Is(f.model, u"KP08")) {
          v = !v;  // KP06, KP07
        }
      }
      // Cannot meet the KP09 flip above, which needs the setting off and landscape. With the
      // setting on, landscape keeps its value and portrait flips.
      if (Is(f.model, u"KP09") && f.feedEdgeSetting && f.o == kOrientationPortrait) v = !v;
    } else if (f.sp && f.pageCountHolds) {
      // Compares this page with the job's first one. For an envelope on a model outside group 1
      // the next line flips again, so a page that differs from the first ends up unchanged.
      if (f.o != f.firstPageOrientation) v = !v;
      if (!InGroup(f.model, std::begin(kGroup1), std::end(kGroup1)) && f.e) v = !v;
    }
  }
  // Returning here keeps a KP06 envelope from reaching the option search below, where it could be
  // inverted a second time.
  if (f.e && (Is(f.model, u"KP06") || Is(f.model, u"KP08") || Is(f.model, u"KP10"))) return !v;
  if (Is(f.model, u"KP06")) {
    // The model-rule option among the entries of collection 144.
    if (const AttributeBytesIndexedList* docProp = reader.GetDocPropIndexedListConst()) {
      if (auto items = docProp->GetCollection(kFeatureFinishing)) {
        // The first entry with the option ends the search, so duplicates invert the result only
        // once. Null entries and entries without an option value are passed over.
        for (DWORD i = 0; i < items->GetCount(); ++i) {
          DWORD id = 0;
          const AttributeBytes* item = items->GetAttributeBytesByIndex(i);
          if (item && item->GetValue().GetOption(id) && id == kModelRuleItem) return !v;
        }
      }
    }
  }
  return v;
}

// The user's rotation rule applied to `v`. In the base form its any-paper case answers
// true; in the VCPT form both cases flip.
bool ApplyUserRule(bool v, bool vcptForm, const Facts& f, AttributeBytesReader& reader) {
  const AttributeBytesIndexedList* docProp = reader.GetDocPropIndexedListConst();
  if (!docProp) return v;
  CXString paperName;
  const DWORD n = docProp->GetOptionValueOrNewIdByAnyId(kFeatureUserPaper, &paperName);
  const DWORD orientation = Option(reader, kFeatureUserOrientation);
  // True when the user's orientation choice covers the effective orientation, not the one in the
  // devmode: a portrait two-up job needs the landscape or the both setting.
  const bool w = orientation == kUserBoth || (orientation == kUserPortrait && f.o == kOrientationPortrait) ||
                 (orientation == kUserLandscape && f.o == kOrientationLandscape);
  if (n == kAnyPaper || (n == kAnyShortEdgePaper && f.s)) {
    // The forms differ only when v is already true: the base form keeps true, the VCPT form
    // answers false.
    if (w) return vcptForm ? !v : true;
    return v;
  }
  bool matches = false;
  const PageSizeDictionary dictionary(nullptr, true);
  const auto entries =
      dictionary.GetPageSizeEntryRefs(Dimension(PaperWidthOf(f.paper), kDimensionUnitTenthMillimetre),
                                      Dimension(PaperLengthOf(f.paper), kDimensionUnitTenthMillimetre));
  // A listed size is compared by its first dictionary entry alone. A size without an entry, or a
  // user paper whose id is in the new-value range, goes on to the comparison by name.
  if (!entries.empty() && n < kAttributeBytesFirstNewValueId) {
    matches = entries.front().GetValueId().GetValueEnum() == static_cast<int32_t>(n);
  } else if (auto paper = docProp->GetCollection(kCollectionPaper)) {
    // A custom paper is known by the name the settings keep for the job's paper.
    if (auto media = paper->GetCollection(kCollectionMedia)) {
      CXString jobPaperName;
      bool present = false;
      media->GetOptionValueOrNewIdByAnyId(kFeaturePageSize, &jobPaperName, &present);
      // The name counts only when the settings really hold a page size.
      matches = present && jobPaperName.Compare(paperName) == 0;
    }
  }
  // Reads as (matches && w) ? !v : v, so both the paper and the orientation must fit before the
  // result flips.
  return matches && w ? !v : v;
}

}  // namespace

// N-up and booklet turn the orientation once between them, so a two-up booklet is turned once, not
// twice. When turned, a value other than portrait becomes portrait; otherwise the value passes
// through as it is.
int32_t GetEffectiveOrientation(AttributeBytesReader& reader, MsLayoutValues& ms) {
  const int m3 = ms.GetMsFeatureValueEnum(kMsOrientation);
  const bool turned = IsNUp(reader) || reader.GetBooleanValueFromAttributeBytes(kFeatureBooklet);
  if (!turned) return m3;
  return m3 == kOrientationPortrait ? kOrientationLandscape : kOrientationPortrait;
}

bool IsOrientationRotated(AttributeBytesReader& reader, MsLayoutValues& ms) {
  const int m3 = ms.GetMsFeatureValueEnum(kMsOrientation);
  const bool t = IsNUp(reader);
  const bool ps = (ms.GetDriverCapabilityWord() & msdriver::kKindPostScript) != 0;
  // PostScript counts N-up as rotated for portrait pages, other drivers for landscape pages. A
  // landscape booklet counts as rotated with either.
  const bool nUp = ps ? (m3 == kOrientationPortrait && t) : (m3 == kOrientationLandscape && t);
  return nUp || (reader.GetBooleanValueFromAttributeBytes(kFeatureBooklet) && m3 == kOrientationLandscape);
}

// Takes the size from the settings only when one of two options asks for it and the job is no fax.
// If a collection or the size itself is missing there, control falls through to the Microsoft
// paper width and length.
uint64_t GetPaperSizeTenthsMm(AttributeBytesReader& reader, MsLayoutValues& ms) {
  if (!IsFax(reader) && (Option(reader, kFeaturePaperSizeFromModel) == kPaperSizeFromModel ||
                         Option(reader, kFeaturePaperSizeSource) == kPaperSizeSourceSettings)) {
    if (const AttributeBytesIndexedList* docProp = reader.GetDocPropIndexedListConst()) {
      if (auto paper = docProp->GetCollection(kCollectionPaper)) {
        if (auto media = paper->GetCollection(kCollectionMedia)) {
          Dimension width, length;
          bool found = false;
          if (media->GetPaperSizeValues(kFeaturePaperSize, width, length, found) && found) {
            return PackPaperSize(static_cast<uint32_t>(width.GetValue(kDimensionUnitTenthMillimetre).GetLongValue()),
                                 static_cast<uint32_t>(length.GetValue(kDimensionUnitTenthMillimetre).GetLongValue()));
          }
        }
      }
    }
  }
  return PackPaperSize(static_cast<uint32_t>(ms.GetMsIntegerFeatureValue(kMsPaperWidth)),
                       static_cast<uint32_t>(ms.GetMsIntegerFeatureValue(kMsPaperLength)));
}

bool IsEnvelopeSize(ProductData* /*productData*/, AttributeBytesReader& /*reader*/, uint64_t size) {
  // Signed 64-bit values let the differences below go negative; unsigned ones would wrap to huge
  // numbers.
  const int64_t w = PaperWidthOf(size), l = PaperLengthOf(size);
  for (const auto& envelope : kEnvelopes) {
    // Both sides must be less than 1 mm off, in this order: a width of 1629 still matches 1620,
    // 1630 does not, and an envelope given with its sides swapped is not found.
    if (std::llabs(w - envelope[0]) < 10 && std::llabs(l - envelope[1]) < 10) return true;
  }
  return false;
}

bool IsShortEdgeFeed(ProductData* productData, AttributeBytesReader& reader, uint64_t size) {
  // Comes first, so a product that feeds short edge only answers true even for envelopes.
  if (productData && productData->IsSEFOnlyProduct()) return true;
  const uint32_t family = productData ? productData->GetControllerFamily(true) : 0;
  // In these three families an envelope counts as long-edge feed whatever its size; elsewhere it
  // goes through the range test like other paper.
  if ((family == kFamilyB || family == kFamilyD || family == kFamilyE) && IsEnvelopeSize(productData, reader, size))
    return false;
  const uint32_t w = PaperWidthOf(size), l = PaperLengthOf(size);
  // A4 (2100 x 2970) has both sides in range and feeds long edge first; A3 (2970 x 4200) is too
  // long and feeds short edge first.
  const bool longEdge = w >= kLongEdgeMin && w <= kLongEdgeMax && l >= kLongEdgeMin && l <= kLongEdgeMax;
  return !longEdge;
}

// Faxes, side jobs and two PostScript output formats answer false at once, ahead of the user rule
// too. Otherwise the family picks one rule set, and its result is the input of the user rule.
bool IsFinishingPositionRotated(ProductData* productData, AttributeBytesReader& reader, MsLayoutValues& ms,
                                const LayoutPdevFacts& pdev, bool countFromFirstPage) {
  if (IsFax(reader)) return false;
  LONG sideJob = 0;
  if (pdev.items && pdev.items->GetItemLong(PdevItemId::SideJob, &sideJob) && sideJob != 0) return false;
  if ((ms.GetDriverCapabilityWord() & msdriver::kKindPostScript) != 0) {
    const int format = ms.GetMsFeatureValueEnum(kMsOutputFormat);
    if (format == kOutputWithoutFinishing1 || format == kOutputWithoutFinishing2) return false;
  }
  const Facts f = Gather(productData, reader, ms, pdev, countFromFirstPage);
  bool v;
  if (f.family == kFamilyB || f.family == kFamilyE) {
    v = ModelRules(f, reader);
  } else if (f.family == kFamilyD) {
    // Family D uses the basic rules only without VCPT support, and also when there is no product
    // data to ask.
    v = productData && productData->IsVCPTSupported() ? DefaultRules(f) : BasicRules(f);
  } else if (f.family == kFamilyA) {
    v = BasicRules(f);
  } else {
    v = DefaultRules(f);
  }
  // Must come last, because it inverts or overrides what the family rules found.
  if (Option(reader, kFeatureUserRule) == kUserRuleOn) v = ApplyUserRule(v, false, f, reader);
  return v;
}

// Needs no family or model rules and does not look at side jobs or output formats; of the early
// exits only the fax one applies.
bool IsFinishingPositionRotatedVcpt(ProductData* productData, AttributeBytesReader& reader, MsLayoutValues& ms,
                                    const LayoutPdevFacts& pdev, bool countFromFirstPage) {
  if (IsFax(reader)) return false;
  const Facts f = Gather(productData, reader, ms, pdev, countFromFirstPage);
  bool v = f.r;
  // Flips against the first page, not for landscape as such: after a portrait first page, a
  // landscape page with short-edge feed flips. With a counter of 1 and no counting from the first
  // page, nothing flips.
  if (f.orientationRule && f.sp && f.pageCountHolds && f.o != f.firstPageOrientation) v = !v;
  if (Option(reader, kFeatureUserRule) == kUserRuleOn) v = ApplyUserRule(v, true, f, reader);
  return v;
}
