#include "http/request_router.h"

#include <filesystem>
#include <string_view>

#include "http/file_responder.h"
#include "http/html_escape.h"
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

std::string ReplaceChar(std::string AText, char AFrom, char ATo) {
  for (char& Char : AText) {
    if (Char == AFrom) Char = ATo;
  }
  return AText;
}

std::string MapDocumentPath(const std::string& ARoot, const std::string& ADocument) {
  std::string_view Document = ADocument;
  if (!Document.empty() && Document.front() == '/') Document.remove_prefix(1);
  return AddTrailingPathDelimiter(ARoot) + ReplaceChar(std::string(Document), '\\', '/');
}

// A lexical test, made before the disk is touched: no request can name a path above the
// root. Symbolic links are checked when the file is opened below its root.
bool PathInsideRoot(const std::string& APath, const std::string& ARoot) {
  if (ARoot.empty() || APath.find('\0') != std::string::npos) return false;
  const std::filesystem::path Relative = NormalDirectory(APath).lexically_relative(NormalDirectory(ARoot));
  return !Relative.empty() && Relative != "." && *Relative.begin() != "..";
}

bool TryServePartScheme(const TRequestRoots& ARoots, const TIdHTTPRequestInfo& ARequestInfo,
                        TIdHTTPResponseInfo& AResponseInfo) {
  if (LowerCase(ARequestInfo.Document) != PictureDocument || !ARoots.RenderPartScheme) return false;
  return ARoots.RenderPartScheme(ARequestInfo, AResponseInfo);
}

bool ServeNotFound(const TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo) {
  std::string Params;
  for (const std::string& Line : ARequestInfo.Params.Lines) Params += HtmlEscape(Line) + "\r\n";
  AResponseInfo.ResponseNo = 404;
  AResponseInfo.SetContentType("text/html");
  AResponseInfo.ContentStream.reset();
  AResponseInfo.ContentText =
      "<html><head><title>Brennor WebServer - Error 404</title></head><body style=\"font-family: monospace\">"
      "Error 404. Document not found.<br />Command: " + HtmlEscape(ARequestInfo.Command) +
      "<br />Host: " + HtmlEscape(ARequestInfo.Host) +
      "<br />URI: " + HtmlEscape(ARequestInfo.URI) +
      "<br />UserAgent: " + HtmlEscape(ARequestInfo.UserAgent) +
      "<br />Document: " + HtmlEscape(ARequestInfo.Document) +
      "<br />Params: " + Params +
      "<br />FormParams: " + HtmlEscape(ARequestInfo.FormParams) +
      "<br />QueryParams: " + HtmlEscape(ARequestInfo.QueryParams) +
      "</body></html>";
  return true;
}

void HTTPSrvCommandGet(const TRequestRoots& ARoots, TIdHTTPRequestInfo& ARequestInfo,
                       TIdHTTPResponseInfo& AResponseInfo) {
  ARequestInfo.Document = DefaultDocument(ARequestInfo.Document);
  const std::string& Document = ARequestInfo.Document;
  const bool UnderDataPrefix = UpperCase(Document).starts_with(DataPrefix);
  const std::string& Root = UnderDataPrefix ? ARoots.XMLDataDir : ARoots.WWWRootDir;
  // The relative document keeps the "/" that ends the prefix.
  const std::string Relative = UnderDataPrefix ? Document.substr(DataPrefix.size() - 1) : Document;
  const std::string Path = MapDocumentPath(Root, Relative);
  if (PathInsideRoot(Path, Root) &&
      TryServeFile(ARequestInfo, AResponseInfo, Root, Path.substr(AddTrailingPathDelimiter(Root).size()),
                   ARoots.XMLDataDir)) {
    return;
  }
  if (TryServePartScheme(ARoots, ARequestInfo, AResponseInfo)) return;
  ServeNotFound(ARequestInfo, AResponseInfo);
}
