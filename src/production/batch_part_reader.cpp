#include "production/batch_part_reader.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/files/file_open.h"
#include "platform/text/ascii_case.h"
#include "platform/text/path_functions.h"
#include "platform/text/unicode_text.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_stream_reader.h"
#include "production/parts_finder_index.h"
#include "production/parts_finder_keeping.h"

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

// The texts of the first child elements of some names of one element, gathered while a
// stream passes its children: a value element holds one text or CDATA section, or
// nothing; any other content (child elements, a comment, several nodes) makes it no value.
class TChildTexts {
 public:
  // AParentDepth: the depth of the element whose children are read. Names given twice
  // count once.
  TChildTexts(int AParentDepth, const std::vector<std::string>& ANames) : FParentDepth(AParentDepth) {
    for (const std::string& Name : ANames) {
      if (Find(Name)) continue;
      FSlots.emplace_back().Name = Name;
    }
  }

  // Forgets what was read, for the next element of the same kind.
  void Reset() {
    for (TSlot& Slot : FSlots) {
      Slot.Seen = false;
      Slot.Value = true;
      Slot.Nodes = 0;
      Slot.Text.clear();
    }
    FReading = nullptr;
  }

  // Takes every node the stream meets while the element is open, its end tag included.
  void Visit(const TXmlStreamReader& AReader) {
    const int Depth = AReader.Depth();
    if (Depth == FParentDepth + 1) {
      FReading = nullptr;  // any node at the children's level ends the child read before it
      if (AReader.IsElement()) StartChild(AReader.Name());
    } else if (Depth == FParentDepth + 2 && FReading != nullptr && AReader.StartsNode()) {
      if (++FReading->Nodes == 1 && AReader.IsText()) {
        FReading->Text = AReader.Text();
      } else {
        FReading->Value = false;
      }
    } else if (Depth <= FParentDepth) {
      FReading = nullptr;
    }
  }

  // As the tree reads a value: true with its text, "" when there is no such child; false
  // when it holds anything but one text.
  bool Value(std::string_view AName, std::string& AText) const {
    AText.clear();
    const TSlot* Slot = Find(AName);
    if (Slot == nullptr || !Slot->Seen) return true;
    if (!Slot->Value) return false;
    AText = Slot->Text;
    return true;
  }
  // Whether the child AName has been read to its end (or will never be: the element ended).
  bool Seen(std::string_view AName) const {
    const TSlot* Slot = Find(AName);
    return Slot != nullptr && Slot->Seen && Slot != FReading;
  }

 private:
  struct TSlot {
    std::string Name;
    bool Seen = false;
    bool Value = true;
    int Nodes = 0;
    std::string Text;
  };

  void StartChild(std::string_view AName) {
    for (TSlot& Slot : FSlots) {
      if (Slot.Name == AName) {
        if (!Slot.Seen) {
          Slot.Seen = true;
          FReading = &Slot;
        }
        return;
      }
    }
  }
  const TSlot* Find(std::string_view AName) const {
    for (const TSlot& Slot : FSlots) {
      if (Slot.Name == AName) return &Slot;
    }
    return nullptr;
  }

  int FParentDepth;
  std::vector<TSlot> FSlots;
  TSlot* FReading = nullptr;
};

// The depths of the reader in a batch file: root element 0, materials 1, their PARTS 2,
// parts 3.
constexpr int MaterialDepth = 1;
constexpr int PartsDepth = 2;
constexpr int PartDepth = 3;

constexpr const char* HaveOrientationName = "HAVEORIENTATION";

// The part's value elements, in the order the record is read from them.
const std::vector<std::string> PartValueNames = {
    "RESULTX",     "RESULTY",     "LEFTEDGES",    "RIGHTEDGES",    "TOPEDGES",       "BOTTOMEDGES",
    "LEFTEDGESTH", "RIGHTEDGESTH", "TOPEDGESTH", "BOTTOMEDGESTH", "ORIENTATIONXYN",
};

