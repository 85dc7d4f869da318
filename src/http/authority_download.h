// The certificate of the computer's own authority, for a phone to download and trust. It
// stands at one fixed address; a file of that name in the web root is served instead.
#pragma once

#include <string>
#include <string_view>

#include "platform/http/http_message_info.h"

inline constexpr std::string_view AuthorityDocument = "/zivazu-ca.crt";

// Whether ADocument names the authority's address, letter case ignored.
bool IsAuthorityDocument(const std::string& ADocument);
// The PEM certificate as a CA certificate download, the type phones offer to install.
void ServeAuthority(const std::string& AAuthorityPem, TIdHTTPResponseInfo& AResponse);
