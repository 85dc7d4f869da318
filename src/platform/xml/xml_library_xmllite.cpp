#include "platform/xml/xml_library_xmllite.h"

#include <shlwapi.h>

#include <cctype>
#include <utility>
#include <string_view>

#include "platform/files/file_open.h"
#include "platform/text/ascii_case.h"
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
  const std::string Name = AsciiUpperCase(AName);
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
bool TranscodedStream(const TOpenedFile& AFile, TComPtr<IStream>& AStream) {
  char Head[256] = {};
  const int64_t Read = AFile.ReadAt(0, Head, sizeof Head);
  if (Read < 0) return false;
  const std::string_view Start(Head, static_cast<size_t>(Read));
  size_t Position = 0;
  const bool BigEndian = Start.starts_with("\xFE\xFF");
  if (!BigEndian && SingleByteCodePage(DeclaredEncoding(Start, Position)) == 0) return false;
  std::string Bytes;
  if (!AFile.ReadAll(Bytes)) return false;
  if (BigEndian) {
    // UTF-16 in big-endian order, which Wine's XmlLite does not read, turned little-endian.
    for (size_t I = 0; I + 1 < Bytes.size(); I += 2) std::swap(Bytes[I], Bytes[I + 1]);
    return MemoryStream(Bytes, AStream);
  }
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

// XmlLite's input: the open file, read from where the last read ended.
class TFileInput final : public ISequentialStream {
 public:
  explicit TFileInput(const TOpenedFile& AFile) : FFile(AFile) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID AId, void** AObject) override {
    if (AId == __uuidof(IUnknown) || AId == __uuidof(ISequentialStream)) {
      *AObject = static_cast<ISequentialStream*>(this);
      AddRef();
      return S_OK;
    }
    *AObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&FReferences)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG Left = InterlockedDecrement(&FReferences);
    if (Left == 0) delete this;
    return static_cast<ULONG>(Left);
  }
  HRESULT STDMETHODCALLTYPE Read(void* ABuffer, ULONG ACount, ULONG* ARead) override {
    const int64_t Count = FFile.ReadAt(FOffset, static_cast<char*>(ABuffer), ACount);
    if (Count < 0) return STG_E_READFAULT;
    FOffset += static_cast<uint64_t>(Count);
    if (ARead) *ARead = static_cast<ULONG>(Count);
    return static_cast<ULONG>(Count) == ACount ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

 private:
  const TOpenedFile& FFile;
  uint64_t FOffset = 0;
  LONG FReferences = 1;
};

}  // namespace

bool OpenXmlLiteReader(const TOpenedFile& AFile, TComPtr<IXmlReader>& AReader) {
  const TCreateXmlReader Create = CreateXmlReaderEntry();
  if (!Create || !AFile) return false;
  TComPtr<IStream> Transcoded;
  TComPtr<ISequentialStream> Direct;
  IUnknown* Input = nullptr;
  if (TranscodedStream(AFile, Transcoded)) {
    Input = Transcoded.Get();
  } else {
    *Direct.Receive() = new TFileInput(AFile);
    Input = Direct.Get();
  }
  if (FAILED(Create(__uuidof(IXmlReader), reinterpret_cast<void**>(AReader.Receive()), nullptr))) return false;
  return SUCCEEDED(AReader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) &&
         SUCCEEDED(AReader->SetProperty(XmlReaderProperty_XmlResolver, 0)) &&
         SUCCEEDED(AReader->SetProperty(XmlReaderProperty_MaxElementDepth, MaxElementDepth)) &&
         SUCCEEDED(AReader->SetInput(Input));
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
