// The streaming reader on Windows, over XmlLite. The header names the reader's state after
// the Linux library's type; here that type is this file's own.
#include "platform/xml/xml_stream_reader.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_open.h"
#include "platform/xml/xml_library_xmllite.h"

// Streams an XML file node by node through XmlLite, holding in one state object what the current
// node is. Opening looks at the file's first bytes, then hands the file to XmlLite. Each Read
// moves on by one node, resets the per-node fields and copies an element's name and attributes, so
// the query methods answer from that state. Only text is fetched later, while XmlLite still stands
// on the node. Queries made before an Open has succeeded answer false, zero or empty.
struct _xmlTextReader {
  TComPtr<IXmlReader> Reader;
  XmlNodeType Type = XmlNodeType_None;
  bool Empty = false;
  int Depth = 0;        // of the current node
  int OpenElements = 0; // elements begun and not yet ended
  bool SeenRoot = false;
  TXmlLiteCursor Cursor;
  std::string Name;
  std::string Text;  // of a text or CDATA node, read when asked for
  bool TextRead = false;
  std::vector<std::pair<std::string, std::string>> Attributes;  // qualified name, value
};

// Holds the file XmlLite reads from, so it must outlive the reader.
struct TXmlStreamReader::TInput {
  TOpenedFile File;
  bool BeganAsXml = false;
};

// Defined here, where TInput is complete, since the header only declares it.
TXmlStreamReader::TXmlStreamReader() = default;
TXmlStreamReader::~TXmlStreamReader() = default;

void TXmlStreamReader::TFree::operator()(_xmlTextReader* AReader) const { delete AReader; }

bool TXmlStreamReader::Open(TOpenedFile AFile, TXmlInputWatcher* AWatcher) {
  // The old reader goes first, because replacing FInput below destroys the file it reads from.
  FReader.reset();
  FFault.clear();
  FInput = std::make_unique<TInput>(TInput{std::move(AFile)});
  // XmlLite reads the file itself; its first bytes are looked at here, once.
  char First[64];
  const int64_t Count = FInput->File.ReadAt(0, First, sizeof First);
  // An empty or unreadable file leaves this false, as do 64 bytes of nothing but blanks.
  FInput->BeganAsXml = Count > 0 && BeginsAsXml(std::string_view(First, static_cast<size_t>(Count)));
  FReader = std::unique_ptr<_xmlTextReader, TFree>(new _xmlTextReader);
  if (!OpenXmlLiteReader(FInput->File, FReader->Reader, AWatcher)) {
    // With no reader, Read answers Error, while FInput stays and BeganAsXml can still answer.
    FReader.reset();
    return false;
  }
  return true;
}

namespace {

// The attributes of the element the reader stands on; the reader is moved back to it.
bool ReadAttributes(IXmlReader* AReader, std::vector<std::pair<std::string, std::string>>& AAttributes) {
  AAttributes.clear();
  HRESULT Result = AReader->MoveToFirstAttribute();
  while (Result == S_OK) {
    AAttributes.emplace_back(XmlLiteQualifiedName(AReader), XmlLiteValue(AReader));
    Result = AReader->MoveToNextAttribute();
  }
  // The loop normally ends on S_FALSE, which means no further attribute and counts as success; an
  // element without attributes gives an empty list. Only a real failure code makes this false.
  return SUCCEEDED(Result) && SUCCEEDED(AReader->MoveToElement());
}

// The reader's place, for a fault found there: "line 3, position 7: ".
std::string PlaceOf(IXmlReader* AReader) {
  UINT Line = 0, Position = 0;
  // Without a known line the fault is worded with no place in front.
  if (FAILED(AReader->GetLineNumber(&Line)) || Line == 0) return {};
  AReader->GetLinePosition(&Position);
  return "line " + std::to_string(Line) + ", position " + std::to_string(Position) + ": ";
}

std::string HexCode(HRESULT ACode) {
  char Text[16];
  // The cast keeps a negative HRESULT at eight digits: E_FAIL gives "0x80004005".
  std::snprintf(Text, sizeof Text, "0x%08lX", static_cast<unsigned long>(ACode));
  return Text;
}

}  // namespace

