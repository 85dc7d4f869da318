#include "platform/xml/xml_stream_reader.h"

#include <libxml/xmlreader.h>

#include "platform/xml/xml_library.h"

TXmlStreamReader::TXmlStreamReader() = default;
TXmlStreamReader::~TXmlStreamReader() = default;

void TXmlStreamReader::TFree::operator()(_xmlTextReader* AReader) const { xmlFreeTextReader(AReader); }

bool TXmlStreamReader::Open(const std::string& APath) {
  EnsureXmlLibraryReady();
  FType = XML_READER_TYPE_NONE;
  // White space that only separates elements never becomes a node: the reader would report
  // it as white space, which callers skip, and an indented file has one such node per element.
  FReader.reset(xmlReaderForFile(APath.c_str(), nullptr, XmlParseOptions | XML_PARSE_NOBLANKS));
  return FReader != nullptr;
}

TXmlReadResult TXmlStreamReader::Read() {
  if (!FReader) return TXmlReadResult::Error;
  const int Result = xmlTextReaderRead(FReader.get());
  FType = Result == 1 ? xmlTextReaderNodeType(FReader.get()) : XML_READER_TYPE_NONE;
  if (Result == 1) return TXmlReadResult::Node;
  return Result == 0 ? TXmlReadResult::End : TXmlReadResult::Error;
}

int TXmlStreamReader::Depth() const { return xmlTextReaderDepth(FReader.get()); }

bool TXmlStreamReader::StartsNode() const {
  switch (FType) {
    case XML_READER_TYPE_ELEMENT:
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_ENTITY_REFERENCE:
    case XML_READER_TYPE_PROCESSING_INSTRUCTION:
    case XML_READER_TYPE_COMMENT:
    case XML_READER_TYPE_DOCUMENT_TYPE:
      return true;
    default:  // end tags, white space, end of entity, XML declaration
      return false;
  }
}

bool TXmlStreamReader::IsElement() const { return FType == XML_READER_TYPE_ELEMENT; }

std::string_view TXmlStreamReader::Name() const { return XmlView(xmlTextReaderConstName(FReader.get())); }

bool TXmlStreamReader::Attribute(std::string_view AName, std::string& AValue) const {
  AValue.clear();
  if (FType != XML_READER_TYPE_ELEMENT) return false;
  const xmlNode* Element = xmlTextReaderCurrentNode(FReader.get());
  return Element != nullptr && XmlAttributeValue(Element, AName, AValue);
}

bool TXmlStreamReader::AttributeIs(std::string_view AName, std::string_view AValue) const {
  if (FType != XML_READER_TYPE_ELEMENT) return false;
  const xmlNode* Element = xmlTextReaderCurrentNode(FReader.get());
  return Element != nullptr && XmlAttributeIs(Element, AName, AValue);
}
