// What the office sees of production beside the scans: every batch the parts finder index
// lists with its parts, and one batch file's materials and parts. Read anew for each
// question, as the look-ups are: the calculation program may rewrite the files at any time.
#pragma once

#include <string>
#include <vector>

struct TIndexPart {
  std::string MatID, PartID, Barcode;
};

struct TIndexBatch {
  std::string Number;
  std::vector<TIndexPart> Parts;  // in the index's order
};

// The batches of the index of AXMLDataDir, newest first (the larger number first; numbers of
// equal length compare as text, a longer one is larger). False when the index cannot be read
// or is not well-formed; ABatches then holds what was read before the fault.
bool ReadIndexBatches(const std::string& AXMLDataDir, std::vector<TIndexBatch>& ABatches);

struct TBatchFileMat {
  std::string ID, Name;
};

struct TBatchFilePart {
  std::string MatID, PartID, Name, X, Y;    // the texts as the file writes them
  std::string Top, Bottom, Left, Right;     // the edge bands
};

struct TBatchFile {
  std::string Number, Name;
  std::vector<TBatchFileMat> Mats;
  std::vector<TBatchFilePart> Parts;
};

// The child elements of one element that hold a value, by name as the file writes them and
// their text, in the file's order; elements that hold elements (PARTS) are left out.
using TElementValues = std::vector<std::pair<std::string, std::string>>;

struct TPartElements {
  TElementValues Batch, Mat, Part;  // of the file's root, the part's material, the part
};

// The part AMatID / APartID in the batch file of ANumber; false when the file or the part
// is not there.
bool ReadPartElements(const std::string& AXMLDataDir, const std::string& ANumber, const std::string& AMatID,
                      const std::string& APartID, TPartElements& AElements);

// The batch file "production/batches/" + ANumber + ".xml" below AXMLDataDir; false when the
// number names no file there (or leads out of the folder) or the file cannot be read.
bool ReadBatchFile(const std::string& AXMLDataDir, const std::string& ANumber, TBatchFile& ABatch);
