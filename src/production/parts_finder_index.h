// Look-ups in the calculation program's parts finder index, AXMLDataDir +
// "production/partsfinder.xml": batches (PRODBATCH, attribute NUMBER) under the root element,
// materials (MAT, ID) in each batch, parts (PART, ID and BC) in each material. Element names
// are matched in any letter case, attribute names and values exactly. The first match in
// document order wins; the neighbours of a part are the PART elements directly before and
// after it among its material's child nodes.
//
// Every call of the two functions reads the file anew; a request that asks several
// questions shares one TPartsFinderLookups (below). Nothing is kept between requests, and
// several threads may look up at once, each with its own objects.
// On a true answer the outputs hold the found values ("" for a neighbour that does not exist;
// an attribute missing from an element leaves it and every output read after it empty). On a
// false answer (not listed, file missing or not well-formed) all outputs are empty.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// AXMLDataDir ends in "/".
bool FindPartByBarcode(const std::string& AXMLDataDir, const std::string& ABarcode, std::string& ABatchNumber,
                       std::string& AMatID, std::string& APartID, std::string& APrevPartID, std::string& ANextPartID);

// APartID is the wanted part ("" for the first part of the material); when a part is found it
// is replaced by the found part's id, otherwise left as it was.
bool FindPartByIDs(const std::string& AXMLDataDir, const std::string& ABatchNumber, const std::string& AMatID,
                   std::string& APartID, std::string& ABarcode, std::string& APrevPartID, std::string& ANextPartID);

// Told of every attempt to open the index: its path and whether it opened. A failed opening
// makes the look-up answer false like any other miss; the observer lets the program say why.
// Set before look-ups start (it is read without a lock); an empty function removes it.
using TIndexOpenObserver = std::function<void(const std::string& APath, bool AOpened)>;
void SetIndexOpenObserver(TIndexOpenObserver AObserver);

// The look-ups of one request. A page asks the index from several placeholders; here
// identical questions share one answer, and the file is read in full only once: the first
// question reads the whole index (a file that is missing or broken anywhere answers every
// question of the request with false), a later different question stops reading as soon
// as its answer is complete. Nothing is kept beyond the object, which lives no longer
// than its request: the calculation program may rewrite the index between requests.
class TPartsFinderLookups {
 public:
  explicit TPartsFinderLookups(std::string AXMLDataDir);

  // As the functions above, with the same outputs and answers.
  bool FindPartByBarcode(const std::string& ABarcode, std::string& ABatchNumber, std::string& AMatID,
                         std::string& APartID, std::string& APrevPartID, std::string& ANextPartID);
  bool FindPartByIDs(const std::string& ABatchNumber, const std::string& AMatID, std::string& APartID,
                     std::string& ABarcode, std::string& APrevPartID, std::string& ANextPartID);

  const std::string& XMLDataDir() const { return FXMLDataDir; }
  // How many times the index file was opened.
  int IndexReads() const { return FIndexReads; }

  // One question to the index: by barcode, or by batch number, material id and part id
  // ("" for the first part of the material).
  struct TQuery {
    bool ByBarcode = false;
    std::string Barcode;
    std::string BatchNumber, MatID, PartID;
    bool operator==(const TQuery&) const = default;
  };
  // The attribute values read around a match; nullopt where the element lacks the
  // attribute, "" for a neighbour that does not exist.
  struct TMatch {
    std::optional<std::string> BatchNumber, MatID, PartID, Barcode;
    std::optional<std::string> PrevPartID = std::string(), NextPartID = std::string();
  };
  struct TAnswer {
    TQuery Query;
    bool Found = false;
    TMatch Match;
  };

 private:
  const TAnswer& Answer(const TQuery& AQuery);

  enum class TIndexState { NotRead, WellFormed, Unreadable };

  std::string FXMLDataDir;
  TIndexState FIndexState = TIndexState::NotRead;
  int FIndexReads = 0;
  std::vector<TAnswer> FAnswers;
};
