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
  const TPartRef* Ref = &ALookups.PartRefOfParams(AParams);
  if (Ref->BatchNumber.empty() || Ref->MatID.empty() || Ref->PartID.empty()) {
    LookUpPart(AParams, ALookups.Index());
    Ref = &ALookups.PartRefOfParams(AParams);
  }
  const TBatchPart* Part = ALookups.BatchPart(*Ref);
  return Part ? Part->ChildText(AField.Level, AElement) : std::string();
}

// A placeholder's name as the page writes it between "<%brnr=" and "%>", read once: blanks
// around it dropped, upper-cased, and what kind of name it is.
struct TPlaceholderName {
  std::string Upper;
  bool Lookup = false;                 // a name whose parameter the index fills
  const TPartField* Field = nullptr;   // a "PART.", "MAT." or "BATCH." name
  std::string Element;                 // its element name, after the prefix
};

TPlaceholderName PlaceholderNameOf(std::string_view ARawName) {
  TPlaceholderName Name;
  Name.Upper = UpperCase(TrimBlanks(ARawName));
  Name.Lookup = IsLookupName(Name.Upper);
  Name.Field = PartFieldOf(Name.Upper);
  if (Name.Field) Name.Element = Name.Upper.substr(Name.Field->Prefix.size());
  return Name;
}

// The value shown for the placeholder AName.
std::string PlaceholderValue(const TPlaceholderName& AName, TParamList& AParams, TPageLookups& ALookups) {
  if (ALookups.Extension) {
    if (std::optional<std::string> Own = ALookups.Extension->Value(AName.Upper, AParams, ALookups)) {
      return std::move(*Own);
    }
  }
  if (AName.Lookup || AName.Field) SettleScannedCodes(AParams, ALookups);
  std::string Value = AParams.Value(AName.Upper);
  if (AName.Lookup && Value.empty()) {
    LookUpPart(AParams, ALookups.Index());
    Value = AParams.Value(AName.Upper);
  }
  if (Value.empty() && AName.Field) Value = PartFieldValue(*AName.Field, AName.Element, AParams, ALookups);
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

// The child elements AName names for the batch file: it is read once, and only the texts of
// the page's "PART.", "MAT." and "BATCH." placeholders are kept.
void AddTextName(TPartTextNames& ANames, const TPlaceholderName& AName) {
  if (AName.Field == nullptr) return;
  std::vector<std::string>& Level = AName.Field->Level == TBatchPart::TLevel::Batch      ? ANames.Batch
                                    : AName.Field->Level == TBatchPart::TLevel::Material ? ANames.Material
                                                                                          : ANames.Part;
  Level.push_back(AName.Element);
}

}  // namespace

// One line of the page: its text, and each closed placeholder with the text before it,
// as offsets into the text.
struct TPageTemplate::TLine {
  struct TSlot {
    size_t BeforeAt = 0, BeforeSize = 0;
    TPlaceholderName Name;
  };
  std::string Text;
  std::vector<TSlot> Slots;
  size_t RestAt = 0;  // the text after the last placeholder
};

TPageTemplate::TPageTemplate(std::vector<std::string> ALines) {
  FLines.resize(ALines.size());
  for (size_t I = 0; I < ALines.size(); ++I) {
    TLine& Line = FLines[I];
    Line.Text = std::move(ALines[I]);
    FTextSize += Line.Text.size() + 2;
    if (Line.Text.find(PlaceholderOpen) == std::string::npos) continue;
    const std::string_view Text = Line.Text;
    const std::string_view Rest = WalkPlaceholders(Text, [&](std::string_view ABefore, std::string_view ARawName) {
      Line.Slots.push_back({static_cast<size_t>(ABefore.data() - Text.data()), ABefore.size(),
                            PlaceholderNameOf(ARawName)});
      AddTextName(FTextNames, Line.Slots.back().Name);
    });
    Line.RestAt = static_cast<size_t>(Rest.data() - Text.data());
    FPlaceholderCount += static_cast<int>(Line.Slots.size());
  }
}

TPageTemplate::~TPageTemplate() = default;

void TPageTemplate::AppendExpanded(const TLine& ALine, TParamList& AParams, TPageLookups& ALookups,
                                   std::string& AOutput) const {
  for (const TLine::TSlot& Slot : ALine.Slots) {
    AOutput.append(ALine.Text, Slot.BeforeAt, Slot.BeforeSize);
    AOutput += PlaceholderValue(Slot.Name, AParams, ALookups);
  }
  AOutput.append(ALine.Text, ALine.RestAt, std::string::npos);
}

std::string TPageTemplate::ExpandedText(TIdHTTPRequestInfo& ARequestInfo, TPageLookups& ALookups) const {
  ALookups.ShowTexts(FTextNames);
  std::string Text;
  Text.reserve(FTextSize + FTextSize / 4);
  for (const TLine& Line : FLines) {
    AppendExpanded(Line, ARequestInfo.Params, ALookups, Text);
    Text += "\r\n";
  }
  return Text;
}

void TPageTemplate::ExpandLines(std::vector<std::string>& ALines, TIdHTTPRequestInfo& ARequestInfo,
                                TPageLookups& ALookups) const {
  ALookups.ShowTexts(FTextNames);
  for (size_t I = 0; I < FLines.size() && I < ALines.size(); ++I) {
    if (FLines[I].Slots.empty()) continue;
    std::string Output;
    AppendExpanded(FLines[I], ARequestInfo.Params, ALookups, Output);
    ALines[I] = std::move(Output);
  }
}

const TBatchPart* TPageLookups::BatchPart(const TPartRef& ARef) {
  if (FBatchPartRef != ARef) {
    FBatchPartRef = ARef;
    ++FBatchFileReads;
    FBatchPartFound = FBatchPart.Find(FIndex, ARef, FTextNames);
  }
  return FBatchPartFound ? &FBatchPart : nullptr;
}

const TPartRef& TPageLookups::PartRefOfParams(const TParamList& AParams) {
  if (!FRefRead || AParams.Lines != FRefParams) {
    FRefOfParams = PartRefOf(AParams);
    FRefParams = AParams.Lines;
    FRefRead = true;
  }
  return FRefOfParams;
}

int ExpandTemplate(std::vector<std::string>& ALines, TIdHTTPRequestInfo& ARequestInfo, TPageLookups& ALookups) {
  const TPageTemplate Template(ALines);
  Template.ExpandLines(ALines, ARequestInfo, ALookups);
  return Template.PlaceholderCount();
}

bool FillPartParams(TParamList& AParams, TPageLookups& ALookups) {
  // A code scanned with extra characters is taken as the page takes it.
  SettleScannedCodes(AParams, ALookups);
  return LookUpPart(AParams, ALookups.Index());
}
