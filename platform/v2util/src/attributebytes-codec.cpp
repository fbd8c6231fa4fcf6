/*
 * Reads and writes attribute lists as little-endian bytes: a four-byte magic, a 32-bit count, then
 * entries made of a ten-byte header and a payload. ParseList drives reading: ParseEntries takes
 * each header and hands the payload to ParseValue, which calls ParseEntries again for a nested
 * collection. WriteList, WriteEntries and WriteValue mirror that path, so the layout of a kind
 * must change on both sides together. Nested collections carry a count but no magic. Reading goes
 * through the bounded ByteReader, and one malformed entry at any depth fails the whole parse.
 */
#include "attributebytes-codec.h"
#include "win/littleendian.h"

#include <bit>
#include <cstring>

namespace attributebytes_codec {

namespace {

// Also the smallest possible entry, since a payload may be empty. It must equal the sum of the
// three header fields that ParseEntries reads and WriteEntries writes.
constexpr size_t kEntryHeaderSize = 10;  // u32 feature, u16 kind, u32 length

// Declared ahead because ParseValue and ParseEntries call each other for nested collections.
bool ParseEntries(ByteReader& r, DWORD count, DWORD depth, std::vector<AttributeBytes>& out);

// A text of UTF-16LE units with no NUL inside.
bool ReadText(const BYTE* p, size_t bytes, CXString& out) {
  // An odd byte count would leave half a unit. Zero bytes are accepted and give an empty text.
  if (bytes % 2 != 0) return false;
  std::u16string text(bytes / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(LittleEndian::ReadWord(p + 2 * i));
    if (text[i] == 0) return false;
  }
  out = CXString(std::move(text));
  return true;
}

// Writes neither a terminator nor a length: the reader derives the text's size from the entry's
// payload length.
void WriteText(const CXString& text, std::vector<BYTE>& out) {
  for (char16_t c : text.view()) PutU16(out, c);
}

// One payload of `kind`; false when malformed.
bool ParseValue(WORD kind, const BYTE* p, size_t length, DWORD depth, std::optional<AttributeBytesValue>& value) {
  ByteReader r(p, length);
  switch (static_cast<AttributeBytesKind>(kind)) {
    case AttributeBytesKind::Option: {
      DWORD id = 0;
      CXString name;
      // ReadU32 must come first: it fails for payloads under 4 bytes, so length - 4 cannot wrap
      // below zero. A 10-byte payload is an id and three text units.
      if (!r.ReadU32(id) || !ReadText(p + 4, length - 4, name)) return false;
      if (!name.IsEmpty() && id < kAttributeBytesFirstNewValueId) return false;  // names belong to new ids only
      if (name.IsEmpty())
        value.emplace(AttributeBytesOptionValue(id));
      else
        value.emplace(AttributeBytesNewIdValue(id, name));
      return true;
    }
    case AttributeBytesKind::Integer: {
      DWORD v = 0;
      if (length != 4 || !r.ReadU32(v)) return false;
      value.emplace(AttributeBytesIntegerValue(static_cast<LONG>(v)));
      return true;
    }
    case AttributeBytesKind::Boolean:
      // The length test guards the read of p[0], which an empty payload does not have. Refusing
      // bytes above 1 leaves one byte form for each boolean.
      if (length != 1 || p[0] > 1) return false;
      value.emplace(AttributeBytesBooleanValue(p[0] == 1));
      return true;
    case AttributeBytesKind::String: {
      CXString text;
      if (!ReadText(p, length, text)) return false;
      value.emplace(AttributeBytesStringValue(text));
      return true;
    }
    case AttributeBytesKind::DataBlob:
      value.emplace(AttributeBytesDataBlobValue(ByteBuffer(p, static_cast<DWORD>(length))));
      return true;
    case AttributeBytesKind::Dimension: {
      uint64_t bits = 0;
      DWORD unit = 0;
      if (length != 12 || !r.ReadU64(bits) || !r.ReadU32(unit)) return false;
      // The unit goes through LONG so that its 32 bits are read as signed: FF FF FF FF is tested
      // as -1, not as 4294967295.
      if (!Dimension::IsValidUnit(static_cast<int>(static_cast<LONG>(unit)))) return false;
      value.emplace(AttributeBytesDimensionValue(Dimension(std::bit_cast<double>(bits), static_cast<LONG>(unit))));
      return true;
    }
    case AttributeBytesKind::DateTime: {
      uint64_t ms = 0;
      if (length != 8 || !r.ReadU64(ms)) return false;
      value.emplace(AttributeBytesDateTimeValue(UtcTime::FromMillisecondsSinceEpoch(static_cast<int64_t>(ms))));
      return true;
    }
    case AttributeBytesKind::Collection: {
      DWORD count = 0;
      // The top-level list has depth 0 and each nested collection adds one. The limit bounds the
      // recursion that crafted or damaged input could otherwise drive deep into the stack.
      if (depth + 1 > kAttributeBytesMaxNesting || !r.ReadU32(count)) return false;
      std::vector<AttributeBytes> entries;
      if (!ParseEntries(r, count, depth + 1, entries) || r.Left() != 0) return false;
      AttributeBytesRawList raw;
      for (auto& e : entries) raw.Add(e);
      AttributeBytesIndexedList list;
      // The import keeps the first entry of each feature id, so duplicates inside a nested
      // collection vanish here, while ParseList keeps those of the outer list.
      list.ImportFromRawList(raw);
      value.emplace(AttributeBytesCollectionValue(list));
      return true;
    }
    case AttributeBytesKind::ValueList: {
      DWORD count = 0;
      // Dividing the remaining bytes avoids a product that could overflow. With 8 bytes left only
      // a count of 2 passes; with 9 the remainder test fails. The reads below therefore cannot run
      // short.
      if (!r.ReadU32(count) || r.Left() / 4 != count || r.Left() % 4 != 0) return false;
      std::vector<DWORD> ids(count);
      for (DWORD& id : ids) r.ReadU32(id);
      value.emplace(AttributeBytesValueListValue(std::move(ids)));
      return true;
    }
  }
  return false;  // unknown kind
}

bool ParseEntries(ByteReader& r, DWORD count, DWORD depth, std::vector<AttributeBytes>& out) {
  // Each entry takes at least its header: a count that cannot fit is refused before any
  // allocation.
  if (count > r.Left() / kEntryHeaderSize) return false;
  out.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    DWORD feature = 0;
    WORD kind = 0;
    DWORD length = 0;
    const BYTE* payload = nullptr;
    // Take yields a pointer into the source, not a copy, and moves past the payload. ParseValue
    // then sees only this entry's bytes and cannot run into the next one.
    if (!r.ReadU32(feature) || !r.ReadU16(kind) || !r.ReadU32(length) || !r.Take(length, payload)) return false;
    std::optional<AttributeBytesValue> value;
    if (!ParseValue(kind, payload, length, depth, value)) return false;
    out.emplace_back(AttributeBytesFeatureId(feature), *value);
  }
  return true;
}

void WriteEntries(const AttributeBytes* entries, size_t count, std::vector<BYTE>& out);

// Emits the payload alone; WriteEntries supplies the kind and length. The getters' answers go
// unchecked because the switch has already selected the matching kind.
void WriteValue(const AttributeBytesValue& v, std::vector<BYTE>& out) {
  switch (v.GetKind()) {
    case AttributeBytesKind::Option: {
      DWORD id = 0;
      CXString name;
      v.GetOption(id, &name);
      PutU32(out, id);
      WriteText(name, out);
      break;
    }
    case AttributeBytesKind::Integer: {
      LONG i = 0;
      v.GetInteger(i);
      PutU32(out, static_cast<DWORD>(i));
      break;
    }
    case AttributeBytesKind::Boolean: {
      bool b = false;
      v.GetBoolean(b);
      out.push_back(b ? 1 : 0);
      break;
    }
    case AttributeBytesKind::String: {
      CXString text;
      v.GetString(text);
      WriteText(text, out);
      break;
    }
    case AttributeBytesKind::DataBlob: {
      ByteBuffer blob;
      v.GetDataBlob(blob);
      out.insert(out.end(), blob.bytes().begin(), blob.bytes().end());
      break;
    }
    case AttributeBytesKind::Dimension: {
      Dimension d;
      v.GetDimension(d);
      // An empty dimension is written as 0 micrometres, which keeps the payload at the 12 bytes
      // that ParseValue demands. Other values keep their exact bits and their own unit.
      PutU64(out, std::bit_cast<uint64_t>(d.IsEmpty() ? 0.0 : d.GetRawValue()));
      PutU32(out, static_cast<DWORD>(d.IsEmpty() ? static_cast<int>(kDimensionUnitMicrometre) : d.GetUnit()));
      break;
    }
    case AttributeBytesKind::DateTime: {
      UtcTime t;
      v.GetDateTime(t);
      PutU64(out, static_cast<uint64_t>(t.GetMillisecondsSinceEpoch()));
      break;
    }
    case AttributeBytesKind::Collection: {
      const AttributeBytesIndexedList* list = v.GetCollection();
      const DWORD n = list != nullptr ? list->GetCount() : 0;
      PutU32(out, n);
      // The list gives access to one entry at a time, so each is written by a call with a count of
      // 1. The count was already written above.
      for (DWORD i = 0; i < n; ++i) WriteEntries(list->GetAttributeBytesByIndex(i), 1, out);
      break;
    }
    case AttributeBytesKind::ValueList: {
      const std::vector<DWORD>* ids = v.GetValueList();
      PutU32(out, static_cast<DWORD>(ids->size()));
      for (DWORD id : *ids) PutU32(out, id);
      break;
    }
  }
}

void WriteEntries(const AttributeBytes* entries, size_t count, std::vector<BYTE>& out) {
  for (size_t i = 0; i < count; ++i) {
    PutU32(out, entries[i].GetFeatureId().GetFeatureId());
    PutU16(out, static_cast<WORD>(entries[i].GetValue().GetKind()));
    // The payload size is unknown until it is written, so a zero holds its place and is patched
    // afterwards. For an integer entry starting at 0, lengthAt is 6 and the final size 14, giving
    // 14 - 6 - 4 = 4. An offset is kept because growth of the vector can move its bytes.
    const size_t lengthAt = out.size();
    PutU32(out, 0);
    WriteValue(entries[i].GetValue(), out);
    PatchU32(out, lengthAt, static_cast<DWORD>(out.size() - lengthAt - 4));
  }
}

}  // namespace

