#include "production/parts_finder_index.h"

#include <initializer_list>
#include <optional>
#include <utility>

#include "platform/files/file_open.h"
#include "platform/text/path_functions.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_stream_reader.h"
#include "production/parts_finder_keeping.h"
#include "production/parts_finder_table.h"

namespace {

// An attribute value; nullopt where the element lacks the attribute.
using TOptText = std::optional<std::string>;

// The index is streamed, not loaded as a tree: it can hold a million parts. The depths of
// the reader: root element 0, batches 1, materials 2, parts 3.
constexpr int BatchDepth = 1;
constexpr int MaterialDepth = 2;
constexpr int PartDepth = 3;

// Below the XML data directory, opened so that no link leads out of it. The observer is
// told the path as the system writes it.
constexpr const char* IndexFile = "production/partsfinder.xml";
const std::string IndexFileShown = std::string("production") + PathDelimiter + "partsfinder.xml";

using TIndexQuery = TPartsFinderLookups::TQuery;
using TIndexMatch = TPartsFinderLookups::TMatch;

bool TakesBatch(const TIndexQuery& AQuery, const TOptText& ANumber) {
  return AQuery.ByBarcode || ANumber == AQuery.BatchNumber;
}

bool TakesMaterial(const TIndexQuery& AQuery, const TOptText& AID) {
  return AQuery.ByBarcode || AID == AQuery.MatID;
}

// Reads an attribute into AValue, reusing its buffer: a look-up reads the attributes of
// every part in the index.
void ReadAttribute(const TXmlStreamReader& AReader, std::string_view AName, TOptText& AValue) {
  if (!AValue) AValue.emplace();
  if (!AReader.Attribute(AName, *AValue)) AValue.reset();
}

class TIndexWalk {
 public:
  explicit TIndexWalk(const TIndexQuery& AQuery) : FQuery(AQuery) {}
  enum class TResult { Found, NotFound, Unreadable };
  // AWhole: read the whole file, also after the match, so that a file broken further on
  // is unreadable as it would be for a parser that reads the whole document first.
  // Otherwise stop as soon as the answer is complete.
  // AObserver, when set, is told of the reading. AFile: the index, opened (or not) below
  // AXMLDataDir. ABuilder, when given, is shown every node read, and AWatcher every byte.
  TResult Run(const std::string& AXMLDataDir, TOpenedFile AFile, bool AWhole, const TIndexReadObserver& AObserver,
              TIndexMatch& AMatch, TPartsFinderTableBuilder* ABuilder = nullptr,
              TXmlInputWatcher* AWatcher = nullptr);

 private:
  enum class TPhase { Searching, AwaitingNext, Done };

  void Visit(const TXmlStreamReader& AReader);
  void VisitBatchLevel(const TXmlStreamReader& AReader);
  void VisitMaterialLevel(const TXmlStreamReader& AReader);
  void VisitPartLevel(const TXmlStreamReader& AReader);
  void VisitAfterMatch(const TXmlStreamReader& AReader);
  bool PartMatches(const TXmlStreamReader& AReader);
  static bool IsPart(const TXmlStreamReader& AReader);

