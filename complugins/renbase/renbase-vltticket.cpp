// The text job ticket: the finished job model rendered as "%VLT" lines. Every value that
// comes from the model passes the printer-text sanitiser, so no value can end its line
// early or start a line of its own; keys and fixed words are written as they stand.
#include <cstddef>
#include <cstdint>

#include "common/datamodelids.h"
#include "common/printertext.h"
#include "renbase/renbase.h"
#include "v2core/datamodelmanager.h"
#include "v2core/featureservices.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/number.h"

namespace {

constexpr int kAssertQuiet = FeatureRef::kQuietUnsupported;
constexpr int kUnitMillimetre = 5;
constexpr double kShiftBias = 0.499999;  // an exact half millimetre goes down

// One value id and the word the ticket writes for it.
struct Word {
  int32_t value;
  const char16_t* word;
};

template <size_t N>
const char16_t* Lookup(const Word (&table)[N], const ValueId& value) {
  for (const Word& w : table) {
    if (value == w.value) return w.word;
  }
  return nullptr;
}

constexpr Word kSignature[] = {{5001, u"False"}, {5510, u"False"}, {5511, u"True"}};
constexpr Word kPlex[] = {{5420, u"simplex"}, {5421, u"duplex"}, {5422, u"duplex(tumble)"}};
constexpr Word kCollation[] = {{5410, u"collated"}, {5411, u"uncollated"}};
constexpr Word kRotation[] = {{5601, u"90"}, {5602, u"180"}, {5603, u"270"}};
constexpr Word kDisposition[] = {{5530, u"PRINT"}, {5531, u"SAVE"}, {5532, u"PRINT&SAVE"}};
constexpr Word kHighlightPrinting[] = {
    {5750, u"red"},   {5751, u"green"},    {5752, u"blue"},  {5753, u"cyan"},   {5754, u"magenta"},
    {5755, u"black"}, {5756, u"cardinal"}, {5757, u"royal"}, {5758, u"ruby"},   {5759, u"violet"},
    {5760, u"brown"}, {5762, u"other"}};
constexpr Word kHighlightMapping[] = {
    {5800, u"red"},   {5801, u"green"},    {5802, u"blue"},  {5803, u"cyan"},   {5804, u"magenta"},
    {5805, u"black"}, {5806, u"cardinal"}, {5807, u"royal"}, {5808, u"ruby"},   {5809, u"violet"},
    {5810, u"brown"}, {5811, u"yellow"},   {5812, u"other"}};
constexpr Word kHighlightAlgorithm[] = {{5850, u"Automatic"},      {5851, u"Pictorial"},
                                        {5852, u"Presentation"},   {5853, u"PictorialTable"},
                                        {5854, u"ColorToHighlight"}, {5855, u"Monochrome"}};
constexpr Word kMismatchedHighlight[] = {{5900, u"selectCurrent"}, {5901, u"hold"}, {5902, u"abort"}};
constexpr Word kPaperColour[] = {{6750, u"noColor"}, {6751, u"white"}, {6752, u"pink"},      {6753, u"yellow"},
                                 {6754, u"blue"},    {6755, u"green"}, {6756, u"buff"},      {6757, u"goldenrod"},
                                 {6758, u"red"},     {6759, u"gray"},  {6760, u"ivory"},     {6761, u"orange"}};

// Finishing (feature 144): which of the three finishing lines a value names, and its word.
enum FinishingLine { kBinding, kEdgeStitching, kBookletMaker };
struct FinishingWord {
  int32_t value;
  FinishingLine line;
  const char16_t* word;
};
constexpr FinishingWord kFinishing[] = {
    {6275, kBinding, u"left"},
    {6276, kBinding, u"right"},
    {6254, kEdgeStitching, u"SinglePortrait"},
    {6255, kEdgeStitching, u"SingleLandscape"},
    {6256, kEdgeStitching, u"RightSinglePortrait"},
    {6257, kEdgeStitching, u"RightSingleLandscape"},
    {6258, kEdgeStitching, u"DualLandscape"},
    {6259, kEdgeStitching, u"DualPortrait"},
    {6260, kEdgeStitching, u"RightDualLandscape"},
    {6261, kEdgeStitching, u"RightDualPortrait"},
    {6252, kBookletMaker, u"True"},
};

// Paper type (feature 175 under 210): the fixed pre-finish words, not drilled and drilled.
struct PreFinish {
  int32_t value;
  const char16_t* plain;
  const char16_t* drilled;
  bool withTabs;  // the tab count follows the word
};
constexpr PreFinish kPreFinish[] = {
    {6800, u"Plain 0 0", u"PlainDrilled 3 0", false},
    {6801, u"Plain 0 0", u"PlainDrilled 3 0", false},
    {6803, u"PlainPreCutTab 0 ", u"DrilledPreCutTab 3 ", true},
    {6804, u"PlainPreCutTab 0 ", u"DrilledPreCutTab 3 ", true},
    {6890, u"Preprinted 0 0", u"PreprintedDrilled 3 0", false},
};

constexpr int32_t kDrilled = 6921;

FeatureIdWithContext Under(int32_t context, int32_t feature) {
  FeatureIdWithContext path(context);
  path.PushFeature(feature);
  return path;
}

// Collects the ticket's lines; each line ends with exactly one line feed.
class TicketLines {
 public:
  explicit TicketLines(FeatureServices& services) : services_(services) {}

