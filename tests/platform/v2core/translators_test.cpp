// The settings translator (attribute-bytes lists <-> the model), the XML ticket
// translator and the special-pages services.
#include "v2core/translators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "v2core/datamodelmanager.h"
#include "v2core/mediaextensions.h"
#include "v2core/mediahandler.h"
#include "v2core/resolution.h"
#include "v2util/persistentattributes.h"
#include "v2util/xmlparser.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A data source that declares one feature of every kind (and the passcode and fax
// features that the ticket sets treat apart).
class KindsSource : public DataSource {
 public:
  // The thirteen ids declared here are exactly the top-level ids that EveryKind() fills. A setting
  // added there needs its id here as well, because an undeclared feature is refused on import. Ids
  // 202 and 252 are left out on purpose: tests below rely on them being undeclared.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    integrator.GetFeatureDefinitionInterface().DeclareFeatures(
        FeatureIdWithContext(2), {5, 46, 94, 95, 144, 192, 210, 216, 332, 543, 638, 827, 960}, true);
  }
};

// Each test builds its own Model, so no feature value carries over from one test to the next. The
// member order matters: source is constructed before manager and destroyed after it, so the
// address given to manager in the constructor stays valid for the manager's whole life.
struct Model {
  KindsSource source;
  DataModelManager manager{1, CXString(), nullptr, nullptr, false, true};
  Model() { manager.PopulateFromSourceData({&source}, false); }
  DataModelFeatureServices& Services() { return manager.GetFeatureServices(); }
};

// Builds an indexed list by setting the entries one at a time. An empty initializer gives an empty
// list, which the tests use as a collection with no items.
AttributeBytesIndexedList Collection(std::initializer_list<AttributeBytes> entries) {
  AttributeBytesIndexedList list;
  for (const auto& e : entries) list.SetAttributeBytes(e);
  return list;
}

// The two overloads let nested settings be written as they are structured: a plain value goes in
// as it is, while a list is first wrapped in a collection value. Entry(192, Collection({...}))
// therefore needs no explicit AttributeBytesCollectionValue.
AttributeBytes Entry(DWORD feature, const AttributeBytesValue& value) { return AttributeBytes(feature, value); }
AttributeBytes Entry(DWORD feature, const AttributeBytesIndexedList& list) {
  return AttributeBytes(feature, AttributeBytesCollectionValue(list));
}

ByteBuffer Bytes(std::initializer_list<BYTE> b) { return ByteBuffer(std::vector<BYTE>(b).data(), DWORD(b.size())); }

// Lays out three little-endian 32-bit numbers: x, y and a fixed 3. Only the low 16 bits of x and y
// are written, so arguments must lie in 0 to 65535. For 1200 and 600 the bytes are B0 04 00 00, 58
// 02 00 00 and 03 00 00 00.
ByteBuffer ResolutionBlob(int32_t x, int32_t y) {
  const BYTE b[12] = {BYTE(x), BYTE(x >> 8), 0, 0, BYTE(y), BYTE(y >> 8), 0, 0, 3, 0, 0, 0};
  return ByteBuffer(b, 12);
}

// DocProp settings of every kind, in path order, nested collections and lists included.
AttributeBytesIndexedList EveryKind() {
  // Inside the lists 192 and 377 the keys 0 and 1 are item positions, not feature ids; inside the
  // collections 210 and 332 the keys are member features. The two items of 192 differ on purpose:
  // item 0 carries 710 and 855, item 1 only 710, so an import that mixed up items would not
  // survive the comparison.
  return Collection({
      Entry(5, AttributeBytesIntegerValue(3)),
      Entry(46, AttributeBytesOptionValue(5421)),
      Entry(94, AttributeBytesDataBlobValue(ResolutionBlob(1200, 600))),
      Entry(95, AttributeBytesDimensionValue(Dimension(12.5, kDimensionUnitMillimetre))),
      Entry(144, AttributeBytesValueListValue({6254, 6252})),
      Entry(192, Collection({
                     Entry(0, Collection({Entry(710, AttributeBytesOptionValue(7153)),
                                          Entry(855, AttributeBytesOptionValue(9849))})),
                     Entry(1, Collection({Entry(710, AttributeBytesOptionValue(7154))})),
                 })),
      Entry(210, Collection({
                     Entry(164, Collection({Entry(172, AttributeBytesDimensionValue(Dimension(2100, 6))),
                                            Entry(173, AttributeBytesDimensionValue(Dimension(2970, 6)))})),
                     Entry(168, AttributeBytesNewIdValue(11001, CXString(u"Poster"))),
                     Entry(175, AttributeBytesOptionValue(6805)),
                 })),
      Entry(216, AttributeBytesBooleanValue(true)),
      Entry(332, Collection({
                     Entry(345, AttributeBytesStringValue(CXString(u"9,"))),
                     Entry(377, Collection({Entry(0, Collection({Entry(379, AttributeBytesStringValue(
                                                                             CXString(u"Ann"))),
                                                                 Entry(384, AttributeBytesIntegerValue(7))}))})),
                 })),
      Entry(543, AttributeBytesStringValue(CXString(u"Mod\u00e8le & <x>"))),
      Entry(638, AttributeBytesDataBlobValue(Bytes({0x00, 0xFF, 0x10}))),
      Entry(827, AttributeBytesDateTimeValue(UtcTime(2026, 12, 17, 10, 11, 12, 345))),
      Entry(960, AttributeBytesStringValue(CXString(u"1234"))),
  });
}