bool ByteReader::ReadU16(WORD& v) {
  if (left_ < 2) return false;
  v = LittleEndian::ReadWord(p_);
  p_ += 2;
  left_ -= 2;
  return true;
}

bool ByteReader::ReadU32(DWORD& v) {
  if (left_ < 4) return false;
  v = LittleEndian::ReadDword(p_);
  p_ += 4;
  left_ -= 4;
  return true;
}

bool ByteReader::ReadU64(uint64_t& v) {
  if (left_ < 8) return false;
  v = LittleEndian::ReadQword(p_);
  p_ += 8;
  left_ -= 8;
  return true;
}

// Compares n with the bytes left before moving the pointer, so a huge length cannot carry it past
// the end. Taking 0 bytes succeeds even at the end.
bool ByteReader::Take(size_t n, const BYTE*& out) {
  if (n > left_) return false;
  out = p_;
  p_ += n;
  left_ -= n;
  return true;
}

// Low byte first: 0x1234 becomes 34 12.
void PutU16(std::vector<BYTE>& out, WORD v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}

void PutU32(std::vector<BYTE>& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutU64(std::vector<BYTE>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Overwrites four bytes in place; at + 4 must not exceed out.size(), since no bounds are checked
// here.
void PatchU32(std::vector<BYTE>& out, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Entries are gathered in a local vector and moved to the caller only after the last check, so a
// late failure leaves no partial list. Bytes after the last entry are a failure too. The shortest
// valid input is 8 bytes: the magic and a count of 0.
bool ParseList(const BYTE* data, size_t length, std::vector<AttributeBytes>& out) {
  out.clear();
  ByteReader r(data, length);
  const BYTE* magic = nullptr;
  DWORD count = 0;
  std::vector<AttributeBytes> entries;
  if (!r.Take(4, magic) || std::memcmp(magic, kListMagic, 4) != 0 || !r.ReadU32(count) ||
      !ParseEntries(r, count, 0, entries) || r.Left() != 0)
    return false;
  out = std::move(entries);
  return true;
}

// Appends without clearing `out`, so a caller can place the list after other data. Duplicate
// feature ids are written as given.
void WriteList(const AttributeBytes* entries, size_t count, std::vector<BYTE>& out) {
  out.insert(out.end(), kListMagic, kListMagic + 4);
  PutU32(out, static_cast<DWORD>(count));
  WriteEntries(entries, count, out);
}

}  // namespace attributebytes_codec