std::vector<std::string> Joined(const std::vector<std::string>& AFirst, const std::vector<std::string>& ASecond) {
  std::vector<std::string> Names = AFirst;
  Names.insert(Names.end(), ASecond.begin(), ASecond.end());
  return Names;
}

std::string OrientationOf(const std::string& AText) {
  if (AText.empty()) return "N";
  std::string First = SplitCodePoints(AText).front();
  if (First.size() == 1) First[0] = AsciiUpper(First[0]);
  return First;
}

enum class TPartRead { Counts, DoesNotCount, Invalid };

// The part's own values into ARecord; its material's grain is read apart, since the
// material's HAVEORIENTATION may follow its parts in the file.
TPartRead ReadPart(const TChildTexts& APart, TPartSchemeParams& ARecord) {
  std::string XText, YText, Orientation;
  std::string* const Targets[] = {&XText,
                                  &YText,
                                  &ARecord.EdgeLeft,
                                  &ARecord.EdgeRight,
                                  &ARecord.EdgeTop,
                                  &ARecord.EdgeBottom,
                                  &ARecord.EdgeThLeft,
                                  &ARecord.EdgeThRight,
                                  &ARecord.EdgeThTop,
                                  &ARecord.EdgeThBottom,
                                  &Orientation};
  for (size_t I = 0; I < PartValueNames.size(); ++I) {
    if (!APart.Value(PartValueNames[I], *Targets[I])) return TPartRead::Invalid;
  }
  ARecord.X = DimensionToNumber(XText);
  ARecord.Y = DimensionToNumber(YText);
  ARecord.PaternOrientation = OrientationOf(Orientation);
  return ARecord.X > 0 && ARecord.Y > 0 ? TPartRead::Counts : TPartRead::DoesNotCount;
}

// False when the material's HAVEORIENTATION is no value.
bool ReadGrain(const TChildTexts& AMaterial, TPartSchemeParams& ARecord) {
  std::string HaveOrientation;
  if (!AMaterial.Value(HaveOrientationName, HaveOrientation)) return false;
  ARecord.MatHaveOrientation = !HaveOrientation.empty() && HaveOrientation[0] == '1';
  return true;
}

// The search of one batch file as a stream, dispatched by depth as the index's walk is:
// the first MAT child of the root with the material id, in it each PARTS child, in that
// each PART child with the part id, until a part counts. The file is read to its end all
// the same, so that a file broken anywhere reads as broken, and the texts a page may show
// are gathered on the way.
class TBatchWalk {
 public:
  TBatchWalk(const TPartRef& AIds, const TPartTextNames& ANames)
      : FIds(AIds),
        FBatch(MaterialDepth - 1, ANames.Batch),
        FMaterial(MaterialDepth, Joined({HaveOrientationName}, ANames.Material)),
        FPart(PartDepth, Joined(PartValueNames, ANames.Part)) {}

  void Visit(const TXmlStreamReader& AReader);
  // After the last node: whether a part counts, its record in ARecord.
  bool Found(TPartSchemeParams& ARecord);
  const TChildTexts& Texts(TBatchPart::TLevel ALevel) const {
    return ALevel == TBatchPart::TLevel::Batch ? FBatch : ALevel == TBatchPart::TLevel::Material ? FMaterial : FPart;
  }

 private:
  // Held: a part that counts waits for its material's HAVEORIENTATION, which may yet make
  // the read fail. Invalid: a value that is no value; the part cannot be read.
  enum class TPhase { Searching, Held, Found, Invalid };

  void EndPart();
  void EndMaterial();

  const TPartRef& FIds;
  TChildTexts FBatch, FMaterial, FPart;
  bool FInMaterial = false, FInParts = false, FInPart = false;
  bool FPartBeforeGrain = false;  // a part of this material was read before its grain was known
  TPhase FPhase = TPhase::Searching;
  TPartSchemeParams FRecord;
};

