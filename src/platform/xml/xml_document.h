// A parsed XML file as a tree of nodes, on libxml2. The file may be in UTF-8, UTF-16 or a
// Windows or ISO single-byte code page (Windows-1250, ISO-8859-2, ...); every text comes back
// as UTF-8. Parsing is safe against hostile files: a document with a document type
// declaration is refused (so no entity but XML's own is ever met), nothing is fetched from
// the network, compressed files are not inflated, and the work stays in proportion to the
// file's size (see xml_markup_check_libxml2.h): a file beyond those limits counts as not
// well-formed.
//
// Child lists are seen as the production files expect them: text nodes holding only white
// space (space, tab, CR, LF) are dropped; comments, processing instructions, CDATA sections
// and other text are nodes of their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TOpenedFile;
struct _xmlNode;
struct _xmlDoc;

enum class TXmlNodeKind { Element, Text, CData, Comment, ProcessingInstruction, Other };

// A view of one node of a TXmlDocument, valid while the document lives. A default-made
// node is null (false), as is the answer of a walk that runs past the last child.
class TXmlNode {
 public:
  TXmlNode() = default;
  explicit operator bool() const { return FNode != nullptr; }

  TXmlNodeKind Kind() const;
  // The qualified name of an element ("x:PART", not "PART"); empty for other nodes.
  std::string Name() const;
  // The attribute whose qualified name is exactly AName, entities decoded.
  std::optional<std::string> Attribute(std::string_view AName) const;

  TXmlNode FirstChild() const;
  TXmlNode NextSibling() const;
  // The first child element whose qualified name is exactly AName.
  TXmlNode ChildElement(std::string_view AName) const;

  // The value of an element that holds a single value: the text of its only child when
  // that is a text or CDATA section, the empty text when it has no children. False for
  // any other content (child elements, a comment, several nodes).
  bool SingleText(std::string& AText) const;

 private:
  friend class TXmlDocument;
  explicit TXmlNode(const _xmlNode* ANode) : FNode(ANode) {}
  // The text of a text, CDATA, comment or processing instruction node; each system's tree
  // holds it its own way.
  std::string_view Content() const;
  const _xmlNode* FNode = nullptr;
};

class TXmlDocument {
 public:
  TXmlDocument();
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // Parses the whole open file. False when it cannot be read or is not well-formed XML.
  bool Load(const TOpenedFile& AFile);
  // The document element; null before a successful load.
  TXmlNode Root() const;

 private:
  struct TFree {
    void operator()(_xmlDoc* ADoc) const;
  };
  std::unique_ptr<_xmlDoc, TFree> FDoc;
};

// Whether an element name, upper-cased (full Unicode mapping), equals AUpperName.
bool XmlNameIs(std::string_view AName, std::string_view AUpperName);
