// The request target of a request line, split and decoded into URI, QueryParams, Document
// and the parameter lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/http/http_request_info_parse.h"
#include "platform/text/unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view Target(reinterpret_cast<const char*>(AData), ASize);
  const TRequestTarget Split = SplitRequestTarget(Target);

  // URI and query are the raw target cut at its first "?".
  const size_t Question = Target.find('?');
  FUZZ_CHECK(Split.URI == Target.substr(0, Question));
  FUZZ_CHECK(Question == std::string_view::npos ? Split.QueryParams.empty()
                                                 : Split.QueryParams == Target.substr(Question + 1));
  // Every decoded text is UTF-8, whatever bytes or escapes came in.
  FUZZ_CHECK(IsValidUtf8(Split.Document));
  for (const std::string& Line : DecodeParamLines(Split.QueryParams)) FUZZ_CHECK(IsValidUtf8(Line));
  // Without a "%" there is nothing to decode.
  if (Target.find('%') == std::string_view::npos) FUZZ_CHECK(DecodeRequestText(Target) == SanitizeUtf8(Target));
  return 0;
}
