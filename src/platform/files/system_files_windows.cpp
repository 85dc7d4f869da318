/*
 * Reads files whole or from their start, replaces them by writing a sibling and renaming it over
 * the old one, and puts into words why a file or folder cannot be read. The readers fill a local
 * buffer and hand it over only at the end, so a failed read leaves the caller's variables alone.
 * Replacing runs in a fixed order: create the sibling, write, flush, close, rename. The two
 * problem reports ask for the attributes first and then try a real open, whose error becomes the
 * text.
 */
#include "platform/files/system_files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/process/owned_handle.h"
#include "platform/process/system_error_text.h"
#include "platform/text/wide_text.h"

namespace {

// WriteFile takes a 32-bit count, so the bytes go in pieces of at most 1 GiB: 2.5 GiB are written
// as 1, 1 and 0.5 GiB. Empty input writes nothing and succeeds.
bool WriteAll(HANDLE AFile, std::string_view ABytes) {
  while (!ABytes.empty()) {
    const DWORD Chunk = ABytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(ABytes.size());
    DWORD Written = 0;
    // A write that reports success but moves no bytes counts as a failure; otherwise the loop
    // would never end.
    if (!WriteFile(AFile, ABytes.data(), Chunk, &Written, nullptr) || Written == 0) return false;
    ABytes.remove_prefix(Written);
  }
  return true;
}

// Creates a new file beside AFileName under a name no other writer uses.
HANDLE CreateSiblingFile(const std::string& AFileName, std::wstring& ATempName) {
  // Shared by all threads of the process, so two writers of the same file get different names:
  // process 4120 makes "a.ini.~4120-0", then "a.ini.~4120-1".
  static std::atomic<unsigned> Counter{0};
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    ATempName = WideFromUtf8(AFileName + ".~" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(Counter++));
    const HANDLE File = CreateFileW(ATempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a name already taken, such as a leftover from an earlier process with the same id, is
    // worth another number; any other error would come back each time.
    if (File != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return File;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool ReadFileContent(const std::string& AFileName, std::string& ABytes) {
  // Others may go on reading and writing the file, as a program holding its settings open does.
  TOwnedFileHandle File(CreateFileW(WideFromUtf8(AFileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!File || GetFileType(File.Get()) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER Size{};
  // The limit of 2 GiB (2147483648 bytes, itself still allowed) keeps the remaining count within
  // the DWORD that ReadFile takes below.
  if (!GetFileSizeEx(File.Get(), &Size) || Size.QuadPart > (1LL << 31)) return false;
  std::string Bytes(static_cast<size_t>(Size.QuadPart), '\0');
  size_t Done = 0;
  while (Done < Bytes.size()) {
    DWORD Read = 0;
    if (!ReadFile(File.Get(), Bytes.data() + Done, static_cast<DWORD>(Bytes.size() - Done), &Read, nullptr)) {
      return false;
    }
    if (Read == 0) break;  // shortened meanwhile
    Done += Read;
  }
  Bytes.resize(Done);
  ABytes = std::move(Bytes);
  return true;
}

bool ReadFileStart(const std::string& AFileName, size_t AMaxBytes, std::string& ABytes, uint64_t& AFileSize) {
  TOwnedFileHandle File(CreateFileW(WideFromUtf8(AFileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!File || GetFileType(File.Get()) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER Size{};
  if (!GetFileSizeEx(File.Get(), &Size)) return false;
  const auto FileSize = static_cast<uint64_t>(Size.QuadPart);
  // The smaller of the two sizes: of a 10000-byte file with AMaxBytes 4096, 4096 bytes are read
  // while AFileSize still reports 10000.
  std::string Bytes(static_cast<size_t>(std::min<uint64_t>(FileSize, AMaxBytes)), '\0');
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const DWORD Chunk = Bytes.size() - Done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(Bytes.size() - Done);
    DWORD Read = 0;
    if (!ReadFile(File.Get(), Bytes.data() + Done, Chunk, &Read, nullptr)) return false;
    if (Read == 0) break;  // shortened meanwhile
    Done += Read;
  }
  Bytes.resize(Done);
  ABytes = std::move(Bytes);
  AFileSize = FileSize;
  return true;
}

bool ReplaceFileContent(const std::string& AFileName, std::string_view ABytes) {
  std::wstring TempName;
  TOwnedFileHandle File(CreateSiblingFile(AFileName, TempName));
  if (!File) return false;
  // The handle was opened without sharing, so it must be closed before the rename can touch the
  // file.
  const bool Written = WriteAll(File.Get(), ABytes) && FlushFileBuffers(File.Get()) && File.Close();
  if (Written && MoveFileExW(TempName.c_str(), WideFromUtf8(AFileName).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  // When writing or flushing failed, the Close above was never reached, and the open handle would
  // keep the file from being deleted.
  File.Close();
  DeleteFileW(TempName.c_str());
  return false;
}

namespace {

// A name Windows does not accept can belong to no file, so it counts as missing too.
bool IsMissing(DWORD AError) {
  return AError == ERROR_FILE_NOT_FOUND || AError == ERROR_PATH_NOT_FOUND || AError == ERROR_INVALID_NAME;
}

}  // namespace

std::string FileReadProblem(const std::string& AFileName) {
  const DWORD Attributes = GetFileAttributesW(WideFromUtf8(AFileName).c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD Error = GetLastError();
    return IsMissing(Error) ? "missing" : SystemErrorText(Error);
  }
  if (Attributes & FILE_ATTRIBUTE_DIRECTORY) return "not a regular file";
  // Attributes can often be read without the right to read the content; only opening the file
  // shows that.
  const TOwnedFileHandle File(CreateFileW(WideFromUtf8(AFileName).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  return File ? std::string() : SystemErrorText(GetLastError());
}

std::string DirectoryReadProblem(const std::string& ADir) {
  if (ADir.empty()) return "missing";
  DWORD Attributes = GetFileAttributesW(WideFromUtf8(ADir).c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    // Kept now, because the second attribute query below overwrites the thread's last error.
    const DWORD Error = GetLastError();
    // The directory settings end in a backslash, which the system refuses after a file's name:
    // asked without it, it tells whether a file stands there.
    std::string Bare = ADir;
    while (Bare.size() > 1 && (Bare.back() == '\\' || Bare.back() == '/')) Bare.pop_back();
    if (Bare != ADir && (Attributes = GetFileAttributesW(WideFromUtf8(Bare).c_str())) != INVALID_FILE_ATTRIBUTES &&
        !(Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return "not a directory but a file";
    }
    return IsMissing(Error) ? "missing" : SystemErrorText(Error);
  }
  if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY)) return "not a directory but a file";
  // A directory is opened as such only with backup semantics; listing it is the right asked for.
  const TOwnedFileHandle Dir(CreateFileW(WideFromUtf8(ADir).c_str(), FILE_LIST_DIRECTORY,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return Dir ? std::string() : SystemErrorText(GetLastError());
}
