// Files opened for reading by the server: the web root's files, the data directory's files,
// the parts finder index and the batch files. Only regular files are opened, and opening
// never blocks: a named pipe or a device in place of a file reads as a missing file.
// Files below a root are opened so that no component of the path, symbolic links included,
// can lead out of that root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/file_identity.h"

// An open regular file, read-only, closed when the object goes. A default-made object, and
// the answer of a failed open, holds no file (false).
class TOpenedFile {
 public:
  TOpenedFile() = default;
  ~TOpenedFile();
  TOpenedFile(TOpenedFile&& AOther) noexcept;
  TOpenedFile& operator=(TOpenedFile&& AOther) noexcept;
  TOpenedFile(const TOpenedFile&) = delete;
  TOpenedFile& operator=(const TOpenedFile&) = delete;

  explicit operator bool() const { return FHandle != NoHandle; }
  // The length the file had when it was opened.
  uint64_t Size() const { return FSize; }
  // The time of the file's last change when it was opened, in the system's own units:
  // compared with an earlier one (and the size), it tells whether the file was rewritten.
  int64_t ModifiedTime() const { return FModified; }
  // On Linux, for a file opened below a root: the system's record of the file at the open
  // (device, file number, size and times, as FileIdentityOf tells them), taken with no call
  // of its own. Otherwise empty (all 0).
  const TFileIdentity& Identity() const { return FIdentity; }
  // Copies up to ACapacity bytes from AOffset into ABuffer: how many, 0 at the end of the
  // file, -1 when the file cannot be read.
  int64_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const;
  // The whole file as it was opened; false when it cannot be read to its end.
  bool ReadAll(std::string& ABytes) const;
  // The system's descriptor (POSIX) or handle (Windows) of the open file, for calls that
  // send straight from it; it stays owned by this object.
  intptr_t NativeHandle() const { return FHandle; }

 private:
  friend TOpenedFile OpenFileBeneath(const std::string& ARoot, const std::string& ARelative);
  friend TOpenedFile OpenRegularFile(const std::string& APath);  // file_open_testing.h
  static constexpr intptr_t NoHandle = -1;
  TOpenedFile(intptr_t AHandle, uint64_t ASize, int64_t AModified, std::shared_ptr<const void> AOwner = nullptr)
      : FHandle(AHandle), FSize(ASize), FModified(AModified), FOwner(std::move(AOwner)) {}

  intptr_t FHandle = NoHandle;
  uint64_t FSize = 0;
  int64_t FModified = 0;
  TFileIdentity FIdentity;
  // Set when the handle belongs to a file kept open between requests: the owner closes it.
  std::shared_ptr<const void> FOwner;
};

// Opens ARelative ("/"-separated) below the folder ARoot. Fails (no file) when the path or
// any symbolic link on it leads out of ARoot: ".." above the root, an absolute path, a link
// to an absolute path or one whose target lies outside. Links that stay inside are followed.
// On Linux a file reached without any link may be kept open between calls and handed out
// again while the path still leads to it, unchanged in its permissions (see
// file_open_linux.cpp): the answer is always the file the path names at the call, with its
// size and time at the call.
TOpenedFile OpenFileBeneath(const std::string& ARoot, const std::string& ARelative);

// Closes every file kept open between calls to OpenFileBeneath (none on Windows): for a
// process that has run out of descriptors.
void CloseKeptFiles();
