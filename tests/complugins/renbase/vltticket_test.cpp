// The "%VLT" text ticket, read back line by line from a real job model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "renbase/renbase.h"
#include "v2core/datamodelmanager.h"
#include "v2util/bytebuffer.h"

namespace {

using ::testing::ElementsAreArray;

// Declares the features the ticket reads (or none, for the empty model).
class TicketSource : public DataSource {
 public:
  explicit TicketSource(std::vector<FeatureId> features) : features_(std::move(features)) {}
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    // An empty list declares nothing, which leaves a model where the ticket has only its defaults
    // to write.
    if (!features_.empty()) integrator.GetFeatureDefinitionInterface().DeclareFeatures(2, features_, true);
    // Runs after the declaration because the callback sets values on features that must exist by
    // then. The test for an empty function is needed: calling an unset std::function throws, and
    // some tests set no callback.
    if (options_) options_(integrator.GetFeatureDefinitionInterface());
  }
  std::function<void(FeatureDefinitionInterface&)> options_;

 private:
  std::vector<FeatureId> features_;
};

// Ids 202, 208, 209 and 210 serve as the outer part of two-step paths built by Under, while the
// others that the tests set are addressed directly. Leaving an id out would make the setters for
// it fail.
const std::vector<FeatureId> kTicketFeatures = {43, 45, 46, 59, 78, 82, 83, 84, 85, 88, 95, 96, 97, 98, 101,
                                                102, 103, 104, 144, 202, 208, 209, 210};

// Ties a source to a manager and wraps the typed setters. The order of use is fixed: assign
// source.options_ if needed, call Populate, set values, then read the ticket. The source is
// declared before the manager, so it is destroyed after it.
struct Model {
  TicketSource source;
  DataModelManager manager{1, CXString(), nullptr, nullptr, false, true};
  explicit Model(std::vector<FeatureId> features = kTicketFeatures) : source(std::move(features)) {}
  void Populate() { manager.PopulateFromSourceData({&source}, false); }
  FeatureServices& fs() { return manager.GetFeatureServices(); }
  // ASSERT_TRUE returns only from this helper, so after a refused value the test is marked failed
  // but carries on. The printed path shows which option was refused.
  void Option(const FeatureIdWithContext& path, int32_t value) {
    ASSERT_TRUE(fs().GetOptionFeature(path).SetValue(ValueId(value), true, false)) << path.ToString().GetAsUtf8();
  }
  // Stores a value whose text is supplied by the caller. Every call uses the same number, 11001,
  // so only the name tells two such values apart.
  void Named(const FeatureIdWithContext& path, const char16_t* name) {
    ASSERT_TRUE(fs().GetOptionFeature(path).SetValue(ValueId::UserNamed(11001, CXString(name)), true, false));
  }
  // Feature 144 is a list, so a new option entry has to be created before a value can be set. A
  // second call would add another entry, not replace the first.
  void Finishing(int32_t value) {
    ASSERT_TRUE(fs().GetListOfValues(144).CreateOptionFeature().SetValue(ValueId(value), true, false));
  }
  void Text(int32_t feature, const char16_t* text) {
    ASSERT_TRUE(fs().GetStringFeature(feature).SetValue(CXString(text), true, false));
  }
  void Integer(const FeatureIdWithContext& path, LONG n) {
    ASSERT_TRUE(fs().GetIntegerFeature(path).SetValue(n, true, false));
  }
  void Shift(int32_t feature, double mm) {
    ASSERT_TRUE(fs().GetDimensionFeature(feature).SetValue(Dimension(mm, kDimensionUnitMillimetre), true, false));
  }
  // Uses EXPECT_TRUE because the ASSERT macros work only in functions that return void. The string
  // is built from a byte range, so a zero byte would not cut it short.
  std::string Ticket() {
    ByteBuffer out;
    EXPECT_TRUE(RenBase::WriteVltJobTicket(manager, out));
    return std::string(out.bytes().begin(), out.bytes().end());
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    const std::string text = Ticket();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    size_t start = 0;
    // Cuts at each newline and drops it, so "a\nb\n" gives "a" and "b". Text behind the last
    // newline would be lost here, which is why the ending is checked first.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(text.substr(start, nl - start));
    }
    // Splitting at '\n' alone would leave a '\r' at the end of a line if the ticket used CR LF
    // endings.
    for (const auto& l : lines) EXPECT_EQ(l.find('\r'), std::string::npos);
    return lines;
  }
};

