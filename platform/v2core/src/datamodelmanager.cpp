#include "v2core/datamodelmanager.h"

#include <algorithm>

#include "datamodel.h"
#include "v2util/exceptions.h"
#include "win/kernel.h"

namespace {

// True when `path` is a regular file that opens for reading (a FIFO or device in its
// place is refused without blocking).
bool IsReadable(const CXString& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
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
