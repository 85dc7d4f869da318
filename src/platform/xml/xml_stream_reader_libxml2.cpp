#include "platform/xml/xml_stream_reader.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_open.h"
#include "platform/xml/xml_input_watcher.h"
#include "platform/xml/xml_library_libxml2.h"
#include "platform/xml/xml_markup_check_libxml2.h"

// The file as libxml2 reads it: its bytes pass the markup check on their way to the parser,
// which thus never sees bytes beyond a broken limit. libxml2 asks for 4 KB at a time; the
// file is read 64 KB at a time, a sixteenth of the system calls on a large index.
struct TXmlStreamReader::TInput {
  static constexpr size_t ReadAhead = 64 * 1024;

  TInput(TOpenedFile AFile, TXmlInputWatcher* AWatcher) : File(std::move(AFile)), Watcher(AWatcher) {}

  static int Read(void* AContext, char* ABuffer, int ALength) {
    TInput& Input = *static_cast<TInput*>(AContext);
    if (Input.AheadAt == Input.Ahead.size() && !Input.ReadMore()) {
      Input.ReadFailed = true;
      return -1;
    }
    const size_t Count = std::min(static_cast<size_t>(ALength), Input.Ahead.size() - Input.AheadAt);
    std::memcpy(ABuffer, Input.Ahead.data() + Input.AheadAt, Count);
    Input.AheadAt += Count;
    if (Input.Check.Feed(ABuffer, Count)) return static_cast<int>(Count);
    Input.LimitBroken = true;
    return -1;
  }
  static int Close(void*) { return 0; }  // the file is closed with the reader

  // Keeps the parser's first error: the ones after it follow from it.
  static void KeepFirstError(void* AContext, xmlErrorPtr AError) {
    TInput& Input = *static_cast<TInput*>(AContext);
    if (AError == nullptr || AError->level < XML_ERR_ERROR || !Input.ParserFault.empty()) return;
    std::string Message = AError->message != nullptr ? AError->message : "not well-formed";
    while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' ')) Message.pop_back();
    Input.ParserFault = AError->line > 0 ? "line " + std::to_string(AError->line) + ": " + Message : Message;
  }

  // What the reader met when it answered Error: the input's own faults come first, since
  // the parser only sees their consequence (an input that ends).
  std::string Fault() const {
    if (ReadFailed) return "the file could not be read to its end";
    if (LimitBroken && Check.MetDocumentType()) return XmlDocumentTypeRefused;
    if (LimitBroken) {
      return "its bytes are not XML the reader takes (an encoding other than UTF-8, UTF-16 or a single-byte code "
             "page, or an element beyond the limits on attributes and namespaces)";
    }
    return ParserFault.empty() ? "not well-formed" : ParserFault;
  }

  // The next piece of the file; empty at its end.
  bool ReadMore() {
    Ahead.resize(ReadAhead);
    const int64_t Count = File.ReadAt(Offset, Ahead.data(), Ahead.size());
    Ahead.resize(Count < 0 ? 0 : static_cast<size_t>(Count));
    AheadAt = 0;
    if (Offset == 0) BeganAsXml = BeginsAsXml(std::string_view(Ahead.data(), Ahead.size()));
    Offset += Ahead.size();
    if (Watcher != nullptr && Count > 0) Watcher->Took(std::string_view(Ahead.data(), Ahead.size()));
    if (Watcher != nullptr && Count == 0) Watcher->TookAll();
    return Count >= 0;
  }

  TOpenedFile File;
  TXmlInputWatcher* const Watcher;
  uint64_t Offset = 0;
  std::vector<char> Ahead;
  size_t AheadAt = 0;
  TXmlMarkupCheck Check;
  bool ReadFailed = false, LimitBroken = false;
  bool BeganAsXml = false;  // known once the first piece is read
  std::string ParserFault;
};

TXmlStreamReader::TXmlStreamReader() = default;
TXmlStreamReader::~TXmlStreamReader() = default;

void TXmlStreamReader::TFree::operator()(_xmlTextReader* AReader) const { xmlFreeTextReader(AReader); }

bool TXmlStreamReader::Open(TOpenedFile AFile, TXmlInputWatcher* AWatcher) {
  FReader.reset();
  FInput.reset();
  FType = XML_READER_TYPE_NONE;
  FFault.clear();
  if (!AFile) return false;
  EnsureXmlLibraryReady();
  FInput = std::make_unique<TInput>(std::move(AFile), AWatcher);
  // Read through callbacks, not by file name: libxml2's own file input would inflate a
  // compressed file. White space that only separates elements never becomes a node: the
  // reader would report it as white space, which callers skip, and an indented file has one
  // such node per element.
  FReader.reset(xmlReaderForIO(&TInput::Read, &TInput::Close, FInput.get(), "", nullptr,
                               XmlParseOptions | XML_PARSE_NOBLANKS));
  if (FReader == nullptr) return false;
  xmlTextReaderSetStructuredErrorHandler(FReader.get(), &TInput::KeepFirstError, FInput.get());
  return true;
}

TXmlReadResult TXmlStreamReader::Read() {
  if (!FReader) return TXmlReadResult::Error;
  const int Result = xmlTextReaderRead(FReader.get());
  FType = Result == 1 ? xmlTextReaderNodeType(FReader.get()) : XML_READER_TYPE_NONE;
  if (Result == 1) return TXmlReadResult::Node;
  if (Result == 0) return TXmlReadResult::End;
  FFault = FInput->Fault();
  return TXmlReadResult::Error;
}

bool TXmlStreamReader::BeganAsXml() const { return FInput && FInput->BeganAsXml; }

int TXmlStreamReader::Depth() const { return xmlTextReaderDepth(FReader.get()); }

bool TXmlStreamReader::StartsNode() const {
  switch (FType) {
    case XML_READER_TYPE_ELEMENT:
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_PROCESSING_INSTRUCTION:
    case XML_READER_TYPE_COMMENT:
      return true;
    default:  // end tags, white space, XML declaration
      return false;
  }
}

bool TXmlStreamReader::IsElement() const { return FType == XML_READER_TYPE_ELEMENT; }

bool TXmlStreamReader::IsText() const { return FType == XML_READER_TYPE_TEXT || FType == XML_READER_TYPE_CDATA; }

std::string_view TXmlStreamReader::Text() const {
  return IsText() ? XmlView(xmlTextReaderConstValue(FReader.get())) : std::string_view();
}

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
