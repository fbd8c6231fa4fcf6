// Everything of platform/ddi in one include.
#pragma once

#include "ddi/basetypes.h"
#include "ddi/devmode.h"
#include "ddi/engine.h"
#include "ddi/gdi.h"
#include "ddi/printoem.h"
