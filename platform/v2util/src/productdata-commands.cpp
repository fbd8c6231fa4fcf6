// ProductData::GetPDLCommand: the model's command table and how its names are matched.

#include <atomic>
#include <string>

#include "productdata-model.h"
#include "v2util/productdata.h"

namespace {

std::atomic<ProductData::CatalogueNameResolver> g_resolver{nullptr};

// The name a token stands for: the core's name once its resolver is installed, else "F<n>".
std::u16string ResolveToken(char kind, uint32_t id) {
  if (ProductData::CatalogueNameResolver r = g_resolver.load(std::memory_order_acquire)) return r(kind, id);
  std::u16string s(1, static_cast<char16_t>(kind));
  for (char c : std::to_string(id)) s += static_cast<char16_t>(c);
  return s;
}

// Whether `field` spells exactly `text`.
bool FieldEquals(const productdata::NameField& field, std::u16string_view text) {
  if (field.size() == 1 && field[0].kind == 0) return field[0].text == text;  // the common case
  std::u16string built;
  for (const productdata::NamePart& part : field) built += part.kind == 0 ? part.text : ResolveToken(part.kind, part.id);
  return built == text;
}

}  // namespace

void ProductData::SetCatalogueNameResolver(CatalogueNameResolver resolver) {
  g_resolver.store(resolver, std::memory_order_release);
}

ProductData::CatalogueNameResolver ProductData::GetCatalogueNameResolver() {
  return g_resolver.load(std::memory_order_acquire);
}

bool ProductData::GetPDLCommand(const CXString& feature, const CXString& option, uint32_t pdlType, ByteBuffer& out,
                                void* /*data*/, const CXString& qualifier, bool /*flag*/) const {
  if (!model_) return false;
  const productdata::PdlCommandEntry* found = nullptr;  // first "*" entry, or the exact one
  for (const productdata::PdlCommandEntry& e : model_->commands) {
    if (e.pdl != pdlType || !FieldEquals(e.feature, feature.view()) || !FieldEquals(e.option, option.view())) continue;
    if (e.anyQualifier) {
      if (!found) found = &e;
      continue;
    }
    if (FieldEquals(e.qualifier, qualifier.view())) {
      found = &e;  // an exact entry wins over "*"
      break;
    }
  }
  if (!found) return false;
  out.setWithLpbyte(reinterpret_cast<const BYTE*>(found->bytes.data()), static_cast<DWORD>(found->bytes.size()));
  return true;
}
