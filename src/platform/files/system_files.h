// Whole-file reading and safe replacing for the settings store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads the whole regular file into ABytes; false (ABytes untouched) when it is missing,
// not a regular file or cannot be read to its end.
bool ReadFileContent(const std::string& AFileName, std::string& ABytes);
// Reads at most AMaxBytes from the start of the regular file into ABytes, and the whole
// file's size into AFileSize; false (both untouched) when it is missing, not a regular file
// or cannot be read. Never blocks on a named pipe in the file's place.
bool ReadFileStart(const std::string& AFileName, size_t AMaxBytes, std::string& ABytes, uint64_t& AFileSize);

// Replaces the file with ABytes, or creates it. The bytes go to a new file beside it that
// is renamed over the old one only once written and flushed, so a failure at any point
// leaves the old file as it was. An existing file keeps its permission bits.
bool ReplaceFileContent(const std::string& AFileName, std::string_view ABytes);

// Why AFileName cannot be read as a settings file: "" when it is a readable regular file,
// otherwise "missing", "not a regular file" or the system's reason (such as "Permission
// denied").
std::string FileReadProblem(const std::string& AFileName);
// Why ADir cannot be used as a directory to read from: "" when it is a directory that can
// be listed and entered, otherwise "missing", "not a directory but a file" (or "... but a
// named pipe", "... a socket", "... a device": what stands there, also when ADir ends in
// a separator) or the system's reason.
std::string DirectoryReadProblem(const std::string& ADir);
