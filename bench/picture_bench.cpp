// Times one part picture made end to end (batch file read, drawing, PNG encoding) against
// encoding the same 420 x 420 picture alone with the same encoder settings.
// Prints lines "measurement|ours|floor|ratio" for scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "median_time.h"
#include "platform/graphics/graphics_png.h"
#include "scheme/part_scheme_image.h"

namespace {

// The material and part IDs here, 1 and 7, must agree with the reference built in main, and the
// file name B1.xml with its batch, or the read fails and the program ends with 1.
const char* BatchFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BATCH><MAT ID=\"1\"><HAVEORIENTATION>1</HAVEORIENTATION><PARTS>"
    "<PART ID=\"7\"><RESULTX>1200</RESULTX><RESULTY>600</RESULTY>"
    "<TOPEDGES>ABS 2 mm dub sukatý; ABS 0,5 mm bílá</TOPEDGES><BOTTOMEDGES>ABS 2 mm dub</BOTTOMEDGES>"
    "<LEFTEDGES>PVC 1 mm šedá</LEFTEDGES><RIGHTEDGES>ABS 2 mm dub sukatý;PVC 0,8 mm</RIGHTEDGES>"
    "<TOPEDGESTH>2</TOPEDGESTH><BOTTOMEDGESTH>2</BOTTOMEDGESTH><LEFTEDGESTH>1</LEFTEDGESTH>"
    "<RIGHTEDGESTH>0,8</RIGHTEDGESTH><ORIENTATIONXYN>X</ORIENTATIONXYN></PART></PARTS></MAT></BATCH>\n";

// Takes the values by copy, so sorting leaves the caller's order alone. Needs at least one value;
// 3, 1, 2 gives "2.00 (1.00–3.00)", the median and then the extremes.
std::string Stats(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  char Text[96];
  std::snprintf(Text, sizeof Text, "%.2f (%.2f–%.2f)", AValues[AValues.size() / 2], AValues.front(), AValues.back());
  return Text;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number reads as 0 and is raised to 1, so the result lists are never empty when
  // their middle element is taken.
  const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "zivazu-picture-bench";
  std::filesystem::create_directories(Dir / "production" / "batches");
  // The temporary stream closes at the end of this statement, so the whole file is written before
  // the first read.
  std::ofstream(Dir / "production" / "batches" / "B1.xml") << BatchFile;
  const std::string XMLDataDir = Dir.string() + "/";

  const TSchemeAssets* Assets = SchemeAssets();
  if (!Assets) return 1;
  const TPartRef Named{"B1", "1", "7", ""};
  TPartSchemeParams Part;
  if (!ReadPartSchemeParams(XMLDataDir, &Named, Part)) return 1;
  TBitmap Picture;
  // Drawn once outside the timing, so that the floor measures encoding only.
  DrawPartScheme(Part, *Assets, Picture);

  size_t PngSize = 0;
  std::vector<double> Ours, Floor, Ratios;
  for (int Round = 0; Round < Rounds; ++Round) {
    // Both medians are taken in the same round, so each ratio compares runs made close together in
    // time.
    const double Whole = MedianMs(200, [&] {
      TPartSchemeParams Read;
      // A failed read sets the size to 0, which the exit code reports if it was the last run.
      PngSize = ReadPartSchemeParams(XMLDataDir, &Named, Read) ? PartSchemePng(Read, *Assets).size() : 0;
    });
    const double Encode = MedianMs(200, [&] { EncodePng(Picture, PartSchemeTransparentColor); });
    Ours.push_back(Whole);
    Floor.push_back(Encode);
    Ratios.push_back(Whole / Encode);
  }
  std::filesystem::remove_all(Dir);
  std::sort(Ratios.begin(), Ratios.end());
  std::printf("part picture 1200 x 600 veneer, read + draw + encode, ms|%s|encode alone %s|%.2f\n",
              Stats(Ours).c_str(), Stats(Floor).c_str(), Ratios[Ratios.size() / 2]);
  std::printf("part picture size|%zu bytes||\n", PngSize);
  return PngSize > 0 ? 0 : 1;
}
