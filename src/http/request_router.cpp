#include "http/request_router.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "http/api_responder.h"
#include "http/authority_download.h"
#include "http/file_responder.h"
#include "http/not_found_page.h"
#include "http/part_params.h"
#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"
#include "platform/text/path_functions.h"

namespace {

constexpr std::string_view DataPrefix = "/XMLDATA/";
constexpr std::string_view DefaultPage = "index.htm";
constexpr std::string_view PictureDocument = "/production/partscheme.png";

std::filesystem::path NormalDirectory(const std::string& ADirectory) {
  std::filesystem::path Result = std::filesystem::path(ADirectory).lexically_normal();
  // "a/b/" and "a/b" name the same folder; compare without the empty last element.
  if (!Result.has_filename() && Result.has_relative_path()) Result = Result.parent_path();
  return Result;
}

}  // namespace

std::string DefaultDocument(const std::string& ADocument) {
  std::string Result = ADocument.empty() ? "/" : ADocument;
  if (Result.back() == '/') Result += DefaultPage;
  return Result;
}

std::string MapDocumentPath(const std::string& ARoot, const std::string& ADocument) {
  std::string_view Document = ADocument;
  if (!Document.empty() && Document.front() == '/') Document.remove_prefix(1);
  std::string Relative(Document);
  std::replace(Relative.begin(), Relative.end(), '\\', '/');
  return AddTrailingPathDelimiter(ARoot) + Relative;
}

namespace {

// How many folders below ARoot the path ARoot + ARest names, its "." and ".." segments
// resolved; -1 once a ".." would climb above ARoot.
int DepthBelowRoot(std::string_view ARest) {
  int Depth = 0;
  while (!ARest.empty()) {
    const size_t End = std::min(ARest.find('/'), ARest.size());
    const std::string_view Segment = ARest.substr(0, End);
    if (Segment == "..") {
      if (--Depth < 0) return -1;
    } else if (!Segment.empty() && Segment != ".") {
      ++Depth;
    }
    ARest.remove_prefix(std::min(End + 1, ARest.size()));
  }
  return Depth;
}

}  // namespace

// A lexical test, made before the disk is touched: no request can name a path above the
// root. Symbolic links are checked when the file is opened below its root.
bool PathInsideRoot(const std::string& APath, const std::string& ARoot) {
  if (ARoot.empty() || APath.find('\0') != std::string::npos) return false;
  // The mapped path starts with its root: its remainder alone decides, unless it climbs
  // above the root on the way (it may come back in; the general test below says so).
  if (ARoot.back() == '/' && APath.starts_with(ARoot)) {
    if (const int Depth = DepthBelowRoot(std::string_view(APath).substr(ARoot.size())); Depth >= 0) return Depth > 0;
  }
  const std::filesystem::path Relative = NormalDirectory(APath).lexically_relative(NormalDirectory(ARoot));
  return !Relative.empty() && Relative != "." && *Relative.begin() != "..";
}

namespace {

bool IsPictureDocument(const std::string& ADocument) { return LowerCase(ADocument) == PictureDocument; }

}  // namespace

bool TryServePartScheme(const TServingConfig& AConfig, const TIdHTTPRequestInfo& ARequestInfo,
                        TIdHTTPResponseInfo& AResponseInfo) {
  if (!AConfig.RenderPicture || !IsPictureDocument(ARequestInfo.Document)) return false;
  std::string Png;
  try {
    TPartsFinderLookups Index(AConfig.XMLDataDir, AConfig.IndexReadObserver);
    TBatchPart Part(AConfig.BatchReadObserver);
    if (!FindScannedPart(Index, Part, PartRefOf(ARequestInfo.Params))) return false;
    Png = AConfig.RenderPicture(Part.Record());
  } catch (const std::exception& AError) {
    if (AConfig.Warn) AConfig.Warn("part picture for " + ARequestInfo.URI + " failed: " + AError.what());
    return false;
  } catch (...) {
    if (AConfig.Warn) AConfig.Warn("part picture for " + ARequestInfo.URI + " failed: unknown error");
    return false;
  }
  if (Png.empty()) return false;
  AResponseInfo.ContentStream = std::make_unique<TMemoryContentStream>(std::move(Png));
  AResponseInfo.SetContentType("image/png");
  return true;
}

