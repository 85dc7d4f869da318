// The one entry of every request: chooses the served directory, maps the document to a
// file, and answers with the file, the part scheme picture or the not-found page. A plain
// function from a request to a response, built once from what it serves.
#pragma once

#include <functional>
#include <string>

#include "http/file_responder.h"
#include "platform/http/http_message_info.h"
#include "production/batch_part_reader.h"
#include "production/parts_finder_index.h"
#include "stations/station_service.h"

// What the server serves; fixed while it runs.
struct TServingConfig {
  std::string WWWRootDir, XMLDataDir;  // each ends in "/"
  // The part picture as PNG bytes, empty when it cannot be drawn. Empty: no picture route.
  std::function<std::string(const TPartSchemeParams&)> RenderPicture;
  // A line for the journal about a request answered other than it asked (a page sent
  // unexpanded, a picture that failed); may be empty. Called on a worker thread.
  std::function<void(const std::string&)> Warn;
  // The PEM certificate of the computer's own authority; empty: no download route.
  std::string AuthorityCertificate;
  // The HTTPS port pages may show (<%brnr=HTTPSPort%>); empty without HTTPS.
  std::string HTTPSPort;
  // Told of every reading of the parts finder index by a page's or the picture's look-ups;
  // may be empty. Called on worker threads.
  TIndexReadObserver IndexReadObserver;
  // Told of every reading of a batch file, likewise; may be empty.
  TBatchReadObserver BatchReadObserver;
  // The SHA-256 fingerprint of AuthorityCertificate, which pages show
  // (<%brnr=AuthorityFingerprint%>); empty without it.
  std::string AuthorityFingerprint = {};
  // The stations; null without them: no scans, no interface for other programs.
  std::shared_ptr<TStationService> Stations = nullptr;
};

class TRequestRouter {
 public:
  explicit TRequestRouter(TServingConfig AConfig);

  // Normalises ARequestInfo.Document and sorts the request once, into the first route that
  // serves it: a file (opened here) and a page without placeholders go into the response
  // at once, and the step answered is empty; a page to expand, the part picture and the
  // not-found page come back as the step a worker completes the response with, the
  // response untouched. ARequestInfo must outlive the step.
  TWorkerStep Route(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo) const;

 private:
  const TServingConfig FConfig;
  const TPageServing FPage;  // the part of FConfig that pages use
};

// The empty document becomes "/"; a document ending in "/" gets "index.htm" appended.
std::string DefaultDocument(const std::string& ADocument);
// The root followed by the document without its first "/". A "\" of the document counts
// as a folder separator, as "/" does.
std::string MapDocumentPath(const std::string& ARoot, const std::string& ADocument);
// Whether APath, its "." and ".." segments resolved, names something below ARoot.
bool PathInsideRoot(const std::string& APath, const std::string& ARoot);

// The picture of the part the request's parameters name, for the document
// "/production/partscheme.png" in any letter case; false, response untouched, otherwise
// or when the part cannot be read or drawn (a failure is told to AConfig.Warn).
bool TryServePartScheme(const TServingConfig& AConfig, const TIdHTTPRequestInfo& ARequestInfo,
                        TIdHTTPResponseInfo& AResponseInfo);
// Fills the response with the 404 page that shows the request back, as the bytes it is
// sent in; answers true.
bool ServeNotFound(const TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo);
