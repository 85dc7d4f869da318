// Answers a request with one file from disk: web pages, style sheets and pictures of the
// web root, and the production XML files of the data directory.
#pragma once

#include <functional>
#include <string>

#include "platform/http/http_message_info.h"
#include "production/batch_part_reader.h"
#include "production/parts_finder_index.h"

class TStationService;

// The extension of the path's last component without its ".", upper-cased; empty when
// the name has no "." or ends in one.
std::string UpperFileExt(const std::string& APath);

// How a page's placeholders are expanded, and what happens when a file found cannot be
// read after all. Made once for everything the server serves, not per request.
struct TPageServing {
  std::string XMLDataDir;                        // the part look-ups' data
  std::function<void(const std::string&)> Warn;  // a line for the journal; may be empty
  // The answer for a page that cannot be read after all; may be empty.
  std::function<void(const TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)> NotFound;
  // The HTTPS port, which "<%brnr=HTTPSPort%>" shows unless the request names one; empty
  // when the server has no HTTPS.
  std::string HTTPSPort;
  TIndexReadObserver IndexReadObserver;  // told of the look-ups' readings of the index; may be empty
  TBatchReadObserver BatchReadObserver;  // told of the readings of batch files; may be empty
  // The fingerprint of the computer's own authority, which "<%brnr=AuthorityFingerprint%>"
  // shows whatever the request says (a link must not make the page show another one);
  // empty when the server offers no authority.
  std::string AuthorityFingerprint;
  // The stations, whose placeholders the pages show and whose scans they record; null
  // without stations, and the "STATION." placeholders show nothing.
  std::shared_ptr<TStationService> Stations = nullptr;
};

// What serving a file came to.
struct TFileServing {
  bool Found = false;  // false: no file to serve, the response is untouched
  // A page to expand (and first to read, when it is large), for a worker; empty: the
  // response holds the whole answer.
  TWorkerStep Rest;
};

// Puts the file APath below the folder ARoot into the response: ".htm" pages after their
// placeholders are expanded, every other file as it stands, with the content type its
// extension names. The file is opened once, here; what would keep the connection loop
// waiting (look-ups, a large read) is left to the step answered. Not found, with the
// response untouched, when the file cannot be opened or read (a directory, a missing file,
// no access), is not a regular file (a named pipe, a device), or lies outside ARoot by a
// symbolic link. ARequestInfo and APage must outlive the step.
TFileServing ServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& ARoot,
                       const std::string& APath, const TPageServing& APage);
