// The utility library's XML reader: a small read-only DOM over pugixml.
//
// Safety: documents are read from bytes only. No DTD is processed and no external entity
// or file is ever fetched (pugixml has no such feature); a document that holds a
// DOCTYPE declaration is refused outright, and so is a file over kMaxFileSize. Only the
// five predefined entities and character references are expanded.
#pragma once

#include <cstddef>
#include <memory>

#include "v2util/cxstring.h"
#include "win/types.h"

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

// One element of a parsed document, or an invalid node (a search that found nothing).
// Keeps its document alive; copies are cheap and refer to the same element.
class XmlDomNode {
 public:
  XmlDomNode() = default;

  // The validity test: false for a node that was not found.
  bool IsValid() const { return node_ != nullptr; }
  // The element's name (empty for an invalid node).
  CXString GetNodeName() const;
  // The `index`-th (0 = first) element named `name` among all descendants, in document
  // order (nested ones included); invalid when there are fewer. Names are compared
  // exactly (case-sensitive).
  XmlDomNode FindNamedChildElementNodeRecursive(const CXString& name, DWORD index = 0) const;
  // The first direct child element named `name`, or an invalid node.
  XmlDomNode FindNamedChildElementNode(const CXString& name) const;
  // Number of direct child elements.
  DWORD GetNumberOfElementNodes() const;
  // The element's own text: its direct text and CDATA children joined (not trimmed).
  CXString GetTextValue() const;
  // The text read as a decimal whole number (blanks around it allowed, optional sign),
  // clamped to the LONG range; 0 with *ok false when it is not one.
  LONG GetLongValue(bool* ok = nullptr) const;

 private:
  friend class XmlDomDocument;
  XmlDomNode(std::shared_ptr<const pugi::xml_document> doc, pugi::xml_node_struct* node)
      : doc_(std::move(doc)), node_(node) {}

  std::shared_ptr<const pugi::xml_document> doc_;
  pugi::xml_node_struct* node_ = nullptr;
};

// A parsed document (or the failure to parse one).
class XmlDomDocument {
 public:
  XmlDomDocument() = default;
  // True when the document parsed.
  bool IsValid() const { return doc_ != nullptr; }
  // The root element; invalid when the document did not parse.
  XmlDomNode GetDocumentElement() const;
  // Why parsing failed (empty after success).
  const CXString& GetErrorText() const { return error_; }

 private:
  friend class MicrosoftXmlParser;
  std::shared_ptr<const pugi::xml_document> doc_;
  CXString error_;
};

class MicrosoftXmlParser {
 public:
  // Largest file that parse() reads: 16 MiB.
  static constexpr size_t kMaxFileSize = 16u * 1024u * 1024u;

  // `name` only labels the parser (as the library's callers pass it); it changes nothing.
  explicit MicrosoftXmlParser(const CXString& name) {}

  // Reads and parses the file at `path`. On failure the document is invalid and the
  // thread's last error is set: ERROR_FILE_NOT_FOUND (or the error of the open or read)
  // for a file that cannot be read, ERROR_INVALID_DATA for one that is too large, not
  // well-formed, or holds a DOCTYPE.
  XmlDomDocument parse(const CXString& path) const;
  // Parses `length` bytes (encoding detected from a BOM or the declaration; UTF-8
  // otherwise), with the same rules and errors.
  XmlDomDocument parseBuffer(const BYTE* bytes, size_t length) const;
};
