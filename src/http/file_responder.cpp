#include "http/file_responder.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "http/page_template.h"
#include "platform/text/unicode_text.h"

namespace {

// Lists of extension keys: every member stands between two "|".
constexpr std::string_view PageExtensions = "|HTM|";
constexpr std::string_view ImageExtensions = "|JPG|PNG|ICO|";
constexpr std::string_view StyleSheetExtensions = "|CSS|";
constexpr std::string_view PlaceholderOpening = "<%brnr=";
// A page up to this size is read on the connection loop when it needs no expansion.
constexpr uint64_t QuickPageLimit = 256 * 1024;

char AsciiUpper(char AChar) { return AChar >= 'a' && AChar <= 'z' ? static_cast<char>(AChar - 'a' + 'A') : AChar; }

bool InList(std::string_view AList, const std::string& AKey) { return AList.find(AKey) != std::string_view::npos; }

std::string ContentTypeOfKey(const std::string& AKey) {
  if (InList(ImageExtensions, AKey)) return "image";
  if (InList(StyleSheetExtensions, AKey)) return "text/css";
  return {};
}

// Pages in a single-byte encoding or UTF-8 hold the opening of a placeholder as the same
// ASCII bytes, so a page without them has nothing to expand.
bool MayHoldPlaceholders(std::string_view ABytes) {
  const bool Utf16 = ABytes.substr(0, 2) == "\xFF\xFE" || ABytes.substr(0, 2) == "\xFE\xFF";
  return Utf16 || ABytes.find(PlaceholderOpening) != std::string_view::npos;
}

// Rewrites the page when at least one placeholder was replaced: the same encoding and
// mark, CR LF after every line. Otherwise, or when anything fails, the bytes stay.
void ExpandPage(std::string& ABytes, TIdHTTPRequestInfo& ARequestInfo, const std::string& AXMLDataDir) {
  if (!MayHoldPlaceholders(ABytes)) return;
  try {
    const TDecodedText Page = DecodeWithByteOrderMark(ABytes);
    std::vector<std::string> Lines = SplitLines(Page.Text);
    if (ExpandTemplate(Lines, ARequestInfo, AXMLDataDir) <= 0) return;
    std::string Text;
    for (const std::string& Line : Lines) Text.append(Line).append("\r\n");
    ABytes = EncodeWithByteOrderMark(Text, Page.Encoding);
  } catch (...) {
    // The page goes out as far as it was rewritten: here, as it was read.
  }
}

}  // namespace

std::string UpperFileExt(const std::string& APath) {
  const size_t Delimiter = APath.find_last_of("./:");
  if (Delimiter == std::string::npos || APath[Delimiter] != '.') return {};
  const std::string_view Extension = std::string_view(APath).substr(Delimiter + 1);
  // ASCII upper-cases alike with the full case mapping, and without it much faster.
  if (std::all_of(Extension.begin(), Extension.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; })) {
    std::string Result(Extension);
    for (char& C : Result) C = AsciiUpper(C);
    return Result;
  }
  return UpperCase(Extension);
}

bool TryServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& APath,
                  const std::string& AXMLDataDir) {
  return ServeFile(ARequestInfo, AResponseInfo, APath, AXMLDataDir, TServePace::Full) == TFileStep::Served;
}

TFileStep ServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& APath,
                    const std::string& AXMLDataDir, TServePace APace) {
  const std::string Key = "|" + UpperFileExt(APath) + "|";
  std::unique_ptr<TFileContentStream> File = TFileContentStream::Open(APath);
  if (!File) return TFileStep::NotServed;
  if (InList(PageExtensions, Key)) {
    const bool Quick = APace == TServePace::Quick;
    if (Quick && File->Size() > QuickPageLimit) return TFileStep::Deferred;
    std::string Bytes;
    if (!File->ReadAll(Bytes)) return TFileStep::NotServed;
    File.reset();
    if (Quick && MayHoldPlaceholders(Bytes)) return TFileStep::Deferred;
    ExpandPage(Bytes, ARequestInfo, AXMLDataDir);
    AResponseInfo.ContentStream = std::make_unique<TMemoryContentStream>(std::move(Bytes));
  } else {
    // Sent as it stands, straight from the open file.
    AResponseInfo.ContentStream = std::move(File);
  }
  AResponseInfo.SetContentType(ContentTypeOfKey(Key));
  return TFileStep::Served;
}
