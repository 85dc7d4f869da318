#include "platform/text/path_functions.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string AddTrailingPathDelimiter(std::string_view APath) {
  std::string Result(APath);
  if (!Result.empty() && Result.back() != '/') Result += '/';
  return Result;
}

std::string StripFileExt(std::string_view S) {
  const size_t Dot = S.rfind('.');
  return std::string(Dot == std::string_view::npos ? S : S.substr(0, Dot));
}

std::string SettingsFileNameOf(std::string_view AExeName) {
  // std::filesystem sees the extension in the file name only; a dot-name such as
  // ".zivazu" has none.
  return fs::path(AExeName).replace_extension(".ini").string();
}

bool DirectoryPresent(std::string_view ADir) {
  if (ADir.empty()) return false;
  std::string Entry = AddTrailingPathDelimiter(ADir);
  Entry.pop_back();
  const std::string Name = Entry.substr(Entry.rfind('/') + 1);
  if (Name.empty() || Name.front() == '.') return false;
  std::error_code Error;
  const fs::file_status Status = fs::status(Entry, Error);
  return !Error && (fs::is_directory(Status) || fs::is_regular_file(Status));
}

bool FileExists(const std::string& AFileName) {
  std::error_code Error;
  const fs::file_status Status = fs::status(AFileName, Error);
  return !Error && fs::exists(Status) && !fs::is_directory(Status);
}
