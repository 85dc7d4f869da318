#include "platform/xml/xml_library_libxml2.h"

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
  // Without a document type, a value is one text node, or none when it is empty.
  for (const xmlNode* Node = Attr->children; Node != nullptr; Node = Node->next) {
    if (Node->type == XML_TEXT_NODE) AValue.append(XmlView(Node->content));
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