// A node at a level ends what was open at that level and below it (its end tag, a sibling).
void TBatchWalk::Visit(const TXmlStreamReader& AReader) {
  const int Depth = AReader.Depth();
  if (FInPart && Depth <= PartDepth) EndPart();
  if (FInParts && Depth <= PartsDepth) FInParts = false;
  if (FInMaterial && Depth <= MaterialDepth) EndMaterial();
  if (FPhase == TPhase::Invalid) return;
  FBatch.Visit(AReader);
  if (FInMaterial) FMaterial.Visit(AReader);
  if (FInPart) FPart.Visit(AReader);
  if (FPhase != TPhase::Searching || !AReader.IsElement()) return;
  if (Depth == MaterialDepth && XmlNameIs(AReader.Name(), "MAT") && AReader.AttributeIs("ID", FIds.MatID)) {
    FInMaterial = true;
    FPartBeforeGrain = false;
    FMaterial.Reset();
  } else if (Depth == PartsDepth && FInMaterial && XmlNameIs(AReader.Name(), "PARTS")) {
    FInParts = true;
  } else if (Depth == PartDepth && FInParts && XmlNameIs(AReader.Name(), "PART") &&
             AReader.AttributeIs("ID", FIds.PartID)) {
    FInPart = true;
    FPart.Reset();
  }
}

void TBatchWalk::EndPart() {
  FInPart = false;
  const TPartRead Read = ReadPart(FPart, FRecord);
  if (Read == TPartRead::Invalid) {
    FPhase = TPhase::Invalid;
  } else if (!FMaterial.Seen(HaveOrientationName)) {
    FPartBeforeGrain = true;
    if (Read == TPartRead::Counts) FPhase = TPhase::Held;
  } else if (!ReadGrain(FMaterial, FRecord)) {
    FPhase = TPhase::Invalid;
  } else if (Read == TPartRead::Counts) {
    FPhase = TPhase::Found;
  }
}

// A part read before the material's grain was known is decided now: the grain, missing
// or not, is known.
void TBatchWalk::EndMaterial() {
  FInMaterial = FInParts = false;
  if (!FPartBeforeGrain || FPhase == TPhase::Invalid) return;
  if (!ReadGrain(FMaterial, FRecord)) {
    FPhase = TPhase::Invalid;
  } else if (FPhase == TPhase::Held) {
    FPhase = TPhase::Found;
  }
}

bool TBatchWalk::Found(TPartSchemeParams& ARecord) {
  if (FInPart) EndPart();
  if (FInMaterial) EndMaterial();
  if (FPhase != TPhase::Found) return false;
  ARecord = FRecord;
  return true;
}

std::string BatchFileShown(const std::string& AXMLDataDir, const std::string& ABatchNumber) {
  return AXMLDataDir + "production" + PathDelimiter + "batches" + PathDelimiter + ABatchNumber + ".xml";
}

// Opened below the XML data directory, so that no link leads out of it.
TOpenedFile OpenBatchFile(const std::string& AXMLDataDir, const std::string& ABatchNumber) {
  return OpenFileBeneath(AXMLDataDir, "production/batches/" + ABatchNumber + ".xml");
}

