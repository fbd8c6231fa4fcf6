/*
 * Forwards spool writes and variable reads to Unidrv's helper interface and hands back its status,
 * or E_FAIL when no helper was given.
 */
#include "tamrix/raster/rasteroutput.h"

HRESULT OemDriverRasterOutput::Write(const uint8_t* bytes, uint32_t size) {
  if (!driver_) return E_FAIL;
  DWORD written = 0;
  return driver_->DrvWriteSpoolBuf(pdevobj_, const_cast<uint8_t*>(bytes), size, &written);
}

HRESULT OemDriverRasterOutput::GetStandardVariable(uint32_t index, uint32_t& value) {
  if (!driver_) return E_FAIL;
  DWORD v = 0, needed = 0;
  const HRESULT hr = driver_->DrvGetStandardVariable(pdevobj_, index, &v, sizeof v, &needed);
  // On failure the caller's value keeps what it held before.
  if (SUCCEEDED(hr)) value = v;
  return hr;
}
