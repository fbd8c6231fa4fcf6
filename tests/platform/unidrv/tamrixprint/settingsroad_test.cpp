// What a user sets on tamrix-print's command line reaches the printer: through the
// driver's data model and devmode mapping the public fields, the core driver's options and
// the settings lists agree, so each family's writers find the setting where they read it.
// Streams are decoded and compared line by line with the model's default job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "jobframe.h"
#include "tamrixprintrun.h"
#include "settings.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"

namespace {

using tamrix_test::PluginPath;

// The job's lines outside raster data, offsets dropped, in stream order.
std::vector<std::string> CommandLines(const tamrix_test::DecodedStream& decoded) {
  static const std::regex kRaster(R"(^(ESC \*b|ESC \*r|ESC \*p|ReadImage|BeginImage|EndImage))");
  std::vector<std::string> lines;
  std::istringstream dump(decoded.Dump());
  for (std::string line; std::getline(dump, line);) {
    line = std::regex_replace(line, std::regex(R"(^@[0-9]+ )"), "");
    if (!std::regex_search(line, kRaster)) lines.push_back(line);
  }
  return lines;
}

// Lines of `job` that the default job does not have (as a multiset).
std::vector<std::string> Added(std::vector<std::string> job, std::vector<std::string> base) {
  std::sort(job.begin(), job.end());
  std::sort(base.begin(), base.end());
  std::vector<std::string> out;
  std::set_difference(job.begin(), job.end(), base.begin(), base.end(), std::back_inserter(out));
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += "  " + l + "\n";
  return text;
}

class SettingsRoad : public tamrix_test::InOwnFolder {
 protected:
  // Runs tamrix-print; the decoded stream of a job that succeeded.
  int Run(std::vector<std::string> args, tamrix_test::DecodedStream* decoded = nullptr) {
    out_.str({});
    err_.str({});
    std::filesystem::remove("job.prn");
    args.insert(args.begin(), {"-o", "job.prn"});
    const int rc = tamrixprint::RunTamrixPrint(args, out_, err_, false, PluginPath());
    if (rc == 0 && decoded) {
      std::ifstream in("job.prn", std::ios::binary);
      const tamrix_test::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      *decoded = tamrix_test::Decode(bytes);
      EXPECT_TRUE(decoded->ok()) << decoded->Dump();
    }
    return rc;
  }
  std::vector<std::string> Lines(const std::vector<std::string>& args) {
    tamrix_test::DecodedStream decoded;
    EXPECT_EQ(Run(args, &decoded), 0) << err_.str();
    return CommandLines(decoded);
  }

  // Each row's job adds its lines to its model's default job.
  struct SettingsRow {
    const char* model;
    std::vector<std::string> settings;
    std::vector<std::string> expected;  // lines the job adds to the model's default job
  };
  template <size_t N>
  void ExpectAdded(const SettingsRow (&rows)[N]) {
    std::map<std::string, std::vector<std::string>> defaults;
    for (const SettingsRow& row : rows) {
      std::string trace = row.model;
      for (const std::string& s : row.settings) trace += " " + s;
      SCOPED_TRACE(trace);
      if (!defaults.count(row.model)) defaults[row.model] = Lines({"--model", row.model});
      std::vector<std::string> args = {"--model", row.model};
      args.insert(args.end(), row.settings.begin(), row.settings.end());
      const std::vector<std::string> added = Added(Lines(args), defaults[row.model]);
      for (const std::string& line : row.expected)
        EXPECT_NE(std::find(added.begin(), added.end(), line), added.end()) << line << " not among\n" << Joined(added);
    }
  }

