// The star sky and the scrolling grid floor: a line of light splits and
// unrolls the sky and the floor; the floor then moves only through rotations
// of a 13 x 17 table of blue levels sent to colours 1..221; a banner crosses
// the floor, and the lower half of the sky drops over it.
#include <cmath>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr uint16_t RowBytes = 320;
constexpr uint16_t BannerWidth = 99;
constexpr uint16_t BannerHeight = 17;
constexpr uint16_t BannerTopRow = 113;  // the banner crosses screen rows 113..129
constexpr uint16_t BannerBackgroundSize = 5440;
constexpr uint16_t BannerBackgroundStart = 4160;  // floor row 13
constexpr uint8_t LineColour = 255;
constexpr uint8_t OutlineColour = 227;

// One entry of the closing fade: the red and blue of a glow-band colour.
struct HorizonLevel {
  uint8_t red;
  uint8_t blue;
};
// Each glow colour (226 down to 222) fades from the level the set-up gave it.
constexpr HorizonLevel HorizonStart[5] = {{2, 3}, {4, 8}, {6, 13}, {8, 18}, {10, 23}};

// The glow of a cell of the starting table, by its distance from the bright
// row 7 or column 8.
uint8_t Falloff(int distance) {
  switch (distance) {
    case 0: return 63;
    case 1: return 50;
    case 2: return 35;
    case 3: return 20;
    default: return 15;
  }
}

// Copies row `row` of a 320-wide picture to the same screen row.
void CopyPictureRow(Runtime& rt, FarPtr picture, uint16_t row, uint16_t screenRow) {
  CopyToVideo(rt, picture + static_cast<uint16_t>(RowBytes * row),
              static_cast<uint16_t>(RowBytes * screenRow), RowBytes);
}

// The banner's two trailing columns take the floor pixels that lie under them
// when the banner stands at x = 320 - 2k: column 97 the one at 417 - 2k, column
// 98 the one at 418 - 2k. A column that lies off the screen keeps its value.
// Done in every banner frame, the one that first brings column 97 onto the
// screen (at x = 319) included, so the banner never leaves a black pixel on
// the floor behind it.
void PatchBannerMargin(Runtime& rt, FarPtr banner, FarPtr background, int k) {
  for (int column = 97; column <= 98; ++column) {
    const int x = 320 - 2 * k + column;
    if (x < 0 || x >= RowBytes) continue;
    for (uint16_t r = 0; r < BannerHeight; ++r) {
      const uint8_t floorPixel = rt.pc.Read8(background + static_cast<uint16_t>(RowBytes * r + x));
      rt.pc.Write8(banner + static_cast<uint16_t>(BannerWidth * r + column), floorPixel);
    }
  }
}

// Copies `count` bytes of every banner row from banner column `first` to the
// screen at x on rows 113..129.
void DrawBanner(Runtime& rt, FarPtr banner, uint16_t first, uint16_t count, uint16_t x) {
  for (uint16_t r = 0; r < BannerHeight; ++r) {
    CopyToVideo(rt, banner + static_cast<uint16_t>(BannerWidth * r + first),
                static_cast<uint16_t>(RowBytes * (BannerTopRow + r) + x), count);
  }
}

// One frame of floor motion: the rotations, the wait, the new colours.
void FloorFrame(Runtime& rt, GlowLevels& GlowTable, void (*sideways)(GlowLevels&), bool towardViewer) {
  sideways(GlowTable);
  if (towardViewer) RotateGlowRows(GlowTable);
  WaitRetrace(rt);
  LoadGlowPalette(rt, GlowTable);
}

// `runs` times: `length` frames moving right and toward the viewer, then
// `length` frames moving left and toward the viewer.
void WeaveRightLeft(Runtime& rt, GlowLevels& GlowTable, int runs, int length) {
  for (int run = 1; run <= runs; ++run) {
    for (int i = 1; i <= length; ++i) FloorFrame(rt, GlowTable, RotateGlowRight, true);
    for (int i = 1; i <= length; ++i) FloorFrame(rt, GlowTable, RotateGlowLeft, true);
  }
}

}  // namespace

GlowLevels InitialGlowTable() {
  GlowLevels table{};
  for (int r = 0; r < GlowRows; ++r) {
    for (int j = 0; j < GlowColumns; ++j) {
      const uint8_t a = Falloff(std::abs(r - 7));
      const uint8_t b = Falloff(std::abs(j - 8));
      table[r][j] = a > b ? a : b;
    }
  }
  return table;
}

void RotateGlowLeft(GlowLevels& GlowTable) {
  for (auto& row : GlowTable) {
    const uint8_t first = row[0];
    for (int j = 0; j < GlowColumns - 1; ++j) row[j] = row[j + 1];
    row[GlowColumns - 1] = first;
  }
}

