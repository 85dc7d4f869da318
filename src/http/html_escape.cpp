/*
 * Escapes in one pass over the bytes, so multi-byte UTF-8 characters pass through whole and a
 * given "&lt;" comes out as "&amp;lt;".
 */
#include "http/html_escape.h"

std::string HtmlEscape(std::string_view AText) {
  std::string Escaped;
  Escaped.reserve(AText.size());
  for (const char Ch : AText) {
    switch (Ch) {
      case '&': Escaped += "&amp;"; break;
      case '<': Escaped += "&lt;"; break;
      case '>': Escaped += "&gt;"; break;
      case '"': Escaped += "&quot;"; break;
      case '\'': Escaped += "&#39;"; break;
      default: Escaped += Ch;
    }
  }
  return Escaped;
}