  std::ostringstream out_, err_;
};

TEST_F(SettingsRoad, PublicFieldsPrivateOptionsAndNestedSettingsReachTheirWriters) {
  const SettingsRow rows[] = {
      // dmDuplex, which the family's page settings read.
      {"GN03", {"Duplex=DuplexFlipLong"}, {"ESC &l1S"}},
      {"GN03", {"Duplex=DuplexFlipShort"}, {"ESC &l2S"}},
      // dmOrientation.
      {"GN03", {"Orientation=Landscape"}, {"ESC &l1O"}},
      // The job type and passcode in the settings list, the copies in dmCopies.
      {"GN34",
       {"JobType=Secure", "CopyCount=3", "JobPasscode=1234"},
       {"PJL @PJL SET QTY=3", "PJL @PJL VSECUREJOB", "PJL @PJL VJOBPASSWORD = 1234"}},
      // The media type nested in the job's media collection (477/210/175).
      {"GN07", {"MediaType=HeavyPaper"}, {"PJL @PJL SET JOBATTR=\"@APSP=THICK\""}},
  };
  ExpectAdded(rows);
}

TEST_F(SettingsRoad, AColourModelTakesItsColourBranch) {
  // The capability groups travel in the DEVMODE, so the spooler's side answers the colour
  // question and the colour-device print-mode lines follow.
  const std::vector<std::string> mono = Lines({"--model", "GN01"});
  const std::vector<std::string> colour = Lines({"--model", "GN02"});
  std::vector<std::string> added = Added(colour, mono);
  added.erase(std::remove_if(added.begin(), added.end(),
                             [](const std::string& l) { return l.find("MTKVer") != std::string::npos; }),
              added.end());
  EXPECT_NE(std::find(added.begin(), added.end(), "PJL @PJL SET ECONOMODE=OFF"), added.end()) << Joined(added);
}

TEST_F(SettingsRoad, VcptPictureFrameFollowsThePaper) {
  struct Row {
    const char* paper;
    double x, y;  // decipoints
  };
  for (const Row& row : {Row{"A4", 5952, 8418}, Row{"Letter", 6120, 7920}, Row{"A3", 8418, 11905}}) {
    SCOPED_TRACE(row.paper);
    tamrix_test::DecodedStream decoded;
    ASSERT_EQ(Run({"--model", "GN12", std::string("PageSize=") + row.paper}, &decoded), 0) << err_.str();
    const auto x = decoded.Commands("*c", 'X');
    const auto y = decoded.Commands("*c", 'Y');
    ASSERT_FALSE(x.empty());
    ASSERT_FALSE(y.empty());
    EXPECT_EQ(x.front()->value, row.x);
    EXPECT_EQ(y.front()->value, row.y);
  }
}

TEST_F(SettingsRoad, FamilyJobAttributeHeaderNamesTheJobsResolution) {
  // Family 8433 names the resolution from the print mode; GN07 keeps the two together.
  struct Row {
    const char* pdl;
    std::vector<std::string> settings;
    const char* line;
  };
  const Row rows[] = {
      {"pclxl", {}, "@PJL SET RESOLUTION=600"},
      {"pclxl", {"Resolution=600"}, "@PJL SET RESOLUTION=600"},
      {"pclxl", {"Resolution=1200"}, "@PJL SET RESOLUTION=1200"},
      {"pclxl", {"PrintMode=HighResolution"}, "@PJL SET RESOLUTION=1200"},
      {"pclxl", {"PrintMode=Draft"}, "@PJL SET RESOLUTION=600"},
      {"pcl5", {"Resolution=1200"}, "@PJL SET RESOLUTION=1200"},
      {"pcl5", {}, "@PJL SET RESOLUTION=600"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"--model", "GN07", "--pdl", row.pdl};
    args.insert(args.end(), row.settings.begin(), row.settings.end());
    std::string trace;
    for (const std::string& a : args) trace += a + " ";
    SCOPED_TRACE(trace);
    tamrix_test::DecodedStream decoded;
    ASSERT_EQ(Run(args, &decoded), 0) << err_.str();
    std::vector<std::string> resolutions;
    for (const tamrix_test::StreamItem& item : decoded.items)
      if (item.kind == tamrix_test::ItemKind::Pjl && item.text.find("RESOLUTION") != std::string::npos)
        resolutions.push_back(item.text);
    EXPECT_EQ(resolutions, std::vector<std::string>{row.line});
  }
  // A print mode and a resolution that disagree are refused.
  EXPECT_EQ(Run({"--model", "GN07", "Resolution=1200", "PrintMode=Standard"}), 2);
  EXPECT_EQ(Run({"--model", "GN07", "Resolution=600", "PrintMode=HighResolution"}), 2);
}

TEST_F(SettingsRoad, EveryJobAttributeHeaderModelNamesTheJobsResolution) {
  // Every model of family 8433, in both PDLs, at every resolution it offers: the header's
  // resolution lines say the resolution the pages are made at (the PCL 5 resolution escape,
  // the PCL XL session's units). The L dialect (KP20) names a resolution only for a print
  // mode, which neither KP20 nor its variant offers, and a VCPT job (KP31) names none.
  static const std::regex kResolutionLine(R"(RESOLUTION ?= ?(\d+))");
  int checked = 0;
  for (const std::string& id : tamrixprint::ListModelIds()) {
    tamrixprint::ModelFacts model;
    std::string error;
    ASSERT_TRUE(tamrixprint::LoadModel(id, &model, &error)) << error;
    if (model.family != 8433) continue;
    const tamrixprint::OfferedSetting* resolution = model.Find(94);
    ASSERT_NE(resolution, nullptr) << id;
    const bool namesNone = id == "KP20" || id == "KP20-mono" || id == "KP31";
    for (unidrv::JobPdl pdl : model.pdls) {
      for (int32_t dpi : resolution->values) {
        const bool xl = pdl == unidrv::JobPdl::PclXl;
        SCOPED_TRACE(id + (xl ? " pclxl " : " pcl5 ") + std::to_string(dpi));
        tamrix_test::DecodedStream decoded;
        ASSERT_EQ(Run({"--model", id, "--pdl", xl ? "pclxl" : "pcl5", "Resolution=" + std::to_string(dpi)}, &decoded),
                  0)
            << err_.str();
        if (xl) {
          const auto sessions = decoded.Operators("BeginSession");
          ASSERT_EQ(sessions.size(), 1u);
          const tamrix_test::XlAttribute* units = sessions.front()->Find("UnitsPerMeasure");
          ASSERT_NE(units, nullptr);
          EXPECT_EQ(units->value.Num(0), dpi);
        } else {
          const auto escapes = decoded.Commands("*t", 'R');
          ASSERT_FALSE(escapes.empty());
          for (const tamrix_test::PclCommand* e : escapes) EXPECT_EQ(e->Int(), dpi);
        }
        std::vector<int> named;
        for (const tamrix_test::StreamItem& item : decoded.items) {
          std::smatch m;
          if (item.kind == tamrix_test::ItemKind::Pjl && std::regex_search(item.text, m, kResolutionLine))
            named.push_back(std::stoi(m[1]));
        }
        EXPECT_EQ(named, namesNone ? std::vector<int>{} : std::vector<int>{dpi});
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(SettingsRoad, AnInputTrayReachesThePaperSourceCommand) {
  // The DEVMODE's bin carries the tray; each family's source table turns it into its command.
  struct Row {
    const char* model;
    const char* tray;
    const char* escape;
  };
  for (const Row& row : {Row{"GN03", "Tray1", "&l1H"}, Row{"GN03", "Tray2", "&l4H"}, Row{"GN03", "BypassTray", "&l2H"},
                         Row{"GN01", "Tray1", "&l4H"}, Row{"GN05", "Lower", "&l4H"}}) {
    SCOPED_TRACE(std::string(row.model) + " " + row.tray);
    tamrix_test::DecodedStream decoded;
    ASSERT_EQ(Run({"--model", row.model, std::string("InputTray=") + row.tray}, &decoded), 0) << err_.str();
    const auto sources = decoded.Commands("&l", 'H');
    ASSERT_FALSE(sources.empty()) << decoded.Dump();
    EXPECT_EQ(sources.back()->Text(), row.escape);
  }
}

TEST_F(SettingsRoad, TheJobCarriesItsOwnerAndDocument) {
  tamrix_test::DecodedStream decoded;
  ASSERT_EQ(Run({"--model", "GN34", "-U", "alice", "-t", "Quarterly report"}, &decoded), 0) << err_.str();
  const std::vector<std::string> lines = CommandLines(decoded);
  for (const char* line : {"PJL @PJL VJAUSERNAME = \"alice\"", "PJL @PJL VJAFILENAME = \"Quarterly report\"",
                           "PJL @PJL JOB NAME = \"Quarterly report\""})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << Joined(lines);
}

TEST_F(SettingsRoad, TheTicketSwitchPrintsTheTicketFirst) {
  tamrix_test::DecodedStream decoded;
  ASSERT_EQ(Run({"JobTicket=true"}, &decoded), 0) << err_.str();
  ASSERT_FALSE(decoded.items.empty());
  EXPECT_EQ(decoded.items.front().kind, tamrix_test::ItemKind::Text) << decoded.Dump();
  EXPECT_NE(decoded.JobTicket().find("<feature path=\"286\">true</feature>"), std::string::npos)
      << decoded.JobTicket();
  ASSERT_EQ(Run({}, &decoded), 0) << err_.str();
  EXPECT_TRUE(decoded.JobTicket().empty());
}

// ---- Finishing positions, the saved job's name and the ticket's form.

// Finishing positions go into the job's finishing list, one item per kind, and each family
// sends them in its own words; the saved job's name reaches the lines that name a held job.
TEST_F(SettingsRoad, FinishingPositionsAndSavedJobNamesReachTheirWriters) {
  const SettingsRow rows[] = {
      {"GN01", {"Punch=ThreeHoles"}, {"PJL @PJL SET VPUNCH=ON", "PJL @PJL SET VPUNCHHOLES=3"}},
      {"GN01", {"Staple=DualLeft"}, {"PJL @PJL SET FINISH=STAPLEDUAL"}},
      {"GN03",
       {"Staple=TopLeft", "Punch=TwoHoles", "Fold=ZFoldLeft"},
       {"PJL @PJL COMMENT VLTSTAPLE=PORTRAIT;", "PJL @PJL COMMENT OID_ATT_PUNCH 2;",
        "PJL @PJL COMMENT OID_ATT_FOLD OID_VAL_FOLD_ZFOLD;"}},
      {"GN09", {"Punch=FourHoles", "Fold=BiFold"},
       {"PJL @PJL COMMENT OID_ATT_PUNCH 4;", "PJL @PJL COMMENT OID_ATT_BOOKLET OID_VAL_BOOKLET_NOSTAPLE;"}},
      // On A4 the edge the user prefers places the row of staples and the holes.
      {"GN07",
       {"Staple=DualLeft", "Punch=FourHoles", "Fold=LetterZFoldOutside"},
       {"PJL @PJL SET FINISH=ON", "PJL @PJL SET STAPLE=LEFTDUAL", "PJL @PJL SET PUNCH=LEFT",
        "PJL @PJL SET JOBATTR=\"@PNHN=FOUR\"", "PJL @PJL SET JOBATTR=\"@FOLD=LETTERZFOLDOUTSIDE\""}},
      {"GN08", {"Staple=DualLeft", "Punch=TwoHoles", "FinishingEdge=TopEdge"},
       {"PJL @PJL SET STAPLE=TOPDUAL", "PJL @PJL SET PUNCH=TOP"}},
      // The saved job's name, kept in the job's saved-job entry (202/203/65).
      {"GN01", {"JobType=Saved", "SavedJobName=Minutes"}, {"PJL @PJL JOB NAME = \"Minutes\""}},
      {"GN07", {"JobType=Proof", "SavedJobName=Minutes"}, {"PJL @PJL SET JOBNAME=\"Minutes\""}},
  };
  ExpectAdded(rows);
}

// The ticket's form is a property of the printer: with the ticket on, the job starts with
// the text ticket or the XML ticket as the printer is set, a job that does not name it
// keeps the printer's, and the next job that says otherwise sets it back.
TEST_F(SettingsRoad, TheTicketFormChoosesTheTextOrTheXmlTicket) {
  for (const char* model : {"GN03", "GN07"}) {
    SCOPED_TRACE(model);
    tamrix_test::DecodedStream decoded;
    ASSERT_EQ(Run({"--model", model, "JobTicket=true", "TicketForm=TextTicket"}, &decoded), 0) << err_.str();
    EXPECT_EQ(decoded.JobTicket().rfind("%VLTbegin: ", 0), 0u) << decoded.Dump();
    ASSERT_EQ(Run({"--model", model, "JobTicket=true"}, &decoded), 0) << err_.str();
    EXPECT_EQ(decoded.JobTicket().rfind("%VLTbegin: ", 0), 0u) << decoded.Dump();
    ASSERT_EQ(Run({"--model", model, "JobTicket=true", "TicketForm=XmlTicket"}, &decoded), 0) << err_.str();
    EXPECT_EQ(decoded.JobTicket().find("%VLTbegin"), std::string::npos) << decoded.JobTicket();
    EXPECT_NE(decoded.JobTicket().find("<feature path=\"286\">true</feature>"), std::string::npos)
        << decoded.JobTicket();
  }
}

TEST_F(SettingsRoad, ABadSettingIsRefusedBeforeAnyOutput) {
  for (const char* setting : {"Stapling=Off", "CopyCount=0", "CopyCount=10000", "JobPasscode=12ab",
                              "JobPasscode=123", "Title=a\tb", "MediaType=Velvet"}) {
    SCOPED_TRACE(setting);
    EXPECT_EQ(Run({setting}), 2);  // a value the model refuses is the command line's fault
    const std::string error = err_.str();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_FALSE(std::filesystem::exists("job.prn"));
  }
}

}  // namespace
