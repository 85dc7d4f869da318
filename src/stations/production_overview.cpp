/*
 * Reads the production XML below the data folder. ReadIndexBatches streams the index and follows
 * its nesting by depth, while ReadBatchFile and ReadPartElements load one batch file as a tree and
 * walk from the root through MAT and PARTS to PART. Both of these pass the batch number through
 * IsPlainFileName before it becomes part of a path. Each reader clears its result first, and
 * nothing is kept from one call to the next.
 */
#include "stations/production_overview.h"

#include <algorithm>

#include "platform/files/file_open.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_stream_reader.h"

namespace {

// Length decides before text, so "1000" comes before "999" without a conversion that could
// overflow. Equal numbers give false both ways, which leaves them in file order under the stable
// sort.
bool NewerFirst(const TIndexBatch& A, const TIndexBatch& B) {
  if (A.Number.size() != B.Number.size()) return A.Number.size() > B.Number.size();
  return A.Number > B.Number;
}

std::string Attribute(const TXmlStreamReader& AReader, std::string_view AName) {
  std::string Value;
  AReader.Attribute(AName, Value);
  return Value;
}

// The single text of the child element AName, "" for none or for other content.
std::string ChildText(const TXmlNode& AElement, std::string_view AName) {
  std::string Text;
  if (const TXmlNode Child = AElement.ChildElement(AName); Child && Child.SingleText(Text)) return Text;
  return {};
}

// The length 4 is given because the set ends in a NUL character, which a plain literal would drop
// from the search.
bool IsPlainFileName(const std::string& ANumber) {
  return !ANumber.empty() && ANumber.find_first_of(std::string_view("\\/:\0", 4)) == std::string::npos &&
         ANumber != "..";
}

// A list rather than a map, so repeated element names all stay.
TElementValues ValuesOf(const TXmlNode& AElement) {
  TElementValues Values;
  for (TXmlNode Child = AElement.FirstChild(); Child; Child = Child.NextSibling()) {
    std::string Text;
    if (Child.Kind() == TXmlNodeKind::Element && Child.SingleText(Text)) Values.emplace_back(Child.Name(), Text);
  }
  return Values;
}

// The first child element named AName (in any letter case) whose attribute ID is AID.
TXmlNode ChildWithId(const TXmlNode& AParent, std::string_view AUpperName, const std::string& AID) {
  // An absent ID is an empty optional and matches nothing, not even an empty AID.
  for (TXmlNode Child = AParent.FirstChild(); Child; Child = Child.NextSibling()) {
    if (Child.Kind() == TXmlNodeKind::Element && XmlNameIs(Child.Name(), AUpperName) && Child.Attribute("ID") == AID)
      return Child;
  }
  return {};
}

}  // namespace

bool ReadPartElements(const std::string& AXMLDataDir, const std::string& ANumber, const std::string& AMatID,
                      const std::string& APartID, TPartElements& AElements) {
  AElements = {};
  if (!IsPlainFileName(ANumber)) return false;
  TXmlDocument Document;
  if (!Document.Load(OpenFileBeneath(AXMLDataDir, "production/batches/" + ANumber + ".xml"))) return false;
  const TXmlNode Mat = ChildWithId(Document.Root(), "MAT", AMatID);
  // A missing level yields an empty node that passes down to the one check of Part, and AElements
  // is filled only after it.
  const TXmlNode Parts = Mat ? Mat.ChildElement("PARTS") : TXmlNode();
  const TXmlNode Part = Parts ? ChildWithId(Parts, "PART", APartID) : TXmlNode();
  if (!Part) return false;
  AElements = {ValuesOf(Document.Root()), ValuesOf(Mat), ValuesOf(Part)};
  return true;
}

bool ReadIndexBatches(const std::string& AXMLDataDir, std::vector<TIndexBatch>& ABatches) {
  ABatches.clear();
  TXmlStreamReader Reader;
  if (!Reader.Open(OpenFileBeneath(AXMLDataDir, "production/partsfinder.xml"))) return false;
  std::string MatID;
  TXmlReadResult Result;
  bool InBatch = false;
  // Result outlives the loop because its last value tells a proper end from a fault.
  while ((Result = Reader.Read()) == TXmlReadResult::Node) {
    if (!Reader.StartsNode() || !Reader.IsElement()) continue;
    switch (Reader.Depth()) {
      case 1:
        // The stream does not keep parent elements, so InBatch and MatID remember them for the
        // deeper levels.
        InBatch = XmlNameIs(Reader.Name(), "PRODBATCH");
        if (InBatch) ABatches.push_back({Attribute(Reader, "NUMBER"), {}});
        // Keeps a part from being given the material of the batch before.
        MatID.clear();
        break;
      case 2:
        MatID = InBatch && XmlNameIs(Reader.Name(), "MAT") ? Attribute(Reader, "ID") : std::string();
        break;
      case 3:
        // InBatch also ensures that back() has a batch to refer to. Parts of a material without an
        // ID are passed over.
        if (InBatch && !MatID.empty() && XmlNameIs(Reader.Name(), "PART"))
          ABatches.back().Parts.push_back({MatID, Attribute(Reader, "ID"), Attribute(Reader, "BC")});
        break;
      default:
        break;
    }
  }
  // Runs after a fault too, so the batches read up to then are also in order.
  std::stable_sort(ABatches.begin(), ABatches.end(), NewerFirst);
  return Result == TXmlReadResult::End;
}

bool ReadBatchFile(const std::string& AXMLDataDir, const std::string& ANumber, TBatchFile& ABatch) {
  ABatch = {};
  if (!IsPlainFileName(ANumber)) return false;
  TXmlDocument Document;
  if (!Document.Load(OpenFileBeneath(AXMLDataDir, "production/batches/" + ANumber + ".xml"))) return false;
  const TXmlNode Root = Document.Root();
  ABatch.Number = ANumber;
  ABatch.Name = ChildText(Root, "NAME");
  for (TXmlNode Mat = Root.FirstChild(); Mat; Mat = Mat.NextSibling()) {
    if (Mat.Kind() != TXmlNodeKind::Element || !XmlNameIs(Mat.Name(), "MAT")) continue;
    const std::string MatID = Mat.Attribute("ID").value_or("");
    // Added before PARTS is looked at, so a material without parts is still listed.
    ABatch.Mats.push_back({MatID, ChildText(Mat, "NAME")});
    const TXmlNode Parts = Mat.ChildElement("PARTS");
    for (TXmlNode Part = Parts ? Parts.FirstChild() : TXmlNode(); Part; Part = Part.NextSibling()) {
      if (Part.Kind() != TXmlNodeKind::Element || !XmlNameIs(Part.Name(), "PART")) continue;
      // The values follow the field order of TBatchFilePart. All are strings, so the compiler
      // would not notice two of them swapped.
      ABatch.Parts.push_back({MatID, Part.Attribute("ID").value_or(""), ChildText(Part, "NAME"),
                              ChildText(Part, "RESULTX"), ChildText(Part, "RESULTY"), ChildText(Part, "TOPEDGES"),
                              ChildText(Part, "BOTTOMEDGES"), ChildText(Part, "LEFTEDGES"),
                              ChildText(Part, "RIGHTEDGES")});
    }
  }
  return true;
}
