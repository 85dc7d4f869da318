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

#include <cstdint>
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

// What one reading of the index met, told when the reading ends. A reading that fails
// makes the look-up answer false like any other miss; the observer lets the program say why.
struct TIndexReading {
  enum class TOutcome {
    NotOpened,      // missing, not a regular file, or not allowed
    Read,           // no fault as far as the look-up read (a question may stop early)
    NotWellFormed,  // a file that begins as XML and breaks off or goes wrong on the way
    NotAnIndex,     // a file that does not even begin as XML (text, a file of zeros, nothing)
  };
  std::string Path;  // as the system writes it
  TOutcome Outcome = TOutcome::NotOpened;
  std::string Fault;  // NotWellFormed and NotAnIndex: what the XML reader met, in its words
  // The file as it was opened (NotOpened: both 0); a change of either tells a rewritten file.
  uint64_t Size = 0;
  int64_t ModifiedTime = 0;
};

// Told of every reading of the index by a look-up. Set before look-ups start (it is read
// without a lock); an empty function removes it.
using TIndexReadObserver = std::function<void(const TIndexReading& AReading)>;
void SetIndexReadObserver(TIndexReadObserver AObserver);

// Reads the whole index of AXMLDataDir without a question, as the first question of a
// request does, and answers what it met. The observer is not told.
TIndexReading ReadWholeIndex(const std::string& AXMLDataDir);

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