TXmlReadResult TXmlStreamReader::Read() {
  if (!FReader) return TXmlReadResult::Error;
  _xmlTextReader& State = *FReader;
  XmlNodeType Type = XmlNodeType_None;
  const HRESULT Result = State.Cursor.Read(State.Reader.Get(), Type);
  // S_FALSE is the end of the input, which is a proper end only once a root element was seen and
  // closed.
  if (Result == S_FALSE) {
    State.Type = XmlNodeType_None;
    if (State.OpenElements == 0 && State.SeenRoot) return TXmlReadResult::End;
    FFault = State.SeenRoot ? "the file ends inside an element" : "the file holds no element";
    return TXmlReadResult::Error;
  }
  // Tested before the general failure so that a DTD gets the wording shared with the other system.
  if (Result == static_cast<HRESULT>(WC_E_DTDPROHIBITED)) {
    State.Type = XmlNodeType_None;
    FFault = XmlDocumentTypeRefused;
    return TXmlReadResult::Error;
  }
  if (Result != S_OK) {
    State.Type = XmlNodeType_None;
    FFault = PlaceOf(State.Reader.Get()) + "not well-formed (XmlLite error " + HexCode(Result) + ")";
    return TXmlReadResult::Error;
  }
  State.Type = Type;
  State.Name.clear();
  State.Text.clear();
  State.TextRead = false;
  State.Attributes.clear();
  State.Empty = false;
  // An end tag lowers the count before the depth is taken, a start tag raises it after. In
  // <a><b/></a>, a has depth 0, b depth 1 and the end tag of a depth 0 again.
  if (Type == XmlNodeType_EndElement) --State.OpenElements;
  State.Depth = State.OpenElements;
  if (Type == XmlNodeType_Element) {
    // The exchange runs only at the top level: the first root finds false and sets it, so in
    // <a/><b/> b finds true and is refused.
    if (State.OpenElements == 0 && std::exchange(State.SeenRoot, true)) {
      FFault = PlaceOf(State.Reader.Get()) + "a second root element";
      return TXmlReadResult::Error;
    }
    State.Empty = State.Reader->IsEmptyElement() != FALSE;
    State.Name = XmlLiteQualifiedName(State.Reader.Get());
    if (!ReadAttributes(State.Reader.Get(), State.Attributes)) {
      FFault = PlaceOf(State.Reader.Get()) + "its attributes cannot be read";
      return TXmlReadResult::Error;
    }
    // An empty element gets no end tag, so counting it would leave every later depth one too high.
    if (!State.Empty) ++State.OpenElements;
  }
  return TXmlReadResult::Node;
}

bool TXmlStreamReader::BeganAsXml() const { return FInput && FInput->BeganAsXml; }

int TXmlStreamReader::Depth() const { return FReader ? FReader->Depth : 0; }

bool TXmlStreamReader::StartsNode() const {
  if (!FReader) return false;
  switch (FReader->Type) {
    case XmlNodeType_Element:
    case XmlNodeType_Text:
    case XmlNodeType_CDATA:
    case XmlNodeType_ProcessingInstruction:
    case XmlNodeType_Comment:
      return true;
    default:  // end tags, white space, the XML declaration
      return false;
  }
}

bool TXmlStreamReader::IsElement() const { return FReader && FReader->Type == XmlNodeType_Element; }

bool TXmlStreamReader::IsText() const {
  return FReader && (FReader->Type == XmlNodeType_Text || FReader->Type == XmlNodeType_CDATA);
}

std::string_view TXmlStreamReader::Text() const {
  if (!IsText()) return {};
  // XmlLite is asked once per node; repeated calls return the kept text until Read clears the
  // flag.
  if (!std::exchange(FReader->TextRead, true)) FReader->Text = XmlLiteValue(FReader->Reader.Get());
  return FReader->Text;
}

std::string_view TXmlStreamReader::Name() const { return FReader ? std::string_view(FReader->Name) : std::string_view(); }

bool TXmlStreamReader::Attribute(std::string_view AName, std::string& AValue) const {
  AValue.clear();
  if (!IsElement()) return false;
  for (const auto& [Name, Value] : FReader->Attributes) {
    if (Name == AName) {
      AValue = Value;
      return true;
    }
  }
  return false;
}

bool TXmlStreamReader::AttributeIs(std::string_view AName, std::string_view AValue) const {
  std::string Value;
  // A missing attribute does not equal an empty AValue, since Attribute must first answer true.
  return Attribute(AName, Value) && Value == AValue;
}
