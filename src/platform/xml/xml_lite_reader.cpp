#include "platform/xml/xml_lite.h"

#include <shlwapi.h>

#include <cctype>
#include <utility>
#include <string_view>

#include "platform/system/system_files.h"
#include "platform/text/wide_text.h"

namespace {

using TCreateXmlReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// mingw ships no import library for xmllite.dll: the entry point is looked up once.
TCreateXmlReader CreateXmlReaderEntry() {
  static const TCreateXmlReader Entry = [] {
    const HMODULE Module = LoadLibraryW(L"xmllite.dll");
    return Module ? reinterpret_cast<TCreateXmlReader>(reinterpret_cast<void*>(GetProcAddress(Module, "CreateXmlReader")))
                  : nullptr;
  }();
  return Entry;
}

// Deep enough for every production file, shallow enough that nesting cannot exhaust memory.
constexpr LONG_PTR MaxElementDepth = 256;

std::string Upper(std::string_view AText) {
  std::string Result(AText);
  for (char& Ch : Result) Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
  return Result;
}

// The encoding named in the XML declaration at the start of ABytes, where it is written
// (position and length); empty when the declaration names none or there is no declaration.
std::string_view DeclaredEncoding(std::string_view ABytes, size_t& APosition) {
  if (!ABytes.starts_with("<?xml")) return {};
  const std::string_view Declaration = ABytes.substr(0, ABytes.find("?>"));
  const size_t Key = Declaration.find("encoding");
  if (Key == std::string_view::npos) return {};
  const size_t Open = Declaration.find_first_of("\"'", Key);
  if (Open == std::string_view::npos) return {};
  const size_t Close = Declaration.find(Declaration[Open], Open + 1);
  if (Close == std::string_view::npos) return {};
  APosition = Open + 1;
  return Declaration.substr(Open + 1, Close - Open - 1);
}

// The Windows code page of a single-byte encoding name, or 0 for every other name.
UINT SingleByteCodePage(std::string_view AName) {
  const std::string Name = Upper(AName);
  for (const char* Prefix : {"WINDOWS-", "CP"}) {
    const std::string_view Text(Prefix);
    if (Name.starts_with(Text) && Name.size() == Text.size() + 4 && Name.compare(Text.size(), 2, "12") == 0) {
      return static_cast<UINT>(std::stoi(Name.substr(Text.size())));
    }
  }
  for (const char* Prefix : {"ISO-8859-", "ISO8859-", "ISO_8859-"}) {
    const std::string_view Text(Prefix);
    if (Name.starts_with(Text) && Name.size() > Text.size() && Name.size() <= Text.size() + 2 &&
        std::isdigit(static_cast<unsigned char>(Name[Text.size()]))) {
      const int Part = std::stoi(Name.substr(Text.size()));
      if (Part >= 1 && Part <= 16) return static_cast<UINT>(28590 + Part);
    }
  }
  return 0;
}

// A stream over a copy of ABytes.
bool MemoryStream(const std::string& ABytes, TComPtr<IStream>& AStream) {
  *AStream.Receive() = SHCreateMemStream(reinterpret_cast<const BYTE*>(ABytes.data()), static_cast<UINT>(ABytes.size()));
  return static_cast<bool>(AStream);
}

// XmlLite reads UTF-8 and UTF-16 everywhere, but other encodings only where the system's
// MLang is present (not under Wine). A file in a single-byte code page is therefore turned
// into UTF-8 here, its declaration saying so, and read from memory; likewise big-endian
// UTF-16. False: leave the file to XmlLite as it is.
bool TranscodedStream(const std::string& APath, TComPtr<IStream>& AStream) {
  char Head[256] = {};
  bool BigEndian = false;
  {
    TComPtr<IStream> File;
    if (FAILED(SHCreateStreamOnFileEx(WideFromUtf8(APath).c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                                      FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, File.Receive()))) {
      return false;
    }
    ULONG Read = 0;
    if (FAILED(File->Read(Head, sizeof(Head), &Read))) return false;
    size_t Position = 0;
    BigEndian = std::string_view(Head, Read).starts_with("\xFE\xFF");
    if (!BigEndian && SingleByteCodePage(DeclaredEncoding(std::string_view(Head, Read), Position)) == 0) return false;
  }
  std::string Bytes;
  if (!ReadFileContent(APath, Bytes)) return false;
  if (BigEndian) {
    // UTF-16 in big-endian order, which Wine's XmlLite does not read, turned little-endian.
    for (size_t I = 0; I + 1 < Bytes.size(); I += 2) std::swap(Bytes[I], Bytes[I + 1]);
    return MemoryStream(Bytes, AStream);
  }
  size_t Position = 0;
  const std::string_view Name = DeclaredEncoding(Bytes, Position);
  const UINT CodePage = SingleByteCodePage(Name);
  if (CodePage == 0) return false;
  Bytes.replace(Position, Name.size(), "UTF-8");
  std::wstring Wide(Bytes.size(), L'\0');
  const int Length = MultiByteToWideChar(CodePage, 0, Bytes.data(), static_cast<int>(Bytes.size()), Wide.data(),
                                         static_cast<int>(Wide.size()));
  if (Length <= 0 && !Bytes.empty()) return false;
  return MemoryStream(Utf8FromWide(std::wstring_view(Wide.data(), static_cast<size_t>(Length))), AStream);
}

}  // namespace

bool OpenXmlLiteReader(const std::string& APath, TComPtr<IXmlReader>& AReader) {
  const TCreateXmlReader Create = CreateXmlReaderEntry();
  if (!Create) return false;
  TComPtr<IStream> Stream;
  if (!TranscodedStream(APath, Stream) &&
      FAILED(SHCreateStreamOnFileEx(WideFromUtf8(APath).c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                                    FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, Stream.Receive()))) {
    return false;
  }
  if (FAILED(Create(__uuidof(IXmlReader), reinterpret_cast<void**>(AReader.Receive()), nullptr))) return false;
  return SUCCEEDED(AReader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) &&
         SUCCEEDED(AReader->SetProperty(XmlReaderProperty_XmlResolver, 0)) &&
         SUCCEEDED(AReader->SetProperty(XmlReaderProperty_MaxElementDepth, MaxElementDepth)) &&
         SUCCEEDED(AReader->SetInput(Stream.Get()));
}

std::string XmlLiteQualifiedName(IXmlReader* AReader) {
  const WCHAR* Name = nullptr;
  UINT Length = 0;
  if (FAILED(AReader->GetQualifiedName(&Name, &Length)) || !Name) return {};
  return Utf8FromWide(std::wstring_view(Name, Length));
}

std::string XmlLiteValue(IXmlReader* AReader) {
  const WCHAR* Value = nullptr;
  UINT Length = 0;
  if (FAILED(AReader->GetValue(&Value, &Length)) || !Value) return {};
  return Utf8FromWide(std::wstring_view(Value, Length));
}

HRESULT TXmlLiteCursor::Read(IXmlReader* AReader, XmlNodeType& AType) {
  const HRESULT Result = AReader->Read(&AType);
  if (Result != S_OK) return Result;
  UINT Line = 0;
  UINT Position = 0;
  if (FAILED(AReader->GetLineNumber(&Line)) || FAILED(AReader->GetLinePosition(&Position))) return E_FAIL;
  if (Line == FLine && Position == FPosition && AType == FType) return E_FAIL;
  FLine = Line;
  FPosition = Position;
  FType = AType;
  return S_OK;
}
