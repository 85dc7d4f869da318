#include "production/parts_finder_table.h"

#include <algorithm>
#include <functional>

#include "platform/xml/xml_document.h"
#include "platform/xml/xml_stream_reader.h"

namespace {

// The depths of the reader, as the walk has them: batches 1, materials 2, parts 3.
constexpr int BatchDepth = 1;
constexpr int MaterialDepth = 2;
constexpr int PartDepth = 3;

// Texts beyond this many bytes per part on average make the table give up: the index's
// values are short ids and barcodes.
constexpr size_t TextBytesPerPart = 32;

size_t HashOf(std::string_view AText) { return std::hash<std::string_view>()(AText); }

size_t Combined(size_t AFirst, size_t ASecond) {
  return AFirst ^ (ASecond + 0x9E3779B97F4A7C15ull + (AFirst << 6) + (AFirst >> 2));
}

size_t MaterialHash(std::string_view ABatchNumber, std::string_view AMatID) {
  return Combined(HashOf(ABatchNumber), HashOf(AMatID));
}

size_t IDsHash(std::string_view ABatchNumber, std::string_view AMatID, std::string_view APartID) {
  return Combined(MaterialHash(ABatchNumber, AMatID), HashOf(APartID));
}

// Slots for ACount entries, half of them left empty: linear probes then take one or two
// steps, where three quarters full take eight for a text not listed.
size_t IndexSize(size_t ACount) { return 2 * ACount + 1; }

// The first slot of a hash in an index of ASize slots: the hash scaled to the size, which
// needs no power of two.
size_t FirstSlot(size_t AHash, size_t ASize) {
  const uint64_t Folded = static_cast<uint32_t>(AHash ^ (static_cast<uint64_t>(AHash) >> 32));
  return static_cast<size_t>((Folded * ASize) >> 32);
}

uint32_t TagOf(size_t AHash) { return static_cast<uint32_t>(AHash) & 0xFF; }

// The shortest part element with both attributes, <PART ID="" BC=""/>, and the share of an
// index's bytes its values take at most in practice: what a table of a file of that size
// reserves, so that it is not copied while it grows. Pages reserved and never written take
// no memory.
constexpr size_t SmallestPartBytes = 19;
constexpr size_t TextShare = 2;  // of 5

}  // namespace

std::string_view TPartsFinderTable::View(TTextRef ARef) const {
  size_t At = ARef, Length = 0;
  for (int Shift = 0;; Shift += 7) {
    const auto Byte = static_cast<unsigned char>(FTexts[At++]);
    Length |= static_cast<size_t>(Byte & 0x7F) << Shift;
    if ((Byte & 0x80) == 0) break;
  }
  return std::string_view(FTexts).substr(At, Length);
}

std::optional<std::string> TPartsFinderTable::Text(TTextRef ARef) const {
  if (ARef == NoText) return std::nullopt;
  return std::string(View(ARef));
}

template <class TIs>
uint32_t TPartsFinderTable::Probe(const std::vector<uint32_t>& AIndex, size_t AHash, TIs AIs) const {
  const uint32_t Tag = TagOf(AHash);
  for (size_t Slot = FirstSlot(AHash, AIndex.size());; Slot = Slot + 1 == AIndex.size() ? 0 : Slot + 1) {
    const uint32_t Entry = AIndex[Slot];
    if (Entry == NoPart || ((Entry >> PartBits) == Tag && AIs(Entry & PartMask))) return static_cast<uint32_t>(Slot);
  }
}

TPartsFinderTable::TMatch TPartsFinderTable::MatchOf(uint32_t APart) const {
  TMatch Match;
  const TPart& Part = FParts[APart];
  const TMaterial& Material = FMaterials[Part.MaterialAndSides & MaterialMask];
  Match.BatchNumber = Text(Material.BatchNumber);
  Match.MatID = Text(Material.MatID);
  Match.PartID = Text(Part.ID);
  Match.Barcode = Text(Part.Barcode);
  if (Part.MaterialAndSides & PrevIsPart) Match.PrevPartID = Text(FParts[APart - 1].ID);
  if (Part.MaterialAndSides & NextIsPart) Match.NextPartID = Text(FParts[APart + 1].ID);
  return Match;
}

bool TPartsFinderTable::FindByBarcode(std::string_view ABarcode, TMatch& AMatch) const {
  if (FByBarcode.empty()) return false;
  const uint32_t Slot = Probe(FByBarcode, HashOf(ABarcode),
                              [&](uint32_t APart) { return View(FParts[APart].Barcode) == ABarcode; });
  if (FByBarcode[Slot] == NoPart) return false;
  AMatch = MatchOf(FByBarcode[Slot] & PartMask);
  return true;
}