  // A key with a fixed word (or none): written as it stands.
  void Fixed(const char16_t* key, const char16_t* word = u"") {
    buffer_.appendAscii(CXString(key) + word);
    buffer_.append(static_cast<BYTE>('\n'));
  }
  // A key with a value from outside the ticket's own vocabulary: sanitised.
  void Value(const char16_t* key, const CXString& value) {
    buffer_.appendAscii(CXString(key) + SanitizePrinterText(value));
    buffer_.append(static_cast<BYTE>('\n'));
  }
  void Count(const char16_t* key, LONG n) {
    CXString text;
    text.Format(u"%ld", n);
    Fixed(key, text.c_str());
  }

  ValueId Option(const FeatureIdWithContext& path) const { return services_.GetOptionFeature(path).GetValue(); }
  bool String(int32_t feature, CXString& value) const {
    return services_.GetStringFeature(feature).GetValue(value, kAssertQuiet);
  }
  bool Integer(const FeatureIdWithContext& path, LONG& value) const {
    return services_.GetIntegerFeature(path).GetValue(value, kAssertQuiet);
  }
  // A string line written only when the feature has a value.
  void OptionalString(const char16_t* key, int32_t feature) {
    CXString value;
    if (String(feature, value)) Value(key, value);
  }
  // An image-shift line in whole millimetres, when the feature has a value.
  void Shift(const char16_t* key, int32_t feature) {
    Dimension shift;
    if (!services_.GetDimensionFeature(feature).GetValue(shift, kAssertQuiet)) return;
    CXString text;
    text.Format(u"%d", shift.GetValue(kUnitMillimetre).GetIntValue(kShiftBias));
    Fixed(key, text.c_str());
  }
  template <size_t N>
  void FromTable(const char16_t* key, const Word (&table)[N], const ValueId& value) {
    if (const char16_t* word = Lookup(table, value)) Fixed(key, word);
  }

  ByteBuffer& buffer() { return buffer_; }

