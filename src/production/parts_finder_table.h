// What one reading of the parts finder index yields, kept in a compact table: every part
// of every material of every batch in document order, with the attribute values the
// look-ups read, and hash indexes by barcode and by ids that give the first such part.
// Answers as the streaming walk over the same file does (see parts_finder_index.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "production/parts_finder_index.h"

class TXmlStreamReader;

class TPartsFinderTable {
 public:
  using TMatch = TPartsFinderLookups::TMatch;
  // The first part with the barcode; false when none has it.
  bool FindByBarcode(std::string_view ABarcode, TMatch& AMatch) const;
  // The first part with the ids ("" for the part: the first part of the material).
  bool FindByIDs(std::string_view ABatchNumber, std::string_view AMatID, std::string_view APartID,
                 TMatch& AMatch) const;

  size_t PartCount() const { return FParts.size(); }
  // The bytes the table's entries take (its reserve, never written, takes none).
  size_t MemoryBytes() const;

 private:
  friend class TPartsFinderTableBuilder;
  // A text of FTexts: its offset, or NoText for an attribute the element lacks.
  using TTextRef = uint32_t;
  static constexpr TTextRef NoText = UINT32_MAX;
  struct TMaterial {
    TTextRef BatchNumber, MatID;
  };
  struct TPart {
    TTextRef ID, Barcode;
    // The material's index; the two high bits: the node before and the node after the part
    // among its material's children are parts.
    uint32_t MaterialAndSides;
  };
  static constexpr uint32_t PrevIsPart = 1u << 31, NextIsPart = 1u << 30, MaterialMask = NextIsPart - 1;
  // A slot of an index: NoPart, or a part's number with 8 bits of its key's hash above it,
  // which spare most probes a look at the part's texts.
  static constexpr uint32_t NoPart = UINT32_MAX;
  static constexpr uint32_t PartBits = 24, PartMask = (1u << PartBits) - 1;

  std::optional<std::string> Text(TTextRef ARef) const;
  std::string_view View(TTextRef ARef) const;
  TMatch MatchOf(uint32_t APart) const;
  // An open-addressed index of parts: from the slot of AHash on, the first slot that is
  // empty or holds a part of the same hash bits that AIs accepts.
  template <class TIs>
  uint32_t Probe(const std::vector<uint32_t>& AIndex, size_t AHash, TIs AIs) const;

  std::string FTexts;  // each text as its length (7 bits a byte, low first) and its bytes
  std::vector<TMaterial> FMaterials;
  std::vector<TPart> FParts;
  std::vector<uint32_t> FByBarcode, FByIDs, FFirstOfMaterial;
};

// Builds a table from the nodes of one reading, given one by one as the reader meets them.
// A table that would hold more than AMaxParts parts is given up on the way, its memory freed.
class TPartsFinderTableBuilder {
 public:
  // AFileSize: the size of the index read, which bounds what the table takes.
  TPartsFinderTableBuilder(size_t AMaxParts, uint64_t AFileSize);
  void Visit(const TXmlStreamReader& AReader);
  // Whether the table was given up.
  bool GaveUp() const { return FGaveUp; }
  // The table once every node was given; null when it was given up.
  std::shared_ptr<const TPartsFinderTable> Finish();

 private:
  struct TKeys;
  TKeys KeysOf(uint32_t ANumber) const;
  TPartsFinderTable::TTextRef AddAttribute(const TXmlStreamReader& AReader, std::string_view AName);
  void VisitPart(const TXmlStreamReader& AReader);
  void GiveUp();

  size_t FMaxParts;
  std::unique_ptr<TPartsFinderTable> FTable;
  bool FGaveUp = false;
  bool FInBatch = false, FInMaterial = false, FLastWasPart = false;
  TPartsFinderTable::TTextRef FBatchNumber = TPartsFinderTable::NoText;
  std::string FValue;  // an attribute's value, its buffer reused
};
