// A digest of a file's bytes (SHA-256): two files, or two states of one file, with the same
// digest hold the same bytes.
#pragma once

#include <array>
#include <cstdint>

class TOpenedFile;

struct TContentDigest {
  std::array<unsigned char, 32> Bytes{};
  bool operator==(const TContentDigest&) const = default;
};

// The digest of AFile's bytes from its start to its end as it is now; false when the file
// cannot be read.
bool DigestOfFile(const TOpenedFile& AFile, TContentDigest& ADigest);
