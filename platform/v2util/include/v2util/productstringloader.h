// ProductStringLoader: display strings of a model (value texts and product string
// resources), answered from the product data it is given.
#pragma once

#include <cstdint>

#include "v2util/cxstring.h"
#include "v2util/productdata.h"

class ProductStringLoader {
 public:
  // `productData` is not owned and may be null (every string is then empty).
  explicit ProductStringLoader(ProductData* productData) : productData_(productData) {}

  // The product's display text of a data-model value id; empty when the product has none.
  CXString GetStringForValue(uint32_t valueId) const;
  // Product string resource `id` (1311 custom-size name format, 2218 default tray name,
  // ...); empty when absent.
  CXString LoadStringW(uint32_t id) const;
  // The product data the loader reads (may be null or uninitialised).
  ProductData* GetProductData() const { return productData_; }

 private:
  ProductData* productData_;
};
