// Raw request bytes through the server's own parser into the request record, then through
// the request handler over a small web root and XML data directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "http/request_router_testing.h"
#include "platform/http/http_wire_testing.h"

namespace {

// Lies beside the roots: no request may ever get it back.
constexpr std::string_view OutsideMarker = "<outside-the-roots/>";

const TServingConfig& Roots() {
  static const TServingConfig Result = [] {
    const std::string& Dir = FuzzDir();
    WriteFuzzFile(Dir + "secret.htm", OutsideMarker);
    WriteFuzzFile(Dir + "www/secret.htm", "in the web root");
    WriteFuzzFile(Dir + "www/index.htm",
                  "<p><%brnr=PartBC%> <%brnr= BatchNumber %>/<%brnr=MatID%>/<%brnr=PartID%></p>\r\n"
                  "<a href=\"?PartID=<%brnr=PrevPartID%>\">&lt;</a><%brnr=NextPartID%><%brnr=Lang");
    WriteFuzzFile(Dir + "www/docs/page.htm", "<%brnr=Lang%>\n");
    WriteFuzzFile(Dir + "www/style.css", "p { margin: 0 }\n");
    WriteFuzzFile(Dir + "xml/production/partsfinder.xml", FuzzPartsIndex);
    WriteFuzzFile(Dir + "xml/production/batches/B1.xml", FuzzBatchFile);
    TServingConfig Roots;
    Roots.WWWRootDir = Dir + "www/";
    Roots.XMLDataDir = Dir + "xml/";
    return Roots;
  }();
  return Result;
}

std::string Body(const TIdHTTPResponseInfo& AResponse) {
  if (!AResponse.ContentText.empty() || !AResponse.ContentStream) return AResponse.ContentText;
  std::string Bytes(static_cast<size_t>(AResponse.ContentStream->Size()), '\0');
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const size_t Read = AResponse.ContentStream->ReadAt(Done, Bytes.data() + Done, Bytes.size() - Done);
    if (Read == 0) break;
    Done += Read;
  }
  return Bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Roots();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TIdHTTPRequestInfo Request;
  const TRequestReadResult Read =
      ReadRequestFromBytes(std::string_view(reinterpret_cast<const char*>(AData), ASize), Request);
  if (!Read.Complete) {
    FUZZ_CHECK(Read.ErrorStatus == 0 || Read.ErrorStatus == 400 || Read.ErrorStatus == 413 ||
               Read.ErrorStatus == 431);
    return 0;
  }
  TIdHTTPResponseInfo Response;
  AnswerAtOnce(TRequestRouter(Roots()), Request, Response);
  FUZZ_CHECK(Response.ResponseNo == 200 || Response.ResponseNo == 404);
  // Request values are shown escaped, so the marker's "<" can only come from the file.
  FUZZ_CHECK(Body(Response).find(OutsideMarker) == std::string::npos);
  return 0;
}
