// The byte form of the settings containers (described in v2util/attributebytes.h):
// bounded little-endian reading and writing shared by the lists and PersistentAttributes.
#pragma once

#include <cstddef>
#include <vector>

#include "v2util/attributebytes.h"

namespace attributebytes_codec {

// Bounded reader over a byte range: every read checks the bytes left first and a failed
// read leaves the reader unchanged.
class ByteReader {
 public:
  ByteReader(const BYTE* data, size_t length) : p_(data), left_(data != nullptr ? length : 0) {}
  size_t Left() const { return left_; }
  bool ReadU16(WORD& v);
  bool ReadU32(DWORD& v);
  bool ReadU64(uint64_t& v);
  // Takes `n` bytes: `out` points at them inside the source.
  bool Take(size_t n, const BYTE*& out);

 private:
  const BYTE* p_;
  size_t left_;
};

void PutU16(std::vector<BYTE>& out, WORD v);
void PutU32(std::vector<BYTE>& out, DWORD v);
void PutU64(std::vector<BYTE>& out, uint64_t v);
void PatchU32(std::vector<BYTE>& out, size_t at, DWORD v);

inline constexpr BYTE kListMagic[4] = {'A', 'B', 'L', '1'};

// Reads one attribute list (with its magic) that must fill exactly `length` bytes.
// False for any malformed state; `out` then holds nothing.
bool ParseList(const BYTE* data, size_t length, std::vector<AttributeBytes>& out);
// Appends the attribute-list form (with its magic) of `count` entries.
void WriteList(const AttributeBytes* entries, size_t count, std::vector<BYTE>& out);

}  // namespace attributebytes_codec