// ---------------------------------------------------------------------------
// Settings translator
// ---------------------------------------------------------------------------

TEST(AttributeBytesListTranslator, SettingsBlobThroughTheModelAndBackLosesNothing) {
  // The settings travel from list to blob, to a second PersistentAttributes, into the model, out
  // through the translator and into a blob again. Comparing both ends covers the storage format
  // and the translator together.
  PersistentAttributes written;
  written.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), EveryKind());
  const ByteBuffer blob = written.GetPersistentAttributesState();

  Model model;
  AttributeBytesListTranslator translator(model.Services(), 216, 401, 301);
  // Reads from the blob instead of reusing the object that wrote it, so the import sees only what
  // the stored bytes preserve.
  const PersistentAttributes read(blob);
  ASSERT_TRUE(read.IsValid());
  EXPECT_TRUE(translator.ImportSettings(
      read.GetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId()), 5, 1));

  // Spot checks in the model, then the whole list and the whole blob.
  EXPECT_EQ(model.Services().GetOptionFeature({210, 168}).GetValue().GetValueName(), CXString(u"Poster"));
  // Item counts come from the settings alone: the model starts with empty lists, and EveryKind()
  // gives two items to 192 and two values to 144. Position 1 of {6254, 6252} must hold 6252, which
  // shows that the order is kept.
  EXPECT_EQ(model.Services().GetListOfValues(192).GetNumItems(), 2);
  EXPECT_EQ(model.Services().GetListOfValues(144).GetOptionFeature(1).GetValue(), 6252);
  // A collection that the settings carry is set, as a list is (the fax recipients are
  // stored only into fax settings that are set); one they do not carry is not.
  EXPECT_TRUE(model.Services().GetFeature(332).IsSpecified());
  EXPECT_FALSE(model.Services().GetFeature(202).IsSpecified());

  const AttributeBytesIndexedList exported = translator.ExportSettings();
  // Equality in both directions matters here: a lost entry and an extra one, such as an unset
  // feature written with a default, would both fail. The dump shows which entry differs.
  EXPECT_EQ(exported, EveryKind()) << exported.Dump(true).GetAsUtf8();
  PersistentAttributes again;
  again.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), exported);
  // Comparing the bytes is stricter than comparing the lists, since the same settings must also
  // serialise to the same stored form.
  EXPECT_EQ(again.GetPersistentAttributesState(), blob);
}