bool ServeNotFound(const TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo) {
  AResponseInfo.ResponseNo = 404;
  AResponseInfo.SetContentType("text/html");
  AResponseInfo.ContentText.clear();
  AResponseInfo.ContentStream = std::make_unique<TMemoryContentStream>(NotFoundPage(ARequestInfo));
  return true;
}

namespace {

// Whether the document lies under the data prefix, letter case ignored as Unicode upper
// case ignores it. No character outside ASCII upper-cases to the prefix's letters, so an
// ASCII start decides without the full case mapping.
bool UnderDataPrefix(const std::string& ADocument) {
  const std::string_view Start = std::string_view(ADocument).substr(0, DataPrefix.size());
  if (std::all_of(Start.begin(), Start.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; })) {
    return Start.size() == DataPrefix.size() &&
           std::equal(Start.begin(), Start.end(), DataPrefix.begin(),
                      [](char A, char B) { return AsciiUpper(A) == B; });
  }
  return UpperCase(ADocument).starts_with(DataPrefix);
}

// The routes in their order: a file of the web root or, under the data prefix, of the data
// directory; the authority's certificate; the part picture; the not-found page, which is
// left to a worker.
TWorkerStep RouteRequest(const TServingConfig& AConfig, const TPageServing& APage, TIdHTTPRequestInfo& ARequestInfo,
                         TIdHTTPResponseInfo& AResponseInfo) {
  ARequestInfo.Document = DefaultDocument(ARequestInfo.Document);
  const std::string& Document = ARequestInfo.Document;
  const bool UnderData = UnderDataPrefix(Document);
  const std::string& Root = UnderData ? AConfig.XMLDataDir : AConfig.WWWRootDir;
  // The relative document keeps the "/" that ends the prefix.
  const std::string Relative = UnderData ? Document.substr(DataPrefix.size() - 1) : Document;
  const std::string Path = MapDocumentPath(Root, Relative);
  auto NotFound = [&ARequestInfo](TIdHTTPResponseInfo& AResponse) { ServeNotFound(ARequestInfo, AResponse); };
  if (PathInsideRoot(Path, Root)) {
    const std::string Below = Path.substr(AddTrailingPathDelimiter(Root).size());
    TFileServing File = ServeFile(ARequestInfo, AResponseInfo, Root, Below, APage);
    if (File.Found) return std::move(File.Rest);
  }
  if (!AConfig.AuthorityCertificate.empty() && IsAuthorityDocument(Document)) {
    ServeAuthority(AConfig.AuthorityCertificate, AResponseInfo);
    return {};
  }
  if (AConfig.Stations && IsApiDocument(Document)) {
    return [&AConfig, &ARequestInfo](TIdHTTPResponseInfo& AResponse) {
      AnswerApi(*AConfig.Stations, AConfig.XMLDataDir, ARequestInfo, AResponse);
    };
  }
  if (AConfig.RenderPicture && IsPictureDocument(Document)) {
    return [&AConfig, &ARequestInfo](TIdHTTPResponseInfo& AResponse) {
      if (!TryServePartScheme(AConfig, ARequestInfo, AResponse)) ServeNotFound(ARequestInfo, AResponse);
    };
  }
  // The page shows the whole request back, a form of a megabyte as ten: it is made on a
  // worker, as the pages that look parts up are.
  return NotFound;
}

}  // namespace

TRequestRouter::TRequestRouter(TServingConfig AConfig)
    : FConfig(std::move(AConfig)),
      FPage{FConfig.XMLDataDir,        FConfig.Warn,
            ServeNotFound,             FConfig.HTTPSPort,
            FConfig.IndexReadObserver, FConfig.BatchReadObserver,
            FConfig.AuthorityFingerprint, FConfig.Stations} {}

TWorkerStep TRequestRouter::Route(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo) const {
  return RouteRequest(FConfig, FPage, ARequestInfo, AResponseInfo);
}
