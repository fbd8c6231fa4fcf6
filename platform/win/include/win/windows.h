// Everything of platform/win in one include.
#pragma once

#include "win/com.h"
#include "win/environment.h"
#include "win/guid.h"
#include "win/hresult.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/spooler.h"
#include "win/types.h"
