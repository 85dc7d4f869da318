#include "platform/xml/xml_library_xmllite.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/files/file_open.h"
#include "platform/text/ascii_case.h"
#include "platform/text/wide_text.h"
#include "platform/xml/xml_input_watcher.h"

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

// XmlLite reads UTF-8 and UTF-16 everywhere, but other encodings only where the system's
// MLang is present (not under Wine), and Wine's reads no big-endian UTF-16. A file in a
// single-byte code page is therefore turned into UTF-8 on its way to XmlLite, its
// declaration saying so, and big-endian UTF-16 into little-endian: a piece at a time, which
// for these encodings needs nothing of the pieces before.
enum class TRecoding { None, SwapBytes, SingleByte };

// How the file must be recoded; ACodePage for a single-byte one.
TRecoding RecodingOf(const TOpenedFile& AFile, UINT& ACodePage) {
  char Head[256] = {};
  const int64_t Read = AFile.ReadAt(0, Head, sizeof Head);
  if (Read < 0) return TRecoding::None;
  const std::string_view Start(Head, static_cast<size_t>(Read));
  if (Start.starts_with("\xFE\xFF")) return TRecoding::SwapBytes;
  size_t Position = 0;
  ACodePage = SingleByteCodePage(DeclaredEncoding(Start, Position));
  return ACodePage == 0 ? TRecoding::None : TRecoding::SingleByte;
}

// XmlLite's input: the open file, read from where the last read ended, recoded on the way.
class TFileInput final : public ISequentialStream {
 public:
  TFileInput(const TOpenedFile& AFile, TRecoding ARecoding, UINT ACodePage, TXmlInputWatcher* AWatcher)
      : FFile(AFile), FRecoding(ARecoding), FCodePage(ACodePage), FWatcher(AWatcher) {}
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
    if (FRecoding == TRecoding::None) {
      const int64_t Count = FFile.ReadAt(FOffset, static_cast<char*>(ABuffer), ACount);
      if (Count < 0) return STG_E_READFAULT;
      FOffset += static_cast<uint64_t>(Count);
      // A file yields fewer bytes than asked for only at its end.
      Watch(static_cast<char*>(ABuffer), Count, static_cast<ULONG>(Count) < ACount);
      if (ARead) *ARead = static_cast<ULONG>(Count);
      return static_cast<ULONG>(Count) == ACount ? S_OK : S_FALSE;
    }
    while (FReady.size() - FReadyAt < ACount && !FAtEnd) {
      if (!Recode()) return STG_E_READFAULT;
    }
    const size_t Count = std::min<size_t>(ACount, FReady.size() - FReadyAt);
    std::memcpy(ABuffer, FReady.data() + FReadyAt, Count);
    FReadyAt += Count;
    if (ARead) *ARead = static_cast<ULONG>(Count);
    return Count == ACount ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

 private:
  static constexpr size_t Piece = 64 * 1024;

  // The next piece of the file, recoded, after what is still to be handed out.
  bool Recode() {
    FReady.erase(0, FReadyAt);
    FReadyAt = 0;
    std::string Bytes(Piece, '\0');
    const int64_t Count = FFile.ReadAt(FOffset, Bytes.data(), Bytes.size());
    if (Count < 0) return false;
    Bytes.resize(static_cast<size_t>(Count));
    if (Count == 0) FAtEnd = true;
    Watch(Bytes.data(), Count, FAtEnd);
    if (FRecoding == TRecoding::SwapBytes) {
      // A byte left over from the piece before pairs with the first of this one.
      Bytes.insert(0, FCarry);
      FCarry.clear();
      if (Bytes.size() % 2 != 0) {
        FCarry = Bytes.substr(Bytes.size() - 1);
        Bytes.pop_back();
      }
      for (size_t I = 0; I + 1 < Bytes.size(); I += 2) std::swap(Bytes[I], Bytes[I + 1]);
      FReady += Bytes;
    } else if (!Bytes.empty()) {
      if (FOffset == 0) {
        size_t Position = 0;
        const std::string_view Name = DeclaredEncoding(Bytes, Position);
        Bytes.replace(Position, Name.size(), "UTF-8");
      }
      std::wstring Wide(Bytes.size(), L'\0');
      const int Length = MultiByteToWideChar(FCodePage, 0, Bytes.data(), static_cast<int>(Bytes.size()), Wide.data(),
                                             static_cast<int>(Wide.size()));
      if (Length <= 0) return false;
      FReady += Utf8FromWide(std::wstring_view(Wide.data(), static_cast<size_t>(Length)));
    }
    FOffset += static_cast<uint64_t>(Count);
    return true;
  }

  void Watch(const char* ABytes, int64_t ACount, bool AAtEnd) {
    if (FWatcher == nullptr) return;
    if (ACount > 0) FWatcher->Took(std::string_view(ABytes, static_cast<size_t>(ACount)));
    if (AAtEnd) FWatcher->TookAll();
  }

  const TOpenedFile& FFile;
  const TRecoding FRecoding;
  const UINT FCodePage;
  TXmlInputWatcher* const FWatcher;
  uint64_t FOffset = 0;
  std::string FReady;  // recoded bytes, handed out from FReadyAt on
  size_t FReadyAt = 0;
  std::string FCarry;
  bool FAtEnd = false;
  LONG FReferences = 1;
};

}  // namespace

bool OpenXmlLiteReader(const TOpenedFile& AFile, TComPtr<IXmlReader>& AReader, TXmlInputWatcher* AWatcher) {
  const TCreateXmlReader Create = CreateXmlReaderEntry();
  if (!Create || !AFile) return false;
  UINT CodePage = 0;
  const TRecoding Recoding = RecodingOf(AFile, CodePage);
  TComPtr<ISequentialStream> Input;
  *Input.Receive() = new TFileInput(AFile, Recoding, CodePage, AWatcher);
  if (FAILED(Create(__uuidof(IXmlReader), reinterpret_cast<void**>(AReader.Receive()), nullptr))) return false;
  return SUCCEEDED(AReader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) &&
         SUCCEEDED(AReader->SetProperty(XmlReaderProperty_XmlResolver, 0)) &&
         SUCCEEDED(AReader->SetProperty(XmlReaderProperty_MaxElementDepth, MaxElementDepth)) &&
         SUCCEEDED(AReader->SetInput(Input.Get()));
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
