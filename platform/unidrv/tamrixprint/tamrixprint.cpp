#include "tamrixprint.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <chrono>
#include <filesystem>

#include "arguments.h"
#include "escapefiles.h"
#include "outputfile.h"
#include "pagesources.h"
#include "printjob.h"
#include "progress.h"
#include "renderahead.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace tamrixprint {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

// An id that names no model is the command line's fault; a model that does not load is not.
int ModelStatus(const std::string& id) {
  const std::vector<std::string> ids = ListModelIds();
  return std::find(ids.begin(), ids.end(), id) == ids.end() ? kExitBadCommandLine : kExitJobFailed;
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
  auto fail = [&err](const std::string& line, int status = kExitJobFailed) {
    err << "tamrix-print: " << line << std::endl;
    return status;
  };

  Options options;
  std::string error;
  if (!ParseArguments(args, &options, &error)) return fail(error, kExitBadCommandLine);
  if (options.help) {
    out << UsageText();
    return kExitPrinted;
  }
  if (options.listModels) {
    for (const std::string& line : ModelListLines()) out << line << '\n';
    return kExitPrinted;
  }
  if (!options.listSettingsModel.empty()) {
    ModelFacts model;
    if (!LoadModel(options.listSettingsModel, &model, &error)) return fail(error, ModelStatus(options.listSettingsModel));
    for (const std::string& line : SettingsListLines(model)) out << line << '\n';
    return kExitPrinted;
  }

  ModelFacts model;
  const std::string modelId = options.model.empty() ? kDefaultModel : options.model;
  if (!LoadModel(modelId, &model, &error)) return fail(error, ModelStatus(modelId));
  unidrv::JobRequest request;
  request.pdl = options.pdl.value_or(model.pdls.front());
  if (std::find(model.pdls.begin(), model.pdls.end(), request.pdl) == model.pdls.end())
    return fail("model " + model.id + " has no " + unidrv::PdlName(request.pdl) + " driver", kExitBadCommandLine);
  if (!ResolveSettings(model, options.settings, &request, &error)) return fail(error, kExitBadCommandLine);
  if (!ReadEscapeFiles(options.escapes, &request, &error)) return fail(error);  // an input that cannot be used
  request.pluginPath = pluginPath;
  for (const std::string& item : options.jobData) {
    request.clientJobData.emplace_back();
    if (!unidrv::ParseClientJobDataItem(item, &request.clientJobData.back(), &error)) return fail(error, kExitBadCommandLine);
  }
  request.userName = options.user;
  // The fax blocks, as the fax-sending application hands them over.
  const std::pair<const std::string*, uint32_t> faxBlocks[] = {
      {&options.faxRecipients, 0xF43575CC}, {&options.faxOptions, 0xF43575CF}, {&options.faxCover, 0xF43575CD}};
  for (const auto& [file, code] : faxBlocks) {
    if (file->empty()) continue;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return fail("cannot read " + *file);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    request.escapes.push_back({code, std::move(bytes), false, *file, true});
  }

  const std::string output = DefaultOutputPath(options);
  for (const std::string& input : options.inputs)
    if (SameFile(input, output))
      return fail("the output " + output + " would overwrite the input " + input, kExitBadCommandLine);

  std::unique_ptr<unidrv::PageSource> document;
  // The inputs as one document; opened again for each thread that renders pages ahead.
  const DocumentOpener openInputs = [inputs = options.inputs](std::string* why) -> std::unique_ptr<unidrv::PageSource> {
    std::vector<std::unique_ptr<unidrv::PageSource>> documents;
    for (const std::string& input : inputs) {
      documents.push_back(OpenDocument(input, why));
      if (!documents.back()) return nullptr;
    }
    return JoinDocuments(std::move(documents));
  };
  if (options.inputs.empty()) {
    document = MakeSampleDocument();
  } else {
    document = openInputs(&error);
    if (!document) return fail(error);
    const unsigned threads = DefaultRenderThreads();
    document = RenderAhead(std::move(document), openInputs, threads, threads + 2);
  }
  // The document's name, as an application gives it: the title asked for, else the PDF's
  // own title, else the file's name. Asked only once the inputs are known to be documents,
  // so that a FIFO given as an input is never opened for its title.
  request.documentName = options.title;
  if (request.documentName.empty() && !options.inputs.empty()) request.documentName = PdfTitle(options.inputs.front());
  if (request.documentName.empty())
    request.documentName =
        options.inputs.empty() ? std::string("Sample") : fs::path(options.inputs.front()).filename().string();

  OutputFile file;
  if (!file.Open(output, &error)) return fail(error);
  // With the stream on standard output, what the command says goes to standard error.
  std::ostream& report = file.ToStandardOutput() ? err : out;
  Progress progress(report, terminal && !file.ToStandardOutput());
  const unidrv::JobResult result = unidrv::RunJob(request, *document, file, &progress);
  if (!result.ok) return fail(result.error);
  if (!file.Commit(&error)) return fail(error);
  report << SummaryLine(model, request.pdl, result, file.ToStandardOutput() ? "standard output" : output,
                        std::chrono::steady_clock::now() - start)
         << std::endl;
  return kExitPrinted;
}

}  // namespace tamrixprint
