/*
 * Readies libxml2 for the process and turns its nodes' names and attribute values into C++
 * strings. The setup runs once, on the first call of EnsureXmlLibraryReady, and installs a loader
 * that refuses every external entity. The functions that read names and values share no state and
 * leave the tree unchanged.
 */
#include "platform/xml_library.h"

#include <memory>
#include <mutex>

namespace {

// DTDs, external entities and XIncludes would otherwise read local files by name.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

struct TXmlCharFree {
  void operator()(xmlChar* AText) const { xmlFree(AText); }
};

bool QualifiedNameIs(const xmlChar* ALocal, const xmlNs* ANs, std::string_view AName) {
  const std::string_view Local = XmlView(ALocal);
  if (ANs == nullptr || ANs->prefix == nullptr) return Local == AName;
  const std::string_view Prefix = XmlView(ANs->prefix);
  // The size test comes first and keeps the index of the colon in range: xlink:href has 10
  // characters, 5 + 1 + 4.
  return AName.size() == Prefix.size() + 1 + Local.size() && AName.substr(0, Prefix.size()) == Prefix &&
         AName[Prefix.size()] == ':' && AName.substr(Prefix.size() + 1) == Local;
}

}  // namespace

void EnsureXmlLibraryReady() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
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

std::optional<std::string> XmlAttributeValue(const xmlNode* AElement, std::string_view AName) {
  for (const xmlAttr* Attr = AElement->properties; Attr != nullptr; Attr = Attr->next) {
    if (!QualifiedNameIs(Attr->name, Attr->ns, AName)) continue;
    const xmlNode* Only = Attr->children;
    // The usual case, one plain text child, needs no copy through libxml2.
    if (Only == nullptr) return std::string();
    if (Only->next == nullptr && Only->type == XML_TEXT_NODE) return std::string(XmlView(Only->content));
    // Entity references among the children: let libxml2 expand them.
    const std::unique_ptr<xmlChar, TXmlCharFree> Value(xmlNodeListGetString(AElement->doc, Only, 1));
    // XmlView turns a null result into an empty text, and the copy is made before Value frees
    // libxml2's string.
    return std::string(XmlView(Value.get()));
  }
  // Sets a missing attribute apart from one that is there but empty, which gives an empty string
  // above.
  return std::nullopt;
}
