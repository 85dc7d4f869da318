// The not-found page, which shows the request back to the caller.
#pragma once

#include <string>

#include "platform/http/http_message_info.h"

// The page's bytes as they are sent: the fixed texts and the request's values, each value
// HTML-escaped, the whole in ISO-8859-1 ("?" for what it cannot hold). Built straight into
// one string of about its final size: a form of a megabyte shows back as ten or more.
std::string NotFoundPage(const TIdHTTPRequestInfo& ARequestInfo);