bool TPartsFinderTable::FindByIDs(std::string_view ABatchNumber, std::string_view AMatID, std::string_view APartID,
                                  TMatch& AMatch) const {
  const auto InMaterial = [&](uint32_t APart) {
    const TMaterial& Material = FMaterials[FParts[APart].MaterialAndSides & MaterialMask];
    return View(Material.MatID) == AMatID && View(Material.BatchNumber) == ABatchNumber;
  };
  const std::vector<uint32_t>& Index = APartID.empty() ? FFirstOfMaterial : FByIDs;
  if (Index.empty()) return false;
  const uint32_t Slot =
      APartID.empty()
          ? Probe(Index, MaterialHash(ABatchNumber, AMatID), InMaterial)
          : Probe(Index, IDsHash(ABatchNumber, AMatID, APartID),
                  [&](uint32_t APart) { return View(FParts[APart].ID) == APartID && InMaterial(APart); });
  if (Index[Slot] == NoPart) return false;
  AMatch = MatchOf(Index[Slot] & PartMask);
  return true;
}

size_t TPartsFinderTable::MemoryBytes() const {
  return sizeof(*this) + FTexts.size() + FMaterials.size() * sizeof(TMaterial) + FParts.size() * sizeof(TPart) +
         (FByBarcode.size() + FByIDs.size() + FFirstOfMaterial.size()) * sizeof(uint32_t);
}

TPartsFinderTableBuilder::TPartsFinderTableBuilder(size_t AMaxParts, uint64_t AFileSize)
    : FMaxParts(AMaxParts), FTable(std::make_unique<TPartsFinderTable>()) {
  const size_t Parts = static_cast<size_t>(std::min<uint64_t>(AFileSize / SmallestPartBytes, AMaxParts)) + 1;
  FTable->FParts.reserve(Parts);
  FTable->FTexts.reserve(static_cast<size_t>(std::min<uint64_t>(AFileSize * TextShare / 5, TextBytesPerPart * Parts)));
}

void TPartsFinderTableBuilder::GiveUp() {
  FGaveUp = true;
  FTable.reset();
}

TPartsFinderTable::TTextRef TPartsFinderTableBuilder::AddAttribute(const TXmlStreamReader& AReader,
                                                                   std::string_view AName) {
  if (!AReader.Attribute(AName, FValue)) return TPartsFinderTable::NoText;
  std::string& Texts = FTable->FTexts;
  if (Texts.size() + FValue.size() > TextBytesPerPart * FMaxParts + 4096) {
    GiveUp();
    return TPartsFinderTable::NoText;
  }
  const auto Ref = static_cast<TPartsFinderTable::TTextRef>(Texts.size());
  size_t Length = FValue.size();
  do {
    const auto Low = static_cast<char>(Length & 0x7F);
    Length >>= 7;
    Texts.push_back(Length != 0 ? static_cast<char>(Low | 0x80) : Low);
  } while (Length != 0);
  Texts += FValue;
  return Ref;
}

// The same levels as the walk's, each node of a level setting that level's state afresh;
// every material is taken, as a look-up by barcode takes them.
void TPartsFinderTableBuilder::Visit(const TXmlStreamReader& AReader) {
  if (FGaveUp) return;
  switch (AReader.Depth()) {
    case BatchDepth:
      FInBatch = FInMaterial = false;
      if (!AReader.IsElement() || !XmlNameIs(AReader.Name(), "PRODBATCH")) return;
      FBatchNumber = AddAttribute(AReader, "NUMBER");
      FInBatch = true;
      return;
    case MaterialDepth:
      FInMaterial = false;
      if (!FInBatch) return;
      FLastWasPart = false;
      if (!AReader.IsElement() || !XmlNameIs(AReader.Name(), "MAT")) return;
      if (FTable->FMaterials.size() >= TPartsFinderTable::MaterialMask) return GiveUp();
      FTable->FMaterials.push_back({FBatchNumber, AddAttribute(AReader, "ID")});
      FInMaterial = true;
      return;
    case PartDepth:
      if (!FInMaterial || !AReader.StartsNode()) return;
      if (!AReader.IsElement() || !XmlNameIs(AReader.Name(), "PART")) {
        FLastWasPart = false;
        return;
      }
      return VisitPart(AReader);
    default:
      return;
  }
}

void TPartsFinderTableBuilder::VisitPart(const TXmlStreamReader& AReader) {
  std::vector<TPartsFinderTable::TPart>& Parts = FTable->FParts;
  if (Parts.size() >= std::min<size_t>(FMaxParts, TPartsFinderTable::PartMask)) return GiveUp();
  TPartsFinderTable::TPart Part{};
  Part.ID = AddAttribute(AReader, "ID");
  Part.Barcode = AddAttribute(AReader, "BC");
  if (FGaveUp) return;
  Part.MaterialAndSides = static_cast<uint32_t>(FTable->FMaterials.size() - 1);
  if (FLastWasPart) {
    Part.MaterialAndSides |= TPartsFinderTable::PrevIsPart;
    Parts.back().MaterialAndSides |= TPartsFinderTable::NextIsPart;
  }
  Parts.push_back(Part);
  FLastWasPart = true;
}

