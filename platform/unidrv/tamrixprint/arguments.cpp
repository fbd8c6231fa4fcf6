/*
 * Turns the words of a tamrix-print command line into one Options value, or into a single error
 * text at the first word that doesn't fit. The parser walks the words once, left to right, sorting
 * each into a setting, an input file or an option; options may consume the following word as their
 * value. It checks form only: whether a file exists or a feature is known isn't asked here.
 * Results gather in a local Options that reaches the caller only when the whole line parsed. The
 * default output name is worked out separately, from the finished Options.
 */
#include "arguments.h"

#include <filesystem>

namespace tamrixprint {

namespace {

// The constant false lets a caller report and leave in one `return Fail(...)`. `error` is written
// unconditionally, so it must not be null.
bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// A setting is NAME=VALUE whose name could not be part of a path: no '/' and no '.'.
bool LooksLikeSetting(const std::string& arg) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = arg.substr(0, eq);
  // Only the part before the first '=' counts: "./a=b.pbm" is a file because of its "./", while
  // "a=b.pbm" is a setting named "a". An empty name passes too, and ParseArguments then rejects
  // it.
  return name.find('/') == std::string::npos && name.find('.') == std::string::npos;
}

// CODE=FILE: the code in decimal or 0x hexadecimal, below 2^32.
bool ParseEscape(const std::string& name, const std::string& text, bool afterFirstPage, EscapeOption* escape,
                 std::string* error) {
  // The first '=' splits, so the file name may itself contain '='.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    return Fail(error, name + " takes CODE=FILE, not '" + text + "'");
  const std::string code = text.substr(0, eq);
  // A bare "0x" is too short to count as hexadecimal and fails below, at its 'x'.
  const bool hex = code.size() > 2 && code[0] == '0' && (code[1] == 'x' || code[1] == 'X');
  const std::string digits = hex ? code.substr(2) : code;
  uint64_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    // Testing the value before it grows keeps it within 64 bits however many digits follow. The
    // last digit's result is tested after the loop: 4294967296 stands at 429496729 before its
    // final 6 and is only caught there.
    if (d < 0 || value > 0xFFFFFFFFu) return Fail(error, name + ": '" + code + "' is no escape code");
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
  }
  if (digits.empty() || value > 0xFFFFFFFFu) return Fail(error, name + ": '" + code + "' is no escape code");
  escape->code = static_cast<uint32_t>(value);
  escape->path = text.substr(eq + 1);
  escape->afterFirstPage = afterFirstPage;
  return true;
}

}  // namespace

// The option names here are repeated by hand from the comparisons in ParseArguments, so a new
// option needs both places changed.
const char* UsageText() {
  return "usage: tamrix-print [--model MODEL] [--pdl pcl5|pclxl] [-o FILE] [-t TITLE] [-U USER] [FILE...]\n"
         "                    [FEATURE=VALUE...] [--escape CODE=FILE] [--escape-after-first-page CODE=FILE]\n"
         "                    [--job-data ITEM]... [--fax-recipients FILE] [--fax-options FILE] [--fax-cover FILE]\n"
         "       tamrix-print --list-models\n"
         "       tamrix-print --list-settings MODEL\n"
         "Prints PDF files or PBM/PGM pages (the built-in sample page when none is given) for a\n"
         "model of the catalogue and writes the print stream to FILE (default: the first input's\n"
         "name with .prn, or sample.prn). Settings are FEATURE=VALUE pairs by the catalogue's\n"
         "names or numbers, as --list-settings shows them. The job carries TITLE (default: the\n"
         "PDF's title, else the first input's file name) and USER (default: you) as its\n"
         "document and owner. --escape sends FILE's bytes with the private escape CODE (such as\n"
         "0xF4357504, a watermark block) as an application would: before the job, or after the\n"
         "first page. --job-data attaches client job data to the job besides the user and this\n"
         "computer's name: L<n>=number, S<n>=text or B<n>=hexadecimal bytes. --fax-recipients, --fax-options and --fax-cover FILE hand a\n"
         "fax job's blocks to the driver as a fax application does.\n";
}

// `*options` stays untouched on failure, and `*error` on success.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options o;
  bool onlyFiles = false;
  bool outputGiven = false, pdlGiven = false, modelGiven = false, titleGiven = false, userGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty word count as inputs, not options.
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      if (!onlyFiles && LooksLikeSetting(arg)) {
        const size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq), value = arg.substr(eq + 1);
        if (name.empty()) return Fail(error, "setting '" + arg + "' names no feature");
        if (value.empty()) return Fail(error, "setting '" + name + "' has no value");
        // Names are compared as typed, so a repeat is noticed only in the same spelling.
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
    // Only long options are split at '='; "-o=x" stays whole and ends as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
        hasInline = true;
      }
    }
    // Taking the next word advances the loop's `i`, so that word isn't parsed again. It is taken
    // whatever it looks like: "-o --help" names the output "--help". Empty values are refused in
    // both forms.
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
      // Parsing goes on after this, so a faulty word later in the line still makes the call fail.
      o.help = true;
    } else if (name == "--list-models") {
      if (hasInline) return Fail(error, name + " takes no value");
      o.listModels = true;
    } else if (name == "--list-settings") {
      // An empty string can stand for "not given yet", since value() never lets an empty one
      // through; the fax files rely on the same rule.
      if (!o.listSettingsModel.empty()) return Fail(error, name + " given twice");
      if (!value(&o.listSettingsModel)) return false;
    } else if (name == "--model") {
      if (!once(modelGiven) || !value(&o.model)) return false;
    } else if (name == "-o" || name == "--output") {
      if (!once(outputGiven) || !value(&o.output)) return false;
    } else if (name == "-t" || name == "--title") {
      if (!once(titleGiven) || !value(&o.title)) return false;
    } else if (name == "-U" || name == "--user") {
      if (!once(userGiven) || !value(&o.user)) return false;
    } else if (name == "--job-data") {
      std::string item;
      if (!value(&item)) return false;
      o.jobData.push_back(std::move(item));
    } else if (name == "--fax-recipients" || name == "--fax-options" || name == "--fax-cover") {
      // The reference points into `o`, so one duplicate check and one value() call serve all three
      // options.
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
    } else if (name == "--escape" || name == "--escape-after-first-page") {
      std::string text;
      EscapeOption escape;
      if (!value(&text) || !ParseEscape(name, text, name != "--escape", &escape, error)) return false;
      // Escapes may repeat and keep their command-line order, those for before the job and after
      // the first page in one list.
      o.escapes.push_back(std::move(escape));
    } else {
      // Shows `arg` rather than `name`, so an inline "=value" appears in the message as typed.
      return Fail(error, "unknown option '" + arg + "' (see tamrix-print --help)");
    }
  }
  *options = std::move(o);
  return true;
}

std::string DefaultOutputPath(const Options& options) {
  if (!options.output.empty()) return options.output;
  if (options.inputs.empty()) return "sample.prn";
  // Only the last extension is replaced and the directory stays: "in/scan.v2.pdf" gives
  // "in/scan.v2.prn", and "scan" gives "scan.prn".
  return std::filesystem::path(options.inputs.front()).replace_extension(".prn").string();
}

}  // namespace tamrixprint
