#include "production/batch_part_reader.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/files/file_open.h"
#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"
#include "platform/xml/xml_document.h"
#include "production/parts_finder_index.h"

namespace {

// The three ids as given, or, when one of them is missing, all three from the barcode.
bool ResolvePartIds(TPartsFinderLookups& AIndex, const TPartRef& ARef, TPartRef& AIds) {
  AIds = ARef;
  if (!AIds.BatchNumber.empty() && !AIds.MatID.empty() && !AIds.PartID.empty()) return true;
  TPartsFinderResult Found = AIndex.FindPartByBarcode(ARef.PartBC);
  AIds.BatchNumber = std::move(Found.BatchNumber);
  AIds.MatID = std::move(Found.MatID);
  AIds.PartID = std::move(Found.PartID);
  return Found.Found;
}

// The batch number names a file inside the batches folder and must not lead out of it.
bool IsPlainFileName(const std::string& ABatchNumber) {
  return ABatchNumber.find_first_of(std::string_view("\\/:\0", 4)) == std::string::npos && ABatchNumber != "..";
}

// A value element: its single text, "" when it is empty or missing; false for other content.
bool ReadValue(const TXmlNode& AElement, std::string_view AName, std::string& AText) {
  std::optional<std::string> Value;
  if (const TXmlNode Child = AElement.ChildElement(AName)) {
    std::string Text;
    if (!Child.SingleText(Text)) return false;
    Value = std::move(Text);
  }
  AText = VariantToText(Value, "");
  return true;
}

std::string OrientationOf(const std::string& AText) {
  if (AText.empty()) return "N";
  std::string First = SplitCodePoints(AText).front();
  if (First.size() == 1) First[0] = AsciiUpper(First[0]);
  return First;
}

enum class TPartRead { Counts, DoesNotCount, Invalid };

TPartRead ReadPart(const TXmlNode& AMat, const TXmlNode& APart, TPartSchemeParams& ARecord) {
  std::string XText, YText, HaveOrientation, Orientation;
  const std::pair<std::string_view, std::string*> PartValues[] = {
      {"RESULTX", &XText},
      {"RESULTY", &YText},
      {"LEFTEDGES", &ARecord.EdgeLeft},
      {"RIGHTEDGES", &ARecord.EdgeRight},
      {"TOPEDGES", &ARecord.EdgeTop},
      {"BOTTOMEDGES", &ARecord.EdgeBottom},
      {"LEFTEDGESTH", &ARecord.EdgeThLeft},
      {"RIGHTEDGESTH", &ARecord.EdgeThRight},
      {"TOPEDGESTH", &ARecord.EdgeThTop},
      {"BOTTOMEDGESTH", &ARecord.EdgeThBottom},
      {"ORIENTATIONXYN", &Orientation},
  };
  for (const auto& [Name, Target] : PartValues) {
    if (!ReadValue(APart, Name, *Target)) return TPartRead::Invalid;
  }
  if (!ReadValue(AMat, "HAVEORIENTATION", HaveOrientation)) return TPartRead::Invalid;
  ARecord.X = DimensionToNumber(XText);
  ARecord.Y = DimensionToNumber(YText);
  ARecord.MatHaveOrientation = !HaveOrientation.empty() && HaveOrientation[0] == '1';
  ARecord.PaternOrientation = OrientationOf(Orientation);
  return ARecord.X > 0 && ARecord.Y > 0 ? TPartRead::Counts : TPartRead::DoesNotCount;
}

// From AFrom on, the first sibling element named AUpperName in any letter case whose ID,
// when AID is given, equals it exactly.
TXmlNode NextContainer(TXmlNode AFrom, std::string_view AUpperName, const std::string* AID) {
  for (; AFrom; AFrom = AFrom.NextSibling()) {
    if (AFrom.Kind() != TXmlNodeKind::Element || !XmlNameIs(AFrom.Name(), AUpperName)) continue;
    if (AID == nullptr || AFrom.Attribute("ID") == *AID) return AFrom;
  }
  return TXmlNode();
}

// Reads the matching parts of one material in order until one counts; APart is the last
// one read.
TPartRead ReadFromMaterial(const TXmlNode& AMat, const TPartRef& AIds, TXmlNode& APart,
                           TPartSchemeParams& ARecord) {
  for (TXmlNode Parts = NextContainer(AMat.FirstChild(), "PARTS", nullptr); Parts;
       Parts = NextContainer(Parts.NextSibling(), "PARTS", nullptr)) {
    for (APart = NextContainer(Parts.FirstChild(), "PART", &AIds.PartID); APart;
         APart = NextContainer(APart.NextSibling(), "PART", &AIds.PartID)) {
      const TPartRead Read = ReadPart(AMat, APart, ARecord);
      if (Read != TPartRead::DoesNotCount) return Read;
    }
  }
  return TPartRead::DoesNotCount;
}

// The digits of AText up to where the number form stopped, as one whole number.
double RunTogetherDigits(std::string_view AText) {
  double Value = 0;
  for (const char Ch : AText) {
    if (Ch >= '0' && Ch <= '9') Value = Value * 10 + (Ch - '0');
  }
  return Value;
}

bool IsDigit(char ACh) { return ACh >= '0' && ACh <= '9'; }

// How much of AText (leading spaces removed) fits the number form, and whether all of it
// makes a complete number.
size_t ScanNumber(std::string_view AText, bool& AComplete) {
  size_t I = 0;
  auto SkipDigits = [&] {
    const size_t Start = I;
    while (I < AText.size() && IsDigit(AText[I])) ++I;
    return I > Start;
  };
  auto Accept = [&](std::string_view AChars) {
    if (I >= AText.size() || AChars.find(AText[I]) == std::string_view::npos) return false;
    ++I;
    return true;
  };
  Accept("+-");
  bool HasDigits = SkipDigits();
  if (Accept(".")) HasDigits = SkipDigits() || HasDigits;
  bool ExponentComplete = true;
  if (HasDigits && Accept("eE")) {
    Accept("+-");
    ExponentComplete = SkipDigits();
  }
  AComplete = HasDigits && ExponentComplete && I == AText.size();
  return I;
}

}  // namespace

