// ApplicationFeatureServices: the tray questions, forwarded to the owned TrayHandler
// (made on first use). Each has a fixed answer for when no handler can be had.
#include "settings/applicationfeatureservices.h"
#include "settings/trayhandler.h"
#include "v2util/productstringloader.h"

// Tray and bin questions are passed to one shared TrayHandler, which holds the user's mappings
// between calls. Each method fetches the handler anew with GetTrayHandler(false), which keeps an
// existing one, because a reset can replace the object and leave an older pointer dangling. That
// first fetch may also create the settings reader and so refresh the paper and resolution lists.
// Mappings changed through the Add methods are held by the handler, and saving is a separate
// request.
int32_t ApplicationFeatureServices::GetBinForTrayValue(const ValueId& tray, bool skipUserMappings) {
  TrayHandler* handler = GetTrayHandler(false);
  return handler ? handler->GetBinForTrayValue(tray, skipUserMappings) : 0;
}

ValueId ApplicationFeatureServices::GetTrayValueForBin(int32_t bin) {
  TrayHandler* handler = GetTrayHandler(false);
  // The fallback is a ValueId built from kNotSet; GetTrayValueEnumForBin gives the bare number
  // instead.
  return handler ? handler->GetTrayValueForBin(bin) : ValueId(ValueId::kNotSet);
}

int32_t ApplicationFeatureServices::GetMediaTypeForTrayValue(const ValueId& tray) {
  TrayHandler* handler = GetTrayHandler(false);
  return handler ? handler->GetMediaTypeForTrayValue(tray) : ValueId::kNotSet;
}

int32_t ApplicationFeatureServices::GetTrayValueEnumForBin(int32_t bin) {
  TrayHandler* handler = GetTrayHandler(false);
  return handler ? handler->GetTrayValueEnumForBin(bin) : ValueId::kNotSet;
}

CXString ApplicationFeatureServices::GetBinName(int32_t bin) {
  TrayHandler* handler = GetTrayHandler(false);
  return handler ? handler->GetBinName(bin) : CXString();
}

CXString ApplicationFeatureServices::GetTrayDisplayName(const ValueId& tray, bool skipUserMappings) {
  TrayHandler* handler = GetTrayHandler(false);
  return handler ? handler->GetTrayDisplayName(tray, skipUserMappings) : CXString();
}

bool ApplicationFeatureServices::IsMediaTypeValueName(const ValueId& tray) {
  TrayHandler* handler = GetTrayHandler(false);
  // False covers both a missing handler and a tray the handler says no to, so callers can't tell
  // the two apart.
  return handler && handler->IsMediaTypeValueName(tray);
}

bool ApplicationFeatureServices::HasTrayMappings() {
  TrayHandler* handler = GetTrayHandler(false);
  if (!handler) return false;
  // The load is requested on every call, before the mappings are looked at, unlike
  // GetTrayMappings, which first asks whether one is needed.
  handler->LoadTrayMappings();
  return !handler->GetUserMappings().empty();
}

void ApplicationFeatureServices::GetTrayMappings(std::vector<InputBinRecord>& out) {
  TrayHandler* handler = GetTrayHandler(false);
  // On this path the caller's vector keeps its old contents; otherwise it is overwritten as a
  // whole, not appended to.
  if (!handler) return;
  // The test also covers a load in progress, so a call made during loading does not start another.
  if (!handler->AreDeviceBinsLoadedOrLoading()) handler->EnsureTrayMappingsLoaded();
  out = handler->GetUserMappings();
}

bool ApplicationFeatureServices::SetTrayMappings(const CXString& name, const std::vector<InputBinRecord>& mappings) {
  TrayHandler* handler = GetTrayHandler(false);
  if (!handler) return false;
  // Mappings and name go into the handler before the save. If the save returns false, nothing here
  // restores the previous ones, so the handler keeps the new set.
  handler->SetUserMappings(mappings);
  handler->SetTrayMappingName(name);
  return handler->SaveTrayMappings(name);
}

bool ApplicationFeatureServices::SaveTrayMappings(const CXString& name) {
  TrayHandler* handler = GetTrayHandler(false);
  return handler && handler->SaveTrayMappings(name);
}

void ApplicationFeatureServices::AddTrayMappingWithValueName(const ValueId& tray, int32_t bin) {
  TrayHandler* handler = GetTrayHandler(false);
  if (!handler) return;
  // An object built on an existing reader has no string loader; the mapping is then still added,
  // with an empty name.
  const CXString name = stringLoader_ ? stringLoader_->GetStringForValue(tray.GetValueEnum()) : CXString();
  handler->AddTrayMappingForValue(tray, bin, name);
}

void ApplicationFeatureServices::AddTrayMappingForValue(const ValueId& tray, int32_t bin, const CXString& name) {
  // No save is requested here, so a caller that wants the mapping kept calls SaveTrayMappings
  // afterwards.
  if (TrayHandler* handler = GetTrayHandler(false)) handler->AddTrayMappingForValue(tray, bin, name);
}

void ApplicationFeatureServices::AddTrayMapping(int32_t trayEnum, int32_t bin, const CXString& name) {
  if (TrayHandler* handler = GetTrayHandler(false)) handler->AddTrayMapping(trayEnum, bin, name);
}

void ApplicationFeatureServices::RefreshTrayValuesFromMediaTypes() {
  if (TrayHandler* handler = GetTrayHandler(false)) handler->RefreshTrayValuesFromMediaTypes();
}

bool ApplicationFeatureServices::IsBinMapped(int32_t bin) {
  TrayHandler* handler = GetTrayHandler(false);
  return handler && handler->IsBinMapped(bin);
}

bool ApplicationFeatureServices::IsTrayValueMapped(const ValueId& tray) {
  TrayHandler* handler = GetTrayHandler(false);
  return handler && handler->IsTrayValueMapped(tray);
}

CXString ApplicationFeatureServices::GetTrayMappingName() {
  TrayHandler* handler = GetTrayHandler(false);
  return handler ? handler->GetTrayMappingName() : CXString();
}

CXString ApplicationFeatureServices::DescribeBinMapping(int32_t bin) {
  TrayHandler* handler = GetTrayHandler(false);
  // This text, not an empty string, is the fallback, so an empty result can only have come from
  // the handler.
  return handler ? handler->DescribeBinMapping(bin) : CXString(u"No mapping debug entries");
}
