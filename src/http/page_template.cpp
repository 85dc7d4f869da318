#include "http/page_template.h"

#include <string_view>
#include <utility>

#include "http/html_escape.h"
#include "http/part_params.h"
#include "platform/text/text_trimming.h"
#include "platform/text/unicode_text.h"
#include "production/parts_finder_index.h"

namespace {

constexpr std::string_view PlaceholderOpen = "<%brnr=";
constexpr std::string_view PlaceholderClose = "%>";
// Names whose parameters the parts finder index can fill; membership is "|" + name + "|".
constexpr std::string_view LookupNames = "|BATCHNUMBER|MATID|PARTBC|PARTID|PREVPARTID|NEXTPARTID|";

bool IsLookupName(const std::string& AName) {
  return LookupNames.find("|" + AName + "|") != std::string_view::npos;
}

// Parameters given in the request, or filled earlier on the page, are never overwritten.
void FillIfEmpty(TParamList& AParams, std::string_view AName, const std::string& AValue) {
  if (!AValue.empty() && AParams.Value(AName).empty()) AParams.SetValue(AName, AValue);
}

bool LookUpPart(TParamList& AParams, TPartsFinderLookups& AIndex) {
  const std::string GivenBarcode = AParams.Value("PartBC");
  TPartsFinderResult Found;
  if (!GivenBarcode.empty()) {
    Found = AIndex.FindPartByBarcode(GivenBarcode);
    if (!Found.Found) return false;
    FillIfEmpty(AParams, "BatchNumber", Found.BatchNumber);
    FillIfEmpty(AParams, "MatID", Found.MatID);
    FillIfEmpty(AParams, "PartID", Found.PartID);
  } else {
    Found = AIndex.FindPartByIDs(AParams.Value("BatchNumber"), AParams.Value("MatID"), AParams.Value("PartID"));
    if (!Found.Found) return false;
    FillIfEmpty(AParams, "PartID", Found.PartID);
    FillIfEmpty(AParams, "PartBC", Found.Barcode);
  }
  FillIfEmpty(AParams, "PrevPartID", Found.PrevPartID);
  FillIfEmpty(AParams, "NextPartID", Found.NextPartID);
  return true;
}

// Whether the page's look-up finds a part for ARef: by its barcode when it has one, else by
// its ids.
bool FindsPart(TPartsFinderLookups& AIndex, const TPartRef& ARef) {
  if (!ARef.PartBC.empty()) return AIndex.FindPartByBarcode(ARef.PartBC).Found;
  return AIndex.FindPartByIDs(ARef.BatchNumber, ARef.MatID, ARef.PartID).Found;
}

// Codes that find nothing as given but do once cleaned of what a barcode reader adds around
// them are taken as cleaned, for the whole page: its look-ups, its part fields and the
// parameters it shows. Asked once per page, before its first look-up; a clean request
// asks the index nothing more.
void SettleScannedCodes(TParamList& AParams, TPageLookups& ALookups) {
  if (!ALookups.BeginScanCheck()) return;
  const TPartRef Given = PartRefOf(AParams);
  const TPartRef Cleaned = CleanedRef(Given);
  if (Cleaned == Given || FindsPart(ALookups.Index(), Given) || !FindsPart(ALookups.Index(), Cleaned)) return;
  const std::pair<std::string_view, const std::string TPartRef::*> Fields[] = {
      {"BatchNumber", &TPartRef::BatchNumber},
      {"MatID", &TPartRef::MatID},
      {"PartID", &TPartRef::PartID},
      {"PartBC", &TPartRef::PartBC},
  };
  for (const auto& [Name, Field] : Fields) {
    if (Given.*Field != Cleaned.*Field) AParams.SetValue(Name, Cleaned.*Field);
  }
}

// "PART.", "MAT." and "BATCH." name a child element of the part, its material or its
// batch file's root element.
struct TPartField {
  std::string_view Prefix;
  TBatchPart::TLevel Level;
};
constexpr TPartField PartFields[] = {
    {"PART.", TBatchPart::TLevel::Part},
    {"MAT.", TBatchPart::TLevel::Material},
    {"BATCH.", TBatchPart::TLevel::Batch},
};

const TPartField* PartFieldOf(std::string_view AName) {
  for (const TPartField& Field : PartFields) {
    if (AName.starts_with(Field.Prefix)) return &Field;
  }
  return nullptr;
}

// The part is the one the page's picture shows: named by the page's ids, which the index
// fills first where they are missing, as a look-up placeholder would.
std::string PartFieldValue(const TPartField& AField, std::string_view AElement, TParamList& AParams,
                           TPageLookups& ALookups) {
  TPartRef Ref = PartRefOf(AParams);
  if (Ref.BatchNumber.empty() || Ref.MatID.empty() || Ref.PartID.empty()) {
    LookUpPart(AParams, ALookups.Index());
    Ref = PartRefOf(AParams);
  }
  const TBatchPart* Part = ALookups.BatchPart(Ref);
  return Part ? Part->ChildText(AField.Level, AElement) : std::string();
}

// The value shown for the placeholder name between "<%brnr=" and "%>".
std::string PlaceholderValue(std::string_view ARawName, TParamList& AParams, TPageLookups& ALookups) {
  const std::string Name = UpperCase(TrimBlanks(ARawName));
  if (ALookups.Extension) {
    if (std::optional<std::string> Own = ALookups.Extension->Value(Name, AParams, ALookups)) return std::move(*Own);
  }
  const TPartField* Field = PartFieldOf(Name);
  if (IsLookupName(Name) || Field) SettleScannedCodes(AParams, ALookups);
  if (IsLookupName(Name) && AParams.Value(Name).empty()) LookUpPart(AParams, ALookups.Index());
  std::string Value = AParams.Value(Name);
  if (Value.empty() && Field) {
    Value = PartFieldValue(*Field, std::string_view(Name).substr(Field->Prefix.size()), AParams, ALookups);
  }
  return HtmlEscape(Value);
}

// Calls AVisit(ABefore, ARawName) for each closed placeholder of ALine in order, ABefore
// being the text since the one before it, and answers the rest of the line: the text
// after the last, or from an unclosed placeholder on, which ends the line's scan.
template <typename TVisit>
std::string_view WalkPlaceholders(std::string_view ALine, TVisit AVisit) {
  size_t Open;
  while ((Open = ALine.find(PlaceholderOpen)) != std::string_view::npos) {
    const size_t Close = ALine.find(PlaceholderClose, Open);
    if (Close == std::string_view::npos) break;
    const size_t NameAt = Open + PlaceholderOpen.size();
    AVisit(ALine.substr(0, Open), ALine.substr(NameAt, Close - NameAt));
    ALine.remove_prefix(Close + PlaceholderClose.size());
  }
  return ALine;
}

// Replaces the closed placeholders of one line.
int ExpandLine(std::string& ALine, TParamList& AParams, TPageLookups& ALookups) {
  int Count = 0;
  std::string Output;
  const std::string_view Rest = WalkPlaceholders(ALine, [&](std::string_view ABefore, std::string_view ARawName) {
    Output += ABefore;
    Output += PlaceholderValue(ARawName, AParams, ALookups);
    ++Count;
  });
  Output += Rest;
  ALine = std::move(Output);
  return Count;
}

// The child elements the page's "PART.", "MAT." and "BATCH." placeholders name: the batch
// file is read once, and only their texts are kept.
TPartTextNames PartTextNamesOf(const std::vector<std::string>& ALines) {
  TPartTextNames Names;
  for (const std::string& Line : ALines) {
    if (Line.find(PlaceholderOpen) == std::string::npos) continue;
    WalkPlaceholders(Line, [&Names](std::string_view, std::string_view ARawName) {
      const std::string Name = UpperCase(TrimBlanks(ARawName));
      const TPartField* Field = PartFieldOf(Name);
      if (Field == nullptr) return;
      std::vector<std::string>& Level = Field->Level == TBatchPart::TLevel::Batch      ? Names.Batch
                                        : Field->Level == TBatchPart::TLevel::Material ? Names.Material
                                                                                       : Names.Part;
      Level.push_back(Name.substr(Field->Prefix.size()));
    });
  }
  return Names;
}

}  // namespace

const TBatchPart* TPageLookups::BatchPart(const TPartRef& ARef) {
  if (FBatchPartRef != ARef) {
    FBatchPartRef = ARef;
    ++FBatchFileReads;
    FBatchPartFound = FBatchPart.Find(FIndex, ARef, FTextNames);
  }
  return FBatchPartFound ? &FBatchPart : nullptr;
}

int ExpandTemplate(std::vector<std::string>& ALines, TIdHTTPRequestInfo& ARequestInfo, TPageLookups& ALookups) {
  ALookups.ShowTexts(PartTextNamesOf(ALines));
  int Count = 0;
  for (std::string& Line : ALines) {
    if (Line.find(PlaceholderOpen) != std::string::npos) Count += ExpandLine(Line, ARequestInfo.Params, ALookups);
  }
  return Count;
}

bool FillPartParams(TParamList& AParams, TPageLookups& ALookups) {
  // A code scanned with extra characters is taken as the page takes it.
  SettleScannedCodes(AParams, ALookups);
  return LookUpPart(AParams, ALookups.Index());
}
