#include "platform/text/path_functions.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Through char8_t, so that the file system sees UTF-8 on every system (on Windows a plain
// std::string would be taken as the ANSI code page).
fs::path FileSystemPath(std::string_view AUtf8) {
  return fs::path(std::u8string(AUtf8.begin(), AUtf8.end()));
}

std::string Utf8Path(const fs::path& APath) {
  const std::u8string Text = APath.u8string();
  return std::string(Text.begin(), Text.end());
}

}  // namespace

std::string AddTrailingPathDelimiter(std::string_view APath) {
  std::string Result(APath);
  if (!Result.empty() && Result.back() != PathDelimiter) Result += PathDelimiter;
  return Result;
}

std::string ExtractFilePath(std::string_view AFileName) {
  const size_t Last = AFileName.find_last_of(FolderEndings);
  return Last == std::string_view::npos ? std::string() : std::string(AFileName.substr(0, Last + 1));
}

std::string StripFileExt(std::string_view S) {
  const size_t Dot = S.rfind('.');
  return std::string(Dot == std::string_view::npos ? S : S.substr(0, Dot));
}

std::string SettingsFileNameOf(std::string_view AExeName) {
  // std::filesystem sees the extension in the file name only; a dot-name such as
  // ".zivazu" has none.
  return Utf8Path(FileSystemPath(AExeName).replace_extension(".ini"));
}

bool DirectoryPresent(std::string_view ADir) {
  if (ADir.empty()) return false;
  std::string Entry = AddTrailingPathDelimiter(ADir);
  Entry.pop_back();
  const std::string Name = Entry.substr(ExtractFilePath(Entry).size());
  if (Name.empty() || Name.front() == '.') return false;
  std::error_code Error;
  const fs::file_status Status = fs::status(FileSystemPath(Entry), Error);
  return !Error && (fs::is_directory(Status) || fs::is_regular_file(Status));
}

bool FileExists(const std::string& AFileName) {
  std::error_code Error;
  const fs::file_status Status = fs::status(FileSystemPath(AFileName), Error);
  return !Error && fs::exists(Status) && !fs::is_directory(Status);
}

bool IsAbsolutePath(std::string_view APath) { return FileSystemPath(APath).is_absolute(); }
