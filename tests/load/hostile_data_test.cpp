// Production data made to hold the server up, against the running server: named pipes in
// place of files, XML whose parsing would grow far beyond the file's size, compressed
// files, and edge texts far longer than a label. Each request answers, and answers as for
// a missing or broken file; ordinary files keep their answers.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "load_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string PageOfBC2 = "/index.htm?PartBC=BC2";
const std::string PictureOfPart2 = "/production/partscheme.png?BatchNumber=B1&MatID=1&PartID=2";

class HostileData : public LoadServer {
 protected:
  void SetUp() override {
    Folder.Write("web/index.htm", LookupPage);
    WriteProductionData(Folder, "data");
    StartServer();
  }
  fs::path Data(const std::string& AName) const { return Folder.Path() / "data" / AName; }
  void WriteIndex(const std::string& AContent) const { WriteFileBytes(Data("production/partsfinder.xml"), AContent); }
};

// An index of batch B1, material 1, with the given parts before the parts 2 and 3 of
// PartsFinderXml; ADoctype goes before the root element, AOnRoot into its start tag.
std::string IndexWith(const std::string& APartsBefore, const std::string& ADoctype = "",
                      const std::string& AOnRoot = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + ADoctype + "<PARTSFINDER" + AOnRoot +
         "><PRODBATCH NUMBER=\"B1\"><MAT ID=\"1\">" + APartsBefore +
         "<PART ID=\"1\" BC=\"BC1\"/><PART ID=\"2\" BC=\"BC2\"/><PART ID=\"3\" BC=\"BC3\"/>"
         "</MAT></PRODBATCH></PARTSFINDER>\n";
}

std::string Repeat(const std::string& AText, int ACount) {
  std::string Result;
  Result.reserve(AText.size() * static_cast<size_t>(ACount));
  for (int I = 0; I < ACount; ++I) Result += AText;
  return Result;
}

std::string Gzip(const std::string& ABytes) {
  z_stream Stream{};
  EXPECT_EQ(deflateInit2(&Stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string Packed(deflateBound(&Stream, static_cast<uLong>(ABytes.size())), '\0');
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ABytes.data()));
  Stream.avail_in = static_cast<uInt>(ABytes.size());
  Stream.next_out = reinterpret_cast<Bytef*>(Packed.data());
  Stream.avail_out = static_cast<uInt>(Packed.size());
  EXPECT_EQ(deflate(&Stream, Z_FINISH), Z_STREAM_END);
  Packed.resize(Stream.total_out);
  deflateEnd(&Stream);
  return Packed;
}

