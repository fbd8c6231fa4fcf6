// Byte values of the PCL XL protocol that the emitter writes: data-type tags, attribute
// ids and operator tags, as the published protocol tables give them.
#pragma once

#include "win/types.h"

namespace pclxl {

// Data-type tags: the byte that precedes each attribute value.
enum class Type : BYTE {
  UByte = 0xC0,
  UInt16 = 0xC1,
  UInt32 = 0xC2,
  SInt16 = 0xC3,
  SInt32 = 0xC4,
  Real32 = 0xC5,
  UByteArray = 0xC8,
  UInt16Array = 0xC9,
  UInt32Array = 0xCA,
  SInt16Array = 0xCB,
  SInt32Array = 0xCC,
  Real32Array = 0xCD,
  UByteXY = 0xD0,
  UInt16XY = 0xD1,
  UInt32XY = 0xD2,
  SInt16XY = 0xD3,
  SInt32XY = 0xD4,
  Real32XY = 0xD5,
  UByteBox = 0xE0,
  UInt16Box = 0xE1,
  UInt32Box = 0xE2,
  SInt16Box = 0xE3,
  SInt32Box = 0xE4,
  Real32Box = 0xE5,
};

// The byte that introduces a one-byte attribute id.
constexpr BYTE kAttrUByte = 0xF8;

// Attribute ids used by the emitter.
enum class Attr : BYTE {
  ColorSpace = 0x03,
  NullPen = 0x05,
  RGBColor = 0x0B,
  AllObjectTypes = 0x1D,
  TextObjects = 0x1E,
  VectorObjects = 0x1F,
  RasterObjects = 0x20,
  MediaDestination = 0x24,
  MediaSize = 0x25,
  MediaSource = 0x26,
  MediaType = 0x27,
  Orientation = 0x28,
  PageAngle = 0x29,
  PageOrigin = 0x2A,
  PageScale = 0x2B,
  ROP3 = 0x2C,
  TxMode = 0x2D,
  CustomMediaSize = 0x2F,
  CustomMediaSizeUnits = 0x30,
  PageCopies = 0x31,
  SimplexPageMode = 0x34,
  DuplexPageMode = 0x35,
  DuplexPageSide = 0x36,
  BoundingBox = 0x42,
  Point = 0x4C,
  ColorTreatment = 0x78,
  CommentData = 0x81,
  DataOrg = 0x82,
  Measure = 0x86,
  SourceType = 0x88,
  UnitsPerMeasure = 0x89,
  ErrorReport = 0x8F,
  CharSize = 0xA6,
  FontName = 0xA8,
  SymbolSet = 0xAA,
  TextData = 0xAB,
  XSpacingData = 0xAF,
  YSpacingData = 0xB0,
};

// Operator tags used by the emitter.
enum class Op : BYTE {
  BeginSession = 0x41,
  EndSession = 0x42,
  BeginPage = 0x43,
  EndPage = 0x44,
  Comment = 0x47,
  OpenDataSource = 0x48,
  CloseDataSource = 0x49,
  SetColorTreatment = 0x58,
  PopGS = 0x60,
  PushGS = 0x61,
  SetBrushSource = 0x63,
  SetClipToPage = 0x69,
  SetColorSpace = 0x6A,
  SetCursor = 0x6B,
  SetFont = 0x6F,
  SetPageDefaultCTM = 0x74,
  SetPageOrigin = 0x75,
  SetPageRotation = 0x76,
  SetPageScale = 0x77,
  SetPaintTxMode = 0x78,
  SetPenSource = 0x79,
  SetROP = 0x7B,
  SetSourceTxMode = 0x7C,
  NewPath = 0x85,
  PaintPath = 0x86,
  SetColorTrapping = 0x92,
  SetAdaptiveHalftoning = 0x94,
  RectanglePath = 0xA1,
  Text = 0xA8,
};

}  // namespace pclxl
