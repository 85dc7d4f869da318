// Page placeholders "<%brnr=Name%>" in .htm pages.
#pragma once

#include <string>
#include <vector>

#include "platform/http/http_message_info.h"

// Replaces every closed placeholder in ALines in place, may add looked-up part
// identifiers to the request's Params, and answers how many placeholders it replaced.
int ExpandTemplate(std::vector<std::string>& ALines, TIdHTTPRequestInfo& ARequestInfo, const std::string& AXMLDataDir);
