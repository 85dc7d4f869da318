// Look-ups in the calculation program's parts finder index, AXMLDataDir +
// "production/partsfinder.xml": batches (PRODBATCH, attribute NUMBER) under the root element,
// materials (MAT, ID) in each batch, parts (PART, ID and BC) in each material. Element names
// are matched in any letter case, attribute names and values exactly. The first match in
// document order wins; the neighbours of a part are the PART elements directly before and
// after it among its material's child nodes.
//
// Every request reads the file anew (TPartsFinderLookups, below), unless a
// TPartsFinderKeeping (parts_finder_keeping.h) keeps the index of that data directory
// between requests: then a question is answered from the table of an earlier reading while
// the file is provably the same bytes, with the same answers. Several threads may look up
// at once, each with its own objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The answer to one question. Found: the index lists the part, and the values the question
// yields hold what the index says, "" for a neighbour that does not exist; an attribute
// missing from its element leaves its value and every value read after it empty. By
// barcode the values are read in the order BatchNumber, MatID, PartID, PrevPartID,
// NextPartID; by ids PartID, Barcode, PrevPartID, NextPartID. The others stay empty, as
// all do when the part is not listed or the file is missing or not well-formed.
struct TPartsFinderResult {
  bool Found = false;
  std::string BatchNumber, MatID, PartID, Barcode, PrevPartID, NextPartID;
};

// What one reading of the index met, told when the reading ends. A reading that fails
// makes the look-up a miss like any other; the observer lets the program say why.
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

// Told of every reading of the index by the look-ups it is given to, on the thread that
// looks up: where requests are answered side by side, from several threads at once.
using TIndexReadObserver = std::function<void(const TIndexReading& AReading)>;

// Reads the whole index of AXMLDataDir without a question, as the first question of a
// request does, and answers what it met.
TIndexReading ReadWholeIndex(const std::string& AXMLDataDir);

// The look-ups of one request. A page asks the index from several placeholders; here
// identical questions share one answer, and the file is read in full only once: the first
// question reads the whole index (a file that is missing or broken anywhere answers every
// question of the request with false), a later different question stops reading as soon
// as its answer is complete. The object lives no longer than its request: the calculation
// program may rewrite the index between requests, and only a keeper's table, checked
// against the file at every question, outlives it.
class TPartsFinderKeeper;

class TPartsFinderLookups {
 public:
  // AXMLDataDir ends in "/". AObserver, where given, is told of every reading of the index
  // these look-ups make.
  explicit TPartsFinderLookups(std::string AXMLDataDir, TIndexReadObserver AObserver = {});
  ~TPartsFinderLookups();

  // An empty barcode is never listed.
  TPartsFinderResult FindPartByBarcode(const std::string& ABarcode);
  // APartID is the wanted part, "" for the first part of the material; an empty batch
  // number or material id is never listed.
  TPartsFinderResult FindPartByIDs(const std::string& ABatchNumber, const std::string& AMatID,
                                   const std::string& APartID);

  const std::string& XMLDataDir() const { return FXMLDataDir; }
  // The keeper these look-ups answer through; null when nothing is kept.
  TPartsFinderKeeper* Keeper() const { return FKeeper.get(); }
  // How many times the index file was opened (a question the kept table answers opens it
  // too, to tell its state).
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
  TIndexReadObserver FObserver;
  std::shared_ptr<TPartsFinderKeeper> FKeeper;  // null: nothing is kept
  TIndexState FIndexState = TIndexState::NotRead;
  int FIndexReads = 0;
  std::vector<TAnswer> FAnswers;
};
