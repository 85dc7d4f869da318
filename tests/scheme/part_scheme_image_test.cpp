/*
 * Checks the part picture from its geometry up to the HTTP reply. The drawing tests build the
 * wanted pixels from the textures, break marks and labels and compare them with what
 * DrawPartScheme produced. Draw then becomes the reference for the later stages: the encoded PNG,
 * the picture route fed from a batch file, and a running server are decoded and compared with it.
 * The scheme assets are shared by all of these and are checked on their own as well.
 */
#include "scheme/part_scheme_image.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/server_core.h"
#include "http/request_router.h"
#include "platform/graphics/graphics_test_support.h"
#include "scheme/edge_labels.h"
#include "test_support.h"

namespace {

// Throwing makes absent pictures fail the test with a message, where a null pointer would crash
// the whole run.
const TSchemeAssets& Assets() {
  const TSchemeAssets* Loaded = SchemeAssets();
  if (!Loaded) throw std::runtime_error("the embedded scheme pictures do not decode");
  return *Loaded;
}

// The edge texts are left unset, so a part made here gets no labels until a test fills them in.
// The defaults select PatternX.
TPartSchemeParams Part(float AX, float AY, bool AOriented = true, const char* APattern = "X") {
  TPartSchemeParams Part;
  Part.X = AX;
  Part.Y = AY;
  Part.MatHaveOrientation = AOriented;
  Part.PaternOrientation = APattern;
  return Part;
}

TBitmap Draw(const TPartSchemeParams& APart) {
  TBitmap Picture;
  DrawPartScheme(APart, Assets(), Picture);
  return Picture;
}

// What every pixel must be when no label is drawn: white around the box, two black rings
// along the inside of the box, the texture from its top-left corner inside them, and the
// opaque pixels of the break mark AMark (-1: none) at (AMarkX, AMarkY) over all of it.
::testing::AssertionResult IsFramedPart(const TBitmap& APicture, const TBitmap& ATexture, const TPartBox& ABox,
                                        int AMark, int AMarkX, int AMarkY) {
  // The size is settled first because the loops below read every pixel from 0 to 419 in both
  // directions.
  if (APicture.Width() != 420 || APicture.Height() != 420) return ::testing::AssertionFailure() << "not 420 x 420";
  for (int Y = 0; Y < 420; ++Y) {
    for (int X = 0; X < 420; ++X) {
      // Both are the last pixel inside the box: Left 60 and Width 300 give 359.
      const int Right = ABox.Left + ABox.Width - 1, Bottom = ABox.Top + ABox.Height - 1;
      const bool Inside = X >= ABox.Left && X <= Right && Y >= ABox.Top && Y <= Bottom;
      // Distance to the nearest side of the box. For the square at (60, 60), the pixel (61, 200)
      // has 1 and is black, while (62, 200) has 2 and shows texture pixel (2, 140). Outside the
      // box the value is negative, which is why Inside is asked before Ring.
      const int Ring = std::min({X - ABox.Left, Right - X, Y - ABox.Top, Bottom - Y});
      TRgb Want = !Inside ? ClWhite : Ring < 2 ? ClBlack : ATexture.Pixel(X - ABox.Left, Y - ABox.Top);
      if (AMark >= 0 && X >= AMarkX && X < AMarkX + 32 && Y >= AMarkY && Y < AMarkY + 32) {
        // The mark is stored row by row with four bytes a pixel. It is applied last because it
        // covers the black frame too: in a flat box at Top 194 its 32 rows span the full height.
        const uint8_t* P = Assets().Scrap[AMark].Rgba.data() + ((Y - AMarkY) * 32 + X - AMarkX) * 4;
        if (P[3] == 255) Want = {P[0], P[1], P[2]};
      }
      const TRgb Got = APicture.Pixel(X, Y);
      if (!(Got == Want)) {
        return ::testing::AssertionFailure() << "pixel (" << X << ", " << Y << ") is " << int(Got.R) << ","
                                             << int(Got.G) << "," << int(Got.B) << ", expected " << int(Want.R) << ","
                                             << int(Want.G) << "," << int(Want.B);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

struct TGeometryCase {
  const char* Name;
  float X, Y;
  TPartBox Box;
  int Mark;  // -1 none, else the break mark drawn at (194, 194)
};

// GoogleTest picks this up to show a parameter by its name instead of dumping the bytes of the
// struct.
void PrintTo(const TGeometryCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class PartSchemeGeometry : public ::testing::TestWithParam<TGeometryCase> {};

TEST_P(PartSchemeGeometry, BoxFrameTextureAndBreakMark) {
  const TGeometryCase& Case = GetParam();
  // The longer side becomes 300 and the shorter follows in proportion, but not below the 32 pixels
  // of a break mark. The numbers are checked apart from the drawing, so a failure tells which of
  // the two went wrong.
  const TPartBox Box = PartBox(Case.X, Case.Y, 300, 300, 32, 32);
  EXPECT_EQ(Box.Left, Case.Box.Left);
  EXPECT_EQ(Box.Top, Case.Box.Top);
  EXPECT_EQ(Box.Width, Case.Box.Width);
  EXPECT_EQ(Box.Height, Case.Box.Height);
  EXPECT_EQ(Box.Flat, Case.Mark == 0);
  EXPECT_EQ(Box.Narrow, Case.Mark == 1);
  EXPECT_TRUE(IsFramedPart(Draw(Part(Case.X, Case.Y)), Assets().PatternX, Case.Box, Case.Mark, 194, 194));
}

// The box is centred in the 300 x 300 area that starts at 60: 1200 x 600 gives a height of 150 and
// a top of 60 + 150 / 2 = 135. For 800 x 300 the height is 112.5, which rounds to 112. For 2000 x
// 100 it would be 15, so it is raised to 32 and marked, whereas 300 x 32 reaches 32 by itself and
// gets no mark.
INSTANTIATE_TEST_SUITE_P(
    Parts, PartSchemeGeometry,
    ::testing::Values(TGeometryCase{"Square", 650, 650, {60, 60, 300, 300}, -1},
                      TGeometryCase{"Landscape", 1200, 600, {60, 135, 300, 150}, -1},
                      TGeometryCase{"Portrait", 600, 1200, {135, 60, 150, 300}, -1},
                      TGeometryCase{"HalfRoundsToEven", 800, 300, {60, 154, 300, 112}, -1},
                      TGeometryCase{"FractionalDimension", 1200.5f, 600, {60, 135, 300, 150}, -1},
                      TGeometryCase{"FlatGetsBreakMark0", 2000, 100, {60, 194, 300, 32}, 0},
                      TGeometryCase{"NarrowGetsBreakMark1", 100, 2000, {194, 60, 32, 300}, 1},
                      TGeometryCase{"ExactlyMarkHigh", 300, 32, {60, 194, 300, 32}, -1}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(PartScheme, TextureFollowsGrainAndPatternDirection) {
  struct TCase {
    bool Oriented;
    const char* Pattern;
    const TBitmap* Texture;
  };
  // A directed texture needs both a material with grain and exactly "X" or "Y". Everything else
  // falls back to PatternN, the lower-case "x" included, so the drawing itself does not fold case.
  const TCase Cases[] = {
      {true, "X", &Assets().PatternX},  {true, "Y", &Assets().PatternY},  {true, "N", &Assets().PatternN},
      {true, "?", &Assets().PatternN},  {true, "", &Assets().PatternN},   {false, "X", &Assets().PatternN},
      {false, "Y", &Assets().PatternN}, {true, "x", &Assets().PatternN},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Oriented << " \"" << Case.Pattern << "\"");
    const TBitmap Picture = Draw(Part(1000, 1000, Case.Oriented, Case.Pattern));
    // The square part fills the box from 60 to 359. Skipping the two frame pixels on each side
    // leaves 296, starting at 62 in the picture and at 2 in the texture.
    EXPECT_TRUE(SameArea(Picture, 62, 62, *Case.Texture, 2, 2, 296, 296));
  }
}

// Labels made the way the picture makes them, for comparing with what it shows.
TBitmap EdgeLabel(const std::string& AText, int ALine, bool ATurned) {
  TTextBitmap Label;
  MakeEdgeLabel(AText, &Label, 300, ALine);
  if (ATurned) RotateBitmap90(&Label);
  return std::move(static_cast<TBitmap&>(Label));
}

TBitmap ThicknessLabel(const std::string& AText, bool ATurned) {
  TTextBitmap Label;
  MakeThicknessLabel(AText, &Label, 300);
  if (ATurned) RotateBitmap90(&Label);
  return std::move(static_cast<TBitmap&>(Label));
}

TEST(PartScheme, LabelsStackOutwardFromThePartCentredOnThePicture) {
  TPartSchemeParams Record = Part(1200, 600);
  Record.EdgeTop = "ABS 2";
  Record.EdgeThTop = "2";
  Record.EdgeBottom = "ABS 2 mm bílá; PVC 0,45 mm dub sonoma; ABS 1 mm";
  Record.EdgeThBottom = "2 / 0.45";
  Record.EdgeLeft = "PVC 0,45 mm dub sonoma; ABS 2 mm bílá lesk; ABS";
  Record.EdgeThLeft = "0.45";
  Record.EdgeRight = "ABS 1 mm";
  Record.EdgeThRight = "1";
  const TPartBox Box{60, 135, 300, 150};
  const TBitmap Picture = Draw(Record);
  // Labels are centred in the 300-pixel area, not on the part's own side; the two centres agree
  // because the box is centred there. An odd remainder rounds down, so a length of 101 starts at
  // 60 + 99 = 159.
  const auto Centred = [](int ALength) { return 60 + (300 - ALength) / 2; };

  ASSERT_TRUE(EdgeLabel(Record.EdgeTop, 2, false).Empty()) << "the top text fits on one line";
  const TBitmap Top1 = EdgeLabel(Record.EdgeTop, 1, false), TopTh = ThicknessLabel(Record.EdgeThTop, false);
  // One row stays free between part and label: the box starts at row 135, row 134 is blank and the
  // text ends at row 133.
  EXPECT_TRUE(LabelAt(Picture, Centred(Top1.Width()), Box.Top - 1 - Top1.Height(), Top1));
  EXPECT_TRUE(LabelAt(Picture, Centred(TopTh.Width()), Box.Top - 1 - Top1.Height() - TopTh.Height(), TopTh));
  EXPECT_TRUE(SameArea(Picture, Box.Left, Box.Top - 1, TBitmap(300, 1), 0, 0, 300, 1)) << "the gap row above the part";

  const TBitmap Bottom1 = EdgeLabel(Record.EdgeBottom, 1, false), Bottom2 = EdgeLabel(Record.EdgeBottom, 2, false);
  const TBitmap BottomTh = ThicknessLabel(Record.EdgeThBottom, false);
  ASSERT_FALSE(Bottom2.Empty());
  // Row 285 is the gap below the part, so the first label starts at 286. Each += in the calls
  // below moves Y past the label just checked, so these checks depend on their order.
  int Y = Box.Top + Box.Height + 1;
  EXPECT_TRUE(LabelAt(Picture, Centred(Bottom1.Width()), Y, Bottom1));
  EXPECT_TRUE(LabelAt(Picture, Centred(Bottom2.Width()), Y += Bottom1.Height(), Bottom2));
  EXPECT_TRUE(LabelAt(Picture, Centred(BottomTh.Width()), Y += Bottom2.Height(), BottomTh));

  const TBitmap Left1 = EdgeLabel(Record.EdgeLeft, 1, true), Left2 = EdgeLabel(Record.EdgeLeft, 2, true);
  const TBitmap LeftTh = ThicknessLabel(Record.EdgeThLeft, true);
  ASSERT_FALSE(Left2.Empty());
  int X = Box.Left - 1 - Left2.Width();
  EXPECT_TRUE(LabelAt(Picture, X, Centred(Left2.Height()), Left2));
  EXPECT_TRUE(LabelAt(Picture, X -= Left1.Width(), Centred(Left1.Height()), Left1));
  EXPECT_TRUE(LabelAt(Picture, X - LeftTh.Width(), Centred(LeftTh.Height()), LeftTh));

  const TBitmap Right1 = EdgeLabel(Record.EdgeRight, 1, true), RightTh = ThicknessLabel(Record.EdgeThRight, true);
  EXPECT_TRUE(LabelAt(Picture, Box.Left + Box.Width + 1, Centred(Right1.Height()), Right1));
  EXPECT_TRUE(LabelAt(Picture, Box.Left + Box.Width + 1 + Right1.Width(), Centred(RightTh.Height()), RightTh));
}

TEST(PartScheme, PngIsTruecolourWithTheTransparentColour) {
  TPartSchemeParams Record = Part(2000, 100, true, "Y");
  Record.EdgeTop = "ABS 2";
  const std::string Png = PartSchemePng(Record, Assets());
  const auto Chunks = ReadPngChunks(Png);
  // Four is the least a PNG with a tRNS chunk can have: IHDR, tRNS, IDAT and IEND. The check also
  // guards the access to the first chunk.
  ASSERT_GE(Chunks.size(), 4u);
  ASSERT_EQ(Chunks[0].Type, "IHDR");
  // The length is passed because the data contains zero bytes, at which a plain C string would
  // end. 0x01A4 is 420, once for the width and once for the height.
  EXPECT_EQ(Chunks[0].Data, std::string("\0\0\x01\xA4\0\0\x01\xA4\x08\x02\0\0\0", 13));
  int Transparency = 0;
  for (const TPngChunk& Chunk : Chunks) {
    if (Chunk.Type != "tRNS") continue;
    ++Transparency;
    // Three 16-bit samples for a truecolour picture: red 128, green 128, blue 0.
    EXPECT_EQ(Chunk.Data, std::string("\0\x80\0\x80\0\0", 6));
  }
  EXPECT_EQ(Transparency, 1);
  EXPECT_TRUE(SameArea(DecodeToBitmap(Png), 0, 0, Draw(Record), 0, 0, 420, 420));
}

TEST(PartScheme, PicturesDrawnOnFiveThreadsAtOnceAreAlike) {
  TPartSchemeParams Record = Part(100, 2000, false);
  Record.EdgeLeft = "ABS 2 mm bílá; PVC 0,45 mm dub sonoma; ABS 1 mm";
  Record.EdgeThRight = "2";
  // Drawn before any thread starts, so the parallel results are held against a picture made
  // undisturbed.
  const std::string Expected = PartSchemePng(Record, Assets());
  ASSERT_FALSE(Expected.empty());
  std::string Results[5];
  std::vector<std::thread> Threads;
  for (std::string& Result : Results) {
    // Each thread writes to its own string and shares just the record and the assets, which it
    // reads, so no lock is needed. The strings outlive the threads because all are joined before
    // the comparison.
    Threads.emplace_back([&Record, &Result] {
      for (int Round = 0; Round < 3; ++Round) Result = PartSchemePng(Record, Assets());
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  // Compared as a condition so that a failure does not print whole PNG files.
  for (const std::string& Result : Results) EXPECT_TRUE(Result == Expected);
}

TEST(SchemeAssets, TexturesAsDescribed) {
  const TSchemeAssets& A = Assets();
  for (const TBitmap* Texture : {&A.PatternX, &A.PatternY, &A.PatternN}) {
    EXPECT_EQ(Texture->Width(), 300);
    EXPECT_EQ(Texture->Height(), 300);
  }
  for (int Y = 0; Y < 300; ++Y) {
    for (int X = 0; X < 300; ++X) {
      // PatternY is PatternX turned clockwise by a quarter: its top-left pixel (0, 0) is the
      // bottom-left one, (0, 299), of PatternX.
      ASSERT_EQ(A.PatternY.Pixel(X, Y), A.PatternX.Pixel(Y, 299 - X)) << X << "," << Y;
    }
  }
  struct TCase {
    const TBitmap* Texture;
    TRgb Average;
  };
  // PatternY needs no entry, since the check above proves that it holds the same pixels as
  // PatternX.
  for (const TCase& Case : {TCase{&A.PatternX, {220, 176, 139}}, TCase{&A.PatternN, {190, 169, 140}}}) {
    double Sum[3] = {0, 0, 0};
    for (int Y = 0; Y < 300; ++Y) {
      for (int X = 0; X < 300; ++X) {
        const TRgb P = Case.Texture->Pixel(X, Y);
        // A texture pixel of this colour would show as a hole in the picture, because the PNG
        // declares the colour transparent.
        ASSERT_FALSE(P == PartSchemeTransparentColor);
        Sum[0] += P.R, Sum[1] += P.G, Sum[2] += P.B;
      }
    }
    EXPECT_NEAR(Sum[0] / 90000, Case.Average.R, 3);
    EXPECT_NEAR(Sum[1] / 90000, Case.Average.G, 3);
    EXPECT_NEAR(Sum[2] / 90000, Case.Average.B, 3);
  }
}

TEST(SchemeAssets, BreakMarksAreOutlinedBandsAcrossTheirSquare) {
  for (int Mark = 0; Mark < 2; ++Mark) {
    SCOPED_TRACE(Mark);
    const TRgbaImage& Image = Assets().Scrap[Mark];
    ASSERT_EQ(Image.Width, 32);
    ASSERT_EQ(Image.Height, 32);
    // Walk along the band (rows of mark 0, columns of mark 1) and look across it.
    double FirstCentre = 0, LastCentre = 0;
    for (int Along = 0; Along < 32; ++Along) {
      std::vector<TRgb> Band;
      int Sum = 0;
      for (int Across = 0; Across < 32; ++Across) {
        // Mark 0 is walked row by row and mark 1 column by column, so one loop serves both
        // directions.
        const int X = Mark == 0 ? Across : Along, Y = Mark == 0 ? Along : Across;
        const uint8_t* P = Image.Rgba.data() + (Y * 32 + X) * 4;
        // Half-transparent pixels are excluded, which lets IsFramedPart treat a mark pixel as
        // either fully drawn or absent.
        ASSERT_TRUE(P[3] == 0 || P[3] == 255);
        if (P[3] == 0) continue;
        Band.push_back({P[0], P[1], P[2]});
        Sum += Across;
      }
      // This has to stop the test, because front and back need a band that is not empty.
      ASSERT_GE(Band.size(), 9u) << Along;
      ASSERT_LE(Band.size(), 12u) << Along;
      EXPECT_EQ(Band.front(), ClBlack);
      EXPECT_EQ(Band.back(), ClBlack);
      EXPECT_EQ(Band[Band.size() / 2], ClWhite);
      // Mean position of the band in this line: pixels 3 to 12 sum to 75 and give 7.5. The first
      // and the last line must lie on opposite sides of 16, so the band slants across the square.
      const double Centre = double(Sum) / Band.size();
      if (Along == 0) FirstCentre = Centre;
      LastCentre = Centre;
    }
    EXPECT_LT(FirstCentre, 16) << "starts left of (or above) the middle";
    EXPECT_GT(LastCentre, 16) << "ends right of (or below) the middle";
  }
}

// A batch file with one material and the parts given as XML.
void WriteBatch(const TTempDir& ADir, const std::string& ABatch, const std::string& AParts) {
  // The batch number appears in the file name alone. AParts is inserted as it is and must be
  // well-formed XML. The material is written with grain, so the expected records need
  // MatHaveOrientation set.
  ADir.Write("production/batches/" + ABatch + ".xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BATCH><MAT ID=\"M1\"><HAVEORIENTATION>1</HAVEORIENTATION>"
             "<PARTS>" + AParts + "</PARTS></MAT></BATCH>\n");
}

TIdHTTPRequestInfo PictureRequest(const std::string& APartId, const std::string& ADocument = "/production/partscheme.png") {
  TIdHTTPRequestInfo Request;
  Request.Document = ADocument;
  // Batch and material are fixed, so a test has to write its file as batch "7" for the part to be
  // found.
  Request.Params.Lines = {"BatchNumber=7", "MatID=M1", "PartID=" + APartId};
  return Request;
}

// The picture route as the server is configured with it.
TServingConfig PictureConfig(const TTempDir& AData, const TSchemeAssets* AAssets = SchemeAssets()) {
  // The renderer holds the assets by pointer. With none it returns an empty string, which the
  // route takes as a failure.
  return {"", AData.Dir(), [AAssets](const TPartSchemeParams& APart) {
            return AAssets ? PartSchemePng(APart, *AAssets) : std::string();
          }, {}, {}, {}, {}, {}};
}

TEST(PictureRoute, AnswersWithThePictureOfTheNamedPart) {
  TTempDir Data;
  WriteBatch(Data, "7",
             "<PART ID=\"P1\"><RESULTX>1200</RESULTX><RESULTY>600</RESULTY><TOPEDGES>ABS 2</TOPEDGES>"
             "<LEFTEDGESTH>0.45</LEFTEDGESTH><ORIENTATIONXYN>y</ORIENTATIONXYN></PART>");
  const TIdHTTPRequestInfo Request = PictureRequest("P1");
  TIdHTTPResponseInfo Response;
  ASSERT_TRUE(TryServePartScheme(PictureConfig(Data), Request, Response));
  EXPECT_EQ(Response.ResponseNo, 200);
  EXPECT_EQ(Response.ContentTypeHeader(), "image/png; charset=ISO-8859-1");
  ASSERT_TRUE(Response.ContentStream && Response.ContentStream->Bytes());

  // The file says "y" and the expected record "Y": the direction is brought to upper case before
  // drawing, which matters because the drawing accepts capitals alone.
  TPartSchemeParams Expected = Part(1200, 600, true, "Y");
  Expected.EdgeTop = "ABS 2";
  Expected.EdgeThLeft = "0.45";
  EXPECT_TRUE(SameArea(DecodeToBitmap(*Response.ContentStream->Bytes()), 0, 0, Draw(Expected), 0, 0, 420, 420));
}

TEST(PictureRoute, FailuresLeaveTheResponseUntouched) {
  TTempDir Data;
  WriteBatch(Data, "7",
             "<PART ID=\"P1\"><RESULTX>1200</RESULTX><RESULTY>0</RESULTY></PART>"
             "<PART ID=\"P2\"><RESULTX>1200</RESULTX><RESULTY>600</RESULTY></PART>");
  struct TCase {
    const char* Name;
    std::string PartId;
    std::string Document;
    bool WithAssets;
  };
  // P2 is a drawable part, so in the last two cases nothing but the document name or the absent
  // pictures can cause the refusal. P1 has a height of 0.
  const TCase Cases[] = {
      {"part not in the batch", "P9", "/production/partscheme.png", true},
      {"part without a positive size", "P1", "/production/partscheme.png", true},
      {"another document", "P2", "/production/partscheme.png.htm", true},
      {"no pictures", "P2", "/production/partscheme.png", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TIdHTTPRequestInfo Request = PictureRequest(Case.PartId, Case.Document);
    // Made anew for each case, so the null stream and the text/html type checked below are its
    // initial state.
    TIdHTTPResponseInfo Response;
    EXPECT_FALSE(TryServePartScheme(PictureConfig(Data, Case.WithAssets ? SchemeAssets() : nullptr), Request,
                                    Response));
    EXPECT_EQ(Response.ContentStream, nullptr);
    EXPECT_EQ(Response.ContentTypeHeader(), "text/html; charset=ISO-8859-1");
  }
}

}  // namespace

namespace {

TEST(PartSchemeOverHttp, ServerAnswersThePictureRequest) {
  TTempDir Data, WebRoot;
  WriteBatch(Data, "7",
             "<PART ID=\"P1\"><RESULTX>2000</RESULTX><RESULTY>100</RESULTY><BOTTOMEDGES>ABS 2 mm</BOTTOMEDGES>"
             "<ORIENTATIONXYN>X</ORIENTATIONXYN></PART>");
  TServerCore Core;
  Core.XMLDataDir = Data.Dir();
  Core.WWWRootDir = WebRoot.Dir();
  // Port 0 lets the system choose a free one, so the number has to be read back from the binding
  // after the server is active.
  Core.HTTPSrv.Bindings = {{"127.0.0.1", 0}};
  Core.HTTPSrv.SetActive(true);
  const uint16_t Port = Core.HTTPSrv.Bindings.front().Port;

  // The mixed case in the path shows that the route is matched without regard to case.
  const THttpReply Reply = HttpGet(Port, "/Production/PartScheme.PNG?BatchNumber=7&MatID=M1&PartID=P1");
  ASSERT_TRUE(Reply.Complete);
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Reply.Headers.at("content-type"), "image/png; charset=ISO-8859-1");
  TPartSchemeParams Expected = Part(2000, 100, true, "X");
  Expected.EdgeBottom = "ABS 2 mm";
  EXPECT_TRUE(SameArea(DecodeToBitmap(Reply.Body), 0, 0, Draw(Expected), 0, 0, 420, 420));

  // A part that is not in the batch makes the route decline, and the web root has no such file
  // either, so the client gets a 404.
  const THttpReply Missing = HttpGet(Port, "/production/partscheme.png?BatchNumber=7&MatID=M1&PartID=P2");
  EXPECT_EQ(Missing.StatusLine, "HTTP/1.1 404 Not Found");
  Core.HTTPSrv.SetActive(false);
}

}  // namespace