TEST_F(HostileData, NamedPipesReadAsMissingFiles) {
  fs::remove(Data("production/partsfinder.xml"));
  fs::remove(Data("production/batches/B1.xml"));
  for (const fs::path& Pipe : {Data("production/partsfinder.xml"), Data("production/batches/B1.xml"),
                               Data("pipe.xml"), Folder.Path() / "web/pipe.htm"}) {
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0) << Pipe;
  }
  // No writer ever comes: a blocking open would hold each request until the client gives up.
  EXPECT_EQ(HttpGet(Port, PageOfBC2).Body, EmptyPage);
  EXPECT_EQ(HttpGet(Port, PictureOfPart2).StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(HttpGet(Port, "/XMLDATA/pipe.xml").StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(HttpGet(Port, "/pipe.htm").StatusLine, "HTTP/1.1 404 Not Found");
}

TEST_F(HostileData, IndexesThatWouldGrowFarBeyondTheirSizeOrDeclareADocumentTypeAreNotWellFormed) {
  struct TCase {
    const char* Name;
    std::string Index;
    std::string Page;  // what the look-up of BC2 shows
  };
  // A 10 KB entity made of a thousand references to a 10-character one, used 4,000 times.
  const std::string TenKilobytes =
      "<!DOCTYPE PARTSFINDER [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY e \"" + Repeat("&a;", 1000) + "\">]>\n";
  std::string Attributes;
  for (int I = 0; I < 30000; ++I) Attributes += " a" + std::to_string(I) + "=\"\"";
  std::string Namespaces;
  for (int I = 0; I < 100; ++I) Namespaces += " xmlns:p" + std::to_string(I) + "=\"urn:" + std::to_string(I) + "\"";
  std::string Defaults = "<!DOCTYPE PARTSFINDER [<!ATTLIST PART";
  for (int I = 0; I < 100; ++I) Defaults += " d" + std::to_string(I) + " CDATA \"x\"";
  Defaults += ">]>\n";
  const std::vector<TCase> Cases = {
      {"ordinary index", IndexWith(""), FoundPage},
      {"a few namespaces", IndexWith("", "", " xmlns:x=\"urn:x\""), FoundPage},
      // A document type declaration is refused, however small.
      {"a small entity in a barcode",
       IndexWith("<PART ID=\"0\" BC=\"&e;\"/>", "<!DOCTYPE PARTSFINDER [<!ENTITY e \"BC0\">]>\n"), EmptyPage},
      {"a defaulted attribute",
       IndexWith("", "<!DOCTYPE PARTSFINDER [<!ATTLIST PART KIND CDATA \"panel\">]>\n"), EmptyPage},
      {"a 10 KB entity used 4,000 times", IndexWith(Repeat("<PART ID=\"0\" BC=\"&e;&e;&e;&e;&e;\"/>", 800), TenKilobytes),
       EmptyPage},
      {"an element with 30,000 attributes", IndexWith("<PART ID=\"0\"" + Attributes + "/>"), EmptyPage},
      {"100 namespace declarations", IndexWith("", "", Namespaces), EmptyPage},
      {"100 defaulted attributes", IndexWith("", Defaults), EmptyPage},
      {"an element inside an entity",
       IndexWith("&e;", "<!DOCTYPE PARTSFINDER [<!ENTITY e \"&#60;PART ID='9' BC='BC9'/>\">]>\n"), EmptyPage},
      {"a gzip-compressed index", Gzip(IndexWith(Repeat("<PART ID=\"0\" BC=\"0\"/>", 100000))), EmptyPage},
      {"an encoding whose markup hides in other bytes",
       "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n" + IndexWith("").substr(39), EmptyPage},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteIndex(Case.Index);
    EXPECT_EQ(HttpGet(Port, PageOfBC2).Body, Case.Page);
  }
}

TEST_F(HostileData, EdgeTextsFarLongerThanALabelAreDrawn) {
  struct TCase {
    const char* Name;
    std::string TopEdges;
  };
  std::string Marks = "W";
  for (int I = 0; I < 9000; ++I) Marks += "\xCC\x81";  // combining acute accents
  const std::vector<TCase> Cases = {
      {"100,000 characters in words", Repeat("Wi ", 33334)},
      {"100,000 characters in codes", Repeat("WW;", 33334)},
      {"100,000 characters in one word", Repeat("W", 100000)},
      {"9,000 combining marks", Repeat("W", 40) + Marks},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Batch = BatchXml();
    const std::string TopEdges = "<TOPEDGES>" + Case.TopEdges + "</TOPEDGES>";
    for (size_t At = Batch.find("<LEFTEDGES>"); At != std::string::npos; At = Batch.find("<LEFTEDGES>", At)) {
      Batch.insert(At, TopEdges);
      At += TopEdges.size() + 1;
    }
    WriteFileBytes(Data("production/batches/B1.xml"), Batch);
    const THttpReply Reply = HttpGet(Port, PictureOfPart2);
    EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(Reply.Body.substr(1, 3), "PNG");
  }
}

// The web root the build lays out holds the site, not the programs that made it.
TEST(BuiltWebRoot, HoldsTheSiteOnly) {
  const fs::path WebRoot = fs::path(ZIVAZU_BIN_DIR) / "WWWRoot";
  std::vector<std::string> Files;
  for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(WebRoot)) {
    if (!Entry.is_directory()) Files.push_back(fs::relative(Entry.path(), WebRoot).string());
  }
  std::sort(Files.begin(), Files.end());
  // The camera scanner's WebAssembly reader comes from the npm registry with its licences.
  const std::string Vendor = (fs::path("vendor") / "zxing-wasm").string() + static_cast<char>(fs::path::preferred_separator);
  EXPECT_EQ(Files, (std::vector<std::string>{"duvera.htm", "favicon.ico", "index.htm", "scanner.js", "stations.css",
                                             "stations.js", "vedouci.css", "vedouci.htm", "vedouci.js",
                                             Vendor + "LICENSE.txt", Vendor + "zxing-reader.js",
                                             Vendor + "zxing_reader.wasm", "zivazu.css", "zivazu.png"}));

  TTempDir Folder;
  THeadlessServer Server(Folder, WebRoot.string() + "/", Folder.Dir() + "data/");
  EXPECT_EQ(HttpGet(Server.Port(), "/zivazu.css").StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(HttpGet(Server.Port(), "/tools/draw_pictures.py").StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(Server.Stop(), 0);
}

}  // namespace
