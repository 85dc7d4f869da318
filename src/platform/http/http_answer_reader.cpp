/*
 * Hands out an HTTP answer in order: the head, then a body from memory, a stream or a file. After
 * Start, a caller either lets CopyNext copy and advance, or looks at the body through BodyInMemory
 * and reports what was sent with Take. The reader keeps views and a stream pointer, not copies, so
 * their owners must outlive its use.
 */
#include "platform/http/http_answer_reader.h"

#include <algorithm>
#include <exception>

namespace {

// Copies what fits of ASource into ABuffer and takes it from ASource; answers how much.
size_t CopyFrom(std::string_view& ASource, std::span<char> ABuffer) {
  const size_t Count = std::min(ASource.size(), ABuffer.size());
  std::copy_n(ASource.data(), Count, ABuffer.data());
  ASource.remove_prefix(Count);
  return Count;
}

}  // namespace

void TAnswerReader::Start(std::string_view AHead, std::string_view ABody) {
  *this = TAnswerReader();
  FHead = AHead;
  FInMemory = ABody;
}

void TAnswerReader::Start(std::string_view AHead, const TContentStream& AStream, bool ASendFromFile) {
  if (const std::string* Bytes = AStream.Bytes()) {
    Start(AHead, *Bytes);
    return;
  }
  // Resets every field, so it must come before the assignments below.
  Start(AHead, {});
  FLeft = AStream.Size();
  if (ASendFromFile && AStream.FileDescriptor() >= 0) {
    FSource = TSource::File;
    FFile = AStream.FileDescriptor();
  } else {
    FSource = TSource::Stream;
    FStream = &AStream;
  }
}

std::string_view TAnswerReader::BodyInMemory(std::span<char> ABuffer) {
  // Reads on only when the earlier bytes are used up. The view points into ABuffer, which must
  // stay unchanged until Take has consumed it.
  if (FInMemory.empty() && FSource == TSource::Stream) FInMemory = {ABuffer.data(), ReadStream(ABuffer)};
  return FInMemory;
}

void TAnswerReader::Take(uint64_t ACount) {
  const size_t FromHead = static_cast<size_t>(std::min<uint64_t>(ACount, FHead.size()));
  FHead.remove_prefix(FromHead);
  const size_t FromMemory = static_cast<size_t>(std::min<uint64_t>(ACount - FromHead, FInMemory.size()));
  FInMemory.remove_prefix(FromMemory);
  // For a stream, ReadStream has already moved the offset. For a file, a count of 500 with a head
  // of 200 advances it by 300.
  if (FSource != TSource::File) return;
  // The rest came from the file, which is sent after the head.
  const uint64_t FromFile = std::min(ACount - FromHead - FromMemory, FLeft);
  FOffset += FromFile;
  FLeft -= FromFile;
}

// With a file as source only the head is copied; the file's bytes are left to the caller.
size_t TAnswerReader::CopyNext(std::span<char> ABuffer) {
  size_t Count = CopyFrom(FHead, ABuffer);
  Count += CopyFrom(FInMemory, ABuffer.subspan(Count));
  if (FSource == TSource::Stream) Count += ReadStream(ABuffer.subspan(Count));
  return Count;
}

size_t TAnswerReader::ReadStream(std::span<char> ABuffer) {
  size_t Count = 0;
  // ReadAt may deliver less than asked, so reading goes on until the buffer is full or nothing is
  // left. An exception counts as a read of 0 bytes, and FLeft then stays above zero.
  while (Count < ABuffer.size() && FLeft > 0) {
    const size_t Wanted = static_cast<size_t>(std::min<uint64_t>(ABuffer.size() - Count, FLeft));
    size_t Read = 0;
    try {
      Read = FStream->ReadAt(FOffset, ABuffer.data() + Count, Wanted);
    } catch (const std::exception&) {
      Read = 0;
    }
    if (Read == 0) break;  // the promised length cannot be kept
    FOffset += Read;
    FLeft -= Read;
    Count += Read;
  }
  return Count;
}
