#include "http/file_responder.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "http/page_template.h"
#include "http/station_page.h"
#include "platform/files/file_open.h"
#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"

namespace {

// Lists of extension keys: every member stands between two "|".
constexpr std::string_view PageExtensions = "|HTM|";
constexpr std::string_view ImageExtensions = "|JPG|PNG|ICO|";
constexpr std::string_view StyleSheetExtensions = "|CSS|";
constexpr std::string_view PlaceholderOpening = "<%brnr=";
// A page up to this size is read on the connection loop when it needs no expansion.
constexpr uint64_t QuickPageLimit = 256 * 1024;

bool InList(std::string_view AList, const std::string& AKey) { return AList.find(AKey) != std::string_view::npos; }

std::string ContentTypeOfKey(const std::string& AKey) {
  // "image" without a subtype is deliberate: the pictures have always gone out so, and
  // browsers take the picture's kind from its bytes.
  if (InList(ImageExtensions, AKey)) return "image";
  if (InList(StyleSheetExtensions, AKey)) return "text/css";
  return {};
}

// Pages in a single-byte encoding or UTF-8 hold the opening of a placeholder as the same
// ASCII bytes, so a page without them has nothing to expand.
bool MayHoldPlaceholders(std::string_view ABytes) {
  const bool Utf16 = ABytes.substr(0, 2) == "\xFF\xFE" || ABytes.substr(0, 2) == "\xFE\xFF";
  return Utf16 || ABytes.find(PlaceholderOpening) != std::string_view::npos;
}

// Rewrites the page when at least one placeholder was replaced: the same encoding and
// mark, CR LF after every line. Otherwise, or when anything fails, the bytes stay.
void ExpandPage(std::string& ABytes, TIdHTTPRequestInfo& ARequestInfo, const TPageServing& APage) {
  if (!MayHoldPlaceholders(ABytes)) return;
  try {
    // Filled in like the ids a look-up finds: a request parameter of that name comes first.
    if (!APage.HTTPSPort.empty() && ARequestInfo.Params.Value("HTTPSPort").empty())
      ARequestInfo.Params.SetValue("HTTPSPort", APage.HTTPSPort);
    // Look-up takes the first line of a name, so every line the request brought goes first.
    while (ARequestInfo.Params.IndexOfName("AuthorityFingerprint") >= 0)
      ARequestInfo.Params.SetValue("AuthorityFingerprint", "");
    ARequestInfo.Params.SetValue("AuthorityFingerprint", APage.AuthorityFingerprint);
    const TDecodedText Page = DecodeWithByteOrderMark(ABytes);
    std::vector<std::string> Lines = SplitLines(Page.Text);
    TPageLookups Lookups(APage.XMLDataDir, APage.IndexReadObserver, APage.BatchReadObserver);
    std::optional<TStationPage> Stations;
    if (APage.Stations) Lookups.Extension = &Stations.emplace(*APage.Stations, ARequestInfo);
    if (ExpandTemplate(Lines, ARequestInfo, Lookups) <= 0) return;
    std::string Text;
    for (const std::string& Line : Lines) Text.append(Line).append("\r\n");
    ABytes = EncodeWithByteOrderMark(Text, Page.Encoding);
  } catch (const std::exception& AError) {
    // The page goes out as far as it was rewritten: here, as it was read.
    if (APage.Warn) APage.Warn("page " + ARequestInfo.Document + " sent unexpanded: " + AError.what());
  } catch (...) {
    if (APage.Warn) APage.Warn("page " + ARequestInfo.Document + " sent unexpanded: unknown error");
  }
}

// A file sent as it stands, straight from the descriptor opened below its root, so the
// length announced stays the length of what was opened.
class TOpenedFileStream : public TContentStream {
 public:
  explicit TOpenedFileStream(TOpenedFile AFile) : FFile(std::move(AFile)) {}
  uint64_t Size() const override { return FFile.Size(); }
  size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const override {
    const int64_t Count = FFile.ReadAt(AOffset, ABuffer, ACapacity);
    if (Count < 0) throw std::runtime_error("Cannot read file");
    return static_cast<size_t>(Count);
  }
  int FileDescriptor() const override { return static_cast<int>(FFile.NativeHandle()); }

 private:
  TOpenedFile FFile;
};

}  // namespace

std::string UpperFileExt(const std::string& APath) {
  const size_t Delimiter = APath.find_last_of("./:");
  if (Delimiter == std::string::npos || APath[Delimiter] != '.') return {};
  const std::string_view Extension = std::string_view(APath).substr(Delimiter + 1);
  // ASCII upper-cases alike with the full case mapping, and without it much faster.
  if (std::all_of(Extension.begin(), Extension.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; })) {
    return AsciiUpperCase(Extension);
  }
  return UpperCase(Extension);
}

namespace {

void AnswerWithPage(TIdHTTPResponseInfo& AResponseInfo, std::string ABytes) {
  AResponseInfo.ContentStream = std::make_unique<TMemoryContentStream>(std::move(ABytes));
  // Deliberately no Content-Type for pages, as the shop floor's browsers have always had
  // them: they take the page for HTML by its content.
  AResponseInfo.SetContentType({});
}

// A large page is read on the worker; a page that cannot be read after all is not found.
TWorkerStep PageStep(TIdHTTPRequestInfo& ARequestInfo, std::shared_ptr<TOpenedFile> AFile, std::string ABytes,
                     const TPageServing& APage) {
  return [&ARequestInfo, File = std::move(AFile), Bytes = std::move(ABytes), APage](
             TIdHTTPResponseInfo& AResponse) mutable {
    std::string Page = std::move(Bytes);
    if (File && !File->ReadAll(Page)) {
      if (APage.NotFound) APage.NotFound(AResponse);
      return;
    }
    ExpandPage(Page, ARequestInfo, APage);
    AnswerWithPage(AResponse, std::move(Page));
  };
}

}  // namespace

TFileServing ServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& ARoot,
                       const std::string& APath, const TPageServing& APage) {
  const std::string Key = "|" + UpperFileExt(APath) + "|";
  TOpenedFile File = OpenFileBeneath(ARoot, APath);
  if (!File) return {};
  if (!InList(PageExtensions, Key)) {
    AResponseInfo.ContentStream = std::make_unique<TOpenedFileStream>(std::move(File));
    AResponseInfo.SetContentType(ContentTypeOfKey(Key));
    return {true, {}};
  }
  if (File.Size() > QuickPageLimit) {
    return {true, PageStep(ARequestInfo, std::make_shared<TOpenedFile>(std::move(File)), {}, APage)};
  }
  std::string Bytes;
  if (!File.ReadAll(Bytes)) return {};
  if (MayHoldPlaceholders(Bytes)) return {true, PageStep(ARequestInfo, nullptr, std::move(Bytes), APage)};
  AnswerWithPage(AResponseInfo, std::move(Bytes));
  return {true, {}};
}