  const TIndexQuery& FQuery;
  TPhase FPhase = TPhase::Searching;
  bool FInBatch = false, FInMaterial = false;
  TOptText FBatchNumber, FMatID;
  bool FPrevIsPart = false;  // the previous node among the material's children
  // The IDs of the part being visited and of the one before it, which change places at
  // every part: a swap of the indexes, not of the texts.
  TOptText FPartIDs[2];
  size_t FThis = 0;
  TOptText& PartID() { return FPartIDs[FThis]; }
  TOptText& PrevPartID() { return FPartIDs[FThis ^ 1]; }
  TOptText FBarcode;  // of the part being visited
  TIndexMatch FMatch;
};

TOpenedFile OpenIndexFile(const std::string& AXMLDataDir) { return OpenFileBeneath(AXMLDataDir, IndexFile); }

// Gives the index, AFile, to AReader; AReading gets its path and, once opened, the file's
// size and time, with the outcome Read (so far) or NotOpened.
bool OpenIndex(const std::string& AXMLDataDir, TOpenedFile File, TXmlStreamReader& AReader, TIndexReading& AReading,
               TXmlInputWatcher* AWatcher = nullptr) {
  AReading.Path = AXMLDataDir + IndexFileShown;
  AReading.Size = File.Size();
  AReading.ModifiedTime = File.ModifiedTime();
  const bool Opened = AReader.Open(std::move(File), AWatcher);
  AReading.Outcome = Opened ? TIndexReading::TOutcome::Read : TIndexReading::TOutcome::NotOpened;
  return Opened;
}

// After the reader answered Error: what the reading met, as the reader tells it.
void NoteFault(const TXmlStreamReader& AReader, TIndexReading& AReading) {
  AReading.Outcome =
      AReader.BeganAsXml() ? TIndexReading::TOutcome::NotWellFormed : TIndexReading::TOutcome::NotAnIndex;
  AReading.Fault = AReader.Fault();
}

TIndexWalk::TResult TIndexWalk::Run(const std::string& AXMLDataDir, TOpenedFile AFile, bool AWhole,
                                    const TIndexReadObserver& AObserver, TIndexMatch& AMatch,
                                    TPartsFinderTableBuilder* ABuilder, TXmlInputWatcher* AWatcher) {
  TXmlStreamReader Reader;
  TIndexReading Reading;
  if (!OpenIndex(AXMLDataDir, std::move(AFile), Reader, Reading, AWatcher)) {
    if (AObserver) AObserver(Reading);
    return TResult::Unreadable;
  }
  TXmlReadResult Result;
  while ((Result = Reader.Read()) == TXmlReadResult::Node) {
    if (ABuilder) ABuilder->Visit(Reader);
    Visit(Reader);
    if (!AWhole && FPhase == TPhase::Done) break;
  }
  if (Result == TXmlReadResult::Error) NoteFault(Reader, Reading);
  if (AObserver) AObserver(Reading);
  if (Result == TXmlReadResult::Error) return TResult::Unreadable;
  if (FPhase == TPhase::Searching) return TResult::NotFound;
  AMatch = std::move(FMatch);
  return TResult::Found;
}

void TIndexWalk::Visit(const TXmlStreamReader& AReader) {
  if (FPhase == TPhase::Done) return;
  if (FPhase == TPhase::AwaitingNext) return VisitAfterMatch(AReader);
  switch (AReader.Depth()) {
    case BatchDepth: return VisitBatchLevel(AReader);
    case MaterialDepth: return VisitMaterialLevel(AReader);
    case PartDepth: return VisitPartLevel(AReader);
    default: return;  // the root element itself and anything below a part
  }
}

// Any node at a level ends the element open there before it (its end tag, a sibling),
// so each level's state is set afresh by every node of that level.
void TIndexWalk::VisitBatchLevel(const TXmlStreamReader& AReader) {
  FInMaterial = false;
  FInBatch = false;
  if (!AReader.IsElement() || !XmlNameIs(AReader.Name(), "PRODBATCH")) return;
  ReadAttribute(AReader, "NUMBER", FBatchNumber);
  FInBatch = TakesBatch(FQuery, FBatchNumber);
}

void TIndexWalk::VisitMaterialLevel(const TXmlStreamReader& AReader) {
  FInMaterial = false;
  if (!FInBatch) return;
  FPrevIsPart = false;
  PrevPartID().reset();
  if (!AReader.IsElement() || !XmlNameIs(AReader.Name(), "MAT")) return;
  ReadAttribute(AReader, "ID", FMatID);
  FInMaterial = TakesMaterial(FQuery, FMatID);
}

void TIndexWalk::VisitPartLevel(const TXmlStreamReader& AReader) {
  if (!FInMaterial || !AReader.StartsNode()) return;
  if (!IsPart(AReader)) {
    FPrevIsPart = false;
    return;
  }
  if (!PartMatches(AReader)) {
    FPrevIsPart = true;
    FThis ^= 1;
    return;
  }
  FMatch.BatchNumber = FBatchNumber;
  FMatch.MatID = FMatID;
  FMatch.PartID = PartID();
  FMatch.Barcode = FBarcode;
  if (FPrevIsPart) FMatch.PrevPartID = PrevPartID();
  FPhase = TPhase::AwaitingNext;
}

// Reads the part's ID, which a later match may need as its previous part's; the BC is
// compared in place and read only for a match.
bool TIndexWalk::PartMatches(const TXmlStreamReader& AReader) {
  ReadAttribute(AReader, "ID", PartID());
  if (FQuery.ByBarcode) return AReader.AttributeIs("BC", FQuery.Barcode);
  if (!FQuery.PartID.empty() && PartID() != FQuery.PartID) return false;
  ReadAttribute(AReader, "BC", FBarcode);
  return true;
}

// The next node at the part level, before the material closes, is the part's next sibling.
void TIndexWalk::VisitAfterMatch(const TXmlStreamReader& AReader) {
  const int Depth = AReader.Depth();
  if (Depth == PartDepth && AReader.StartsNode()) {
    if (IsPart(AReader)) ReadAttribute(AReader, "ID", FMatch.NextPartID);
    FPhase = TPhase::Done;
  } else if (Depth < PartDepth) {
    FPhase = TPhase::Done;
  }
}

bool TIndexWalk::IsPart(const TXmlStreamReader& AReader) {
  return AReader.IsElement() && XmlNameIs(AReader.Name(), "PART");
}


// Copies the values in the order they are read from the index; a value missing from its
// element leaves that output and every later one empty.
void CopyInReadingOrder(std::initializer_list<std::pair<const TOptText*, std::string*>> ASteps) {
  for (const auto& [Value, Output] : ASteps) {
    if (!Value->has_value()) return;
    *Output = **Value;
  }
}

// The answer of the kept table, where it holds the file as it stands; otherwise a reading
// of the file, which the first question of a request makes the new table's too.
TIndexWalk::TResult LookUp(const std::string& AXMLDataDir, TPartsFinderKeeper* AKeeper,
                           const TIndexReadObserver& AObserver, const TIndexQuery& AQuery, bool AWhole,
                           TIndexMatch& AMatch) {
  TOpenedFile File = OpenIndexFile(AXMLDataDir);
  TFileIdentity Identity;
  if (!AKeeper || !File || !AKeeper->IdentityOf(File, Identity)) {
    return TIndexWalk(AQuery).Run(AXMLDataDir, std::move(File), AWhole, AObserver, AMatch);
  }
  std::shared_ptr<const TPartsFinderTable> Table = AKeeper->TableOf(File, Identity);
  if (!Table && AWhole) {
    TPartsFinderKeeper::TBuilding Building(*AKeeper, File, Identity);
    if (Building.Started()) {
      TPartsFinderTableBuilder Builder(AKeeper->MaxParts(), Identity.Size);
      const TIndexWalk::TResult Result =
          TIndexWalk(AQuery).Run(AXMLDataDir, std::move(File), AWhole, AObserver, AMatch, &Builder, Building.Watcher());
      if (Result != TIndexWalk::TResult::Unreadable) Building.Finish(OpenIndexFile(AXMLDataDir), Builder.Finish());
      return Result;
    }
    if (Building.SameFileElsewhere()) Table = AKeeper->TableOf(File, Identity);
  }
  if (!Table) return TIndexWalk(AQuery).Run(AXMLDataDir, std::move(File), AWhole, AObserver, AMatch);
  const bool Found = AQuery.ByBarcode ? Table->FindByBarcode(AQuery.Barcode, AMatch)
                                      : Table->FindByIDs(AQuery.BatchNumber, AQuery.MatID, AQuery.PartID, AMatch);
  return Found ? TIndexWalk::TResult::Found : TIndexWalk::TResult::NotFound;
}

}  // namespace

