// The seam between the model engine and the parts of the model built beside it: the
// media handler (page sizes, trays, resolutions of the device), the settings
// translators and the special-pages services.
//
// The engine reaches them only through DataModelExtensions. Every DataModelManager makes
// its extensions with CreateDataModelExtensions (src/datamodelextensions.cpp), which the
// media and translator code implements; until it does, the defaults answer null and the
// engine works without them. The classes named here are declared by that code.
#pragma once

#include <memory>

#include "win/types.h"

class AttributeBytesListTranslator;
class AttributeTranslatorForXml;
class DataModelFeatureServices;
class DataModelManager;
class FeatureServices;
class MediaHandler;
class SpecialPagesServices;

class DataModelExtensions {
 public:
  virtual ~DataModelExtensions() = default;
  // The model's media handler; null when the model has none. Owned by the extensions.
  virtual MediaHandler* GetMediaHandler() { return nullptr; }
  // A settings translator over `services` (the Parts ask for (216, 401, 301)); owned by
  // the caller; null when none is built.
  virtual AttributeBytesListTranslator* CreateSettingsTranslator(FeatureServices& services, LONG a, LONG b, LONG c) {
    return nullptr;
  }
  // The XML ticket translator for a feature set (218 or 228); owned by the caller.
  virtual AttributeTranslatorForXml* CreateVpifTranslator(DataModelFeatureServices& services, LONG featureSet) {
    return nullptr;
  }
  // The special-pages services of the model; owned by the extensions.
  virtual SpecialPagesServices* GetSpecialPagesServices() { return nullptr; }
};

// Makes the extensions of a new model; called once by the manager's constructor, after
// the engine exists (the manager's feature services are usable).
std::unique_ptr<DataModelExtensions> CreateDataModelExtensions(DataModelManager& manager);
