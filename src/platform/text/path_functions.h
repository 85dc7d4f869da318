// Path helpers of the settings and directory rules. Paths are UTF-8 and use the system's
// separator: "/" on Linux, "\\" on Windows.
#pragma once

#include <string>
#include <string_view>

#ifdef _WIN32
inline constexpr char PathDelimiter = '\\';
// The characters after which a file name begins: a drive ("C:") ends a folder part too.
inline constexpr std::string_view FolderEndings = "\\:";
#else
inline constexpr char PathDelimiter = '/';
inline constexpr std::string_view FolderEndings = "/";
#endif

// APath with the separator appended, unless it is empty or ends in it already (on
// Windows a final "/" does not count).
std::string AddTrailingPathDelimiter(std::string_view APath);

// The folder part of AFileName: everything up to and including its last separator (or,
// on Windows, drive colon); empty when it has none.
std::string ExtractFilePath(std::string_view AFileName);

// Everything from the last "." of S on removed (the "." included), wherever that "."
// stands; S unchanged when it has no ".".
std::string StripFileExt(std::string_view S);

// The settings file of an executable: its path with the extension of the file name
// replaced by ".ini", or ".ini" appended when the file name has none. A "." in a folder
// name is no extension.
std::string SettingsFileNameOf(std::string_view AExeName);

// Whether ADir names a visible entry: an existing directory or regular file whose name
// does not begin with "." (a dot-name is hidden). A trailing separator makes no difference;
// the empty text gives false.
bool DirectoryPresent(std::string_view ADir);

// Whether AFileName names an existing entry that is not a directory.
bool FileExists(const std::string& AFileName);

// Whether APath names its place without the working directory: "/..." on Linux, "C:\..."
// or "\\server\..." on Windows.
bool IsAbsolutePath(std::string_view APath);
