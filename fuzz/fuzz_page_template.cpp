// Page lines with placeholders expanded against request parameters, with look-ups in a
// small parts finder index. Input: the first line holds the parameter lines, separated by
// "&" and taken as they stand; the rest is the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "http/page_template.h"
#include "platform/text/unicode_text.h"

namespace {

const std::string& XMLDataDir() {
  static const std::string Dir = [] {
    WriteFuzzFile(FuzzDir() + "production/partsfinder.xml", FuzzPartsIndex);
    return FuzzDir();
  }();
  return Dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  XMLDataDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const auto [ParamLine, Page] = SplitFirstLine(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  TIdHTTPRequestInfo Request;
  if (!ParamLine.empty()) Request.Params.Lines = SplitAt(ParamLine, '&');
  const std::vector<std::string> Before = SplitLines(Page);
  std::vector<std::string> Lines = Before;

  TPageLookups Lookups(XMLDataDir());
  const int Count = ExpandTemplate(Lines, Request, Lookups);

  FUZZ_CHECK(Lines.size() == Before.size());
  FUZZ_CHECK(Count >= 0);
  if (Count == 0) FUZZ_CHECK(Lines == Before);
  return 0;
}
