// A digest of a file's bytes (SHA-256): two files, or two states of one file, with the same
// digest hold the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

class TOpenedFile;

struct TContentDigest {
  std::array<unsigned char, 32> Bytes{};
  bool operator==(const TContentDigest&) const = default;
};

// The digest of AFile's bytes from its start to its end as it is now; false when the file
// cannot be read.
bool DigestOfFile(const TOpenedFile& AFile, TContentDigest& ADigest);

// The digest of bytes given a piece at a time, in order: the same as DigestOfFile of a file
// holding those bytes.
class TContentDigester {
 public:
  TContentDigester();
  ~TContentDigester();
  TContentDigester(const TContentDigester&) = delete;
  TContentDigester& operator=(const TContentDigester&) = delete;

  void Add(std::string_view ABytes);
  // The digest of every byte added; false when it could not be made. Once only.
  bool Finish(TContentDigest& ADigest);

 private:
  struct TContext;
  std::unique_ptr<TContext> FContext;
  bool FFailed = false;
};
