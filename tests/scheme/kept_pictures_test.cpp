// The pictures kept by the bytes of the part's record: a part drawn once is not drawn again,
// a record that differs in any field is, and only a few pictures stay.
#include "scheme/kept_pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TPartSchemeParams Part() {
  TPartSchemeParams Record;
  Record.X = 600;
  Record.Y = 300;
  Record.EdgeLeft = "ABS";
  Record.EdgeThLeft = "2";
  Record.PaternOrientation = "X";
  return Record;
}

// A renderer that counts its drawings and draws each one differently.
struct TCountingRenderer {
  int Drawn = 0;
  TPictureRenderer Render() {
    return [this](const TPartSchemeParams& ARecord) {
      return "png " + std::to_string(++Drawn) + " of " + std::to_string(ARecord.X);
    };
  }
};

TEST(KeptPictures, APartDrawnOnceIsNotDrawnAgainAndAnyOtherRecordIs) {
  TCountingRenderer Renderer;
  const TPictureRenderer Kept = KeepingPictures(Renderer.Render());
  EXPECT_EQ(Kept(Part()), "png 1 of 600.000000");
  EXPECT_EQ(Kept(Part()), "png 1 of 600.000000");
  EXPECT_EQ(Renderer.Drawn, 1);
  // Each field alone, and texts that only run together the same, make another picture.
  const std::pair<const char*, std::function<void(TPartSchemeParams&)>> Changes[] = {
      {"X", [](TPartSchemeParams& A) { A.X = 600.5f; }},
      {"Y", [](TPartSchemeParams& A) { A.Y = 301; }},
      {"grain", [](TPartSchemeParams& A) { A.MatHaveOrientation = true; }},
      {"left edge", [](TPartSchemeParams& A) { A.EdgeLeft = "PVC"; }},
      {"right edge", [](TPartSchemeParams& A) { A.EdgeRight = "ABS"; }},
      {"top edge", [](TPartSchemeParams& A) { A.EdgeTop = "x"; }},
      {"bottom edge", [](TPartSchemeParams& A) { A.EdgeBottom = "x"; }},
      {"left thickness", [](TPartSchemeParams& A) { A.EdgeThLeft = "1"; }},
      {"right thickness", [](TPartSchemeParams& A) { A.EdgeThRight = "1"; }},
      {"top thickness", [](TPartSchemeParams& A) { A.EdgeThTop = "1"; }},
      {"bottom thickness", [](TPartSchemeParams& A) { A.EdgeThBottom = "1"; }},
      {"pattern", [](TPartSchemeParams& A) { A.PaternOrientation = "Y"; }},
      {"texts moved between fields", [](TPartSchemeParams& A) { A.EdgeLeft = "AB"; A.EdgeRight = "S"; }},
  };
  int Expected = 1;
  for (const auto& [Name, Change] : Changes) {
    TPartSchemeParams Record = Part();
    Change(Record);
    EXPECT_TRUE(Kept(Record).starts_with("png " + std::to_string(++Expected) + " ")) << Name;
  }
  EXPECT_EQ(Kept(Part()), "png 1 of 600.000000");
}

TEST(KeptPictures, KeepsTheFewUsedLatelyAndNoFailedDrawing) {
  TCountingRenderer Renderer;
  TKeptPictures Kept(3);
  const TPictureRenderer Render = Renderer.Render();
  auto Sized = [](float AX) {
    TPartSchemeParams Record = Part();
    Record.X = AX;
    return Record;
  };
  for (float X : {1.0f, 2.0f, 3.0f, 1.0f, 4.0f}) Kept.PngOf(Sized(X), Render);  // 2 is the least used
  EXPECT_EQ(Renderer.Drawn, 4);
  EXPECT_EQ(Kept.KeptCount(), 3u);
  Kept.PngOf(Sized(1), Render);
  EXPECT_EQ(Renderer.Drawn, 4);
  Kept.PngOf(Sized(2), Render);
  EXPECT_EQ(Renderer.Drawn, 5);

  int Failed = 0;
  const TPictureRenderer Failing = [&Failed](const TPartSchemeParams&) {
    ++Failed;
    return std::string();
  };
  Kept.PngOf(Sized(9), Failing);
  EXPECT_EQ(Kept.PngOf(Sized(9), Failing), "");
  EXPECT_EQ(Failed, 2);
}

}  // namespace
