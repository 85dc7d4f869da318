#include "platform/xml/xml_library_libxml2.h"

#include <libxml/entities.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// DTDs, external entities and XIncludes would otherwise read local files by name.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Some faults (a byte the declared encoding cannot convert, a failing read) are reported
// outside the parser's context, where XML_PARSE_NOERROR does not reach; unhandled they
// would be printed on standard error. A file that cannot be read is answered by results.
void IgnoreXmlError(void*, const char*, ...) {}

// libxml2 refuses entities nested deeper than this.
constexpr int MaxEntityDepth = 40;

// Compares in place: the index asks for two attributes of each of up to a million parts.
bool TextIs(const xmlChar* AText, std::string_view AWanted) {
  size_t I = 0;
  for (; I < AWanted.size(); ++I) {
    if (AText[I] != static_cast<xmlChar>(AWanted[I])) return false;
  }
  return AText[I] == 0;
}

bool QualifiedNameIs(const xmlChar* ALocal, const xmlNs* ANs, std::string_view AName) {
  if (ANs == nullptr || ANs->prefix == nullptr) return TextIs(ALocal, AName);
  const size_t Colon = AName.find(':');
  return Colon != std::string_view::npos && TextIs(ANs->prefix, AName.substr(0, Colon)) &&
         TextIs(ALocal, AName.substr(Colon + 1));
}

}  // namespace

void EnsureXmlLibraryReady() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    // Threads take the handler when they first use the library; this thread has already.
    xmlThrDefSetGenericErrorFunc(nullptr, IgnoreXmlError);
    xmlSetGenericErrorFunc(nullptr, IgnoreXmlError);
  });
}

std::string_view XmlView(const xmlChar* AText) {
  return AText == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(AText));
}

std::string XmlQualifiedName(const xmlNode* ANode) {
  std::string Name;
  if (ANode->ns != nullptr && ANode->ns->prefix != nullptr) {
    Name = XmlView(ANode->ns->prefix);
    Name += ':';
  }
  Name += XmlView(ANode->name);
  return Name;
}

namespace {

const xmlAttr* FindAttribute(const xmlNode* AElement, std::string_view AName) {
  for (const xmlAttr* Attr = AElement->properties; Attr != nullptr; Attr = Attr->next) {
    if (QualifiedNameIs(Attr->name, Attr->ns, AName)) return Attr;
  }
  return nullptr;
}

// The entity a reference node names; nullptr for an undeclared one.
const xmlEntity* ReferencedEntity(const xmlDoc* ADoc, const xmlNode* AReference) {
  return xmlGetDocEntity(ADoc, AReference->name);
}

// The nodes of an entity's replacement text; libxml2 marks a list still being built with -1.
const xmlNode* EntityNodes(const xmlEntity* AEntity) {
  const xmlNode* Nodes = AEntity->children;
  return Nodes == reinterpret_cast<const xmlNode*>(-1) ? nullptr : Nodes;
}

// Appends the text of a value's node list with its entity references expanded, as
// xmlNodeListGetString does, but in time linear in the result.
void AppendExpanded(const xmlDoc* ADoc, const xmlNode* AList, std::string& AValue, int ADepth) {
  for (const xmlNode* Node = AList; Node != nullptr; Node = Node->next) {
    if (Node->type == XML_TEXT_NODE || Node->type == XML_CDATA_SECTION_NODE) {
      AValue += XmlView(Node->content);
    } else if (Node->type == XML_ENTITY_REF_NODE) {
      if (const xmlEntity* Entity = ReferencedEntity(ADoc, Node)) {
        if (ADepth < MaxEntityDepth) AppendExpanded(ADoc, EntityNodes(Entity), AValue, ADepth + 1);
      } else {
        AValue += XmlView(Node->content);
      }
    }
  }
}

// The value's text when it is one plain text node, the usual case; else nullptr.
const xmlChar* PlainValue(const xmlAttr* AAttr) {
  const xmlNode* Only = AAttr->children;
  return Only != nullptr && Only->next == nullptr && Only->type == XML_TEXT_NODE ? Only->content : nullptr;
}

}  // namespace

bool XmlAttributeValue(const xmlNode* AElement, std::string_view AName, std::string& AValue) {
  AValue.clear();
  const xmlAttr* Attr = FindAttribute(AElement, AName);
  if (Attr == nullptr) return false;
  if (const xmlChar* Plain = PlainValue(Attr)) {
    AValue.append(XmlView(Plain));  // into the emptied text: no overlap to allow for, unlike assign
  } else {
    AppendExpanded(AElement->doc, Attr->children, AValue, 0);
  }
  return true;
}

bool XmlAttributeIs(const xmlNode* AElement, std::string_view AName, std::string_view AValue) {
  const xmlAttr* Attr = FindAttribute(AElement, AName);
  if (Attr == nullptr) return false;
  if (const xmlChar* Plain = PlainValue(Attr)) return TextIs(Plain, AValue);
  std::string Value;
  return XmlAttributeValue(AElement, AName, Value) && Value == AValue;
}

TXmlExpansionBudget::TXmlExpansionBudget(uint64_t AFileSize)
    : FLeft(std::min(AFileSize > Cap ? Cap : AFileSize * SizeFactor, Cap)) {}

bool TXmlExpansionBudget::ChargeAttributes(const xmlNode* AElement) {
  if (AElement->type != XML_ELEMENT_NODE) return true;
  for (const xmlAttr* Attr = AElement->properties; Attr != nullptr; Attr = Attr->next) {
    if (PlainValue(Attr) == nullptr && !Charge(AElement->doc, Attr->children, 0)) return false;
  }
  return true;
}

bool TXmlExpansionBudget::Charge(const xmlDoc* ADoc, const xmlNode* AList, int ADepth) {
  for (const xmlNode* Node = AList; Node != nullptr; Node = Node->next) {
    uint64_t Cost = 0;
    const xmlEntity* Entity = nullptr;
    if (Node->type == XML_TEXT_NODE || Node->type == XML_CDATA_SECTION_NODE) {
      Cost = XmlView(Node->content).size();
    } else if (Node->type == XML_ENTITY_REF_NODE) {
      Cost = 1;
      Entity = ReferencedEntity(ADoc, Node);
      if (Entity == nullptr) Cost += XmlView(Node->content).size();
    }
    if (Cost > FLeft) return false;
    FLeft -= Cost;
    if (Entity != nullptr && (ADepth >= MaxEntityDepth || !Charge(ADoc, EntityNodes(Entity), ADepth + 1))) return false;
  }
  return true;
}
