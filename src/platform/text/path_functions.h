// Path helpers of the settings and directory rules. Paths use "/" as separator.
#pragma once

#include <string>
#include <string_view>

// APath with "/" appended, unless it is empty or ends in "/" already.
std::string AddTrailingPathDelimiter(std::string_view APath);

// Everything from the last "." of S on removed (the "." included), wherever that "."
// stands; S unchanged when it has no ".".
std::string StripFileExt(std::string_view S);

// The settings file of an executable: its path with the extension of the file name
// replaced by ".ini", or ".ini" appended when the file name has none. A "." in a folder
// name is no extension.
std::string SettingsFileNameOf(std::string_view AExeName);

// Whether ADir names a visible entry: an existing directory or regular file whose name
// does not begin with "." (a dot-name is hidden). A trailing "/" makes no difference;
// the empty text gives false.
bool DirectoryPresent(std::string_view ADir);

// Whether AFileName names an existing entry that is not a directory.
bool FileExists(const std::string& AFileName);
