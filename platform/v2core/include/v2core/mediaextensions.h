// The extensions that the media and translator code gives a data model: its media
// handler (on the manager's application feature services and string loader), the
// settings and ticket translators, and the special-pages services. While they live, the
// application feature services hold the model's interfaces (SetDataModelInterfaces);
// they are taken back when the extensions go.
#pragma once

#include <memory>

#include "v2core/datamodelextensions.h"

class DataModelManager;

std::unique_ptr<DataModelExtensions> CreateMediaDataModelExtensions(DataModelManager& manager);
