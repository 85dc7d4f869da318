// The document tree on Windows: XmlLite reads the file, and the nodes the production files
// need are kept in a small tree of this file's own (the header names its types after the
// Linux library's). Text holding only white space is not kept, as on Linux.
#include "platform/xml/xml_document.h"

#include <deque>
#include <utility>
#include <vector>

#include "platform/files/file_open.h"
#include "platform/xml/xml_library_xmllite.h"

struct _xmlNode {
  TXmlNodeKind Kind = TXmlNodeKind::Other;
  std::string Name;   // elements: the qualified name
  std::string Value;  // text, CDATA, comments, processing instructions
  std::vector<std::pair<std::string, std::string>> Attributes;
  _xmlNode* FirstChild = nullptr;
  _xmlNode* LastChild = nullptr;
  _xmlNode* Next = nullptr;
  _xmlNode* Parent = nullptr;
};

struct _xmlDoc {
  std::deque<_xmlNode> Nodes;  // stable addresses
  _xmlNode* Root = nullptr;
};

namespace {

TXmlNodeKind KindOf(XmlNodeType AType) {
  switch (AType) {
    case XmlNodeType_Element: return TXmlNodeKind::Element;
    case XmlNodeType_Text: return TXmlNodeKind::Text;
    case XmlNodeType_CDATA: return TXmlNodeKind::CData;
    case XmlNodeType_Comment: return TXmlNodeKind::Comment;
    case XmlNodeType_ProcessingInstruction: return TXmlNodeKind::ProcessingInstruction;
    default: return TXmlNodeKind::Other;
  }
}

_xmlNode& Append(_xmlDoc& ADoc, _xmlNode* AParent, XmlNodeType AType) {
  _xmlNode& Node = ADoc.Nodes.emplace_back();
  Node.Kind = KindOf(AType);
  Node.Parent = AParent;
  if (AParent) {
    (AParent->LastChild ? AParent->LastChild->Next : AParent->FirstChild) = &Node;
    AParent->LastChild = &Node;
  }
  return Node;
}

// Builds the tree below the document element; false for a document that is not well-formed.
bool BuildTree(IXmlReader* AReader, _xmlDoc& ADoc) {
  _xmlNode* Open = nullptr;  // the element whose children come now
  XmlNodeType Type = XmlNodeType_None;
  TXmlLiteCursor Cursor;
  HRESULT Result;
  while ((Result = Cursor.Read(AReader, Type)) == S_OK) {
    if (Type == XmlNodeType_EndElement) {
      Open = Open ? Open->Parent : nullptr;
      continue;
    }
    // Before and after the document element only the element itself is kept.
    if (!Open && Type != XmlNodeType_Element) continue;
    if (Type == XmlNodeType_Whitespace || Type == XmlNodeType_XmlDeclaration) continue;
    if (!Open && ADoc.Root) return false;  // a second document element
    _xmlNode& Node = Append(ADoc, Open, Type);
    if (Type != XmlNodeType_Element) {
      Node.Value = XmlLiteValue(AReader);
      continue;
    }
    Node.Name = XmlLiteQualifiedName(AReader);
    const bool Empty = AReader->IsEmptyElement() != FALSE;
    for (HRESULT Attr = AReader->MoveToFirstAttribute(); Attr == S_OK; Attr = AReader->MoveToNextAttribute()) {
      Node.Attributes.emplace_back(XmlLiteQualifiedName(AReader), XmlLiteValue(AReader));
    }
    if (!ADoc.Root) ADoc.Root = &Node;
    if (!Empty) Open = &Node;
  }
  return Result == S_FALSE && ADoc.Root != nullptr && Open == nullptr;
}

}  // namespace

TXmlNodeKind TXmlNode::Kind() const { return FNode->Kind; }

std::string TXmlNode::Name() const { return FNode->Kind == TXmlNodeKind::Element ? FNode->Name : std::string(); }

std::optional<std::string> TXmlNode::Attribute(std::string_view AName) const {
  for (const auto& [Name, Value] : FNode->Attributes) {
    if (Name == AName) return Value;
  }
  return std::nullopt;
}

TXmlNode TXmlNode::FirstChild() const { return TXmlNode(FNode->FirstChild); }

TXmlNode TXmlNode::NextSibling() const { return TXmlNode(FNode->Next); }

std::string_view TXmlNode::Content() const { return FNode->Value; }

TXmlDocument::TXmlDocument() = default;
TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::TFree::operator()(_xmlDoc* ADoc) const { delete ADoc; }

bool TXmlDocument::Load(const TOpenedFile& AFile) {
  FDoc.reset();
  TComPtr<IXmlReader> Reader;
  if (!OpenXmlLiteReader(AFile, Reader)) return false;
  std::unique_ptr<_xmlDoc, TFree> Doc(new _xmlDoc);
  if (!BuildTree(Reader.Get(), *Doc)) return false;
  FDoc = std::move(Doc);
  return true;
}

TXmlNode TXmlDocument::Root() const { return FDoc ? TXmlNode(FDoc->Root) : TXmlNode(); }
