// The command tables of the job and page settings: rows that map a setting's value id to
// the bytes (or text, or PCL XL code) that the printer understands, and the lookups the
// writers use. The tables are constant data; rows are searched from row 0 upward and are
// never sorted (value ids are unique within a table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "win/types.h"

// PCL 5 escapes, PCL XL attribute bytes or ANSI PJL text, queued exactly as stored
// (`count` bytes, no terminator). A count of 0 carries no command.
struct PdlCommandRow {
  int32_t valueId;
  int32_t count;
  const BYTE* bytes;
};

// A row from a string literal (its bytes without the closing zero) or a byte array.
template <size_t N>
constexpr PdlCommandRow Row(int32_t value, const char (&text)[N]) {
  return {value, static_cast<int32_t>(N - 1), reinterpret_cast<const BYTE*>(text)};
}
template <size_t N>
constexpr PdlCommandRow Row(int32_t value, const BYTE (&bytes)[N]) {
  return {value, static_cast<int32_t>(N), bytes};
}

// PJL and OID comment lines, media-type names: whole UTF-16 text, queued as ANSI bytes.
// Where a writer tests the flag, 0 carries no command; elsewhere the flag means nothing.
struct PdlTextRow {
  int32_t valueId;
  int32_t flag;
  const WCHAR* text;
};

// PCL XL enumeration codes handed to the emitter.
struct XlCodeRow {
  int32_t valueId;
  uint8_t code;
};

// The first row whose value id is `key`, or null on a miss (the "no command" outcome).
template <class Row>
const Row* FindCommandRow(std::span<const Row> table, int32_t key) {
  for (const Row& row : table) {
    if (row.valueId == key) return &row;
  }
  return nullptr;
}

// The first row whose value id is `key`, or row `fallback` on a miss (row 0 is a
// table's default; some uses name another fixed row).
template <class Row>
const Row& FindCommandRowOr(std::span<const Row> table, int32_t key, size_t fallback = 0) {
  const Row* row = FindCommandRow(table, key);
  return row ? *row : table[fallback];
}

// ---- Tables several controller families share.

// Orientation code (5600-5603, from the orientation-code rule) to PCL 5 "\e&l#O", to the
// PCL XL Orientation attribute and to its PCL XL code.
extern const PdlCommandRow kOrientationPcl5Rows[4];
extern const PdlCommandRow kOrientationPclXlRows[4];
extern const XlCodeRow kOrientationXlCodeRows[4];

// Duplex (5420 one-sided, 5421 long edge, 5422 short edge) to PCL 5 "\e&l#S" and to the
// PCL XL SimplexPageMode / DuplexPageMode attribute. PCL XL picks its row by orientation,
// not by value (VPCLInsertionCode::GetDuplexPclXlRow).
extern const PdlCommandRow kDuplexPcl5Rows[3];
extern const PdlCommandRow kDuplexPclXlRows[3];

// Colour (5970 colour, anything else monochrome; row 0 colour, row 1 the rest) to the
// PCL 5 colour-mode commands (id 9) and the colour configuration block (id 143; the
// monochrome row carries no bytes: an empty insertion takes its place).
extern const PdlCommandRow kColorModePcl5Rows[2];
extern const PdlCommandRow kColorConfigPcl5Rows[2];
