// tamrix-print's command line: what parses, what is refused with which line, the output
// name, and the nearest names offered for a mistyped one.
#include "arguments.h"

#include <gtest/gtest.h>

#include "nearestnames.h"

namespace {

using tamrixprint::Options;
using tamrixprint::ParseArguments;

TEST(TamrixPrintArguments, ParsesOptionsInputsAndSettings) {
  Options o;
  std::string error;
  // Values come both as a separate argument and joined with "=", and options, inputs and settings
  // are mixed, so the order on the command line must not matter. "168=6430" shows that a setting
  // may be given by number as well as by name.
  ASSERT_TRUE(ParseArguments({"--model", "KP07", "a.pdf", "Duplex=DuplexFlipLong", "--pdl=pclxl", "-o", "out.prn",
                              "dir/x=y.pbm", "168=6430", "--", "--odd.pdf"},
                             &o, &error))
      << error;
  EXPECT_EQ(o.model, "KP07");
  EXPECT_EQ(o.pdl, unidrv::JobPdl::PclXl);
  EXPECT_EQ(o.output, "out.prn");
  // A NAME=VALUE whose name could be part of a path is a file; after "--" everything is.
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.pdf", "dir/x=y.pbm", "--odd.pdf"}));
  // The size check is fatal because the lines below index into the vector; they also pin that
  // settings keep command-line order.
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[0], (std::pair<std::string, std::string>{"Duplex", "DuplexFlipLong"}));
  EXPECT_EQ(o.settings[1], (std::pair<std::string, std::string>{"168", "6430"}));

  // The same Options object is passed again while still filled from the first parse, so this holds
  // only if parsing resets every field checked here.
  ASSERT_TRUE(ParseArguments({}, &o, &error));
  EXPECT_TRUE(o.inputs.empty() && o.settings.empty() && o.model.empty() && !o.pdl);
  ASSERT_TRUE(ParseArguments({"--list-settings=GN03"}, &o, &error));
  EXPECT_EQ(o.listSettingsModel, "GN03");
}

TEST(TamrixPrintArguments, RefusesMalformedCommandLinesWithOneLine) {
  // Messages are compared whole. An empty value counts as a missing one, and a repeat is caught
  // across spellings: -o followed by --output is reported under the long name.
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate' (see tamrix-print --help)"},
      {{"--model"}, "--model needs a value"},
      {{"--model="}, "--model needs a value"},
      {{"-o"}, "-o needs a value"},
      {{"--pdl", "pcl6"}, "--pdl takes pcl5 or pclxl, not 'pcl6'"},
      {{"--pdl", "pcl5", "--pdl", "pclxl"}, "--pdl given twice"},
      {{"-o", "a", "--output", "b"}, "--output given twice"},
      {{"=Simplex"}, "setting '=Simplex' names no feature"},
      {{"Duplex="}, "setting 'Duplex' has no value"},
      {{"Duplex=Simplex", "Duplex=DuplexFlipLong"}, "setting 'Duplex' given twice"},
      {{"--list-models=yes"}, "--list-models takes no value"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseArguments(c.args, &o, &error)) << c.line;
    EXPECT_EQ(error, c.line);
  }
}

TEST(TamrixPrintArguments, OutputIsNamedAfterTheFirstInput) {
  Options o;
  EXPECT_EQ(tamrixprint::DefaultOutputPath(o), "sample.prn");
  o.inputs = {"docs/report.pdf", "b.pbm"};
  EXPECT_EQ(tamrixprint::DefaultOutputPath(o), "docs/report.prn");
  o.inputs = {"noextension"};
  EXPECT_EQ(tamrixprint::DefaultOutputPath(o), "noextension.prn");
  // The input stays set, so this shows that an explicit output name wins over the derived one.
  o.output = "x/y.bin";
  EXPECT_EQ(tamrixprint::DefaultOutputPath(o), "x/y.bin");
}

TEST(TamrixPrintArguments, NearestNamesByEditDistance) {
  // One inserted "e" gives 1; letter case costs nothing, and an empty string costs one insertion
  // per letter.
  EXPECT_EQ(tamrixprint::EditDistance("Duplx", "Duplex"), 1u);
  EXPECT_EQ(tamrixprint::EditDistance("duplex", "DUPLEX"), 0u);
  EXPECT_EQ(tamrixprint::EditDistance("", "abc"), 3u);
  const std::vector<std::string> known = {"Duplex", "PageSize", "Resolution", "Stapling", "PrintLanguage"};
  EXPECT_EQ(tamrixprint::NearestNames("Duplx", known), (std::vector<std::string>{"Duplex"}));
  EXPECT_EQ(tamrixprint::NearestNames("pagesise", known), (std::vector<std::string>{"PageSize"}));
  EXPECT_TRUE(tamrixprint::NearestNames("Colour", known).empty());
  // GN03, GN13, GN33 and GN30 are all one insertion away from GN3, so the offer stops at three and
  // ties keep the order of the list. KP03 is three edits away.
  EXPECT_EQ(tamrixprint::DidYouMean("GN3", {"GN03", "GN13", "GN33", "KP03", "GN30"}),
            " (did you mean GN03, GN13 or GN33?)");
  EXPECT_EQ(tamrixprint::DidYouMean("zzzzzz", known), "");
}

}  // namespace
