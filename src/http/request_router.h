// The one entry of every request: chooses the served directory, maps the document to a
// file, and answers with the file, the part scheme picture or the not-found page. A plain
// function from a request to a response, built once from what it serves.
#pragma once

#include <functional>
#include <string>

#include "platform/http/http_message_info.h"
#include "production/batch_part_reader.h"

// What the server serves; fixed while it runs.
struct TServingConfig {
  std::string WWWRootDir, XMLDataDir;  // each ends in "/"
  // The part picture as PNG bytes, empty when it cannot be drawn. Empty: no picture route.
  std::function<std::string(const TPartSchemeParams&)> RenderPicture;
};

class TRequestRouter {
 public:
  explicit TRequestRouter(TServingConfig AConfig) : FConfig(std::move(AConfig)) {}

  // Normalises ARequestInfo.Document, then answers with the first route that succeeds.
  void Answer(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo) const;
  // The same answer where it needs no part look-up, no picture and no large read: true.
  // Otherwise false with the response untouched, and Answer is to be asked.
  bool AnswerQuickly(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo) const;
  const TServingConfig& Config() const { return FConfig; }

 private:
  const TServingConfig FConfig;
};

// TRequestRouter(AConfig).Answer(...).
void HTTPSrvCommandGet(const TServingConfig& AConfig, TIdHTTPRequestInfo& ARequestInfo,
                       TIdHTTPResponseInfo& AResponseInfo);

// The empty document becomes "/"; a document ending in "/" gets "index.htm" appended.
std::string DefaultDocument(const std::string& ADocument);
// The root followed by the document without its first "/". A "\" of the document counts
// as a folder separator, as "/" does.
std::string MapDocumentPath(const std::string& ARoot, const std::string& ADocument);
std::string ReplaceChar(std::string AText, char AFrom, char ATo);
// Whether APath, its "." and ".." segments resolved, names something below ARoot.
bool PathInsideRoot(const std::string& APath, const std::string& ARoot);

// The picture of the part the request's parameters name, for the document
// "/production/partscheme.png" in any letter case; false, response untouched, otherwise
// or when the part cannot be read or drawn.
bool TryServePartScheme(const TServingConfig& AConfig, const TIdHTTPRequestInfo& ARequestInfo,
                        TIdHTTPResponseInfo& AResponseInfo);
// Fills the response with the 404 page that shows the request back; answers true.
bool ServeNotFound(const TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo);