TEST(AttributeBytesListTranslator, ImportReplacesWholeLists) {
  Model model;
  AttributeBytesListTranslator translator(model.Services(), 216, 401, 301);
  ASSERT_TRUE(translator.ImportSettings(AttributeBytesRawList(EveryKind()), 5, 1));
  // Both references are taken once, after the first import, and reused after the two later ones.
  // The test thus also requires that a ListOfValuesRef keeps following its list when an import
  // replaces the contents.
  ListOfValuesRef values = model.Services().GetListOfValues(144);
  ListOfValuesRef trays = model.Services().GetListOfValues(192);
  ASSERT_EQ(values.GetNumItems(), 2);
  ASSERT_EQ(trays.GetNumItems(), 2);

  // The second import carries fewer items than the model holds. Merging by position would leave
  // two items in each list, so the counts of 1 below prove that the old tail is removed.
  ASSERT_TRUE(translator.ImportSettings(
      AttributeBytesRawList(Collection({
          Entry(144, AttributeBytesValueListValue({6255})),
          Entry(192, Collection({Entry(0, Collection({Entry(710, AttributeBytesOptionValue(7155))}))})),
      })),
      5, 1));
  EXPECT_EQ(values.GetNumItems(), 1);
  EXPECT_EQ(values.GetOptionFeature(0).GetValue(), 6255);
  EXPECT_EQ(trays.GetNumItems(), 1);
  EXPECT_EQ(trays.GetListOfFeatures(0).GetOptionFeature(710).GetValue(), 7155);
  // Item 0 had 855 set to 9849 by the first import. The new item 0 brings only 710, so a leftover
  // 9849 would mean that the old item was updated in place instead of replaced.
  EXPECT_EQ(trays.GetListOfFeatures(0).GetOptionFeature(855).GetValue(), ValueId::kNotSet);  // not imported

  // An empty list in the settings is a value of its own and clears the list in the model. That the
  // result is zero items, not the single item of the previous import, separates it from an import
  // that ignores empty lists.
  ASSERT_TRUE(translator.ImportSettings(
      AttributeBytesRawList(Collection({Entry(144, AttributeBytesValueListValue({})), Entry(192, Collection({}))})),
      5, 1));
  EXPECT_EQ(values.GetNumItems(), 0);
  EXPECT_EQ(trays.GetNumItems(), 0);
}

TEST(AttributeBytesListTranslator, UnusableEntriesAreSkippedAndReported) {
  Model model;
  AttributeBytesListTranslator translator(model.Services(), 216, 401, 301);
  // A raw list takes the entries one after another, bad ones included. The single good entry comes
  // last, so it arrives only if the import carries on after every failure before it.
  AttributeBytesRawList list;
  list.Add(Entry(9998, AttributeBytesIntegerValue(1)));                       // no such feature
  list.Add(Entry(252, AttributeBytesOptionValue(7721)));                       // not declared
  list.Add(Entry(5, AttributeBytesStringValue(CXString(u"three"))));          // wrong kind
  list.Add(Entry(94, AttributeBytesDataBlobValue(Bytes({1, 2, 3}))));         // no resolution
  // Feature 46 is declared at the top level, so the id alone is not the problem: it has to be a
  // member of the collection that holds it.
  list.Add(Entry(210, Collection({Entry(46, AttributeBytesOptionValue(5421))})));  // 46 is no member
  list.Add(Entry(192, Collection({Entry(3, Collection({}))})));                  // item 3 of none
  list.Add(Entry(216, AttributeBytesBooleanValue(true)));                      // fine
  // False means that at least one entry was skipped, not that nothing was imported. A caller
  // cannot take it as a sign that the model is unchanged.
  EXPECT_FALSE(translator.ImportSettings(list));

  // Only the good entry arrived.
  const AttributeBytesIndexedList exported = translator.ExportSettings();
  // The export must hold 216 and nothing else. The rejected entries for 210 and 192 may not leave
  // even an empty collection or list behind.
  EXPECT_EQ(exported, Collection({Entry(216, AttributeBytesBooleanValue(true))})) << exported.Dump(true).GetAsUtf8();

  // A malformed list imports nothing.
  const BYTE junk[] = {'A', 'B', 'L', '1', 9, 0, 0, 0};
  EXPECT_FALSE(translator.ImportSettings(AttributeBytesRawList(junk, sizeof junk)));
  // The ids come back in constructor order: position 0 is 216, position 1 is 401 and position 2 is
  // 301. The failed import has not disturbed them.
  EXPECT_EQ(translator.GetId(0), 216);
  EXPECT_EQ(translator.GetId(2), 301);
}

// ---------------------------------------------------------------------------
// XML ticket
// ---------------------------------------------------------------------------

const char16_t kHostile[] = u"</feature><x a=\"1\">&amp;'\u0001\u001b\nend\u00fc";
// What kHostile must become inside an element. The five markup characters turn into entities, so a
// literal &amp; becomes &amp;amp;. U+0001, U+001B and the line feed disappear, and U+00FC is
// written as its two UTF-8 bytes C3 BC.
const char kHostileEscaped[] = "&lt;/feature&gt;&lt;x a=&quot;1&quot;&gt;&amp;amp;&apos;end\xC3\xBC";

