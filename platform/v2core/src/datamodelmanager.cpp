#include "v2core/datamodelmanager.h"

#include <algorithm>
#include <fstream>

#include "datamodel.h"
#include "v2util/exceptions.h"

namespace {

// True when the file at `path` (UTF-16, converted to UTF-8 for the file system) opens
// for reading.
bool IsReadable(const CXString& path) {
  std::ifstream file(path.GetAsUtf8(), std::ios::binary);
  return file.good();
}

}  // namespace

DataModelManager::DataModelManager(LONG, const CXString& driverDataPath, ProductStringLoader* stringLoader,
                                   ApplicationFeatureServicesBase* applicationServices, bool, bool)
    : driverDataPath_(driverDataPath),
      stringLoader_(stringLoader),
      applicationServices_(applicationServices),
      model_(std::make_unique<DataModel>()),
      services_(std::make_unique<DataModelFeatureServices>(*model_)),
      integrator_(std::make_unique<SourceDataIntegratorInterfaces>(*model_)),
      observers_(std::make_unique<DataModelObserverInterfaces>(*model_)) {
  extensions_ = CreateDataModelExtensions(*this);
  model_->extensions = extensions_.get();
}

DataModelManager::~DataModelManager() {
  // The extensions may still reach the model while they are destroyed.
  extensions_.reset();
  model_->extensions = nullptr;
}

void DataModelManager::PopulateFromSourceData(const std::vector<DataSource*>& given, bool persistAttributes) {
  if (!driverDataPath_.IsEmpty() && !IsReadable(driverDataPath_))
    VELTO_THROW(ExceptionUnsupportedFeatureRequest, u"DataModelManager::PopulateFromSourceData",
                u"the driver data file %s cannot be read", driverDataPath_.c_str());

  // The given sources, then those they bring along (each once).
  std::vector<DataSource*> sources;
  for (DataSource* s : given)
    if (s) sources.push_back(s);
  for (size_t i = 0; i < sources.size(); ++i) {
    std::vector<DataSource*> more;
    {
      DataModel::OriginScope scope(*model_, sources[i]);
      sources[i]->ProvideAdditionalDataSourceObjects(more);
    }
    for (DataSource* s : more)
      if (s && std::find(sources.begin(), sources.end(), s) == sources.end()) sources.push_back(s);
  }

  // Runs one step for every source, each marked as the origin of its own changes; the
  // notifications of the step reach observers when every source has done it.
  auto step = [&](auto&& call) {
    model_->BeginBracket();
    try {
      for (DataSource* s : sources) {
        DataModel::OriginScope scope(*model_, s);
        call(*s);
      }
    } catch (...) {
      model_->EndBracket();
      throw;
    }
    model_->EndBracket();
  };
  step([&](DataSource& s) { s.RegisterForIntegrateSourceDataChanges(*observers_); });
  step([&](DataSource& s) {
    s.SaveSourceDataIntegratorInterfacesReferenceForUpgradeHandling(*integrator_);
    s.IntegrateSourceData(*integrator_);
  });
  step([&](DataSource& s) { s.RegisterForCurrentSettingsChanges(*observers_); });
  step([&](DataSource& s) {
    s.SaveFeatureServicesReferenceForUpgradeHandling(*services_);
    s.SetFeatureServices(*services_);
  });

  if (!persistAttributes) return;
  for (DataSource* s : sources) {
    AttributeBytesNameSpacesId nameSpace;
    AttributeBytesIndexedList settings;
    DataModel::OriginScope scope(*model_, s);
    if (s->GetPersistentAttributes(nameSpace, settings))
      persistent_.SetAttributeBytesListForNameSpace(nameSpace, settings);
  }
}
