// The one entry of every request: chooses the served directory, maps the document to a
// file, and answers with the file, the part scheme picture or the not-found page.
#pragma once

#include <functional>
#include <string>

#include "platform/http/http_message_info.h"

struct TRequestRoots {
  std::string WWWRootDir, XMLDataDir;  // each ends in "/"
  // The part scheme picture; true when it has put the picture into the response. Empty:
  // the picture route answers false.
  std::function<bool(const TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)> RenderPartScheme;
};

// Normalises ARequestInfo.Document, then answers with the first route that succeeds.
void HTTPSrvCommandGet(const TRequestRoots& ARoots, TIdHTTPRequestInfo& ARequestInfo,
                       TIdHTTPResponseInfo& AResponseInfo);

// The empty document becomes "/"; a document ending in "/" gets "index.htm" appended.
std::string DefaultDocument(const std::string& ADocument);
// The root followed by the document without its first "/". A "\" of the document counts
// as a folder separator, as "/" does.
std::string MapDocumentPath(const std::string& ARoot, const std::string& ADocument);
std::string ReplaceChar(std::string AText, char AFrom, char ATo);
// Whether APath, its "." and ".." segments resolved, names something below ARoot.
bool PathInsideRoot(const std::string& APath, const std::string& ARoot);

bool TryServePartScheme(const TRequestRoots& ARoots, const TIdHTTPRequestInfo& ARequestInfo,
                        TIdHTTPResponseInfo& AResponseInfo);
// Fills the response with the 404 page that shows the request back; answers true.
bool ServeNotFound(const TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo);
