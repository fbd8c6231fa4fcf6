// Media-type, medium-colour and interleave vocabularies and the command tables made from
// them. The five name lists are data; the six command tables are derived from them once,
// on first use, and stay constant afterwards (row kinds and lookups: pdlcommandtables.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tamrix/insertion/pdlcommandtables.h"

namespace media_tables {

// Numbered custom media types: value id 10650 is custom-media-type-1, up to 10799 (150).
inline constexpr int32_t kFirstNumberedCustomType = 10650;
inline constexpr int32_t kNumberedCustomTypes = 150;

// One entry of a name list: a value id and its printer name (ASCII).
struct NamedValue {
  int32_t valueId;
  std::string name;
};

// The name lists: A (PCL 5 media by name, family 8430), AX (PCL XL MediaType, family
// 8430), B (family 8434, both PDLs), O (OID medium type, family 8431) and C (medium and
// interleave colours).
const std::vector<NamedValue>& NameListA();
const std::vector<NamedValue>& NameListAX();
const std::vector<NamedValue>& NameListB();
const std::vector<NamedValue>& NameListO();
const std::vector<NamedValue>& ColourNameList();

// The command tables.
const std::vector<PdlCommandRow>& Pcl5MediaA();       // 181 rows, row 0 without command
const std::vector<PdlCommandRow>& PclXlMediaAX();     // 165 rows, row 0 without command
const std::vector<PdlCommandRow>& Pcl5MediaB();       // 185 rows, row 0 Unspecified
const std::vector<PdlTextRow>& PclXlNamesB();         // 185 rows, row 0 Unspecified
const std::vector<PdlCommandRow>& OidMediumTypeO();   // 194 rows, row 0 Unspecified
const std::vector<PdlCommandRow>& OidMediumColourC(); // 22 rows, row 0 Unspecified

// The PCL 5 media-by-name escape for `ansiName`: ESC & n <bytes + 1> W d <name>.
std::string Pcl5MediaByName(const std::string& ansiName);
// The PCL XL MediaType attribute for `ansiName` (at most 65535 bytes): C8 C1, the length
// as 16-bit little-endian, the name, F8 27.
std::string PclXlMediaTypeAttribute(const std::string& ansiName);

// The name of `valueId` in `list`, or empty when the list does not hold it.
std::string NameOf(const std::vector<NamedValue>& list, int32_t valueId);

}  // namespace media_tables