std::string VariantToText(const std::optional<std::string>& AValue, const std::string& ADefault) {
  return AValue ? *AValue : ADefault;
}

float DimensionToNumber(std::string_view AText) {
  const size_t Start = AText.find_first_not_of(' ');
  if (Start == std::string_view::npos) return 0;
  const std::string_view Text = AText.substr(Start);
  bool Complete = false;
  const size_t Fitting = ScanNumber(Text, Complete);
  double Value = 0;
  if (!Complete) {
    Value = RunTogetherDigits(Text.substr(0, Fitting));
  } else {
    const bool Negative = Text[0] == '-';
    const std::string_view Unsigned = (Text[0] == '-' || Text[0] == '+') ? Text.substr(1) : Text;
    // from_chars ignores the locale; out of the range of double it leaves Value at 0.
    std::from_chars(Unsigned.data(), Unsigned.data() + Unsigned.size(), Value);
    if (Negative) Value = -Value;
  }
  return std::fabs(Value) <= FLT_MAX ? static_cast<float>(Value) : 0.0f;
}

bool TBatchPart::Find(TPartsFinderLookups& AIndex, const TPartRef& ARef) {
  FRecord = TPartSchemeParams();
  FMat = FPart = TXmlNode();
  TPartRef Ids;
  if (!ResolvePartIds(AIndex, ARef, Ids) || !IsPlainFileName(Ids.BatchNumber)) return false;
  // Opened below the XML data directory, so that no link leads out of it.
  if (!FDocument.Load(OpenFileBeneath(AIndex.XMLDataDir(), "production/batches/" + Ids.BatchNumber + ".xml"))) {
    return false;
  }
  for (TXmlNode Mat = NextContainer(FDocument.Root().FirstChild(), "MAT", &Ids.MatID); Mat;
       Mat = NextContainer(Mat.NextSibling(), "MAT", &Ids.MatID)) {
    TXmlNode Part;
    const TPartRead Read = ReadFromMaterial(Mat, Ids, Part, FRecord);
    if (Read == TPartRead::DoesNotCount) continue;
    if (Read == TPartRead::Invalid) return false;
    FMat = Mat;
    FPart = Part;
    return true;
  }
  return false;
}

std::string TBatchPart::ChildText(TLevel ALevel, std::string_view AName) const {
  if (!FPart) return {};
  const TXmlNode Parent = ALevel == TLevel::Part ? FPart : ALevel == TLevel::Material ? FMat : FDocument.Root();
  std::string Text;
  const TXmlNode Child = Parent.ChildElement(AName);
  if (!Child || !Child.SingleText(Text)) return {};
  return Text;
}

bool ReadPartSchemeParams(const std::string& AXMLDataDir, const TPartRef* ARef, TPartSchemeParams& ARecord,
                          const TIndexReadObserver& AObserver) {
  ARecord = TPartSchemeParams();
  if (ARef == nullptr) return false;
  TPartsFinderLookups Index(AXMLDataDir, AObserver);
  TBatchPart Part;
  if (!Part.Find(Index, *ARef)) return false;
  ARecord = Part.Record();
  return true;
}
