// How the HTTP server fills the request record from a parsed request head and body.
// Plain functions on texts: no sockets, no exceptions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_message_info.h"

// Percent-decoding of request texts: "%" and two hexadecimal digits give that byte,
// "%u" (a lower-case u only) and four hexadecimal digits give that UTF-16 code unit (a
// surrogate pair joins into one character), every other character stands for itself
// ("+" and "%U" included). The bytes are read as UTF-8; invalid sequences and lone
// surrogates become U+FFFD.
std::string DecodeRequestText(std::string_view AText);

// The parts of a request target as the request record holds them.
struct TRequestTarget {
  std::string URI;          // up to the first "?", raw
  std::string QueryParams;  // after the first "?", raw
  std::string Document;     // the decoded path; absolute-form targets give only their path
  std::string Host;         // the host named by an absolute-form target, else empty
};
TRequestTarget SplitRequestTarget(std::string_view ATarget);

// Splits at "&" only; in each piece "+" becomes a space, then the piece is
// percent-decoded and becomes one name=value line. Empty pieces give no line.
std::vector<std::string> DecodeParamLines(std::string_view AText);

// Whether the media type of a Content-Type value is application/x-www-form-urlencoded.
bool IsFormContentType(std::string_view AContentType);

// What the server took from the wire for one request.
struct TRequestHead {
  std::string_view Method;
  std::string_view Target;
  std::string_view HostHeader;
  std::string_view UserAgent;
  std::string_view ContentType;
};

// Fills every field of ARequestInfo; ABody is used only for form posts, and taken over.
void FillRequestInfo(const TRequestHead& AHead, std::string ABody, TIdHTTPRequestInfo& ARequestInfo);
