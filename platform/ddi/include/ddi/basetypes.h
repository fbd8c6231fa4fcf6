// Base types of the display/printer driver interface: geometry, fixed point, raster
// operation codes and the opaque handles that GDI and the driver pass to each other.
#pragma once

#include "win/types.h"

using FLONG = ULONG;
using MIX = ULONG;
using ROP4 = ULONG;
using HGLYPH = ULONG;
using FIX = LONG;      // 28.4 fixed point, device units
using FWORD = SHORT;   // font design units
using PTRDIFF = LONG;  // byte offset inside a font structure

struct RECTL { LONG left; LONG top; LONG right; LONG bottom; };
struct POINTL { LONG x; LONG y; };
struct SIZEL { LONG cx; LONG cy; };
struct POINTFIX { FIX x; FIX y; };
using PRECTL = RECTL*;
using PPOINTL = POINTL*;

// Handles: distinct pointer types so that one is never passed for another.
struct DHPDEV__ { int unused; };
using DHPDEV = DHPDEV__*;  // the driver's PDEV; for Unidrv surfaces, its DEVOBJ
struct DHSURF__ { int unused; };
using DHSURF = DHSURF__*;
struct HSURF__ { int unused; };
using HSURF = HSURF__*;
struct HDEV__ { int unused; };
using HDEV = HDEV__*;
struct HBITMAP__ { int unused; };
using HBITMAP = HBITMAP__*;
struct HPALETTE__ { int unused; };
using HPALETTE = HPALETTE__*;

static_assert(sizeof(RECTL) == 16 && sizeof(POINTL) == 8 && sizeof(SIZEL) == 8 && sizeof(POINTFIX) == 8);
