// Fuzz target: byte inputs of the utility library. Byte 0 selects the reader, the rest is
// its input (an exact-size copy):
//   0 MicrosoftXmlParser::parseBuffer, then a walk of the tree
//   1 CabCompressedBuffer::UncompressBuffer (and a round trip of what inflates)
//   2 DataEncrypter::DecryptString
//   3 DataEncrypter::DecryptStringWithVeltoSimple1 of the rest read as UTF-16LE
//   4 ByteBuffer::initializeFromByteStream, record after record
//   5 CXString::Format with the rest (UTF-16LE) as the format and a fixed argument list
//   6 WideFormatter::FormatArgs with arguments of every kind drawn from the input
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz_state.h"
#include "v2util/bytebuffer.h"
#include "v2util/cabcompressedbuffer.h"
#include "v2util/cxstring.h"
#include "v2util/dataencrypter.h"
#include "v2util/exceptions.h"
#include "v2util/wideformat.h"
#include "v2util/xmlparser.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Depth-first walk that calls the getters on each node it reaches. An invalid node ends its
// branch, so callers may pass a lookup's result without checking it, and the depth limit bounds
// the recursion on deeply nested documents.
void Walk(const XmlDomNode& node, int depth) {
  if (!node.IsValid() || depth > 64) return;
  node.GetNodeName();
  node.GetTextValue();
  bool ok = false;
  node.GetLongValue(&ok);
  const DWORD n = node.GetNumberOfElementNodes();
  node.FindNamedChildElementNode(CXString(u"Halftone"));
  node.FindNamedChildElementNodeRecursive(CXString(u"Matrix"), 1);
  // Children by the names of the first few.
  for (DWORD i = 0; i < n && i < 8; ++i) {
    const XmlDomNode child = node.FindNamedChildElementNodeRecursive(CXString(u"*"), i);
    Walk(child, depth + 1);
  }
  // Also follows a child that bears its parent's name, which reaches self-nested elements through
  // the non-recursive lookup.
  Walk(node.FindNamedChildElementNode(node.GetNodeName()), depth + 1);
}

