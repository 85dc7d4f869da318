// Answers a request with one file from disk: web pages, style sheets and pictures of the
// web root, and the production XML files of the data directory.
#pragma once

#include <string>

#include "platform/http/http_message_info.h"

// The extension of the path's last component without its ".", upper-cased; empty when
// the name has no "." or ends in one.
std::string UpperFileExt(const std::string& APath);

// How far serving a file may go: all the way, or only where it needs no part look-up and
// no large read (what the connection loop may do without keeping others waiting).
enum class TServePace { Full, Quick };
enum class TFileStep {
  Served,     // the response holds the file
  NotServed,  // no file to serve: the response is untouched
  Deferred,   // Quick only: serving needs more than a quick step; the response is untouched
};

// Puts the file APath below the folder ARoot into the response: ".htm" pages after their
// placeholders are expanded (AXMLDataDir serves the part look-ups), every other file as it
// stands, with the content type its extension names. False, with the response untouched,
// when the file cannot be opened or read (a directory, a missing file, no access), is not a
// regular file (a named pipe, a device), or lies outside ARoot by a symbolic link.
bool TryServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& ARoot,
                  const std::string& APath, const std::string& AXMLDataDir);

// TryServeFile with its pace: Quick defers pages that may hold placeholders or are large.
TFileStep ServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& ARoot,
                    const std::string& APath, const std::string& AXMLDataDir, TServePace APace);
