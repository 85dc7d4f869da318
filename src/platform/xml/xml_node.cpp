// What a node of the document tree answers the same way on every system, over the few
// calls each system's tree gives (xml_document_libxml2.cpp, xml_document_xmllite.cpp), and
// element names as the production files compare them.
#include "platform/xml/xml_document.h"

#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"

TXmlNode TXmlNode::ChildElement(std::string_view AName) const {
  for (TXmlNode Child = FirstChild(); Child; Child = Child.NextSibling()) {
    if (Child.Kind() == TXmlNodeKind::Element && Child.Name() == AName) return Child;
  }
  return TXmlNode();
}

bool TXmlNode::SingleText(std::string& AText) const {
  AText.clear();
  const TXmlNode Only = FirstChild();
  if (!Only) return true;
  if (Only.NextSibling()) return false;
  if (Only.Kind() != TXmlNodeKind::Text && Only.Kind() != TXmlNodeKind::CData) return false;
  AText = Only.Content();
  return true;
}

bool XmlNameIs(std::string_view AName, std::string_view AUpperName) {
  if (AName == AUpperName) return true;
  bool Ascii = true;
  for (const char Ch : AName) Ascii = Ascii && static_cast<unsigned char>(Ch) < 0x80;
  // Most names are ASCII: compare them without a round trip through the case mapping.
  if (!Ascii) return UpperCase(AName) == AUpperName;
  if (AName.size() != AUpperName.size()) return false;
  for (size_t I = 0; I < AName.size(); ++I) {
    if (AsciiUpper(AName[I]) != AUpperName[I]) return false;
  }
  return true;
}
