#include "platform/files/private_files.h"

#include <windows.h>

#include "platform/files/system_files.h"
#include "platform/text/wide_text.h"

std::string ProgramDataDir() {
  wchar_t Buffer[MAX_PATH + 1];
  const DWORD Length = GetEnvironmentVariableW(L"LOCALAPPDATA", Buffer, MAX_PATH + 1);
  if (Length == 0 || Length > MAX_PATH) return {};
  std::string Dir = Utf8FromWide(std::wstring_view(Buffer, Length));
  if (Dir.back() != '\\') Dir += '\\';
  return Dir + "ZIVAZU\\";
}

bool MakePrivateDirectories(const std::string& ADir) {
  std::string Path = ADir;
  while (Path.size() > 3 && (Path.back() == '\\' || Path.back() == '/')) Path.pop_back();
  const DWORD Attributes = GetFileAttributesW(WideFromUtf8(Path).c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES) return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const size_t Slash = Path.find_last_of("\\/");
  if (Slash != std::string::npos && Slash > 2 && !MakePrivateDirectories(Path.substr(0, Slash))) return false;
  // A folder below the user's profile inherits the profile's rights: the user's own.
  return CreateDirectoryW(WideFromUtf8(Path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WritePrivateFile(const std::string& AFileName, std::string_view ABytes) {
  return ReplaceFileContent(AFileName, ABytes);
}
