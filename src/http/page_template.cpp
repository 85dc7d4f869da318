#include "http/page_template.h"

#include <string_view>

#include "http/html_escape.h"
#include "platform/text/unicode_text.h"
#include "production/parts_finder_index.h"
#include "platform/text/text_trimming.h"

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

void LookUpPart(TParamList& AParams, const std::string& AXMLDataDir) {
  std::string BatchNumber, MatID, PartID, Barcode, PrevPartID, NextPartID;
  const std::string GivenBarcode = AParams.Value("PartBC");
  if (!GivenBarcode.empty()) {
    if (!FindPartByBarcode(AXMLDataDir, GivenBarcode, BatchNumber, MatID, PartID, PrevPartID, NextPartID)) return;
    FillIfEmpty(AParams, "BatchNumber", BatchNumber);
    FillIfEmpty(AParams, "MatID", MatID);
    FillIfEmpty(AParams, "PartID", PartID);
  } else {
    PartID = AParams.Value("PartID");
    if (!FindPartByIDs(AXMLDataDir, AParams.Value("BatchNumber"), AParams.Value("MatID"), PartID, Barcode,
                       PrevPartID, NextPartID)) {
      return;
    }
    FillIfEmpty(AParams, "PartID", PartID);
    FillIfEmpty(AParams, "PartBC", Barcode);
  }
  FillIfEmpty(AParams, "PrevPartID", PrevPartID);
  FillIfEmpty(AParams, "NextPartID", NextPartID);
}

// The value shown for the placeholder name between "<%brnr=" and "%>".
std::string PlaceholderValue(std::string_view ARawName, TIdHTTPRequestInfo& ARequestInfo,
                             const std::string& AXMLDataDir) {
  const std::string Name = UpperCase(TrimBlanks(ARawName));
  if (IsLookupName(Name) && ARequestInfo.Params.Value(Name).empty()) LookUpPart(ARequestInfo.Params, AXMLDataDir);
  return HtmlEscape(ARequestInfo.Params.Value(Name));
}

// Replaces the closed placeholders of one line; an unclosed one ends the line's scan.
int ExpandLine(std::string& ALine, TIdHTTPRequestInfo& ARequestInfo, const std::string& AXMLDataDir) {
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
    Output += PlaceholderValue(RawName, ARequestInfo, AXMLDataDir);
    ++Count;
    Rest.remove_prefix(Close + PlaceholderClose.size());
  }
  Output += Rest;
  ALine = std::move(Output);
  return Count;
}

}  // namespace

int ExpandTemplate(std::vector<std::string>& ALines, TIdHTTPRequestInfo& ARequestInfo, const std::string& AXMLDataDir) {
  int Count = 0;
  for (std::string& Line : ALines) {
    if (Line.find(PlaceholderOpen) != std::string::npos) Count += ExpandLine(Line, ARequestInfo, AXMLDataDir);
  }
  return Count;
}