TIndexReading ReadWholeIndex(const std::string& AXMLDataDir) {
  TXmlStreamReader Reader;
  TIndexReading Reading;
  if (!OpenIndex(AXMLDataDir, OpenIndexFile(AXMLDataDir), Reader, Reading)) return Reading;
  TXmlReadResult Result;
  while ((Result = Reader.Read()) == TXmlReadResult::Node) {
  }
  if (Result == TXmlReadResult::Error) NoteFault(Reader, Reading);
  return Reading;
}

TPartsFinderLookups::TPartsFinderLookups(std::string AXMLDataDir, TIndexReadObserver AObserver)
    : FXMLDataDir(std::move(AXMLDataDir)), FObserver(std::move(AObserver)), FKeeper(KeeperOf(FXMLDataDir)) {}

TPartsFinderLookups::~TPartsFinderLookups() = default;


const TPartsFinderLookups::TAnswer& TPartsFinderLookups::Answer(const TQuery& AQuery) {
  for (const TAnswer& Known : FAnswers) {
    if (Known.Query == AQuery) return Known;
  }
  TAnswer& New = FAnswers.emplace_back();
  New.Query = AQuery;
  if (FIndexState == TIndexState::Unreadable) return New;
  ++FIndexReads;
  const bool Whole = FIndexState == TIndexState::NotRead;
  switch (LookUp(FXMLDataDir, FKeeper.get(), FObserver, AQuery, Whole, New.Match)) {
    case TIndexWalk::TResult::Found:
      New.Found = true;
      break;
    case TIndexWalk::TResult::NotFound:
      break;
    case TIndexWalk::TResult::Unreadable:
      // Only a whole read tells a broken file; a file that went away or broke since then
      // answers the same as it did before.
      if (Whole) FIndexState = TIndexState::Unreadable;
      return New;
  }
  if (Whole) FIndexState = TIndexState::WellFormed;
  return New;
}

