// Look-ups in the calculation program's parts finder index, AXMLDataDir +
// "production/partsfinder.xml": batches (PRODBATCH, attribute NUMBER) under the root element,
// materials (MAT, ID) in each batch, parts (PART, ID and BC) in each material. Element names
// are matched in any letter case, attribute names and values exactly. The first match in
// document order wins; the neighbours of a part are the PART elements directly before and
// after it among its material's child nodes.
//
// Every call reads the file anew; nothing is cached, so several threads may look up at once.
// On a true answer the outputs hold the found values ("" for a neighbour that does not exist;
// an attribute missing from an element leaves it and every output read after it empty). On a
// false answer (not listed, file missing or not well-formed) all outputs are empty.
#pragma once

#include <functional>
#include <string>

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
