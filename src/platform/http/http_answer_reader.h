// The answer on its way out, read in order: what is left of its head, then its body from
// where the body lies. A body in memory (a text, a picture) is sent as it lies; an open
// file is left to the system, which sends it from its cache; any other stream is read in
// pieces. Both transports pull from the one reader: the plain socket takes the bytes in
// memory as they lie and a file straight from the system, TLS takes copies, a record's
// worth at a time. Works on bytes alone, without sockets.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/http/http_message_info.h"

class TAnswerReader {
 public:
  // An answer of AHead and the body ABody (empty: none). Both stay the caller's and must
  // outlive the reading.
  void Start(std::string_view AHead, std::string_view ABody);
  // An answer of AHead and the body of AStream: as it lies when the stream holds it in
  // memory, else from its open file when ASendFromFile and it has one, else read from
  // the stream. Both stay the caller's.
  void Start(std::string_view AHead, const TContentStream& AStream, bool ASendFromFile);

  // Every byte of the answer has been taken. While bytes are left and nothing more can be
  // pulled, the body gave out before its promised length.
  bool Done() const { return FHead.empty() && FInMemory.empty() && FLeft == 0; }

  // For the plain socket. What is left of the head.
  std::string_view Head() const { return FHead; }
  // The body's next bytes in memory: the rest of a body in memory, or the stream's next
  // piece, read into ABuffer, which stays untouched until the piece is taken. Empty for a
  // file, at the end, and when the stream gives out.
  std::string_view BodyInMemory(std::span<char> ABuffer);
  // A body sent from its file: the file, where its next byte lies and how many are left.
  // FileLeft() is 0 for any other body.
  int File() const { return FFile; }
  uint64_t FileOffset() const { return FOffset; }
  uint64_t FileLeft() const { return FSource == TSource::File ? FLeft : 0; }
  // ACount bytes have left: of the head first, then of the body in memory, then of the file.
  void Take(uint64_t ACount);

  // For TLS: copies the next bytes, the head's and then the body's, into ABuffer and takes
  // them; answers how many. Fewer than ABuffer holds only at the end, or when the stream
  // gives out.
  size_t CopyNext(std::span<char> ABuffer);

 private:
  enum class TSource { Memory, File, Stream };

  // Reads the stream's next bytes into ABuffer until it is full or the body has all been
  // read; stops early where the stream ends before its size or fails.
  size_t ReadStream(std::span<char> ABuffer);

  TSource FSource = TSource::Memory;
  std::string_view FHead;      // not yet taken
  std::string_view FInMemory;  // the body's bytes in memory not yet taken: all of a memory body, or a stream's piece
  const TContentStream* FStream = nullptr;
  int FFile = -1;
  // A file: the next byte to send and how many are left to send. A stream: the next byte
  // to read and how many are left to read. A body in memory: 0 and 0.
  uint64_t FOffset = 0, FLeft = 0;
};
