// What tells one state of a file from another without reading it: the system's own record
// of the file (device, file number, size and times), and the clock of the file system that
// writes those times.
#pragma once

#include <cstdint>
#include <string>

class TOpenedFile;

struct TFileIdentity {
  uint64_t Device = 0, Inode = 0, Size = 0;
  int64_t ModifiedNs = 0;  // last write, or as a program set it
  // Linux: the last change of the file or of its record, which no program can set. Windows:
  // the creation time, which tells a replaced file only.
  int64_t ChangedNs = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the open file as it is now; false when the system cannot tell it.
bool FileIdentityOf(const TOpenedFile& AFile, TFileIdentity& AIdentity);

// Whether the file system that holds AFile moves a file's change time forward, on its own
// clock, with every write and every setting of its times, and tells a file's times as they
// are: a local Linux file system. False for network, removable and user-space file
// systems, and on Windows, whose change time is the creation time and whose shares may
// keep the times of a file that has changed since.
bool ChangeTimeTrusted(const TOpenedFile& AFile);

// The time of the file system that holds AFolder as it stamps a change made now: the
// change time of AFolder + AStampName, which is made or touched. False when the file cannot
// be written there, or lies on another device than ADevice.
bool FileSystemTimeNow(const std::string& AFolder, const char* AStampName, uint64_t ADevice, int64_t& ANs);
