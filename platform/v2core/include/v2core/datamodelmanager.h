// DataModelManager: one data model (a job's settings or a driver's capabilities), its
// engine, its feature services, and the population of the model from data sources.
#pragma once

#include <memory>
#include <vector>

#include "v2core/datamodelextensions.h"
#include "v2core/datasource.h"
#include "v2core/featureservices.h"
#include "v2util/cxstring.h"
#include "v2util/persistentattributes.h"

class ApplicationFeatureServicesBase;
class DataModel;
class ProductStringLoader;

class DataModelManager {
 public:
  // `mode` and the two flags are kept for the callers' signature (the driver passes
  // 1, false, true). `driverDataPath` names the driver's data file: population fails
  // when it is not empty and cannot be read. The loader and the application feature
  // services are kept for the parts built beside the engine; either may be null.
  DataModelManager(LONG mode, const CXString& driverDataPath, ProductStringLoader* stringLoader,
                   ApplicationFeatureServicesBase* applicationServices, bool flag1, bool flag2);
  DataModelManager(LONG mode, const CXString& driverDataPath, ProductStringLoader& stringLoader,
                   ApplicationFeatureServicesBase* applicationServices, bool flag1, bool flag2)
      : DataModelManager(mode, driverDataPath, &stringLoader, applicationServices, flag1, flag2) {}
  ~DataModelManager();
  DataModelManager(const DataModelManager&) = delete;
  DataModelManager& operator=(const DataModelManager&) = delete;

  // Drives every source (and the sources they provide) through the data-source contract
  // (v2core/datasource.h). With `persistAttributes`, asks each source for its persistent
  // attributes afterwards (GetPersistentAttributes()). Throws
  // ExceptionUnsupportedFeatureRequest when the driver data file cannot be read.
  void PopulateFromSourceData(const std::vector<DataSource*>& sources, bool persistAttributes);

  DataModelFeatureServices& GetFeatureServices() { return *services_; }
  SourceDataIntegratorInterfaces& GetSourceDataIntegratorInterfaces() { return *integrator_; }
  DataModelObserverInterfaces& GetObserverInterfaces() { return *observers_; }
  // The attributes the sources gave at the last population with persistAttributes, by
  // name space.
  const PersistentAttributes& GetPersistentAttributes() const { return persistent_; }

  ProductStringLoader* GetProductStringLoader() const { return stringLoader_; }
  ApplicationFeatureServicesBase* GetApplicationFeatureServices() const { return applicationServices_; }
  const CXString& GetDriverDataPath() const { return driverDataPath_; }
  DataModelExtensions& GetExtensions() { return *extensions_; }

 private:
  CXString driverDataPath_;
  ProductStringLoader* stringLoader_;
  ApplicationFeatureServicesBase* applicationServices_;
  std::unique_ptr<DataModel> model_;
  std::unique_ptr<DataModelFeatureServices> services_;
  std::unique_ptr<SourceDataIntegratorInterfaces> integrator_;
  std::unique_ptr<DataModelObserverInterfaces> observers_;
  std::unique_ptr<DataModelExtensions> extensions_;
  PersistentAttributes persistent_;
};