// Joins byte pairs low byte first, so 41 00 becomes 'A'. An odd last byte is dropped (5 bytes give
// 2 units), and unpaired surrogates pass through unchanged.
std::u16string Utf16(const uint8_t* data, size_t size) {
  std::u16string s(size / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  fuzz_support::StateDirectory();
  const fuzz_support::ExactCopy in(data + 1, size - 1);
  const BYTE* bytes = in.bytes.get();
  const DWORD length = static_cast<DWORD>(size - 1);
  switch (data[0] % 7) {
    case 0: {
      MicrosoftXmlParser parser(CXString(u"fuzz"));
      const XmlDomDocument doc = parser.parseBuffer(bytes, length);
      if (doc.IsValid()) Walk(doc.GetDocumentElement(), 0);
      break;
    }
    case 1: {
      ByteBuffer out;
      if (CabCompressedBuffer::UncompressBuffer(bytes, length, out)) {
        Check(out.getDword() <= CabCompressedBuffer::kMaxUncompressedSize);
        ByteBuffer packed, again;
        Check(CabCompressedBuffer::CompressBuffer(out, packed));
        // The round trip compares the inflated bytes, not the packed ones, since the same content
        // can have more than one compressed form.
        Check(CabCompressedBuffer::UncompressBuffer(packed, again) && again == out);
      } else {
        Check(out.getDword() == 0);
      }
      break;
    }
    case 2:
      try {
        DataEncrypter::DecryptString(ByteBuffer(bytes, length));
      } catch (const VeltoException&) {
      }
      // A real protected form with one byte changed (or cut) must be refused, not read.
      if (length >= 2) {
        // Bytes 0 and 1 choose the damage and the rest is the text. Passing c_str() ends the text
        // at its first zero unit.
        const std::u16string text = Utf16(bytes + 2, length - 2);
        ByteBuffer sealed = DataEncrypter::EncryptString(CXString(text.c_str()));
        // The modulus is one more than the size, so the position may equal the size, which selects
        // the cut. With 40 sealed bytes, 40 gives 40 and cuts, while 41 gives 0 and changes the
        // first byte.
        const DWORD at = bytes[0] % (sealed.getDword() + 1);
        // Setting the low bit keeps the mask nonzero, so the XOR really changes the byte.
        if (at < sealed.getDword()) sealed.getLpbyte()[at] ^= static_cast<BYTE>(bytes[1] | 1);
        else sealed = ByteBuffer(sealed.getLpbyte(), bytes[1] % sealed.getDword());
        try {
          DataEncrypter::DecryptString(sealed);
          // Reached only if the damaged form was accepted. abort does not throw, so the handler
          // below cannot swallow it.
          std::abort();
        } catch (const VeltoException&) {
        }
      }
      break;
    case 3:
      try {
        const std::u16string text = Utf16(bytes, length);
        DataEncrypter::DecryptStringWithVeltoSimple1(CXString(text.c_str()));
      } catch (const VeltoException&) {
      }
      break;
    case 4: {
      DWORD offset = 0;
      // An offset equal to length is let through on purpose, so the reader also meets zero
      // remaining bytes.
      for (int i = 0; i < 1000 && offset <= length; ++i) {
        ByteBuffer record;
        const DWORD used = record.initializeFromByteStream(bytes + offset, length - offset);
        if (used == 0) break;
        // A record is a 4-byte prefix and its payload, so 10 bytes used must leave 6 in the
        // buffer. The upper bound also keeps offset within length, without which the next
        // subtraction would wrap.
        Check(used >= 4 && used <= length - offset && record.getDword() == used - 4);
        offset += used;
      }
      ByteBuffer whole(bytes, length), record;
      // This overload takes an offset into a whole buffer: the middle, one past the end, and the
      // largest DWORD, where adding 4 in 32 bits would wrap to 3.
      record.initializeFromByteStream(whole, length / 2);
      record.initializeFromByteStream(whole, length + 1);
      record.initializeFromByteStream(whole, 0xFFFFFFFF);
      break;
    }
    case 5: {
      const std::u16string format = Utf16(bytes, length);
      CXString out;
      const char16_t* wide = u"wide";
      const char* narrow = "narrow";
      // The argument list is fixed while the format is arbitrary, so conversions can meet
      // arguments of another type or outnumber them.
      const bool ok = out.Format(format.c_str(), 42, -7, 3.5, wide, narrow, u'c', 0xFFFFFFFFu, int64_t{-1}, &out,
                                 CXString(u"cx"), nullptr);
      if (!ok) Check(out.GetLength() == 0);
      break;
    }
    case 6: {
      // The first bytes pick argument kinds, the rest is the format.
      if (length < 4) break;
      // At most 7 arguments, which fits the array. The format starts at byte 4, after this count
      // and three selector bytes.
      const size_t count = bytes[0] % 8;
      WideFormatArg args[9];
      static const char16_t* const kWide[] = {u"", u"text", nullptr};
      static const char* const kNarrow[] = {"", "text", nullptr};
      static const int64_t kIntegers[] = {0, -1, 1, INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, 65536, -65537};
      static const double kFloats[] = {0.0, -0.0, 1e308, -1e-320, 3.5, std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(), 123456789.125};
      for (size_t i = 0; i < count; ++i) {
        const uint8_t k = bytes[1 + i % 3];
        // Arguments 0 and 3 share a selector byte, and the shift makes them differ: 0x0A gives
        // kind 3 (10 % 7) for argument 0 and kind 1 (10 >> 3) for argument 3.
        switch ((k >> (i % 4)) % 7) {
          // The cast keeps the low 32 bits, so INT64_MAX arrives as -1 and INT64_MIN as 0.
          case 0: args[i] = WideFormatArg(static_cast<int32_t>(kIntegers[k % 9])); break;
          case 1: args[i] = WideFormatArg(kIntegers[(k >> 3) % 9]); break;
          case 2: args[i] = WideFormatArg(kFloats[k % 8]); break;
          case 3: args[i] = WideFormatArg(kWide[k % 3]); break;
          case 4: args[i] = WideFormatArg(kNarrow[k % 3]); break;
          case 5: args[i] = WideFormatArg(static_cast<uint64_t>(kIntegers[k % 9])); break;
          default: args[i] = WideFormatArg(static_cast<const void*>(bytes)); break;
        }
      }
      const std::u16string format = Utf16(bytes + 4, length - 4);
      std::u16string out;
      if (!WideFormatter::FormatArgs(out, format, args, count)) Check(out.empty());
      break;
    }
  }
  return 0;
}
