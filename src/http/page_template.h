// Page placeholders "<%brnr=Name%>" in .htm pages.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/http_message_info.h"
#include "production/batch_part_reader.h"
#include "production/parts_finder_index.h"

// What the placeholders of one page look up, shared by all of them: each question goes to
// the parts finder index once, and the part's batch file is read at most once. Made for
// one request and dropped with it.
class TPageLookups;

// Placeholders that a page's extension answers itself (the stations' bar on the look-up
// page): its value goes into the page as it is, so it escapes what it shows.
class IPageExtension {
 public:
  virtual ~IPageExtension() = default;
  // The text for the upper-cased placeholder name, or nullopt for a name it does not own.
  virtual std::optional<std::string> Value(const std::string& AUpperName, TParamList& AParams,
                                           TPageLookups& ALookups) = 0;
};

class TPageLookups {
 public:
  // AObserver and ABatchObserver, where given, are told of every reading of the parts
  // finder index and of a batch file.
  explicit TPageLookups(const std::string& AXMLDataDir, TIndexReadObserver AObserver = {},
                        TBatchReadObserver ABatchObserver = {})
      : FIndex(AXMLDataDir, std::move(AObserver)), FBatchPart(std::move(ABatchObserver)) {}

  TPartsFinderLookups& Index() { return FIndex; }
  // The child elements whose texts BatchPart keeps, for the next batch file read.
  void ShowTexts(TPartTextNames ANames) { FTextNames = std::move(ANames); }
  // The part ARef names, in its batch file; null when it cannot be found there.
  const TBatchPart* BatchPart(const TPartRef& ARef);
  // How many times a batch file was looked for.
  int BatchFileReads() const { return FBatchFileReads; }
  // Asked first for every placeholder; may be null.
  IPageExtension* Extension = nullptr;
  // True the first time only: the page's scanned codes are checked once.
  bool BeginScanCheck() { return !std::exchange(FScanChecked, true); }

 private:
  TPartsFinderLookups FIndex;
  std::optional<TPartRef> FBatchPartRef;
  TBatchPart FBatchPart;
  TPartTextNames FTextNames;
  bool FBatchPartFound = false;
  int FBatchFileReads = 0;
  bool FScanChecked = false;
};

// Replaces every closed placeholder in ALines in place, may add looked-up part
// identifiers to the request's Params, and answers how many placeholders it replaced.
//
// Beyond the names of request parameters, "PART.NAME", "MAT.NAME" and "BATCH.NAME" show
// the text of the child element NAME (upper case, as placeholder names are) of the part,
// its material and the root element of its batch file, the part being the one the part
// picture draws for the page's BatchNumber, MatID and PartID. A request parameter of such
// a name, when not empty, is shown instead.
int ExpandTemplate(std::vector<std::string>& ALines, TIdHTTPRequestInfo& ARequestInfo, TPageLookups& ALookups);
// Fills the missing ids of the part AParams name from the index, as the look-up
// placeholders do; true when the index holds that part.
bool FillPartParams(TParamList& AParams, TPageLookups& ALookups);