void RotateGlowRight(GlowLevels& GlowTable) {
  for (auto& row : GlowTable) {
    const uint8_t last = row[GlowColumns - 1];
    for (int j = GlowColumns - 1; j > 0; --j) row[j] = row[j - 1];
    row[0] = last;
  }
}

void RotateGlowRows(GlowLevels& GlowTable) {
  const auto first = GlowTable[0];
  for (int r = 0; r < GlowRows - 1; ++r) GlowTable[r] = GlowTable[r + 1];
  GlowTable[GlowRows - 1] = first;
}

void LoadGlowPalette(Runtime& rt, const GlowLevels& GlowTable) {
  for (int i = 1; i <= GlowRows * GlowColumns; ++i) {
    const int cell = i - 1;
    SetColor(rt, static_cast<uint8_t>(i), 0, 0, GlowTable[cell / GlowColumns][cell % GlowColumns]);
  }
}

void GridFloorScene(Runtime& rt, FarPtr& floor, FarPtr& banner, FarPtr& stars) {
  // Set-up.
  SetMode13(rt);
  const FarPtr BannerBackground = rt.GetMem(BannerBackgroundSize);
  for (uint16_t i = 0; i < BannerBackgroundSize; ++i) {
    rt.pc.Write8(BannerBackground + i, rt.pc.Read8(floor + static_cast<uint16_t>(BannerBackgroundStart + i)));
  }
  for (int k = 0; k <= 12; ++k)
    SetColor(rt, static_cast<uint8_t>(239 - k), static_cast<uint8_t>(5 * k), 0, 0);
  SetColor(rt, OutlineColour, 63, 63, 0);
  for (int k = 1; k <= 15; ++k) {
    const uint8_t g = static_cast<uint8_t>(4 * k);
    SetColor(rt, static_cast<uint8_t>(239 + k), g, g, g);
  }
  GlowLevels GlowTable = InitialGlowTable();
  LoadGlowPalette(rt, GlowTable);
  for (int k = 0; k <= 4; ++k) {
    SetColor(rt, static_cast<uint8_t>(226 - k), static_cast<uint8_t>(2 * k + 2), 0,
             static_cast<uint8_t>(5 * k + 3));
  }
  HorizonLevel HorizonLevels[5];
  for (int k = 0; k < 5; ++k) HorizonLevels[k] = HorizonStart[k];
  SetColor(rt, LineColour, 0, 0, 0);
  FillVideo(rt, 32100, 120, LineColour);

  // The line fades in.
  for (int i = 1; i <= 31; ++i) {
    WaitRetrace(rt);
    const uint8_t g = static_cast<uint8_t>(2 * i);
    SetColor(rt, LineColour, g, g, g);
  }

  // The line splits; the two halves move to the top and the bottom edge.
  for (int i = 1; i <= 99; ++i) {
    WaitRetrace(rt);
    const uint16_t oldCount = static_cast<uint16_t>(2 * i + 118);
    const uint16_t oldX = static_cast<uint16_t>(101 - i);
    FillVideo(rt, static_cast<uint16_t>(RowBytes * (99 + i) + oldX), oldCount, 0);
    FillVideo(rt, static_cast<uint16_t>(RowBytes * (101 - i) + oldX), oldCount, 0);
    const uint16_t newCount = static_cast<uint16_t>(2 * i + 120);
    const uint16_t newX = static_cast<uint16_t>(100 - i);
    FillVideo(rt, static_cast<uint16_t>(RowBytes * (100 + i) + newX), newCount, LineColour);
    FillVideo(rt, static_cast<uint16_t>(RowBytes * (100 - i) + newX), newCount, LineColour);
  }

  // The lines come back to the middle, unrolling the sky above and the
  // floor below.
  for (int i = 99; i >= 0; --i) {
    RotateGlowRight(GlowTable);
    WaitRetrace(rt);
    CopyPictureRow(rt, stars, static_cast<uint16_t>(99 - i), static_cast<uint16_t>(99 - i));
    FillVideo(rt, static_cast<uint16_t>(RowBytes * (100 - i)), RowBytes, LineColour);
    FillVideo(rt, static_cast<uint16_t>(RowBytes * (99 + i)), RowBytes, LineColour);
    CopyToVideo(rt, floor + static_cast<uint16_t>(RowBytes * i), static_cast<uint16_t>(RowBytes * (100 + i)),
                RowBytes);
    LoadGlowPalette(rt, GlowTable);
  }

  // The horizon line dims from grey to the blue above the glow band.
  for (int v = 62; v >= 28; --v) {
    RotateGlowRight(GlowTable);
    WaitRetrace(rt);
    LoadGlowPalette(rt, GlowTable);
    SetColor(rt, LineColour, static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
  }
  for (int v = 27; v >= 12; --v) {
    RotateGlowRight(GlowTable);
    SetColor(rt, LineColour, static_cast<uint8_t>(v), static_cast<uint8_t>(v), 28);
    WaitRetrace(rt);
    LoadGlowPalette(rt, GlowTable);
  }
  for (int v = 11; v >= 0; --v) {
    RotateGlowRight(GlowTable);
    SetColor(rt, LineColour, 12, static_cast<uint8_t>(v), 28);
    WaitRetrace(rt);
    LoadGlowPalette(rt, GlowTable);
  }

  // The floor glides right, then weaves toward the viewer, then
  // glides left.
  for (int i = 1; i <= 100; ++i) FloorFrame(rt, GlowTable, RotateGlowRight, false);
  WeaveRightLeft(rt, GlowTable, 2, 50);
  WeaveRightLeft(rt, GlowTable, 5, 10);
  WeaveRightLeft(rt, GlowTable, 2, 50);
  for (int i = 1; i <= 43; ++i) FloorFrame(rt, GlowTable, RotateGlowLeft, false);

  // The banner comes in at the right edge, two pixels a frame.
  for (int k = 1; k <= 49; ++k) {
    RotateGlowLeft(GlowTable);
    PatchBannerMargin(rt, banner, BannerBackground, k);
    WaitRetrace(rt);
    DrawBanner(rt, banner, 0, static_cast<uint16_t>(2 * k), static_cast<uint16_t>(320 - 2 * k));
    LoadGlowPalette(rt, GlowTable);
  }
  // It crosses; its trailing columns carry the floor it uncovers.
  for (int k = 50; k <= 160; ++k) {
    RotateGlowLeft(GlowTable);
    PatchBannerMargin(rt, banner, BannerBackground, k);
    WaitRetrace(rt);
    DrawBanner(rt, banner, 0, BannerWidth, static_cast<uint16_t>(320 - 2 * k));
    LoadGlowPalette(rt, GlowTable);
  }
  // It leaves over the left edge.
  for (int k = 161; k <= 209; ++k) {
    RotateGlowLeft(GlowTable);
    PatchBannerMargin(rt, banner, BannerBackground, k);
    WaitRetrace(rt);
    const uint16_t first = static_cast<uint16_t>(2 * (k - 160));
    DrawBanner(rt, banner, first, static_cast<uint16_t>(BannerWidth - first), 0);
    LoadGlowPalette(rt, GlowTable);
  }

  // The floor glides left, then weaves toward the viewer again.
  for (int i = 1; i <= 50; ++i) FloorFrame(rt, GlowTable, RotateGlowLeft, false);
  for (int run = 1; run <= 2; ++run) {
    for (int i = 1; i <= 50; ++i) FloorFrame(rt, GlowTable, RotateGlowLeft, true);
    for (int i = 1; i <= 50; ++i) FloorFrame(rt, GlowTable, RotateGlowRight, true);
  }

  // The glow band and the horizon line fade out.
  for (int i = 1; i <= 36; ++i) {
    RotateGlowLeft(GlowTable);
    RotateGlowRows(GlowTable);
    for (HorizonLevel& level : HorizonLevels) {
      if (level.red > 0) --level.red;
      if (level.blue > 0) --level.blue;
    }
    WaitRetrace(rt);
    LoadGlowPalette(rt, GlowTable);
    for (int k = 1; k <= 5; ++k) {
      SetColor(rt, static_cast<uint8_t>(227 - k), HorizonLevels[k - 1].red, 0, HorizonLevels[k - 1].blue);
    }
    SetColor(rt, LineColour, HorizonLevels[4].red, 0, HorizonLevels[4].blue);
  }

  // The lower half of the sky drops over the floor, ever faster: its last
  // row is 80 + 2500 / k.
  int16_t prev = 100;
  for (int k = 128; k >= 21; --k) {
    RotateGlowLeft(GlowTable);
    RotateGlowRows(GlowTable);
    const int16_t y = static_cast<int16_t>(std::lround(105.0 - (25.0 / k) * (k - 100)));
    WaitRetrace(rt);
    for (int16_t row = prev; row <= y; ++row) {
      CopyPictureRow(rt, stars, static_cast<uint16_t>(row), static_cast<uint16_t>(row));
    }
    prev = y;
    LoadGlowPalette(rt, GlowTable);
  }

  rt.FreeMem(BannerBackground, BannerBackgroundSize);
}

}  // namespace zenoflux
