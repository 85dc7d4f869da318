#include "http/not_found_page.h"

#include <string_view>
#include <utility>
#include <vector>

#include "http/html_escape.h"
#include "platform/text/unicode_text.h"

namespace {

constexpr std::string_view PageHead =
    "<html><head><title>Brennor WebServer - Error 404</title></head><body style=\"font-family: monospace\">"
    "Error 404. Document not found.<br />Command: ";
constexpr std::string_view PageEnd = "</body></html>";
constexpr std::string_view LineEnd = "\r\n";

bool IsAsciiByte(char AByte) { return static_cast<unsigned char>(AByte) < 0x80; }

// What the escaped text takes in UTF-8; its ISO-8859-1 form is never longer.
size_t EscapedSize(std::string_view AText) {
  size_t Size = 0;
  for (const char Ch : AText) {
    const size_t Reference = HtmlReference(Ch).size();
    Size += Reference == 0 ? 1 : Reference;
  }
  return Size;
}

// Escaping touches ASCII alone and the conversion keeps ASCII as it is, so the two are made
// in one walk: plain ASCII is copied, a character to escape written as its reference, and a
// run of other bytes, which ends before an ASCII byte, converted on its own.
void AppendEscapedLatin1(std::string_view AText, std::string& APage) {
  while (!AText.empty()) {
    size_t Plain = 0;
    while (Plain < AText.size() && IsAsciiByte(AText[Plain]) && HtmlReference(AText[Plain]).empty()) ++Plain;
    APage.append(AText.substr(0, Plain));
    AText.remove_prefix(Plain);
    if (AText.empty()) return;
    if (IsAsciiByte(AText.front())) {
      APage += HtmlReference(AText.front());
      AText.remove_prefix(1);
      continue;
    }
    size_t Other = 1;
    while (Other < AText.size() && !IsAsciiByte(AText[Other])) ++Other;
    AppendUtf8AsLatin1(AText.substr(0, Other), APage);
    AText.remove_prefix(Other);
  }
}

}  // namespace

std::string NotFoundPage(const TIdHTTPRequestInfo& ARequestInfo) {
  // Each value with the fixed text that comes before it.
  const std::pair<std::string_view, const std::string&> Values[] = {
      {PageHead, ARequestInfo.Command},          {"<br />Host: ", ARequestInfo.Host},
      {"<br />URI: ", ARequestInfo.URI},         {"<br />UserAgent: ", ARequestInfo.UserAgent},
      {"<br />Document: ", ARequestInfo.Document},
  };
  constexpr std::string_view ParamsLabel = "<br />Params: ";
  constexpr std::string_view FormParamsLabel = "<br />FormParams: ";
  constexpr std::string_view QueryParamsLabel = "<br />QueryParams: ";
  const std::vector<std::string>& Lines = ARequestInfo.Params.Lines;

  size_t Size = ParamsLabel.size() + FormParamsLabel.size() + QueryParamsLabel.size() + PageEnd.size() +
                EscapedSize(ARequestInfo.FormParams) + EscapedSize(ARequestInfo.QueryParams);
  for (const auto& [Label, Value] : Values) Size += Label.size() + EscapedSize(Value);
  for (const std::string& Line : Lines) Size += EscapedSize(Line) + LineEnd.size();

  std::string Page;
  Page.reserve(Size);
  for (const auto& [Label, Value] : Values) {
    Page += Label;
    AppendEscapedLatin1(Value, Page);
  }
  Page += ParamsLabel;
  for (const std::string& Line : Lines) {
    AppendEscapedLatin1(Line, Page);
    Page += LineEnd;
  }
  Page += FormParamsLabel;
  AppendEscapedLatin1(ARequestInfo.FormParams, Page);
  Page += QueryParamsLabel;
  AppendEscapedLatin1(ARequestInfo.QueryParams, Page);
  Page += PageEnd;
  return Page;
}