 private:
  FeatureServices& services_;
  ByteBuffer buffer_;
};

void WriteFinishing(TicketLines& t) {
  const ValueId bypass = t.Option(Under(209, 146));
  if (bypass.IsSet()) {
    t.Value(u"%VLToutputLocation: FinishingBypass ", bypass.GetValueName());
    return;
  }
  const char16_t* words[3] = {u"None", u"None", u"False"};
  if (t.Option(Under(208, 145)).IsSet()) {
    t.Fixed(u"%VLTrequirements: slipSheeting");
  } else {
    const ValueId finishing = t.Option(144);
    for (const FinishingWord& f : kFinishing) {
      if (finishing == f.value) words[f.line] = f.word;
    }
  }
  t.Fixed(u"%VLTbinding: ", words[kBinding]);
  t.Fixed(u"%VLTedgeStitching: ", words[kEdgeStitching]);
  t.Fixed(u"%VLTbookletMaker: ", words[kBookletMaker]);
}

void WritePaperType(TicketLines& t) {
  const bool drilled = t.Option(Under(kCollectionMedia, 178)) == kDrilled;
  const ValueId type = t.Option(Under(kCollectionMedia, 175));
  if (!type.IsSet()) return;
  LONG tabs = 0;
  CXString tabText(u"0");
  if (t.Integer(Under(kCollectionMedia, 176), tabs) && tabs != 0) tabText.Format(u"%ld", tabs);

  t.Fixed(u"%VLTpaperType-opacity: ", type == kTransparency ? u"transparency" : u"opaque");
  for (const PreFinish& p : kPreFinish) {
    if (type == p.value) {
      CXString word(drilled ? p.drilled : p.plain);
      if (p.withTabs) word += tabText;
      t.Fixed(u"%VLTpaperType-preFinish: ", word.c_str());
      return;
    }
  }
  // A type without a fixed word: its model name, the holes and the tab count.
  const CXString word = SanitizePrinterText(type.GetValueName()) + (drilled ? u" 3 " : u" 0 ") + tabText;
  t.Fixed(u"%VLTpaperType-preFinish: ", word.c_str());
}

}  // namespace

bool RenBase::WriteVltJobTicket(DataModelManager& manager, ByteBuffer& output) {
  TicketLines t(manager.GetFeatureServices());
  t.Fixed(u"%VLTbegin: 001.0300");

  CXString text;
  t.Value(u"%VLTtitle: ", t.String(78, text) ? text : CXString(u"Default job"));
  t.Value(u"%VLTsenderName: ", t.String(82, text) ? text : CXString(u"Default Sender"));
  t.OptionalString(u"%VLTrecipientName: ", 83);
  t.OptionalString(u"%VLTmessage: ", 84);
  t.OptionalString(u"%VLTjobStartMessage: ", 85);
  t.FromTable(u"%VLTsignature: ", kSignature, t.Option(59));

  LONG copies = 0;
  if (t.Integer(43, copies)) t.Count(u"%VLTcopyCount: ", copies);
  const ValueId plex = t.Option(46);
  t.FromTable(u"%VLTrequirements: ", kPlex, plex);

  WriteFinishing(t);

  t.FromTable(u"%VLTrequirements: ", kCollation, t.Option(45));
  const ValueId rotation = t.Option(88);
  if (rotation.IsSet()) {
    const char16_t* degrees = Lookup(kRotation, rotation);
    t.Fixed(u"%VLTrotation: ", degrees ? degrees : u"0");
  }
  t.Shift(u"%VLTxImageShift: ", 95);
  t.Shift(u"%VLTyImageShift: ", 96);
  if (plex != kOneSided) {
    t.Shift(u"%VLTx2ImageShift: ", 97);
    t.Shift(u"%VLTy2ImageShift: ", 98);
  }
  t.FromTable(u"%VLTdisposition: ", kDisposition, t.Option(Under(202, 63)));
  t.FromTable(u"%VLThighlightPrintingColor: ", kHighlightPrinting, t.Option(101));
  t.FromTable(u"%VLThighlightMappingColor: ", kHighlightMapping, t.Option(102));
  t.FromTable(u"%VLThighlightMappingAlgorithm: ", kHighlightAlgorithm, t.Option(103));
  t.FromTable(u"%VLTmismatchedHighlightPrintingColor: ", kMismatchedHighlight, t.Option(104));

  const ValueId paperColour = t.Option(Under(kCollectionMedia, 174));
  if (paperColour.IsSet()) {
    const char16_t* word = Lookup(kPaperColour, paperColour);
    if (word) {
      t.Fixed(u"%VLTdocumentPaperColors: ", word);
    } else {
      t.Value(u"%VLTdocumentPaperColors: ", paperColour.GetValueName());
    }
  }
  WritePaperType(t);
  LONG weight = 0;
  if (t.Integer(Under(kCollectionMedia, 179), weight)) t.Count(u"%VLTpaperType-weight: ", weight);

  t.Fixed(u"%VLTend");
  output.append(t.buffer());
  return true;
}
