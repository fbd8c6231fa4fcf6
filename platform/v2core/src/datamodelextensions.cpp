// The extensions of a new model: its media handler, translators and special-pages
// services, built beside the engine.
#include "v2core/datamodelextensions.h"

#include "v2core/mediaextensions.h"

std::unique_ptr<DataModelExtensions> CreateDataModelExtensions(DataModelManager& manager) {
  return CreateMediaDataModelExtensions(manager);
}
