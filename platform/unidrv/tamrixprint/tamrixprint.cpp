#include "tamrixprint.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <chrono>
#include <filesystem>

#include "arguments.h"
#include "outputfile.h"
#include "pagesources.h"
#include "printjob.h"
#include "progress.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace tamrixprint {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

}  // namespace

std::string PluginPathBesideProgram() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (self.parent_path().parent_path() / "lib" / "libtamrix.so").string();
}

int RunTamrixPrint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
                   const std::string& pluginPath) {
  const auto start = std::chrono::steady_clock::now();
  auto fail = [&err](const std::string& line, int status = 1) {
    err << "tamrix-print: " << line << std::endl;
    return status;
  };

  Options options;
  std::string error;
  if (!ParseArguments(args, &options, &error)) return fail(error, 2);
  if (options.help) {
    out << UsageText();
    return 0;
  }
  if (options.listModels) {
    for (const std::string& line : ModelListLines()) out << line << '\n';
    return 0;
  }
  if (!options.listSettingsModel.empty()) {
    ModelFacts model;
    if (!LoadModel(options.listSettingsModel, &model, &error)) return fail(error);
    for (const std::string& line : SettingsListLines(model)) out << line << '\n';
    return 0;
  }

  ModelFacts model;
  if (!LoadModel(options.model.empty() ? kDefaultModel : options.model, &model, &error)) return fail(error);
  unidrv::JobRequest request;
  request.pdl = options.pdl.value_or(model.pdls.front());
  if (std::find(model.pdls.begin(), model.pdls.end(), request.pdl) == model.pdls.end())
    return fail("model " + model.id + " has no " + unidrv::PdlName(request.pdl) + " driver");
  if (!ResolveSettings(model, options.settings, &request, &error)) return fail(error);
  request.pluginPath = pluginPath;
  // The fax blocks, as the fax-sending application hands them over.
  const std::pair<const std::string*, uint32_t> faxBlocks[] = {
      {&options.faxRecipients, 0xF43575CC}, {&options.faxOptions, 0xF43575CF}, {&options.faxCover, 0xF43575CD}};
  for (const auto& [file, code] : faxBlocks) {
    if (file->empty()) continue;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return fail("cannot read " + *file);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    request.escapes.push_back({code, std::move(bytes)});
  }
  request.documentName =
      options.inputs.empty() ? std::string("Sample") : std::filesystem::path(options.inputs.front()).filename().string();

  const std::string output = DefaultOutputPath(options);
  for (const std::string& input : options.inputs)
    if (SameFile(input, output)) return fail("the output " + output + " would overwrite the input " + input);

  std::unique_ptr<unidrv::PageSource> document;
  if (options.inputs.empty()) {
    document = MakeSampleDocument();
  } else {
    std::vector<std::unique_ptr<unidrv::PageSource>> documents;
    for (const std::string& input : options.inputs) {
      documents.push_back(OpenDocument(input, &error));
      if (!documents.back()) return fail(error);
    }
    document = JoinDocuments(std::move(documents));
  }

  OutputFile file;
  if (!file.Open(output, &error)) return fail(error);
  Progress progress(out, terminal);
  const unidrv::JobResult result = unidrv::RunJob(request, *document, file, &progress);
  if (!result.ok) return fail(result.error);
  if (!file.Commit(&error)) return fail(error);
  out << SummaryLine(model, request.pdl, result, output, std::chrono::steady_clock::now() - start) << std::endl;
  return 0;
}

}  // namespace tamrixprint