// The keys of one part in the three indexes, where it has them.
struct TPartsFinderTableBuilder::TKeys {
  size_t Barcode = 0, IDs = 0, Material = 0;
  bool InBarcodes = false, InIDs = false, InMaterials = false;
};

TPartsFinderTableBuilder::TKeys TPartsFinderTableBuilder::KeysOf(uint32_t ANumber) const {
  using TTable = TPartsFinderTable;
  const TTable& Table = *FTable;
  const TTable::TPart& Part = Table.FParts[ANumber];
  const TTable::TMaterial& Material = Table.FMaterials[Part.MaterialAndSides & TTable::MaterialMask];
  TKeys Keys;
  if (Part.Barcode != TTable::NoText) {
    Keys.InBarcodes = true;
    Keys.Barcode = HashOf(Table.View(Part.Barcode));
  }
  if (Material.BatchNumber == TTable::NoText || Material.MatID == TTable::NoText) return Keys;
  Keys.Material = MaterialHash(Table.View(Material.BatchNumber), Table.View(Material.MatID));
  // Only the first part of a material element can be the first of its ids.
  Keys.InMaterials = ANumber == 0 || ((Table.FParts[ANumber - 1].MaterialAndSides ^ Part.MaterialAndSides) &
                                      TTable::MaterialMask) != 0;
  if (Part.ID == TTable::NoText) return Keys;
  Keys.InIDs = true;
  Keys.IDs = Combined(Keys.Material, HashOf(Table.View(Part.ID)));
  return Keys;
}

std::shared_ptr<const TPartsFinderTable> TPartsFinderTableBuilder::Finish() {
  if (FGaveUp) return nullptr;
  using TTable = TPartsFinderTable;
  TTable& Table = *FTable;
  const auto& Parts = Table.FParts;
  const auto Count = static_cast<uint32_t>(Parts.size());
  Table.FByBarcode.assign(IndexSize(Count), TTable::NoPart);
  Table.FByIDs.assign(IndexSize(Count), TTable::NoPart);
  Table.FFirstOfMaterial.assign(IndexSize(Table.FMaterials.size()), TTable::NoPart);
  // Parts are added in document order: a slot already taken holds an earlier part.
  const auto Add = [&Table](std::vector<uint32_t>& AIndex, size_t AHash, uint32_t APart, auto AIs) {
    const uint32_t Slot = Table.Probe(AIndex, AHash, AIs);
    if (AIndex[Slot] == TTable::NoPart) AIndex[Slot] = (TagOf(AHash) << TTable::PartBits) | APart;
  };
  // The slots of a large table lie far apart in memory: those of the parts a little ahead
  // are asked for while the current part is added, so that the waits overlap.
  constexpr uint32_t Ahead = 16;
  TKeys Coming[Ahead];
  const auto Prepare = [&](uint32_t ANumber) {
    TKeys& Keys = Coming[ANumber % Ahead];
    Keys = KeysOf(ANumber);
    if (Keys.InBarcodes) __builtin_prefetch(&Table.FByBarcode[FirstSlot(Keys.Barcode, Table.FByBarcode.size())]);
    if (Keys.InIDs) __builtin_prefetch(&Table.FByIDs[FirstSlot(Keys.IDs, Table.FByIDs.size())]);
  };
  for (uint32_t Number = 0; Number < std::min(Ahead, Count); ++Number) Prepare(Number);
  for (uint32_t Number = 0; Number < Count; ++Number) {
    const TKeys Keys = Coming[Number % Ahead];
    if (Number + Ahead < Count) Prepare(Number + Ahead);
    const TTable::TPart& Part = Parts[Number];
    if (Keys.InBarcodes) {
      const std::string_view Barcode = Table.View(Part.Barcode);
      Add(Table.FByBarcode, Keys.Barcode, Number,
          [&](uint32_t AOther) { return Table.View(Parts[AOther].Barcode) == Barcode; });
    }
    if (!Keys.InMaterials && !Keys.InIDs) continue;
    const TTable::TMaterial& Material = Table.FMaterials[Part.MaterialAndSides & TTable::MaterialMask];
    const std::string_view BatchNumber = Table.View(Material.BatchNumber), MatID = Table.View(Material.MatID);
    const auto SameMaterial = [&](uint32_t AOther) {
      const TTable::TMaterial& Other = Table.FMaterials[Parts[AOther].MaterialAndSides & TTable::MaterialMask];
      return Table.View(Other.MatID) == MatID && Table.View(Other.BatchNumber) == BatchNumber;
    };
    if (Keys.InMaterials) Add(Table.FFirstOfMaterial, Keys.Material, Number, SameMaterial);
    if (!Keys.InIDs) continue;
    const std::string_view ID = Table.View(Part.ID);
    Add(Table.FByIDs, Keys.IDs, Number,
        [&](uint32_t AOther) { return Table.View(Parts[AOther].ID) == ID && SameMaterial(AOther); });
  }
  return std::shared_ptr<const TPartsFinderTable>(std::move(FTable));
}
