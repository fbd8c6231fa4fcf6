#include "arguments.h"

#include <filesystem>

namespace tamrixprint {

namespace {

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// A setting is NAME=VALUE whose name could not be part of a path: no '/' and no '.'.
bool LooksLikeSetting(const std::string& arg) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = arg.substr(0, eq);
  return name.find('/') == std::string::npos && name.find('.') == std::string::npos;
}

}  // namespace

const char* UsageText() {
  return "usage: tamrix-print [--model MODEL] [--pdl pcl5|pclxl] [-o FILE] [FILE...] [FEATURE=VALUE...]\n"
         "       tamrix-print --list-models\n"
         "       tamrix-print --list-settings MODEL\n"
         "Prints PDF files or PBM/PGM pages (the built-in sample page when none is given) for a\n"
         "model of the catalogue and writes the print stream to FILE (default: the first input's\n"
         "name with .prn, or sample.prn). Settings are FEATURE=VALUE pairs by the catalogue's\n"
         "names or numbers, as --list-settings shows them. --fax-recipients, --fax-options and\n"
         "--fax-cover FILE hand a fax job's blocks to the driver as a fax application does.\n";
}

bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options o;
  bool onlyFiles = false;
  bool outputGiven = false, pdlGiven = false, modelGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      if (!onlyFiles && LooksLikeSetting(arg)) {
        const size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq), value = arg.substr(eq + 1);
        if (name.empty()) return Fail(error, "setting '" + arg + "' names no feature");
        if (value.empty()) return Fail(error, "setting '" + name + "' has no value");
        for (const auto& s : o.settings)
          if (s.first == name) return Fail(error, "setting '" + name + "' given twice");
        o.settings.emplace_back(std::move(name), std::move(value));
      } else {
        o.inputs.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    // Options with a value take it from "--opt=value" or from the next argument.
    std::string name = arg, inlineValue;
    bool hasInline = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
        hasInline = true;
      }
    }
    auto value = [&](std::string* out) {
      if (hasInline) {
        *out = inlineValue;
      } else if (i + 1 < args.size()) {
        *out = args[++i];
      } else {
        return Fail(error, name + " needs a value");
      }
      if (out->empty()) return Fail(error, name + " needs a value");
      return true;
    };
    auto once = [&](bool& given) {
      if (given) return Fail(error, name + " given twice");
      given = true;
      return true;
    };
    if (name == "-h" || name == "--help") {
      o.help = true;
    } else if (name == "--list-models") {
      if (hasInline) return Fail(error, name + " takes no value");
      o.listModels = true;
    } else if (name == "--list-settings") {
      if (!o.listSettingsModel.empty()) return Fail(error, name + " given twice");
      if (!value(&o.listSettingsModel)) return false;
    } else if (name == "--model") {
      if (!once(modelGiven) || !value(&o.model)) return false;
    } else if (name == "-o" || name == "--output") {
      if (!once(outputGiven) || !value(&o.output)) return false;
    } else if (name == "--fax-recipients" || name == "--fax-options" || name == "--fax-cover") {
      std::string& file = name == "--fax-recipients" ? o.faxRecipients
                          : name == "--fax-options"  ? o.faxOptions
                                                     : o.faxCover;
      if (!file.empty()) return Fail(error, name + " given twice");
      if (!value(&file)) return false;
    } else if (name == "--pdl") {
      std::string pdl;
      if (!once(pdlGiven) || !value(&pdl)) return false;
      if (pdl == "pcl5") {
        o.pdl = unidrv::JobPdl::Pcl5;
      } else if (pdl == "pclxl") {
        o.pdl = unidrv::JobPdl::PclXl;
      } else {
        return Fail(error, "--pdl takes pcl5 or pclxl, not '" + pdl + "'");
      }
    } else {
      return Fail(error, "unknown option '" + arg + "' (see tamrix-print --help)");
    }
  }
  *options = std::move(o);
  return true;
}

std::string DefaultOutputPath(const Options& options) {
  if (!options.output.empty()) return options.output;
  if (options.inputs.empty()) return "sample.prn";
  return std::filesystem::path(options.inputs.front()).replace_extension(".prn").string();
}

}  // namespace tamrixprint
