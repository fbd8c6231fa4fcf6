// ApplicationFeatureServices: construction, re-targeting, the owned sub-objects and the
// reset operations.
#include "settings/applicationfeatureservices.h"

#include "settings/trayhandler.h"
#include "v2util/cforms.h"
#include "settings/vdevmode.h"

// The object is tied to a DEVMODE and printer, and its reader, lists, tray handler and
// capabilities object are built, replaced or cleared as those change. Retarget swaps the reader
// and then resets everything that depended on the old one. GetVDevmode makes a missing reader on
// demand and then calls RefreshServices, which rebuilds the tray handler and so re-enters
// GetVDevmode; several orderings below exist because of that loop.
ApplicationFeatureServices::ApplicationFeatureServices(ProductData* productData, ProductStringLoader* stringLoader,
                                                       DEVMODEW* devmode, HANDLE printer) {
  Retarget(productData, stringLoader, devmode, printer);
}

ApplicationFeatureServices::ApplicationFeatureServices(VDevmode* reader, HANDLE printer) {
  printer_ = printer;
  currentReader_ = reader;
  devmode_ = reader ? reader->GetDevmode() : nullptr;
  // With a reader given, nothing has to be built; the flag is set only when there is none.
  devmodeChanged_ = reader == nullptr;
  ResetServices();
}

// Members go in reverse order: forms, reader, dictionaries, tray handler, capabilities.
ApplicationFeatureServices::~ApplicationFeatureServices() = default;

void ApplicationFeatureServices::Retarget(ProductData* productData, ProductStringLoader* stringLoader,
                                          DEVMODEW* devmode, HANDLE printer) {
  productData_ = productData;
  stringLoader_ = stringLoader;
  devmode_ = devmode;
  printer_ = printer;
  devmodeChanged_ = true;
  // The reader must be replaced before ResetServices, which builds the new tray handler on
  // whatever reader is current.
  ReplaceReader(devmode);
  ResetServices();
}

void ApplicationFeatureServices::SetDevmode(DEVMODEW* devmode) {
  devmode_ = devmode;
  devmodeChanged_ = true;
  // Only a reader that is both owned and current is re-attached.
  if (ownedReader_ && currentReader_ == ownedReader_.get()) ownedReader_->AttachToDevmode(devmode, true);
}

void ApplicationFeatureServices::ReplaceReader(DEVMODEW* devmode) {
  std::unique_ptr<VDevmode> reader = devmode ? std::make_unique<VDevmode>(devmode, true) : nullptr;
  // The new reader is complete before the old one is destroyed, and the current pointer moves
  // first, so it never points at a deleted reader.
  currentReader_ = reader.get();
  ownedReader_ = std::move(reader);
}

bool ApplicationFeatureServices::HasPrinter() const {
  return printer_ != nullptr && printer_ != INVALID_HANDLE_VALUE;
}

MSDeviceCapabilities* ApplicationFeatureServices::GetDeviceCapabilities() {
  if (!deviceCapabilities_) deviceCapabilities_ = std::make_unique<MSDeviceCapabilities>();
  return deviceCapabilities_.get();
}

AttributeBytesReader* ApplicationFeatureServices::GetVDevmode(bool create) {
  // A changed DEVMODE overrides create = false once: with the flag set, no reader and a DEVMODE
  // present, GetVDevmode(false) still builds one. The next such call does not.
  create = create || devmodeChanged_;
  devmodeChanged_ = false;
  if (currentReader_) return currentReader_;
  if (!create || !devmode_) return nullptr;
  ownedReader_ = std::make_unique<VDevmode>(devmode_, true);
  // This must precede RefreshServices: its tray handler calls GetVDevmode(false) and would
  // otherwise be given a null reader.
  currentReader_ = ownedReader_.get();
  RefreshServices();
  return currentReader_;
}

TrayHandler* ApplicationFeatureServices::GetTrayHandler(bool recreate) {
  if (!trayHandler_ || recreate) {
    // Built before the old one goes: making the reader may itself reset the handler.
    auto handler = std::make_unique<TrayHandler>(stringLoader_, GetVDevmode(false), printer_, GetDeviceCapabilities());
    // Destroys the previous handler, including one made by a nested refresh, so pointers returned
    // earlier become invalid.
    trayHandler_ = std::move(handler);
  }
  return trayHandler_.get();
}

void ApplicationFeatureServices::ResetTrayHandler(bool recreate) { GetTrayHandler(recreate)->ResetDeviceBins(); }

void ApplicationFeatureServices::SetDataModelInterfaces(FeatureServices* featureServices, DataModelRoot* root,
                                                        DataModelSettingsView* settingsView,
                                                        DataModelRootProvider* rootProvider) {
  featureServices_ = featureServices;
  root_ = root;
  settingsView_ = settingsView;
  rootProvider_ = rootProvider;
  GetTrayHandler(false)->SetDataModelInterfaces(featureServices, root, settingsView, rootProvider);
}

void ApplicationFeatureServices::ClearPaperList() {
  devicePapers_.clear();
  paperListLoaded_ = false;
  // Pointers to the main dictionary obtained before this call dangle afterwards.
  mainDictionary_.reset();
  forms_.reset();
}

void ApplicationFeatureServices::ClearResolutionList() {
  deviceResolutions_.clear();
  resolutionListLoaded_ = false;
}

void ApplicationFeatureServices::ResetServices() {
  ClearPaperList();
  ClearResolutionList();
  // The handler is rebuilt before the interfaces are cleared, so the null pointers reach the new
  // handler.
  ResetTrayHandler(true);
  SetDataModelInterfaces(nullptr, nullptr, nullptr, nullptr);
}

void ApplicationFeatureServices::RefreshServices() {
  ClearPaperList();
  // Papers are loaded at once, whereas the resolution list stays empty until a question needs it.
  // Unlike ResetServices, the data-model pointers stored in this object are kept.
  LoadDevicePaperList(true, false);
  ClearResolutionList();
  ResetTrayHandler(true);
}
