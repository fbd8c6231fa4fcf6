/*
 * Supplies the data model with media handling, translators and special pages, and links the
 * application's feature services back to the model. Construction hands those services a view that
 * forwards to the manager, and destruction withdraws it again.
 */
#include "v2core/mediaextensions.h"

#include "v2core/appfeatureservicesbase.h"
#include "v2core/datamodelmanager.h"
#include "v2core/mediahandler.h"
#include "v2core/translators.h"

namespace {

// The settings view and the root provider that the application services are given.
class ManagerView : public DataModelSettingsView, public DataModelRootProvider {
 public:
  explicit ManagerView(DataModelManager& manager) : manager_(manager) {}
  ListOfFeaturesRef GetCurrentSettings() override { return manager_.GetFeatureServices().GetCurrentSettings(); }
  bool GetSupportedResolutions(const FeatureIdWithContext& path, std::vector<Resolution>& out) override {
    return manager_.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface().GetResolutionList(path, out);
  }
  DataModelRoot* GetDataModelRoot() override {
    return &manager_.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  }

 private:
  // Held by reference, so the manager must outlive the view.
  DataModelManager& manager_;
};

class MediaExtensions : public DataModelExtensions {
 public:
  explicit MediaExtensions(DataModelManager& manager)
      : manager_(manager),
        view_(manager),
        media_(manager.GetApplicationFeatureServices(), manager.GetProductStringLoader()) {
    // The application services are optional. They receive raw pointers into this object, so it
    // must stay at its address while they are registered.
    if (ApplicationFeatureServicesBase* app = manager.GetApplicationFeatureServices())
      app->SetDataModelInterfaces(&manager.GetFeatureServices(), view_.GetDataModelRoot(), &view_, &view_);
  }
  ~MediaExtensions() override {
    ApplicationFeatureServicesBase* app = manager_.GetApplicationFeatureServices();
    // Withdraws the pointers only if they still lead to this view; if another view has been set
    // since, its registration stays intact.
    if (app && app->GetSettingsView() == &view_) app->SetDataModelInterfaces(nullptr, nullptr, nullptr, nullptr);
  }

  MediaHandler* GetMediaHandler() override { return &media_; }
  AttributeBytesListTranslator* CreateSettingsTranslator(FeatureServices& services, LONG a, LONG b, LONG c) override {
    // Nothing here keeps the pointer, so ownership passes to the caller.
    return new AttributeBytesListTranslator(services, a, b, c);
  }
  AttributeTranslatorForXml* CreateVpifTranslator(DataModelFeatureServices& services, LONG featureSet) override {
    return new AttributeTranslatorForXml(services, featureSet);
  }
  SpecialPagesServices* GetSpecialPagesServices() override { return &specialPages_; }

 private:
  DataModelManager& manager_;
  // Passes calls on to the manager and owns no data of its own.
  ManagerView view_;
  MediaHandler media_;
  SpecialPagesServices specialPages_;
};

}  // namespace

std::unique_ptr<DataModelExtensions> CreateMediaDataModelExtensions(DataModelManager& manager) {
  return std::make_unique<MediaExtensions>(manager);
}
