/*
 * Turns a catalogue model into a spooler printer and opens printers by name. InstallPrinter
 * settles the model and the driver kind first, so that a bad setup is refused before the driver
 * folder is touched. It then links the product data, writes the data file, defines the printer and
 * last stores the capability word, which needs an open handle and so a printer already defined. A
 * failure part-way leaves the earlier steps in place; a repeated call goes through them again and
 * keeps a link or data file that already fits.
 */
#include "hostprinter.h"

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <system_error>

#include "v2util/exceptions.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/productdata.h"
#include "win/environment.h"
#include "win/handleowner.h"
#include "win/spooler.h"

namespace fs = std::filesystem;

namespace unidrv {

namespace {

// Answers false in every case, so that a caller can report and leave in one return statement; a
// null `error` drops the text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Makes "<driverDirectory>/productdata/<model>" name the model's catalogue folder.
bool LinkProductData(const std::string& driverDirectory, const std::string& model, const std::string& source,
                     std::string* error) {
  std::error_code ec;
  const fs::path target = fs::path(driverDirectory) / "productdata" / model;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Fail(error, "cannot make " + target.parent_path().string() + ": " + ec.message());
  // exists() follows a link, so a link whose folder is gone counts as absent; is_symlink() catches
  // it, as creating the new link would otherwise fail on the name in use.
  if (fs::is_symlink(target, ec) || fs::exists(target, ec)) {
    if (fs::equivalent(target, source, ec)) return true;
    fs::remove(target, ec);  // a link to another folder: replace it
  }
  // The source is made absolute because a relative link is resolved from the folder that holds the
  // link, not from the working directory. If a real folder with content still stands at the
  // target, this call fails and its error is the one reported.
  fs::create_directory_symlink(fs::absolute(source), target, ec);
  if (ec) return Fail(error, "cannot link " + target.string() + ": " + ec.message());
  return true;
}

}  // namespace

bool InstallPrinter(const PrinterSetup& setup, InstalledPrinter* installed, std::string* error) {
  if (setup.name.empty()) return Fail(error, "a printer needs a name");
  const std::string source = ProductData::FindModelFolder("", setup.model);
  if (source.empty()) return Fail(error, "unknown model '" + setup.model + "'");
  ProductData product;
  if (!product.LoadFromFolder(source)) return Fail(error, product.GetLoadError());

  const std::vector<uint32_t> kinds = product.GetDriverKinds();
  uint32_t kind = setup.driverKind;
  if (kind == 0 && !kinds.empty()) kind = kinds.front();
  // Also refuses a model that lists no kinds: `kind` then stays 0 and is not found in the empty
  // list.
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
    return Fail(error, "model " + setup.model + " ships no driver of kind " + std::to_string(kind));

  std::string driverDirectory = setup.driverDirectory;
  if (driverDirectory.empty()) {
    const std::string state = winstub::StateDirectory();
    if (state.empty()) return Fail(error, winstub::StateStoreError());
    driverDirectory = state + "/drivers/" + setup.model;
  }
  if (!LinkProductData(driverDirectory, setup.model, source, error)) return false;

  // The driver's data file (the printer description Unidrv reads), which the job ticket's
  // data model opens: written once, named after the model as the spooler lists it.
  const fs::path dataFile = fs::path(driverDirectory) / (setup.model + ".GPD");
  std::error_code ec;
  if (!fs::exists(dataFile, ec)) {
    std::ofstream gpd(dataFile);
    gpd << "*GPDFileName: \"" << setup.model << ".GPD\"\n";
    if (!gpd) return Fail(error, "cannot write " + dataFile.string());
  }

  winstub::PrinterDefinition def;
  def.name = setup.name;
  def.port = setup.port;
  def.driverName = u"Tamrix PCL";
  def.driverDirectory = driverDirectory;
  def.model = setup.model;
  def.dependentFiles.push_back(u"v2utilZB.dll");
  for (const CXString& module : product.GetWorkflowModules()) def.dependentFiles.push_back(std::u16string(module.view()));
  if (!winstub::DefinePrinter(def)) {
    const std::string why = winstub::StateStoreError();
    return Fail(error, "the spooler refused the printer" + (why.empty() ? std::string() : ": " + why));
  }

  std::u16string name = setup.name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  PrinterHandle admin;
  if (!OpenPrinterW(name.data(), admin.Receive(), &defaults)) return Fail(error, "cannot open the new printer");
  const uint32_t word = kind | product.GetColorCapabilityWord();
  // The setter reports failure by throwing, which becomes the usual false and error text here; the
  // printer stays defined.
  try {
    PrintDriver::SetDriverCapabilityWord(admin.Get(), word);
  } catch (const VeltoException& e) {
    return Fail(error, e.what());
  }
  if (installed) *installed = InstalledPrinter{driverDirectory, word};
  return true;
}

HANDLE OpenHostPrinter(const std::u16string& name) {
  // OpenPrinterW takes a pointer to mutable characters, hence the copy of the name. The caller
  // owns the handle returned and must close it.
  std::u16string copy = name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  return OpenPrinterW(copy.data(), &h, &defaults) ? h : nullptr;
}

}  // namespace unidrv
