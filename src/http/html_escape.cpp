/*
 * Escapes text byte by byte, taking each replacement from one switch.
 */
#include "http/html_escape.h"

std::string_view HtmlReference(char AChar) {
  switch (AChar) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
  }
}

std::string HtmlEscape(std::string_view AText) {
  std::string Escaped;
  // Only a minimum: "a<b" reserves 3 bytes but becomes 6.
  Escaped.reserve(AText.size());
  for (const char Ch : AText) {
    // Bytes of multi-byte UTF-8 characters match no case, so they pass unchanged.
    if (const std::string_view Reference = HtmlReference(Ch); !Reference.empty()) {
      Escaped += Reference;
    } else {
      Escaped += Ch;
    }
  }
  return Escaped;
}