// A small job: one feature of most kinds, a passcode and a fax number.
void FillSmallJob(FeatureServices& s) {
  // The passcode 960 and the fax number 332.345 are set so that tests can prove their absence;
  // without them those checks would pass on an empty model. List 144 is filled last although its
  // path sorts before 210, so the golden ticket also shows that output follows path order and not
  // the order of setting.
  s.GetIntegerFeature(5).SetValue(2);
  s.GetOptionFeature(46).SetValue(ValueId(5421));
  s.GetStringFeature(543).SetValue(CXString(kHostile));
  s.GetDimensionFeature({210, 164, 172}).SetValue(Dimension(215.9, kDimensionUnitMillimetre));
  s.GetOptionFeature({210, 175}).SetValue(ValueId(6805));
  s.GetBytesFeature(638).SetValue(Bytes({0xAB, 0x01}));
  s.GetStringFeature(960).SetValue(CXString(u"1234"));
  s.GetStringFeature({332, 345}).SetValue(CXString(u"9"));
  ListOfValuesRef finishing = s.GetListOfValues(144);
  finishing.CreateOptionFeature().SetValue(ValueId(6254));
  finishing.CreateOptionFeature().SetValue(ValueId(6252));
}

// The length is passed explicitly because the buffer is not a C string; a zero byte inside would
// be kept and would show up in a comparison.
std::string Text(const ByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getLpbyte()), b.getDword()); }

TEST(AttributeTranslatorForXml, SmallJobGivesTheGoldenTicket) {
  Model model;
  FillSmallJob(model.Services());
  AttributeTranslatorForXml translator(model.Services(), kFeatureSetJob);
  ByteBuffer out;
  // The last argument asks for the XML declaration line. In the expected text 215.9 mm appears as
  // 2159, in tenths of a millimetre, bytes appear as upper-case hex, and list items carry their
  // position in brackets, as in 144[0].
  ASSERT_TRUE(translator.ExportToBuffer(out, kXmlEncodingForm1, true));
  const std::string expected = std::string(
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<job-ticket feature-set=\"218\" form=\"1\">\n"
                                   "<feature path=\"5\">2</feature>\n"
                                   "<feature path=\"46\">") +
                               "DuplexFlipLong" +  // the catalogue's name of 5421
                               "</feature>\n"
                               "<feature path=\"144[0]\">StapleTopLeft</feature>\n"
                               "<feature path=\"144[1]\">BookletMaker</feature>\n"
                               "<feature path=\"210.164.172\">2159</feature>\n"
                               "<feature path=\"210.175\"><media-type syntax=\"keyword\">Labels</media-type></feature>\n"
                               "<feature path=\"543\">" +
                               kHostileEscaped +
                               "</feature>\n"
                               "<feature path=\"638\">AB01</feature>\n"
                               "</job-ticket>\n";
  EXPECT_EQ(Text(out), expected);
}

TEST(AttributeTranslatorForXml, ParsesBackWithoutPasscodesAndWithTheHostileTextIntact) {
  Model model;
  FillSmallJob(model.Services());
  for (LONG encoding : {kXmlEncodingForm1, kXmlEncodingForm2}) {
    SCOPED_TRACE(encoding);
    ByteBuffer out;
    ASSERT_TRUE(AttributeTranslatorForXml(model.Services(), kFeatureSetJob).ExportToBuffer(out, encoding, true));
    const std::string text = Text(out);
    EXPECT_THAT(text, HasSubstr("form=\"" + std::to_string(encoding) + "\""));
    EXPECT_THAT(text, Not(HasSubstr("1234")));  // F 960
    // The pattern has no closing quote, so it catches 332 itself and also every path below it,
    // such as 332.345.
    EXPECT_THAT(text, Not(HasSubstr("path=\"332")));
    EXPECT_THAT(text, HasSubstr("media-type syntax=\"keyword\""));

    const XmlDomDocument doc = MicrosoftXmlParser(CXString(u"ticket")).parseBuffer(out.getLpbyte(), out.getDword());
    ASSERT_TRUE(doc.IsValid()) << doc.GetErrorText().GetAsUtf8();
    const XmlDomNode root = doc.GetDocumentElement();
    EXPECT_EQ(root.GetNodeName(), CXString(u"job-ticket"));
    // Eight elements are left: 5, 46, 144[0], 144[1], 210.164.172, 210.175, 543 and 638. The index
    // 6 used next counts from zero in that order and so selects 543; a feature added to the small
    // job before it shifts the index.
    EXPECT_EQ(root.GetNumberOfElementNodes(), 8u);
    // The hostile string comes back as written, less its control characters.
    EXPECT_EQ(root.FindNamedChildElementNodeRecursive(CXString(u"feature"), 6).GetTextValue().GetAsUtf8(),
              CXString(u"</feature><x a=\"1\">&amp;'end\u00fc").GetAsUtf8());
    EXPECT_EQ(root.FindNamedChildElementNodeRecursive(CXString(u"media-type")).GetTextValue().GetAsUtf8(), "Labels");
  }
}

