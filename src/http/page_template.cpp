#include "http/page_template.h"

#include <string_view>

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
  if (IsLookupName(Name) && AParams.Value(Name).empty()) LookUpPart(AParams, ALookups.Index());
  std::string Value = AParams.Value(Name);
  const TPartField* Field = PartFieldOf(Name);
  if (Value.empty() && Field) {
    Value = PartFieldValue(*Field, std::string_view(Name).substr(Field->Prefix.size()), AParams, ALookups);
  }
  return HtmlEscape(Value);
}

// Replaces the closed placeholders of one line; an unclosed one ends the line's scan.
int ExpandLine(std::string& ALine, TParamList& AParams, TPageLookups& ALookups) {
  int Count = 0;
  std::string Output;
  std::string_view Rest = ALine;
  size_t Open;
  while ((Open = Rest.find(PlaceholderOpen)) != std::string_view::npos) {
    Output += Rest.substr(0, Open);
    Rest.remove_prefix(Open);
    const size_t Close = Rest.find(PlaceholderClose);
    if (Close == std::string_view::npos) break;
    const std::string_view RawName = Rest.substr(PlaceholderOpen.size(), Close - PlaceholderOpen.size());
    Output += PlaceholderValue(RawName, AParams, ALookups);
    ++Count;
    Rest.remove_prefix(Close + PlaceholderClose.size());
  }
  Output += Rest;
  ALine = std::move(Output);
  return Count;
}

}  // namespace

const TBatchPart* TPageLookups::BatchPart(const TPartRef& ARef) {
  if (FBatchPartRef != ARef) {
    FBatchPartRef = ARef;
    ++FBatchFileReads;
    FBatchPartFound = FBatchPart.Find(FIndex, ARef);
  }
  return FBatchPartFound ? &FBatchPart : nullptr;
}

int ExpandTemplate(std::vector<std::string>& ALines, TIdHTTPRequestInfo& ARequestInfo, TPageLookups& ALookups) {
  int Count = 0;
  for (std::string& Line : ALines) {
    if (Line.find(PlaceholderOpen) != std::string::npos) Count += ExpandLine(Line, ARequestInfo.Params, ALookups);
  }
  return Count;
}

bool FillPartParams(TParamList& AParams, TPageLookups& ALookups) { return LookUpPart(AParams, ALookups.Index()); }

int ExpandTemplate(std::vector<std::string>& ALines, TIdHTTPRequestInfo& ARequestInfo, const std::string& AXMLDataDir) {
  TPageLookups Lookups(AXMLDataDir);
  return ExpandTemplate(ALines, ARequestInfo, Lookups);
}
