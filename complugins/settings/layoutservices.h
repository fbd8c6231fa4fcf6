// Layout rules that callers holding the data model use: the orientation a job really
// prints in once N-up and booklet have turned the sheet.
#pragma once

#include "ddi/devmode.h"

class FeatureServices;

// Orientation values.
inline constexpr int32_t kOrientationPortrait = 5010;
inline constexpr int32_t kOrientationLandscape = 5011;

// 5010 or 5011: dmOrientation 1 is portrait, any other value landscape; 2-up or 6-up
// (feature 215 = 7241 or 7243) or booklet (boolean feature 216) turns the sheet, so the
// answer flips. Throws ExceptionInvalidArgumentNullPointer for a null DEVMODEW.
int32_t GetEffectiveOrientationFromDevmode(const DEVMODEW* devmode, FeatureServices& services);