TEST(AttributeTranslatorForXml, FeatureSetsAndRefusals) {
  Model model;
  FillSmallJob(model.Services());
  ByteBuffer fax;
  ASSERT_TRUE(AttributeTranslatorForXml(model.Services(), kFeatureSetFax).ExportToBuffer(fax, 1, false));
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // check. It fails if a declaration line comes first.
  EXPECT_EQ(Text(fax).rfind("<job-ticket feature-set=\"228\" form=\"1\">\n", 0), 0u);  // no declaration
  EXPECT_THAT(Text(fax), HasSubstr("<feature path=\"332.345\">9</feature>"));
  EXPECT_THAT(Text(fax), Not(HasSubstr("1234")));

  // The buffer starts with one byte so that the final comparison can tell an untouched buffer from
  // one that was cleared or partly written before the refusal.
  ByteBuffer out = Bytes({'x'});
  // Two separate reasons to refuse: encoding 3 is neither of the two forms, and 219 is not a known
  // feature set. Each call keeps its other argument valid.
  EXPECT_FALSE(AttributeTranslatorForXml(model.Services(), kFeatureSetJob).ExportToBuffer(out, 3, true));
  EXPECT_FALSE(AttributeTranslatorForXml(model.Services(), 219).ExportToBuffer(out, 1, true));
  EXPECT_EQ(out, Bytes({'x'}));  // untouched

  struct Case {
    LONG set;
    int32_t feature;
    bool included;
  };
  // In set 218 the fax ids 332, 377 and 384 are out while 385 is in, which fixes where the
  // exclusion stops. Set 228 takes 332 and 380. Both sets leave out 960 and 965, and the unknown
  // set 300 includes nothing, not even the ordinary feature 46.
  const Case cases[] = {{218, 46, true},  {218, 960, false}, {218, 965, false}, {218, 332, false},
                        {218, 377, false}, {218, 384, false}, {218, 385, true},  {228, 332, true},
                        {228, 380, true},  {228, 960, false}, {228, 965, false}, {300, 46, false}};
  for (const auto& c : cases)
    EXPECT_EQ(AttributeTranslatorForXml::SetIncludes(c.set, c.feature), c.included) << c.set << " " << c.feature;
}

// ---------------------------------------------------------------------------
// The model's extensions
// ---------------------------------------------------------------------------

TEST(MediaDataModelExtensions, HandOutTheMediaHandlerTranslatorsAndSpecialPages) {
  Model model;
  auto extensions = CreateMediaDataModelExtensions(model.manager);
  ASSERT_NE(extensions->GetMediaHandler(), nullptr);
  EXPECT_EQ(extensions->GetMediaHandler()->GetPageSize(ValueId(6436)).GetMsId(), 9);

  // The create calls return raw pointers that the caller owns, so they go straight into a
  // unique_ptr.
  std::unique_ptr<AttributeTranslatorForXml> ticket(extensions->CreateVpifTranslator(model.Services(), 228));
  ASSERT_NE(ticket, nullptr);
  EXPECT_EQ(ticket->GetFeatureSet(), 228);
  std::unique_ptr<AttributeBytesListTranslator> settings(
      extensions->CreateSettingsTranslator(model.Services(), 216, 401, 301));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetId(1), 401);

  // Unlike the translators, the special-pages object is only borrowed; it is not deleted here and
  // is used while extensions is alive.
  SpecialPagesServices* special = extensions->GetSpecialPagesServices();
  ASSERT_NE(special, nullptr);
  // Two calls must count as two: the counter starts at zero for new extensions, and a repeated
  // call is not folded into the first.
  special->MakePrintInstructionAdjustments();
  special->MakePrintInstructionAdjustments();
  EXPECT_EQ(special->GetAdjustmentCallCount(), 2);
}

}  // namespace
