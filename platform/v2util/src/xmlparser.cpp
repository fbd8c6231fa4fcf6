/*
 * Turns an XML file or memory buffer into a pugixml tree and lets callers look through it by
 * element name, text and number. Reading a file ends in the same buffer parser that memory input
 * uses, so both get the same size limit and the same refusal of document types. The tree sits
 * behind a shared pointer, and every node handed out carries that pointer beside its raw pugixml
 * node. Lookups on an invalid node answer an invalid node, empty text or zero, so calls can be
 * chained and checked once at the end. Failed loads answer a document without a tree and set the
 * last error.
 */
#include "v2util/xmlparser.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <string>

#include "win/handleowner.h"
#include "win/hresult.h"
#include "win/kernel.h"

namespace {

pugi::xml_node Node(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

// The next node after `n` in document order within the subtree of `root` (null at the end).
pugi::xml_node NextInSubtree(pugi::xml_node n, pugi::xml_node root) {
  // Goes down first, then sideways, then up. With root holding a and c, and a holding b, the order
  // is a, b, c: b has no sibling, so the climb to a finds c. Stopping at root keeps the walk from
  // running on into root's own siblings.
  if (n.first_child()) return n.first_child();
  while (n && n != root) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return pugi::xml_node();
}

XmlDomDocument Failure(DWORD error) {
  SetLastError(error);
  return XmlDomDocument();
}

}  // namespace

CXString XmlDomNode::GetNodeName() const { return IsValid() ? CXString::FromUtf8(Node(node_).name()) : CXString(); }

// Searches all depths below this node, never the node itself. The index is zero-based and counts
// only matching elements, in document order.
XmlDomNode XmlDomNode::FindNamedChildElementNodeRecursive(const CXString& name, DWORD index) const {
  if (!IsValid()) return XmlDomNode();
  const std::string wanted = name.GetAsUtf8();
  const pugi::xml_node root = Node(node_);
  DWORD seen = 0;
  for (pugi::xml_node n = root.first_child(); n; n = NextInSubtree(n, root)) {
    // The counter moves only when type and name both match, because && stops early. For index 1
    // the first match compares 0 and the second compares 1 and is returned.
    if (n.type() == pugi::node_element && wanted == n.name() && seen++ == index)
      return XmlDomNode(doc_, n.internal_object());
  }
  return XmlDomNode();
}

XmlDomNode XmlDomNode::FindNamedChildElementNode(const CXString& name) const {
  if (!IsValid()) return XmlDomNode();
  const std::string wanted = name.GetAsUtf8();
  for (pugi::xml_node n : Node(node_).children()) {
    if (n.type() == pugi::node_element && wanted == n.name()) return XmlDomNode(doc_, n.internal_object());
  }
  return XmlDomNode();
}

// Counts direct children only; text, comments and deeper elements do not add to it.
DWORD XmlDomNode::GetNumberOfElementNodes() const {
  if (!IsValid()) return 0;
  DWORD count = 0;
  for (pugi::xml_node n : Node(node_).children())
    if (n.type() == pugi::node_element) ++count;
  return count;
}

// Joins the node's own text and CDATA pieces in order and leaves out text inside child elements:
// 1, then a child holding 2, then 3 gives "13".
CXString XmlDomNode::GetTextValue() const {
  if (!IsValid()) return CXString();
  std::string text;
  for (pugi::xml_node n : Node(node_).children())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
  return CXString::FromUtf8(text);
}

// Accepts one decimal number with an optional sign and blanks around it. An unreadable value and a
// real zero both answer 0, so only `ok` tells them apart; a number out of range is clamped and
// still counts as valid.
LONG XmlDomNode::GetLongValue(bool* ok) const {
  const CXString text = GetTextValue();
  std::u16string_view s = text.view();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    s.remove_prefix(1);
  }
  // Checked after the sign is removed, so blank text or a lone sign is invalid.
  bool valid = !s.empty();
  int64_t value = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') {
      valid = false;
      break;
    }
    // The cap lies beyond both LONG limits, yet is small enough that the next multiplication by
    // ten cannot overflow. "-5000000000" stops at 4294967296, is negated, and clamps to
    // -2147483648. The loop still runs on, so a later non-digit makes the text invalid.
    value = std::min<int64_t>(value * 10 + (c - u'0'), int64_t{1} << 32);  // saturates; clamped below
  }
  if (ok != nullptr) *ok = valid;
  if (!valid) return 0;
  if (negative) value = -value;
  return static_cast<LONG>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

XmlDomNode XmlDomDocument::GetDocumentElement() const {
  if (!IsValid()) return XmlDomNode();
  const pugi::xml_node root = doc_->document_element();
  return root ? XmlDomNode(doc_, root.internal_object()) : XmlDomNode();
}

// A null pointer is accepted only with length 0. pugixml copies the input here, so the caller's
// buffer need not outlive the call.
XmlDomDocument MicrosoftXmlParser::parseBuffer(const BYTE* bytes, size_t length) const {
  if (length > kMaxFileSize || (bytes == nullptr && length != 0)) return Failure(ERROR_INVALID_DATA);
  auto doc = std::make_shared<pugi::xml_document>();
  // parse_doctype keeps a DOCTYPE as a node so that it can be seen and refused; pugixml
  // never reads a DTD or resolves an entity outside the five predefined ones.
  const pugi::xml_parse_result result =
      doc->load_buffer(bytes != nullptr ? bytes : reinterpret_cast<const BYTE*>(""), length,
                       pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  // Receives the tree only after every check has passed; on the refusals below it carries just the
  // error text, and the parsed tree is freed on return.
  XmlDomDocument out;
  if (!result) {
    out.error_ = CXString::FromUtf8(result.description());
    SetLastError(ERROR_INVALID_DATA);
    return out;
  }
  for (pugi::xml_node n : doc->children()) {
    if (n.type() == pugi::node_doctype) {
      out.error_ = u"document type declarations are not accepted";
      SetLastError(ERROR_INVALID_DATA);
      return out;
    }
  }
  out.doc_ = std::move(doc);
  return out;
}

XmlDomDocument MicrosoftXmlParser::parse(const CXString& path) const {
  const KernelHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const HANDLE h = file.Get();
  if (!file) {
    const DWORD err = GetLastError();
    return Failure(err != ERROR_SUCCESS ? err : ERROR_FILE_NOT_FOUND);
  }
  LARGE_INTEGER size{};
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  if (!GetFileSizeEx(h, &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxFileSize)
    return Failure(ERROR_INVALID_DATA);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t have = 0;
  while (have < bytes.size()) {
    DWORD got = 0;
    // A read may deliver less than asked, hence the loop. Zero bytes ends it, or a file that
    // shrank after the size was taken would loop forever.
    if (!ReadFile(h, bytes.data() + have, static_cast<DWORD>(bytes.size() - have), &got, nullptr) || got == 0) break;
    have += got;
  }
  // A read that meets the end of the file early may leave no error code, so ERROR_READ_FAULT
  // stands in and a short read is never reported as success.
  const DWORD readError = have == bytes.size() ? ERROR_SUCCESS : GetLastError();
  if (have != bytes.size()) return Failure(readError != ERROR_SUCCESS ? readError : ERROR_READ_FAULT);
  return parseBuffer(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}
