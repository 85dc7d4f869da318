// Reads one part of a production batch file: what the part scheme picture needs to draw it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "production/parts_finder_index.h"

struct TPartSchemeParams {
  float X = 0;  // dimension along X
  float Y = 0;  // dimension along Y
  std::string EdgeLeft, EdgeRight, EdgeTop, EdgeBottom;
  std::string EdgeThLeft, EdgeThRight, EdgeThTop, EdgeThBottom;
  bool MatHaveOrientation = false;
  // One character as read ("X", "Y", "N" or any other), UTF-8; empty stands for code 0.
  std::string PaternOrientation;
};

// How a part is named: by batch number, material id and part id, or, when one of them is
// empty, by its barcode through the parts finder index.
struct TPartRef {
  std::string BatchNumber, MatID, PartID, PartBC;
  bool operator==(const TPartRef&) const = default;
};

// What one reading of a batch file met, told when the reading ends, as the readings of the
// parts finder index are.
struct TBatchFileReading {
  enum class TOutcome {
    NotOpened,      // missing, not a regular file, or not allowed
    Read,           // read to its end without a fault
    NotWellFormed,  // a file that begins as XML and breaks off or goes wrong on the way
    NotXml,         // a file that does not even begin as XML (text, a file of zeros, nothing)
  };
  std::string Path;  // as the system writes it
  TOutcome Outcome = TOutcome::NotOpened;
  std::string Fault;  // NotWellFormed and NotXml: what the XML reader met, in its words
  // The file as it was opened (NotOpened: both 0); a change of either tells a rewritten file.
  uint64_t Size = 0;
  int64_t ModifiedTime = 0;
};

// Told of every reading of a batch file, on the thread that reads it.
using TBatchReadObserver = std::function<void(const TBatchFileReading& AReading)>;

// The child elements whose texts a page shows beside the part's own values: of the batch
// file's root element, of the part's material and of the part, each name exactly as the
// file writes it.
struct TPartTextNames {
  std::vector<std::string> Batch, Material, Part;
};

// What one reading of a batch file yields for one question about a part.
struct TBatchPartYield {
  bool Found = false;
  TPartSchemeParams Record;
  // The texts asked for, by TBatchPart::TLevel: each name with its text.
  std::vector<std::pair<std::string, std::string>> Texts[3];
};

// The part of a batch file that the part picture draws, found as ReadPartSchemeParams
// finds it, together with the texts of the child elements a page may show of it, its
// material and the file's root element. The file is read as a stream, once, and only
// those texts are kept: a batch file may hold a hundred thousand parts.
class TBatchPart {
 public:
  // AObserver, where given, is told of every reading of a batch file.
  explicit TBatchPart(TBatchReadObserver AObserver = {}) : FObserver(std::move(AObserver)) {}

  // False, as ReadPartSchemeParams answers false, when the part cannot be found or read.
  // Where AIndex answers through a keeper, an answer it keeps for the file as it stands
  // is given without reading the file, and a reading's answer is kept.
  bool Find(TPartsFinderLookups& AIndex, const TPartRef& ARef, const TPartTextNames& ANames = {});
  // Filled by a successful Find.
  const TPartSchemeParams& Record() const { return FYield.Record; }

  enum class TLevel { Batch, Material, Part };
  // The text of the first child element named exactly AName of the batch file's root
  // element, of the part's material or of the part, read as the part's own values are:
  // "" when there is none, when it is empty or when it holds more than one text. Only the
  // names given to Find are known; every other name reads "".
  std::string ChildText(TLevel ALevel, std::string_view AName) const;

 private:
  TBatchReadObserver FObserver;
  TBatchPartYield FYield;
};

// Fills ARecord from the batch file of the part ARef names. True when a part with both
// dimensions greater than 0 was found; false without a reference.
bool ReadPartSchemeParams(const std::string& AXMLDataDir, const TPartRef* ARef, TPartSchemeParams& ARecord);

// A looked-up XML value as text: the value itself when there is one, ADefault when it is
// absent or null (nullopt).
std::string VariantToText(const std::optional<std::string>& AValue, const std::string& ADefault);

// A dimension text as a number, "." as the decimal point whatever the locale: leading spaces,
// a sign, digits with an optional fraction and an optional exponent. A text of another form
// yields the digits read before the first character that does not fit, run together as one
// whole number ("600,5" gives 600, "12.5x" 125, "-5;" 5). A value single precision cannot
// hold gives 0.
float DimensionToNumber(std::string_view AText);
