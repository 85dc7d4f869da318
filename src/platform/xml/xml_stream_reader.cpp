#include "platform/xml/xml_stream_reader.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/system/file_open.h"
#include "platform/xml/xml_library.h"
#include "platform/xml/xml_markup_check.h"

// The file as libxml2 reads it: its bytes pass the markup check on their way to the parser,
// which thus never sees bytes beyond a broken limit. libxml2 asks for 4 KB at a time; the
// file is read 64 KB at a time, a sixteenth of the system calls on a large index.
struct TXmlStreamReader::TInput {
  static constexpr size_t ReadAhead = 64 * 1024;

  explicit TInput(TOpenedFile AFile) : File(std::move(AFile)), Budget(File.Size()) {}

  static int Read(void* AContext, char* ABuffer, int ALength) {
    TInput& Input = *static_cast<TInput*>(AContext);
    if (Input.AheadAt == Input.Ahead.size() && !Input.ReadMore()) return -1;
    const size_t Count = std::min(static_cast<size_t>(ALength), Input.Ahead.size() - Input.AheadAt);
    std::memcpy(ABuffer, Input.Ahead.data() + Input.AheadAt, Count);
    Input.AheadAt += Count;
    return Input.Check.Feed(ABuffer, Count) ? static_cast<int>(Count) : -1;
  }
  static int Close(void*) { return 0; }  // the file is closed with the reader

  // The next piece of the file; empty at its end.
  bool ReadMore() {
    Ahead.resize(ReadAhead);
    const int64_t Count = File.ReadAt(Offset, Ahead.data(), Ahead.size());
    Ahead.resize(Count < 0 ? 0 : static_cast<size_t>(Count));
    AheadAt = 0;
    Offset += Ahead.size();
    return Count >= 0;
  }

  TOpenedFile File;
  uint64_t Offset = 0;
  std::vector<char> Ahead;
  size_t AheadAt = 0;
  TXmlMarkupCheck Check;
  TXmlExpansionBudget Budget;
};

TXmlStreamReader::TXmlStreamReader() = default;
TXmlStreamReader::~TXmlStreamReader() = default;

void TXmlStreamReader::TFree::operator()(_xmlTextReader* AReader) const { xmlFreeTextReader(AReader); }

bool TXmlStreamReader::Open(TOpenedFile AFile) {
  FReader.reset();
  FInput.reset();
  FType = XML_READER_TYPE_NONE;
  if (!AFile) return false;
  EnsureXmlLibraryReady();
  FInput = std::make_unique<TInput>(std::move(AFile));
  // Read through callbacks, not by file name: libxml2's own file input would inflate a
  // compressed file. White space that only separates elements never becomes a node: the
  // reader would report it as white space, which callers skip, and an indented file has one
  // such node per element.
  FReader.reset(xmlReaderForIO(&TInput::Read, &TInput::Close, FInput.get(), "", nullptr,
                               XmlParseOptions | XML_PARSE_NOBLANKS));
  return FReader != nullptr;
}

bool TXmlStreamReader::Open(const std::string& APath) { return Open(OpenRegularFile(APath)); }

TXmlReadResult TXmlStreamReader::Read() {
  if (!FReader) return TXmlReadResult::Error;
  const int Result = xmlTextReaderRead(FReader.get());
  FType = Result == 1 ? xmlTextReaderNodeType(FReader.get()) : XML_READER_TYPE_NONE;
  if (Result == 1 && FType == XML_READER_TYPE_ELEMENT) {
    const xmlNode* Element = xmlTextReaderCurrentNode(FReader.get());
    if (Element != nullptr && !FInput->Budget.ChargeAttributes(Element)) {
      // Too much expansion: the document counts as not well-formed from here on.
      FReader.reset();
      FType = XML_READER_TYPE_NONE;
      return TXmlReadResult::Error;
    }
  }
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
