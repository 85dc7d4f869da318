#include "http/file_responder.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "http/page_template.h"
#include "platform/system/file_open.h"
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

// A file sent as it stands, straight from the descriptor opened below its root, so the
// length announced stays the length of what was opened.
class TOpenedFileStream : public TContentStream {
 public:
  explicit TOpenedFileStream(TOpenedFile AFile) : FFile(std::move(AFile)) {}
  uint64_t Size() const override { return FFile.Size(); }
  size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const override {
    const int64_t Count = FFile.ReadAt(AOffset, ABuffer, ACapacity);
    if (Count < 0) throw std::runtime_error("Cannot read file");
    return static_cast<size_t>(Count);
  }
  int FileDescriptor() const override { return static_cast<int>(FFile.NativeHandle()); }

 private:
  TOpenedFile FFile;
};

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

bool TryServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& ARoot,
                  const std::string& APath, const std::string& AXMLDataDir) {
  return ServeFile(ARequestInfo, AResponseInfo, ARoot, APath, AXMLDataDir, TServePace::Full) == TFileStep::Served;
}

TFileStep ServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& ARoot,
                    const std::string& APath, const std::string& AXMLDataDir, TServePace APace) {
  const std::string Key = "|" + UpperFileExt(APath) + "|";
  TOpenedFile File = OpenFileBeneath(ARoot, APath);
  if (!File) return TFileStep::NotServed;
  if (InList(PageExtensions, Key)) {
    const bool Quick = APace == TServePace::Quick;
    if (Quick && File.Size() > QuickPageLimit) return TFileStep::Deferred;
    std::string Bytes;
    if (!File.ReadAll(Bytes)) return TFileStep::NotServed;
    File = TOpenedFile();
    if (Quick && MayHoldPlaceholders(Bytes)) return TFileStep::Deferred;
    ExpandPage(Bytes, ARequestInfo, AXMLDataDir);
    AResponseInfo.ContentStream = std::make_unique<TMemoryContentStream>(std::move(Bytes));
  } else {
    AResponseInfo.ContentStream = std::make_unique<TOpenedFileStream>(std::move(File));
  }
  AResponseInfo.SetContentType(ContentTypeOfKey(Key));
  return TFileStep::Served;
}
