#include "production/parts_finder_table.h"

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

// Slots for ACount entries, a quarter of them at least left empty so that probes stay short.
size_t IndexSize(size_t ACount) {
  size_t Size = 4;
  while (Size < ACount + ACount / 3 + 1) Size *= 2;
  return Size;
}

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
  const size_t Mask = AIndex.size() - 1;
  for (size_t Slot = AHash & Mask;; Slot = (Slot + 1) & Mask) {
    if (AIndex[Slot] == NoPart || AIs(AIndex[Slot])) return static_cast<uint32_t>(Slot);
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
  AMatch = MatchOf(FByBarcode[Slot]);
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
  AMatch = MatchOf(Index[Slot]);
  return true;
}

size_t TPartsFinderTable::MemoryBytes() const {
  return sizeof(*this) + FTexts.capacity() + FMaterials.capacity() * sizeof(TMaterial) +
         FParts.capacity() * sizeof(TPart) +
         (FByBarcode.capacity() + FByIDs.capacity() + FFirstOfMaterial.capacity()) * sizeof(uint32_t);
}

TPartsFinderTableBuilder::TPartsFinderTableBuilder(size_t AMaxParts)
    : FMaxParts(AMaxParts), FTable(std::make_unique<TPartsFinderTable>()) {}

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
  if (Parts.size() >= FMaxParts) return GiveUp();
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

std::shared_ptr<const TPartsFinderTable> TPartsFinderTableBuilder::Finish() {
  if (FGaveUp) return nullptr;
  TPartsFinderTable& Table = *FTable;
  Table.FTexts.shrink_to_fit();
  Table.FMaterials.shrink_to_fit();
  Table.FParts.shrink_to_fit();
  using TTable = TPartsFinderTable;
  const auto& Parts = Table.FParts;
  Table.FByBarcode.assign(IndexSize(Parts.size()), TTable::NoPart);
  Table.FByIDs.assign(IndexSize(Parts.size()), TTable::NoPart);
  Table.FFirstOfMaterial.assign(IndexSize(Table.FMaterials.size()), TTable::NoPart);
  // Parts are added in document order: a slot already taken holds an earlier part.
  const auto Add = [&Table](std::vector<uint32_t>& AIndex, size_t AHash, uint32_t APart, auto AIs) {
    const uint32_t Slot = Table.Probe(AIndex, AHash, AIs);
    if (AIndex[Slot] == TTable::NoPart) AIndex[Slot] = APart;
  };
  for (uint32_t Number = 0; Number < Parts.size(); ++Number) {
    const TTable::TPart& Part = Parts[Number];
    const TTable::TMaterial& Material = Table.FMaterials[Part.MaterialAndSides & TTable::MaterialMask];
    if (Part.Barcode != TTable::NoText) {
      const std::string_view Barcode = Table.View(Part.Barcode);
      Add(Table.FByBarcode, HashOf(Barcode), Number,
          [&](uint32_t AOther) { return Table.View(Parts[AOther].Barcode) == Barcode; });
    }
    if (Material.BatchNumber == TTable::NoText || Material.MatID == TTable::NoText) continue;
    const std::string_view BatchNumber = Table.View(Material.BatchNumber), MatID = Table.View(Material.MatID);
    const auto SameMaterial = [&](uint32_t AOther) {
      const TTable::TMaterial& Other = Table.FMaterials[Parts[AOther].MaterialAndSides & TTable::MaterialMask];
      return Table.View(Other.MatID) == MatID && Table.View(Other.BatchNumber) == BatchNumber;
    };
    Add(Table.FFirstOfMaterial, MaterialHash(BatchNumber, MatID), Number, SameMaterial);
    if (Part.ID == TTable::NoText) continue;
    const std::string_view ID = Table.View(Part.ID);
    Add(Table.FByIDs, IDsHash(BatchNumber, MatID, ID), Number,
        [&](uint32_t AOther) { return Table.View(Parts[AOther].ID) == ID && SameMaterial(AOther); });
  }
  return std::shared_ptr<const TPartsFinderTable>(std::move(FTable));
}
