// Internal to the XML layer (xml_*.cpp only): the libxml2 set-up and the node helpers
// shared by the tree document and the streaming reader. Nothing else includes libxml2.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <string_view>

// No network, no messages on stderr. No DTD is loaded or applied (the markup check refuses
// a document that declares one), no XInclude and no lifting of the parser's size and depth
// limits.
constexpr int XmlParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Initialises libxml2 once per process (safe to call from any thread, any number of
// times) and installs an external entity loader that refuses every resource.
void EnsureXmlLibraryReady();

std::string_view XmlView(const xmlChar* AText);

// "prefix:local" for an element or attribute with a namespace prefix, else the local name.
std::string XmlQualifiedName(const xmlNode* ANode);

// Writes the value of the attribute whose qualified name is exactly AName, entities
// decoded, into AValue (reusing its buffer); false, AValue emptied, when there is none.
bool XmlAttributeValue(const xmlNode* AElement, std::string_view AName, std::string& AValue);

// Whether the element has the attribute AName with exactly the value AValue; compares in
// place without copying the value.
bool XmlAttributeIs(const xmlNode* AElement, std::string_view AName, std::string_view AValue);
