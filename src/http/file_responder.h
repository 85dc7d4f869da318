// Answers a request with one file from disk: web pages, style sheets and pictures of the
// web root, and the production XML files of the data directory.
#pragma once

#include <string>

#include "platform/http/http_message_info.h"

// The extension of the path's last component without its ".", upper-cased; empty when
// the name has no "." or ends in one.
std::string UpperFileExt(const std::string& APath);

// Puts the file APath below the folder ARoot into the response: ".htm" pages after their
// placeholders are expanded (AXMLDataDir serves the part look-ups), every other file as it
// stands, with the content type its extension names. False, with the response untouched,
// when the file cannot be opened or read (a directory, a missing file, no access), is not a
// regular file (a named pipe, a device), or lies outside ARoot by a symbolic link.
bool TryServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& ARoot,
                  const std::string& APath, const std::string& AXMLDataDir);
