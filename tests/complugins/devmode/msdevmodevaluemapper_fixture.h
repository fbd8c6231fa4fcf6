// Shared pieces of the value-mapper, paper-matching and feature-manager tests: a data
// model whose device declares the features the mapper reads and writes besides the MS
// features (media contexts, duplex, tray, edge-to-edge, ...), and small accessors.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "complugins/devmode/msdevmode_fixture.h"
#include "v2core/datamodelmanager.h"
#include "v2core/mediahandler.h"
#include "settings/vdevmode.h"

namespace msmapper_test {

// A device source: declares `features` under the root and runs `integrate` (defaults,
// ranges) while it integrates.
class DeviceSource : public DataSource {
 public:
  explicit DeviceSource(std::vector<FeatureId> features) : features_(std::move(features)) {}
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    integrator.GetFeatureDefinitionInterface().DeclareFeatures(FeatureIdWithContext(2), features_, true);
    if (integrate) integrate(integrator);
  }
  std::function<void(SourceDataIntegratorInterfaces&)> integrate;

 private:
  std::vector<FeatureId> features_;
};

// The media contexts, paper source, duplex, edge-to-edge, colour device, booklet, N-up
// and copy count.
inline std::vector<FeatureId> MediaFeatures() { return {478, 477, 219, 46, 311, 247, 216, 215, 43}; }

// A data model without driver services (the media handler answers from its own
// dictionary of standard sizes), populated from `sources`.
struct Model {
  DataModelManager manager{1, CXString(), static_cast<ProductStringLoader*>(nullptr), nullptr, false, true};
  void Populate(const std::vector<DataSource*>& sources) { manager.PopulateFromSourceData(sources, false); }
  DataModelFeatureServices& services() { return manager.GetFeatureServices(); }
  ListOfFeaturesRef current() { return services().GetCurrentSettings(); }
  ListOfFeaturesRef integratePhase() { return manager.GetSourceDataIntegratorInterfaces().GetIntegratePhaseSettings(); }
  MediaHandler* media() { return services().GetMediaHandler(); }
};

// A DEVMODEW as the core driver hands it over: the public part, the core driver's private
// part (Unidrv size word 560, or PostScript 708) and the plug-in's empty part behind it,
// with public fields of an ordinary job (portrait A4, one copy, 600 dpi, simplex).
inline msdevmode_test::DevmodeBuffer FullDevmode(bool postScript = false) {
  const uint16_t core = postScript ? 708 : 560;
  msdevmode_test::DevmodeBuffer b(sizeof(DEVMODEW), static_cast<WORD>(core + VDevmode::kPartSize),
                                  postScript ? 114 : 8, core);
  VDevmode::ClearOemDevmode(b.priv() + core);
  DEVMODEW* dm = b.dm();
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                 DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmPaperSize = 9;
  dm->dmPaperWidth = 2100;
  dm->dmPaperLength = 2970;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmDefaultSource = DMBIN_FORMSOURCE;
  dm->dmPrintQuality = 600;
  dm->dmYResolution = 600;
  dm->dmColor = 1;
  dm->dmDuplex = 1;
  dm->dmCollate = 1;
  dm->dmTTOption = 1;
  return b;
}

inline Dimension Mm(double v) { return Dimension(v, kDimensionUnitMillimetre); }
// Whole tenths of a millimetre of a dimension (0 when empty).
inline int Tenths(const Dimension& d) { return d.GetValue(kDimensionUnitTenthMillimetre).GetIntValue(); }

}  // namespace msmapper_test
