// ProductStringLoader: strings from the model's product file.

#include "v2util/productstringloader.h"

CXString ProductStringLoader::GetStringForValue(uint32_t valueId) const {
  return productData_ ? productData_->GetValueString(valueId) : CXString();
}

CXString ProductStringLoader::LoadStringW(uint32_t id) const {
  return productData_ ? productData_->GetProductString(id) : CXString();
}
