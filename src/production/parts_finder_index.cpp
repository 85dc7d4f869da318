#include "production/parts_finder_index.h"

#include <initializer_list>
#include <optional>
#include <utility>

#include "platform/system/file_open.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_stream_reader.h"

namespace {

// An attribute value; nullopt where the element lacks the attribute.
using TOptText = std::optional<std::string>;

// The index is streamed, not loaded as a tree: it can hold a million parts. The depths of
// the reader: root element 0, batches 1, materials 2, parts 3.
constexpr int BatchDepth = 1;
constexpr int MaterialDepth = 2;
constexpr int PartDepth = 3;

// Below the XML data directory, opened so that no link leads out of it.
constexpr const char* IndexFile = "production/partsfinder.xml";

struct TIndexQuery {
  bool ByBarcode = false;
  std::string Barcode;
  std::string BatchNumber, MatID, PartID;  // PartID "" asks for the first part

  bool TakesBatch(const TOptText& ANumber) const { return ByBarcode || ANumber == BatchNumber; }
  bool TakesMaterial(const TOptText& AID) const { return ByBarcode || AID == MatID; }
};

// Reads an attribute into AValue, reusing its buffer: a look-up reads the attributes of
// every part in the index.
void ReadAttribute(const TXmlStreamReader& AReader, std::string_view AName, TOptText& AValue) {
  if (!AValue) AValue.emplace();
  if (!AReader.Attribute(AName, *AValue)) AValue.reset();
}

// The values read around a match. A neighbour that does not exist reads as "", a
// neighbour without an ID as nullopt.
struct TIndexMatch {
  TOptText BatchNumber, MatID, PartID, Barcode;
  TOptText PrevPartID = std::string(), NextPartID = std::string();
};

class TIndexWalk {
 public:
  explicit TIndexWalk(const TIndexQuery& AQuery) : FQuery(AQuery) {}
  // Reads the whole file, also after the match, so that a file broken further on is
  // "not found" as it would be for a parser that reads the whole document first.
  bool Run(const std::string& AXMLDataDir, TIndexMatch& AMatch);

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
  TOptText FPrevPartID;
  TOptText FPartID, FBarcode;  // of the part being visited
  TIndexMatch FMatch;
};

bool TIndexWalk::Run(const std::string& AXMLDataDir, TIndexMatch& AMatch) {
  TXmlStreamReader Reader;
  if (!Reader.Open(OpenFileBeneath(AXMLDataDir, IndexFile))) return false;
  TXmlReadResult Result;
  while ((Result = Reader.Read()) == TXmlReadResult::Node) Visit(Reader);
  if (Result != TXmlReadResult::End || FPhase == TPhase::Searching) return false;
  AMatch = std::move(FMatch);
  return true;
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
  FInBatch = FQuery.TakesBatch(FBatchNumber);
}

void TIndexWalk::VisitMaterialLevel(const TXmlStreamReader& AReader) {
  FInMaterial = false;
  if (!FInBatch) return;
  FPrevIsPart = false;
  FPrevPartID.reset();
  if (!AReader.IsElement() || !XmlNameIs(AReader.Name(), "MAT")) return;
  ReadAttribute(AReader, "ID", FMatID);
  FInMaterial = FQuery.TakesMaterial(FMatID);
}

void TIndexWalk::VisitPartLevel(const TXmlStreamReader& AReader) {
  if (!FInMaterial || !AReader.StartsNode()) return;
  if (!IsPart(AReader)) {
    FPrevIsPart = false;
    return;
  }
  if (!PartMatches(AReader)) {
    FPrevIsPart = true;
    std::swap(FPrevPartID, FPartID);
    return;
  }
  FMatch.BatchNumber = FBatchNumber;
  FMatch.MatID = FMatID;
  FMatch.PartID = FPartID;
  FMatch.Barcode = FBarcode;
  if (FPrevIsPart) FMatch.PrevPartID = FPrevPartID;
  FPhase = TPhase::AwaitingNext;
}

// Reads the part's ID, which a later match may need as its previous part's; the BC is
// compared in place and read only for a match.
bool TIndexWalk::PartMatches(const TXmlStreamReader& AReader) {
  ReadAttribute(AReader, "ID", FPartID);
  if (FQuery.ByBarcode) return AReader.AttributeIs("BC", FQuery.Barcode);
  if (!FQuery.PartID.empty() && FPartID != FQuery.PartID) return false;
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

}  // namespace

bool FindPartByBarcode(const std::string& AXMLDataDir, const std::string& ABarcode, std::string& ABatchNumber,
                       std::string& AMatID, std::string& APartID, std::string& APrevPartID, std::string& ANextPartID) {
  for (std::string* Output : {&ABatchNumber, &AMatID, &APartID, &APrevPartID, &ANextPartID}) Output->clear();
  if (ABarcode.empty()) return false;
  TIndexQuery Query;
  Query.ByBarcode = true;
  Query.Barcode = ABarcode;
  TIndexMatch Match;
  if (!TIndexWalk(Query).Run(AXMLDataDir, Match)) return false;
  CopyInReadingOrder({{&Match.BatchNumber, &ABatchNumber},
                      {&Match.MatID, &AMatID},
                      {&Match.PartID, &APartID},
                      {&Match.PrevPartID, &APrevPartID},
                      {&Match.NextPartID, &ANextPartID}});
  return true;
}

bool FindPartByIDs(const std::string& AXMLDataDir, const std::string& ABatchNumber, const std::string& AMatID,
                   std::string& APartID, std::string& ABarcode, std::string& APrevPartID, std::string& ANextPartID) {
  for (std::string* Output : {&ABarcode, &APrevPartID, &ANextPartID}) Output->clear();
  if (ABatchNumber.empty() || AMatID.empty()) return false;
  TIndexQuery Query;
  Query.BatchNumber = ABatchNumber;
  Query.MatID = AMatID;
  Query.PartID = APartID;
  TIndexMatch Match;
  if (!TIndexWalk(Query).Run(AXMLDataDir, Match)) return false;
  CopyInReadingOrder({{&Match.PartID, &APartID},
                      {&Match.Barcode, &ABarcode},
                      {&Match.PrevPartID, &APrevPartID},
                      {&Match.NextPartID, &ANextPartID}});
  return true;
}