TPartsFinderResult TPartsFinderLookups::FindPartByBarcode(const std::string& ABarcode) {
  TPartsFinderResult Result;
  if (ABarcode.empty()) return Result;
  TQuery Query;
  Query.ByBarcode = true;
  Query.Barcode = ABarcode;
  const TAnswer& Found = Answer(Query);
  if (!Found.Found) return Result;
  Result.Found = true;
  const TMatch& Match = Found.Match;
  CopyInReadingOrder({{&Match.BatchNumber, &Result.BatchNumber},
                      {&Match.MatID, &Result.MatID},
                      {&Match.PartID, &Result.PartID},
                      {&Match.PrevPartID, &Result.PrevPartID},
                      {&Match.NextPartID, &Result.NextPartID}});
  return Result;
}

TPartsFinderResult TPartsFinderLookups::FindPartByIDs(const std::string& ABatchNumber, const std::string& AMatID,
                                                      const std::string& APartID) {
  TPartsFinderResult Result;
  if (ABatchNumber.empty() || AMatID.empty()) return Result;
  TQuery Query;
  Query.BatchNumber = ABatchNumber;
  Query.MatID = AMatID;
  Query.PartID = APartID;
  const TAnswer& Found = Answer(Query);
  if (!Found.Found) return Result;
  Result.Found = true;
  const TMatch& Match = Found.Match;
  CopyInReadingOrder({{&Match.PartID, &Result.PartID},
                      {&Match.Barcode, &Result.Barcode},
                      {&Match.PrevPartID, &Result.PrevPartID},
                      {&Match.NextPartID, &Result.NextPartID}});
  return Result;
}