// Reads AFile, the batch file of AIds, through AWalk (and AWatcher, when given, sees every
// byte); false when it cannot be read to its end.
bool ReadBatchFile(const std::string& AXMLDataDir, const TPartRef& AIds, TOpenedFile File, TBatchWalk& AWalk,
                   const TBatchReadObserver& AObserver, TXmlInputWatcher* AWatcher) {
  TBatchFileReading Reading;
  Reading.Path = BatchFileShown(AXMLDataDir, AIds.BatchNumber);
  Reading.Size = File.Size();
  Reading.ModifiedTime = File.ModifiedTime();
  TXmlStreamReader Reader;
  if (!Reader.Open(std::move(File), AWatcher)) {
    if (AObserver) AObserver(Reading);
    return false;
  }
  TXmlReadResult Result;
  while ((Result = Reader.Read()) == TXmlReadResult::Node) AWalk.Visit(Reader);
  Reading.Outcome = TBatchFileReading::TOutcome::Read;
  if (Result == TXmlReadResult::Error) {
    Reading.Outcome =
        Reader.BeganAsXml() ? TBatchFileReading::TOutcome::NotWellFormed : TBatchFileReading::TOutcome::NotXml;
    Reading.Fault = Reader.Fault();
  }
  if (AObserver) AObserver(Reading);
  return Result == TXmlReadResult::End;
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

namespace {

// Reads the batch file as it was opened into AYield.
void ReadYield(const std::string& AXMLDataDir, const TPartRef& AIds, const TPartTextNames& ANames, TOpenedFile AFile,
               const TBatchReadObserver& AObserver, TBatchPartYield& AYield, TXmlInputWatcher* AWatcher = nullptr) {
  TBatchWalk Walk(AIds, ANames);
  if (!ReadBatchFile(AXMLDataDir, AIds, std::move(AFile), Walk, AObserver, AWatcher) || !Walk.Found(AYield.Record)) {
    AYield.Record = TPartSchemeParams();
    return;
  }
  AYield.Found = true;
  const std::pair<TBatchPart::TLevel, const std::vector<std::string>*> Levels[] = {
      {TBatchPart::TLevel::Batch, &ANames.Batch},
      {TBatchPart::TLevel::Material, &ANames.Material},
      {TBatchPart::TLevel::Part, &ANames.Part}};
  for (const auto& [Level, Names] : Levels) {
    for (const std::string& Name : *Names) {
      std::string Text;
      if (!Walk.Texts(Level).Value(Name, Text)) Text.clear();
      AYield.Texts[static_cast<int>(Level)].emplace_back(Name, std::move(Text));
    }
  }
}

}  // namespace

bool TBatchPart::Find(TPartsFinderLookups& AIndex, const TPartRef& ARef, const TPartTextNames& ANames) {
  FYield = TBatchPartYield();
  TPartRef Ids;
  if (!ResolvePartIds(AIndex, ARef, Ids) || !IsPlainFileName(Ids.BatchNumber)) return false;
  const std::string& Dir = AIndex.XMLDataDir();
  TOpenedFile File = OpenBatchFile(Dir, Ids.BatchNumber);
  TPartsFinderKeeper* const Keeper = AIndex.Keeper();
  TFileIdentity Identity;
  if (Keeper == nullptr || !File || !Keeper->Batches().Rule().IdentityOf(File, Identity)) {
    ReadYield(Dir, Ids, ANames, std::move(File), FObserver, FYield);
    return FYield.Found;
  }
  TBatchPartsKeeper& Batches = Keeper->Batches();
  const std::string Key = TBatchPartsKeeper::KeyOf(Ids, ANames);
  if (const std::shared_ptr<const TBatchPartYield> Kept = Batches.Find(Key, File, Identity)) {
    FYield = *Kept;
    return FYield.Found;
  }
  TKeptFileReading Reading(Batches.Rule(), File, Identity);
  bool WellFormed = false;
  ReadYield(Dir, Ids, ANames, std::move(File), [&](const TBatchFileReading& ARead) {
    WellFormed = ARead.Outcome == TBatchFileReading::TOutcome::Read;
    if (FObserver) FObserver(ARead);
  }, FYield, Reading.Watcher());
  TReadFileState State;
  if (WellFormed && Reading.End(OpenBatchFile(Dir, Ids.BatchNumber), State)) Batches.Keep(Key, FYield, State);
  return FYield.Found;
}

std::string TBatchPart::ChildText(TLevel ALevel, std::string_view AName) const {
  for (const auto& [Name, Text] : FYield.Texts[static_cast<int>(ALevel)]) {
    if (Name == AName) return Text;
  }
  return {};
}

bool ReadPartSchemeParams(const std::string& AXMLDataDir, const TPartRef* ARef, TPartSchemeParams& ARecord) {
  ARecord = TPartSchemeParams();
  if (ARef == nullptr) return false;
  TPartsFinderLookups Index(AXMLDataDir);
  TBatchPart Part;
  if (!Part.Find(Index, *ARef)) return false;
  ARecord = Part.Record();
  return true;
}