// The order of the arguments matters: Under(210, 175) is the path 210 then 175.
FeatureIdWithContext Under(int32_t context, int32_t feature) {
  FeatureIdWithContext p(context);
  p.PushFeature(feature);
  return p;
}

const std::vector<std::string> kDefaultFinishing = {"%VLTbinding: None", "%VLTedgeStitching: None",
                                                    "%VLTbookletMaker: False"};

TEST(VltJobTicket, ModelWithoutValuesGivesEightLines) {
  // The empty vector must be passed explicitly, since the default argument would declare
  // kTicketFeatures and the ticket would then also hold a copy count line.
  Model m(std::vector<FeatureId>{});
  m.Populate();
  const std::string ticket = m.Ticket();
  EXPECT_EQ(ticket,
            "%VLTbegin: 001.0300\n%VLTtitle: Default job\n%VLTsenderName: Default Sender\n"
            "%VLTsignature: False\n%VLTbinding: None\n%VLTedgeStitching: None\n%VLTbookletMaker: False\n"
            "%VLTend\n");
  // The lines take 20, 23, 31, 21, 18, 24, 24 and 8 bytes with their newlines, 169 in total. The
  // append test below relies on the same number.
  EXPECT_EQ(ticket.size(), 169u);
}

// The expected lines follow the ticket's own order, not the order of the setter calls. Values that
// must produce no line are set on purpose in several cases, so their absence is part of the check.
TEST(VltJobTicket, ModelsToLines) {
  struct Case {
    const char* name;
    std::function<void(Model&)> set;
    std::vector<std::string> body;  // the lines between sender and "%VLTend"
  } cases[] = {
      {"strings and counts",
       [](Model& m) {
         m.Text(83, u"Bob");
         m.Text(84, u"Hi");
         m.Text(85, u"Start");
         m.Option(59, 5511);
         m.Option(46, 5422);
         // The collation word comes out behind the finishing lines although the duplex word comes
         // before them, so "%VLTrequirements" can appear more than once in a ticket.
         m.Option(45, 5411);
       },
       {"%VLTrecipientName: Bob", "%VLTmessage: Hi", "%VLTjobStartMessage: Start", "%VLTsignature: True",
        "%VLTcopyCount: 1", "%VLTrequirements: duplex(tumble)", "%VLTbinding: None", "%VLTedgeStitching: None",
        "%VLTbookletMaker: False", "%VLTrequirements: uncollated"}},
      {"bypass output hides slip sheets and finishing",
       [](Model& m) {
         // The newline and the quotes are removed, not replaced by blanks, so the name comes out
         // as "TopTray 2".
         m.Named(Under(209, 146), u"Top\nTray \"2\"");
         m.Named(Under(208, 145), u"Blue");
         m.Finishing(6254);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLToutputLocation: FinishingBypass TopTray 2"}},
      {"slip sheets give the finishing defaults",
       [](Model& m) {
         // The name "Blue" does not reach the ticket; that it is set gives the slipSheeting line.
         m.Named(Under(208, 145), u"Blue");
         m.Finishing(6254);
         m.Option(46, 5420);
         m.Option(45, 5410);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTrequirements: simplex", "%VLTrequirements: slipSheeting",
        "%VLTbinding: None", "%VLTedgeStitching: None", "%VLTbookletMaker: False", "%VLTrequirements: collated"}},
      {"rotation, shifts on simplex",
       [](Model& m) {
         m.Option(88, 5602);
         m.Option(46, 5420);
         // Shifts become whole numbers: 12.5 gives 12 and 3.7 gives 4, so the fraction is rounded,
         // not cut off, and a half goes to the even neighbour here.
         m.Shift(95, 12.5);
         m.Shift(96, 3.7);
         // Features 97 and 98 hold values here, yet simplex suppresses the x2 and y2 lines.
         m.Shift(97, 1);
         m.Shift(98, 2);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTrequirements: simplex", "%VLTbinding: None",
        "%VLTedgeStitching: None", "%VLTbookletMaker: False", "%VLTrotation: 180", "%VLTxImageShift: 12",
        "%VLTyImageShift: 4"}},
      {"second-side shifts when not simplex",
       [](Model& m) {
         // Value 5600 still gives a line, "%VLTrotation: 0". Option 46 is left unset, which counts
         // as not simplex, so the second-side shifts appear.
         m.Option(88, 5600);
         m.Shift(97, 1);
         // Another half that goes to the even neighbour: 2.5 gives 2, where rounding up would give
         // 3.
         m.Shift(98, 2.5);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTbinding: None", "%VLTedgeStitching: None",
        "%VLTbookletMaker: False", "%VLTrotation: 0", "%VLTx2ImageShift: 1", "%VLTy2ImageShift: 2"}},
      {"disposition and highlights",
       [](Model& m) {
         m.Finishing(6276);
         m.Option(Under(202, 63), 5532);
         m.Option(101, 5761);  // not in the colour table
         m.Option(102, 5811);
         m.Option(103, 5854);
         m.Option(104, 5901);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTbinding: right", "%VLTedgeStitching: None",
        "%VLTbookletMaker: False", "%VLTdisposition: PRINT&SAVE", "%VLThighlightMappingColor: yellow",
        "%VLThighlightMappingAlgorithm: ColorToHighlight", "%VLTmismatchedHighlightPrintingColor: hold"}},
      {"pre-cut tabs, neither tabs nor drilling",
       [](Model& m) {
         m.Finishing(6252);
         m.Option(Under(210, 174), 6757);
         // The type alone picks the word. The two numbers behind it stay 0 0 because neither 178
         // nor 176 is set.
         m.Option(Under(210, 175), 6803);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTbinding: None", "%VLTedgeStitching: None",
        "%VLTbookletMaker: True", "%VLTdocumentPaperColors: goldenrod", "%VLTpaperType-opacity: opaque",
        "%VLTpaperType-preFinish: PlainPreCutTab 0 0"}},
      {"drilled pre-cut tabs with a count, weight",
       [](Model& m) {
         m.Option(Under(210, 175), 6804);
         // Value 6921 turns the first number of the pre-finish line into 3, and the integer at 176
         // supplies the second, hence "3 5".
         m.Option(Under(210, 178), 6921);
         m.Integer(Under(210, 176), 5);
         m.Integer(Under(210, 179), 90);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTbinding: None", "%VLTedgeStitching: None",
        "%VLTbookletMaker: False", "%VLTpaperType-opacity: opaque", "%VLTpaperType-preFinish: DrilledPreCutTab 3 5",
        "%VLTpaperType-weight: 90"}},
      {"transparency",
       [](Model& m) { m.Option(Under(210, 175), 6801); },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTbinding: None", "%VLTedgeStitching: None",
        "%VLTbookletMaker: False", "%VLTpaperType-opacity: transparency", "%VLTpaperType-preFinish: Plain 0 0"}},
      {"a paper type without a fixed word uses its name",
       [](Model& m) {
         // The "@NAME" in the expected line is swapped for the value's catalogue name in the loop
         // below. The numbers 3 3 show that drilling and tab count are still written for such a
         // type.
         m.Option(Under(210, 175), 6802);
         m.Option(Under(210, 178), 6921);
         m.Integer(Under(210, 176), 3);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTbinding: None", "%VLTedgeStitching: None",
        "%VLTbookletMaker: False", "%VLTpaperType-opacity: opaque", "%VLTpaperType-preFinish: @NAME 3 3"}},
      {"no paper type: tabs and drilling alone give nothing",
       [](Model& m) {
         // Option 175 stays unset, and without it the ticket has no opacity or pre-finish line to
         // carry these two values.
         m.Option(Under(210, 178), 6921);
         m.Integer(Under(210, 176), 3);
       },
       {"%VLTsignature: False", "%VLTcopyCount: 1", "%VLTbinding: None", "%VLTedgeStitching: None",
        "%VLTbookletMaker: False"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(kTicketFeatures);
    // Must be assigned before Populate, which is when the source declares its features.
    m.source.options_ = [](FeatureDefinitionInterface& d) {
      // Offer every value the cases set (the catalogue's features start with none).
      d.SetOptionValues(144, {6252, 6254, 6276}, true);
      d.SetOptionValues(Under(210, 175), {6801, 6802, 6803, 6804}, true);
      d.SetOptionValues(Under(210, 178), {6921}, true);
      d.SetOptionValues(Under(210, 174), {6757}, true);
    };
    m.Populate();
    c.set(m);
    // These three lines are the same for every case because none of them sets the title (78) or
    // the sender (82).
    std::vector<std::string> expected = {"%VLTbegin: 001.0300", "%VLTtitle: Default job",
                                         "%VLTsenderName: Default Sender"};
    for (std::string line : c.body) {
      // Lines that fall back to a model name: the catalogue's name of the value.
      if (auto at = line.find("@NAME"); at != std::string::npos) {
        // The 5 is the length of "@NAME".
        line.replace(at, 5, ValueId(6802).GetValueName().GetAsUtf8());
        // An empty name on both sides would still compare equal, so the name itself is checked
        // too.
        EXPECT_FALSE(ValueId(6802).GetValueName().IsEmpty());
      }
      expected.push_back(line);
    }
    expected.push_back("%VLTend");
    // Compares count, order and content, so one surplus line fails the case.
    EXPECT_THAT(m.Lines(), ElementsAreArray(expected));
  }
}

// Every word of the highlight-colour lines (18, 19), the paper-colour line (22) and the
// fixed pre-finish rows.
TEST(VltJobTicket, ColourAndPreFinishWords) {
  // Value 5761 is left out because it gives no line; the disposition case above covers it.
  const std::vector<std::pair<int32_t, std::string>> printing = {
      {5750, "red"},      {5751, "green"},  {5752, "blue"},  {5753, "cyan"},   {5754, "magenta"},
      {5755, "black"},    {5756, "cardinal"}, {5757, "royal"}, {5758, "ruby"}, {5759, "violet"},
      {5760, "brown"},    {5762, "other"}};
  const std::vector<std::pair<int32_t, std::string>> mapping = {
      {5800, "red"},      {5801, "green"},  {5802, "blue"},  {5803, "cyan"},   {5804, "magenta"},
      {5805, "black"},    {5806, "cardinal"}, {5807, "royal"}, {5808, "ruby"}, {5809, "violet"},
      {5810, "brown"},    {5811, "yellow"}, {5812, "other"}};
  const std::vector<std::pair<int32_t, std::string>> paper = {
      {6750, "noColor"}, {6751, "white"}, {6752, "pink"},   {6753, "yellow"}, {6754, "blue"},   {6755, "green"},
      {6756, "buff"},    {6757, "goldenrod"}, {6758, "red"}, {6759, "gray"},  {6760, "ivory"},  {6761, "orange"}};
  // The ticket's line that starts with `prefix` after one value is set.
  const auto lineOf = [](const std::function<void(Model&)>& set, const std::string& prefix) {
    // A new model for each call keeps one value from influencing the line read for the next.
    Model m(kTicketFeatures);
    m.source.options_ = [](FeatureDefinitionInterface& d) {
      d.SetOptionValues(Under(210, 174), {6750, 6751, 6752, 6753, 6754, 6755, 6756, 6757, 6758, 6759, 6760, 6761},
                        true);
      d.SetOptionValues(Under(210, 175), {6800, 6890}, true);
      d.SetOptionValues(Under(210, 178), {6921}, true);
    };
    m.Populate();
    set(m);
    // Matching at position 0 only keeps "%VLTmismatchedHighlightPrintingColor" from being taken
    // for a line of the shorter prefix.
    for (const std::string& line : m.Lines())
      if (line.rfind(prefix, 0) == 0) return line;
    // A missing line gives an empty string, which then fails the comparison. Both returns must
    // have the type std::string for the lambda's return type to be deduced.
    return std::string();
  };
  for (const auto& [value, word] : printing) {
    // The value is copied into v because a C++17 lambda cannot capture a structured binding by its
    // name.
    EXPECT_EQ(lineOf([v = value](Model& m) { m.Option(101, v); }, "%VLThighlightPrintingColor"),
              "%VLThighlightPrintingColor: " + word);
  }
  for (const auto& [value, word] : mapping) {
    EXPECT_EQ(lineOf([v = value](Model& m) { m.Option(102, v); }, "%VLThighlightMappingColor"),
              "%VLThighlightMappingColor: " + word);
  }
  for (const auto& [value, word] : paper) {
    EXPECT_EQ(lineOf([v = value](Model& m) { m.Option(Under(210, 174), v); }, "%VLTdocumentPaperColors"),
              "%VLTdocumentPaperColors: " + word);
  }
  const struct {
    int32_t type;
    bool drilled;
    const char* preFinish;
  } rows[] = {{6890, false, "Preprinted 0 0"}, {6890, true, "PreprintedDrilled 3 0"}, {6800, false, "Plain 0 0"},
              {6800, true, "PlainDrilled 3 0"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + (row.drilled ? " drilled" : ""));
    EXPECT_EQ(lineOf(
                  [&](Model& m) {
                    m.Option(Under(210, 175), row.type);
                    // Drilling changes both the word and the first number, as in "Plain 0 0"
                    // against "PlainDrilled 3 0".
                    if (row.drilled) m.Option(Under(210, 178), 6921);
                  },
                  "%VLTpaperType-preFinish"),
              std::string("%VLTpaperType-preFinish: ") + row.preFinish);
  }
}

// Outside text can never end its line or start one of its own.
TEST(VltJobTicket, ValuesStayOneLine) {
  Model m;
  m.Populate();
  // Only the quotes and line breaks are dropped. The PJL and "%VLT" text stays, but in the middle
  // of the title line, where it starts nothing.
  m.Text(78, u"Q3 \"final\"\n@PJL SET HOLD=ON\r\n%VLTdisposition: SAVE");
  m.Text(82, u"");
  // The escape character is removed and the rest is kept. The hex escape ends at '%', which is no
  // hex digit.
  m.Text(83, u"\x1B%-12345X@PJL");
  const auto lines = m.Lines();
  // Stops the test before the fixed indexes below could reach past the end.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "%VLTtitle: Q3 final@PJL SET HOLD=ON%VLTdisposition: SAVE");
  EXPECT_EQ(lines[2], "%VLTsenderName: ");  // a value that is empty is not the default
  EXPECT_EQ(lines[3], "%VLTrecipientName: %-12345X@PJL");
  for (const auto& l : lines) {
    EXPECT_EQ(l.rfind("%VLT", 0), 0u) << l;
    // The title does contain "%VLTdisposition", so the check is that no line begins with it.
    EXPECT_NE(l.rfind("%VLTdisposition", 0), 0u) << l;
  }
}

TEST(VltJobTicket, AppendsBehindWhatTheOutputHolds) {
  Model m(std::vector<FeatureId>{});
  m.Populate();
  // The length 4 leaves out the literal's terminating zero, which would otherwise sit between the
  // head and the ticket.
  ByteBuffer out(reinterpret_cast<const BYTE*>("HEAD"), 4);
  EXPECT_TRUE(RenBase::WriteVltJobTicket(m.manager, out));
  ASSERT_EQ(out.getDword(), 4u + 169u);
  // 24 bytes are the 4 of "HEAD" plus the 20 of the first ticket line with its newline, so the old
  // content is kept and no separator is added.
  EXPECT_EQ(std::string(out.bytes().begin(), out.bytes().begin() + 24), "HEAD%VLTbegin: 001.0300\n");
}

}  // namespace
