// A reading whose yield is kept by the bytes the reader took: a file changed in place while
// it is read, its identity kept, is kept only when the bytes the reader took are the file
// as it stands after the reading.
#include "production/kept_file_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "platform/files/file_open.h"
#include "platform/xml/xml_stream_reader.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Far more than one piece of the reader's reading ahead: many elements with a digit each,
// which a change in place swaps for another.
std::string LargeDocument() {
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LIST>\n";
  for (int Item = 0; Text.size() < 1024 * 1024; ++Item) Text += "  <ITEM N=\"" + std::to_string(Item % 10) + "\"/>\n";
  return Text + "</LIST>\n";
}

// Writes another digit over the one at AOffset, in place: the same size, and on a day's
// steps of the file system's times the same identity.
void ChangeDigitAt(const fs::path& APath, size_t AOffset) {
  std::fstream File(APath, std::ios::in | std::ios::out | std::ios::binary);
  File.seekg(static_cast<std::streamoff>(AOffset));
  const char Old = static_cast<char>(File.get());
  ASSERT_TRUE(Old >= '0' && Old <= '9');
  File.seekp(static_cast<std::streamoff>(AOffset));
  File.put(Old == '9' ? '0' : static_cast<char>(Old + 1));
  ASSERT_TRUE(File.good());
}

// Hands every byte on to the reading's watcher, and calls AfterFirst once the reader has
// taken its first piece of the file.
class TTeeWatcher final : public TXmlInputWatcher {
 public:
  TTeeWatcher(TXmlInputWatcher* AInner, std::function<void()> AAfterFirst)
      : FInner(AInner), FAfterFirst(std::move(AAfterFirst)) {}
  void Took(std::string_view ABytes) override {
    FInner->Took(ABytes);
    if (FAfterFirst) std::exchange(FAfterFirst, nullptr)();
  }
  void TookAll() override { FInner->TookAll(); }

 private:
  TXmlInputWatcher* const FInner;
  std::function<void()> FAfterFirst;
};

struct TChangeCase {
  const char* Name;
  // Where a digit changes after the first piece was taken: at this offset from the start
  // (taken already), from the end (not yet taken), or nowhere (0).
  long Offset;
  bool WholeReading;  // false: the reading is given up after its first node
  bool Kept;
};

class KeptFileReading : public testing::TestWithParam<TChangeCase> {};

TEST_P(KeptFileReading, KeepsOnlyTheBytesTheReaderTook) {
  const TChangeCase& Case = GetParam();
  TTempDir Data;
  const std::string Bytes = LargeDocument();
  const fs::path Path = Data.Write("doc.xml", Bytes);
  // No time trusted, and the times seen in steps of a day: only the digest tells a change.
  const TKeptFileRule Rule(Data.Dir(), ".clock", {86'400'000'000'000, false, 1'000'000'000});
  TOpenedFile File = OpenFileBeneath(Data.Dir(), "doc.xml");
  TFileIdentity Identity;
  ASSERT_TRUE(Rule.IdentityOf(File, Identity));
  TKeptFileReading Reading(Rule, File, Identity);
  ASSERT_NE(Reading.Watcher(), nullptr);

  const size_t Where = Case.Offset >= 0 ? Bytes.find("N=\"", static_cast<size_t>(Case.Offset)) + 3
                                        : Bytes.rfind("N=\"", Bytes.size() + Case.Offset) + 3;
  TTeeWatcher Tee(Reading.Watcher(), [&] {
    if (Case.Offset != 0) ChangeDigitAt(Path, Where);
  });
  TXmlStreamReader Reader;
  ASSERT_TRUE(Reader.Open(std::move(File), &Tee));
  TXmlReadResult Result;
  while ((Result = Reader.Read()) == TXmlReadResult::Node && Case.WholeReading) {
  }
  ASSERT_EQ(Result, Case.WholeReading ? TXmlReadResult::End : TXmlReadResult::Node);

  const TOpenedFile Reopened = OpenFileBeneath(Data.Dir(), "doc.xml");
  TFileIdentity Now;
  ASSERT_TRUE(Rule.IdentityOf(Reopened, Now));
  ASSERT_EQ(Now, Identity) << "the change in place is to be told by the bytes alone";
  TReadFileState State;
  EXPECT_EQ(Reading.End(Reopened, State), Case.Kept);
  if (!Case.Kept) return;
  // What is kept holds the file as it stands, and answers for it from now on.
  TContentDigest Digest;
  ASSERT_TRUE(DigestOfFile(Reopened, Digest));
  EXPECT_EQ(State.Digest, Digest);
  EXPECT_TRUE(Rule.Holds(State, Reopened, Now));
  ChangeDigitAt(Path, Where);
  EXPECT_FALSE(Rule.Holds(State, OpenFileBeneath(Data.Dir(), "doc.xml"), Now));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptFileReading,
    testing::Values(TChangeCase{"Unchanged", 0, true, true},
                    // The reader holds the old byte, the file the new one.
                    TChangeCase{"ChangedWhereAlreadyTaken", 100, true, false},
                    // The reader takes the new byte: what it read is the file as it stands.
                    TChangeCase{"ChangedWhereNotYetTaken", -100, true, true},
                    TChangeCase{"ReadingGivenUp", 0, false, false}),
    [](const testing::TestParamInfo<TChangeCase>& AInfo) { return std::string(AInfo.param.Name); });

// The digest of bytes given piece by piece is that of the file holding them, whatever the
// pieces.
TEST(ContentDigester, PiecesDigestAsTheWholeFile) {
  TTempDir Data;
  const std::string Bytes = LargeDocument();
  Data.Write("doc.xml", Bytes);
  TContentDigest OfFile;
  ASSERT_TRUE(DigestOfFile(OpenFileBeneath(Data.Dir(), "doc.xml"), OfFile));
  for (const size_t Piece : {size_t{1} << 20, size_t{65536}, size_t{4093}}) {
    TContentDigester Digester;
    for (size_t At = 0; At < Bytes.size(); At += Piece) Digester.Add(std::string_view(Bytes).substr(At, Piece));
    TContentDigest OfPieces;
    ASSERT_TRUE(Digester.Finish(OfPieces));
    EXPECT_EQ(OfPieces, OfFile) << "pieces of " << Piece;
  }
  TContentDigester Other;
  Other.Add(std::string_view(Bytes).substr(1));
  TContentDigest OfOther;
  ASSERT_TRUE(Other.Finish(OfOther));
  EXPECT_NE(OfOther, OfFile);
}

}  // namespace
