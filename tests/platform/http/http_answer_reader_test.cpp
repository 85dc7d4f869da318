// The answer reader on its own: the plain socket's way and the TLS way of pulling an answer
// both give its head and then its body, wherever the body lies and however little each
// send takes, and a body that gives out early is never taken for whole.
#include "platform/http/http_answer_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string Head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 40000\r\n\r\n";
// Larger than the connection's buffer, so that a stream is read in several pieces.
const std::string Body = [] {
  std::string Bytes;
  for (int I = 0; Bytes.size() < 40000; ++I) Bytes += std::to_string(I) + ",";
  Bytes.resize(40000);
  return Bytes;
}();

// A stream of Body that hands out at most 1000 bytes a read, as a file may. From GivesOutAt
// on it gives nothing, or throws; with a descriptor it stands for an open file.
class TTestStream : public TContentStream {
 public:
  size_t GivesOutAt = std::string::npos;
  bool Throws = false;
  int Descriptor = -1;

  uint64_t Size() const override { return Body.size(); }
  size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const override {
    const size_t End = std::min(Body.size(), GivesOutAt);
    if (AOffset >= End) {
      if (Throws) throw std::runtime_error("the disk failed");
      return 0;
    }
    return Body.copy(ABuffer, std::min<size_t>({ACapacity, 1000, End - AOffset}), static_cast<size_t>(AOffset));
  }
  int FileDescriptor() const override { return Descriptor; }
};

// Pulls as the plain socket does, from a socket that takes at most ATake bytes a send: the
// head and the body in memory, then the file, which the system would send; here it is
// read from AFile at the reader's offset.
std::string PullPlain(TAnswerReader& AReader, const TContentStream& AFile, size_t ATake) {
  std::array<char, 16384> Buffer;
  std::string Sent;
  for (;;) {
    std::string Offered = std::string(AReader.Head()) + std::string(AReader.BodyInMemory(Buffer));
    if (Offered.empty() && AReader.FileLeft() > 0) {
      Offered.resize(static_cast<size_t>(std::min<uint64_t>(AReader.FileLeft(), ATake)));
      Offered.resize(AFile.ReadAt(AReader.FileOffset(), Offered.data(), Offered.size()));
    }
    if (Offered.empty()) return Sent;
    const size_t Taken = std::min(Offered.size(), ATake);
    Sent.append(Offered, 0, Taken);
    AReader.Take(Taken);
  }
}

// Pulls as TLS does, into records of ARecordSize bytes.
std::string PullSecure(TAnswerReader& AReader, size_t ARecordSize) {
  std::vector<char> Record(ARecordSize);
  std::string Sent;
  while (const size_t Count = AReader.CopyNext(Record)) Sent.append(Record.data(), Count);
  return Sent;
}

struct TBodyCase {
  const char* Name;
  std::function<void(TAnswerReader&, const TTestStream&, bool ASendFromFile)> Start;
  int Descriptor;
  bool SentFromFileOverPlain;
};

const TBodyCase BodyCases[] = {
    {"text in memory", [](TAnswerReader& AReader, const TTestStream&, bool) { AReader.Start(Head, Body); }, -1, false},
    {"stream held in memory",
     [](TAnswerReader& AReader, const TTestStream&, bool ASendFromFile) {
       static const TMemoryContentStream Memory(Body);
       AReader.Start(Head, Memory, ASendFromFile);
     },
     -1, false},
    {"stream read in pieces",
     [](TAnswerReader& AReader, const TTestStream& AStream, bool ASendFromFile) {
       AReader.Start(Head, AStream, ASendFromFile);
     },
     -1, false},
    {"open file",
     [](TAnswerReader& AReader, const TTestStream& AStream, bool ASendFromFile) {
       AReader.Start(Head, AStream, ASendFromFile);
     },
     7, true},
};

TEST(AnswerReader, BothTransportsPullTheHeadThenTheWholeBody) {
  for (const TBodyCase& Case : BodyCases) {
    TTestStream Stream;
    Stream.Descriptor = Case.Descriptor;
    for (const size_t Take : {7u, 5000u, 1u << 20}) {
      SCOPED_TRACE(std::string(Case.Name) + ", plain, sends of " + std::to_string(Take));
      TAnswerReader Reader;
      Case.Start(Reader, Stream, /*ASendFromFile=*/true);
      EXPECT_EQ(Reader.FileLeft(), Case.SentFromFileOverPlain ? Body.size() : 0u);
      const std::string Sent = PullPlain(Reader, Stream, Take);
      EXPECT_TRUE(Sent == Head + Body) << Sent.size() << " bytes";
      EXPECT_TRUE(Reader.Done());
    }
    for (const size_t RecordSize : {7u, 16384u}) {
      SCOPED_TRACE(std::string(Case.Name) + ", TLS, records of " + std::to_string(RecordSize));
      TAnswerReader Reader;
      Case.Start(Reader, Stream, /*ASendFromFile=*/false);
      EXPECT_EQ(Reader.FileLeft(), 0u);
      const std::string Sent = PullSecure(Reader, RecordSize);
      EXPECT_TRUE(Sent == Head + Body) << Sent.size() << " bytes";
      EXPECT_TRUE(Reader.Done());
    }
  }
}

// A file cut short while it is sent, a stream that ends early or fails: the answer gets
// what there was, and the connection learns that the promised length was not kept.
TEST(AnswerReader, ABodyThatGivesOutEarlyIsNeverTakenForWhole) {
  struct TFault {
    const char* Name;
    bool Throws;
    int Descriptor;
  };
  const std::string Given = Head + Body.substr(0, 20000);
  for (const TFault& Fault : {TFault{"stream that ends", false, -1}, TFault{"stream that fails", true, -1},
                              TFault{"file that shrank", false, 7}}) {
    SCOPED_TRACE(Fault.Name);
    TTestStream Stream;
    Stream.GivesOutAt = 20000;
    Stream.Throws = Fault.Throws;
    Stream.Descriptor = Fault.Descriptor;
    TAnswerReader Plain;
    Plain.Start(Head, Stream, /*ASendFromFile=*/true);
    const std::string SentPlain = PullPlain(Plain, Stream, 5000);
    EXPECT_TRUE(SentPlain == Given) << SentPlain.size() << " bytes";
    EXPECT_FALSE(Plain.Done());
    if (Fault.Descriptor >= 0) continue;  // over TLS a file is read as a stream
    TAnswerReader Secure;
    Secure.Start(Head, Stream, /*ASendFromFile=*/false);
    const std::string SentSecure = PullSecure(Secure, 16384);
    EXPECT_TRUE(SentSecure == Given) << SentSecure.size() << " bytes";
    EXPECT_FALSE(Secure.Done());
  }
}

}  // namespace
