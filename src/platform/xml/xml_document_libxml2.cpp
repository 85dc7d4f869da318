/*
 * Reads an opened file whole, checks its raw markup, and only then lets libxml2 build the tree
 * that the node views walk. A view is a bare pointer into that tree, so a further Load leaves
 * earlier views dangling. Blank text stays in the tree and is stepped over during each walk.
 */
#include "platform/xml/xml_document.h"

#include <climits>
#include <utility>

#include "platform/files/file_open.h"
#include "platform/xml/xml_library_libxml2.h"
#include "platform/xml/xml_markup_check_libxml2.h"

namespace {

// CDATA holding only spaces has another node type, so it is kept.
bool IsBlankText(const xmlNode* ANode) {
  if (ANode->type != XML_TEXT_NODE) return false;
  return XmlView(ANode->content).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// For the children "\n", <a/>, "\n", FirstChild gives a, and its NextSibling is null.
const xmlNode* SkipBlankText(const xmlNode* ANode) {
  while (ANode != nullptr && IsBlankText(ANode)) ANode = ANode->next;
  return ANode;
}

}  // namespace

// The view must not be null: FNode is read untested, here and in the other accessors.
TXmlNodeKind TXmlNode::Kind() const {
  switch (FNode->type) {
    case XML_ELEMENT_NODE: return TXmlNodeKind::Element;
    case XML_TEXT_NODE: return TXmlNodeKind::Text;
    case XML_CDATA_SECTION_NODE: return TXmlNodeKind::CData;
    case XML_COMMENT_NODE: return TXmlNodeKind::Comment;
    case XML_PI_NODE: return TXmlNodeKind::ProcessingInstruction;
    default: return TXmlNodeKind::Other;
  }
}

std::string TXmlNode::Name() const {
  return FNode->type == XML_ELEMENT_NODE ? XmlQualifiedName(FNode) : std::string();
}

std::optional<std::string> TXmlNode::Attribute(std::string_view AName) const {
  std::string Value;
  if (FNode->type != XML_ELEMENT_NODE || !XmlAttributeValue(FNode, AName, Value)) return std::nullopt;
  return Value;
}

TXmlNode TXmlNode::FirstChild() const { return TXmlNode(SkipBlankText(FNode->children)); }

TXmlNode TXmlNode::NextSibling() const { return TXmlNode(SkipBlankText(FNode->next)); }

std::string_view TXmlNode::Content() const { return XmlView(FNode->content); }

TXmlDocument::TXmlDocument() = default;
TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::TFree::operator()(_xmlDoc* ADoc) const { xmlFreeDoc(ADoc); }

bool TXmlDocument::Load(const TOpenedFile& AFile) {
  // Dropped first, so that after a failed load Root is null instead of showing the previous file.
  FDoc.reset();
  std::string Content;
  // Read here rather than by libxml2's file loader, which would inflate a compressed file
  // and would meet the refusing external entity loader.
  if (!AFile || AFile.Size() > INT_MAX || !AFile.ReadAll(Content)) return false;
  TXmlMarkupCheck Check;
  if (!Check.Feed(Content.data(), Content.size())) return false;
  EnsureXmlLibraryReady();
  FDoc.reset(xmlReadMemory(Content.data(), static_cast<int>(Content.size()), "", nullptr, XmlParseOptions));
  // A tree without a document element counts as a failed load.
  if (FDoc && xmlDocGetRootElement(FDoc.get()) == nullptr) FDoc.reset();
  return FDoc != nullptr;
}

TXmlNode TXmlDocument::Root() const {
  return FDoc ? TXmlNode(xmlDocGetRootElement(FDoc.get())) : TXmlNode();
}
