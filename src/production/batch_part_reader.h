// Reads one part of a production batch file: what the part scheme picture needs to draw it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/xml_document.h"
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

// The part of a batch file that the part picture draws, found as ReadPartSchemeParams
// finds it, together with its material and the file's root element, whose further child
// elements a page may show. The document is held while the object lives.
class TBatchPart {
 public:
  // False, as ReadPartSchemeParams answers false, when the part cannot be found or read.
  bool Find(TPartsFinderLookups& AIndex, const TPartRef& ARef);
  // Filled by a successful Find.
  const TPartSchemeParams& Record() const { return FRecord; }

  enum class TLevel { Batch, Material, Part };
  // The text of the first child element named exactly AName of the batch file's root
  // element, of the part's material or of the part, read as the part's own values are:
  // "" when there is none, when it is empty or when it holds more than one text.
  std::string ChildText(TLevel ALevel, std::string_view AName) const;

 private:
  TXmlDocument FDocument;
  TXmlNode FMat, FPart;
  TPartSchemeParams FRecord;
};

// Fills ARecord from the batch file of the part ARef names. True when a part with both
// dimensions greater than 0 was found; false without a reference. AObserver, where given,
// is told of the reading of the parts finder index, if the barcode is looked up.
bool ReadPartSchemeParams(const std::string& AXMLDataDir, const TPartRef* ARef, TPartSchemeParams& ARecord,
                          const TIndexReadObserver& AObserver = {});

// A looked-up XML value as text: the value itself when there is one, ADefault when it is
// absent or null (nullopt).
std::string VariantToText(const std::optional<std::string>& AValue, const std::string& ADefault);

// A dimension text as a number, "." as the decimal point whatever the locale: leading spaces,
// a sign, digits with an optional fraction and an optional exponent. A text of another form
// yields the digits read before the first character that does not fit, run together as one
// whole number ("600,5" gives 600, "12.5x" 125, "-5;" 5). A value single precision cannot
// hold gives 0.
float DimensionToNumber(std::string_view AText);
