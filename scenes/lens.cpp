// The lens over the painting: the painting slides in from the right edge by
// the display start address alone; a glass lens drops in through the top
// edge, bounces about under a growing gravity while it magnifies what lies
// under it, and falls out through the bottom edge. The painting then fades to
// a red monochrome version of itself, the screen flashes white, and a caption
// of two colour layers comes up out of the white; the layers are driven apart
// and together again through red, magenta and blue ramps until all is black.
#include <array>
#include <cmath>
#include <cstdint>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

#include "data/lens_table.inc"

constexpr int32_t RowBytes = 320;
constexpr int32_t PictureBytes = 64000;
constexpr uint16_t ClearedBytes = 65535;  // all of the window but its last byte
constexpr int LensWidth = 55;
constexpr int LensHeight = 45;
constexpr int SlideSteps = 80;
constexpr uint16_t SlideStart = 65457;  // -79: the picture's first column stands at x = 316
constexpr int BounceFrames = 970;
constexpr int FadeSteps = 64;
constexpr int CaptionColours = 64;  // entries 0..63 the background layer, 64..127 the text layer

// LensImage[ly][lx]: what the lens shows, built before a frame's wait.
using LensPixels = std::array<std::array<uint8_t, LensWidth>, LensHeight>;

// Which source offsets show black: none, those above the picture (entry) or
// those past its end (exit).
enum class Guard { None, AbovePicture, BelowPicture };

// The 768 palette bytes in the caller's buffer.
struct PaletteBytes {
  Runtime& rt;
  FarPtr at;
  uint8_t Get(int i) const { return rt.pc.Read8(at + static_cast<uint16_t>(i)); }
  void Set(int i, uint8_t v) const { rt.pc.Write8(at + static_cast<uint16_t>(i), v); }
};

// Sends all 256 entries of the palette to the colour table.
void LoadPalette(const PaletteBytes& palette) {
  for (int n = 0; n <= 255; ++n) {
    SetColor(palette.rt, static_cast<uint8_t>(n), palette.Get(3 * n), palette.Get(3 * n + 1),
             palette.Get(3 * n + 2));
  }
}

// Moves every one of the first `count` palette bytes one level toward its target.
void StepToward(const PaletteBytes& palette, const std::array<uint8_t, 768>& Target, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t v = palette.Get(i);
    if (v > Target[size_t(i)]) palette.Set(i, static_cast<uint8_t>(v - 1));
    if (v < Target[size_t(i)]) palette.Set(i, static_cast<uint8_t>(v + 1));
  }
}

// Where the lens stands: ix = X and iy = Y rounded to the nearest integer,
// halves away from zero, and P = 320 * iy + ix.
struct LensPlace {
  int32_t ix, iy, P;
  LensPlace(double X, double Y)
      : ix(static_cast<int32_t>(std::lround(X))),
        iy(static_cast<int32_t>(std::lround(Y))),
        P(RowBytes * iy + ix) {}
};

// Fills the lens image from the stored picture: lens pixel (lx, ly) shows the
// picture at P + LensTable[lx][ly], or black where the guard says so.
void BuildLens(Runtime& rt, FarPtr background, int32_t P, Guard guard, LensPixels& LensImage) {
  for (int lx = 0; lx < LensWidth; ++lx) {
    for (int ly = 0; ly < LensHeight; ++ly) {
      const int32_t source = P + LensTable[lx][ly];
      const bool black = (guard == Guard::AbovePicture && source < 0) ||
                         (guard == Guard::BelowPicture && source >= PictureBytes);
      LensImage[size_t(ly)][size_t(lx)] = black ? 0 : rt.pc.Read8(background + static_cast<uint16_t>(source));
    }
  }
}

// Copies lens rows first..last to the screen: row ly lands at offset
// P - 1 + 320 * ly, screen row iy + ly from column ix - 1.
void CopyLensRows(Runtime& rt, const LensPixels& LensImage, int32_t P, int first, int last) {
  for (int ly = first; ly <= last; ++ly) {
    const uint16_t row = static_cast<uint16_t>(P - 1 + RowBytes * ly);
    for (int lx = 0; lx < LensWidth; ++lx) {
      rt.pc.Write8(FarPtr{VideoMemory, static_cast<uint16_t>(row + lx)}, LensImage[size_t(ly)][size_t(lx)]);
    }
  }
}

// numerator / denominator rounded to the nearest integer, halves up (both
// positive or the numerator 0).
uint8_t Rounded(int numerator, int denominator) {
  return static_cast<uint8_t>((2 * numerator + denominator) / (2 * denominator));
}

// Sends one level ramp to both caption layers: entry n and n + 64 for n = 1..63.
template <typename Colour>
void SetBothLayers(Runtime& rt, Colour colour) {
  for (int n = 1; n <= CaptionColours - 1; ++n) {
    const Rgb6Entry c = colour(n);
    SetColor(rt, static_cast<uint8_t>(n), c.red, c.green, c.blue);
    SetColor(rt, static_cast<uint8_t>(n + CaptionColours), c.red, c.green, c.blue);
  }
}

}  // namespace

void LensScene(Runtime& rt, FarPtr& caption, FarPtr& background, FarPtr& palette) {
  const PaletteBytes Palette{rt, palette};

  // 1. Clear the window but for its last byte: the slide-in shows the hidden
  //    bytes at the left end of the top row.
  FillVideo(rt, 0, ClearedBytes, 0);
  // 2. The painting's colours.
  LoadPalette(Palette);

  // 3. Slide-in: the display starts 4 * (79 - i) pixels before the memory
  //    does, and one 4-pixel column of the painting comes in a frame.
  for (int i = 0; i < SlideSteps; ++i) {
    SetStartAddress(rt, static_cast<uint16_t>(SlideStart + i));
    WaitRetrace(rt);
    for (int32_t y = 0; y <= 199; ++y) {
      for (int32_t k = 0; k < 4; ++k) {
        const uint16_t offset = static_cast<uint16_t>(RowBytes * y + 4 * i + k);
        rt.pc.Write8(FarPtr{VideoMemory, offset}, rt.pc.Read8(background + offset));
      }
    }
  }

  LensPixels LensImage;
  double X = 0, VX = 2, Y = -45, VY = 1, G = 0.015;

  // 4. Entry through the top edge: no gravity; rows that would land above
  //    screen row 1 are not copied.
  while (Y < 1) {
    X = X + VX;
    Y = Y + VY;
    const LensPlace at(X, Y);
    BuildLens(rt, background, at.P, Guard::AbovePicture, LensImage);
    WaitRetrace(rt);
    CopyLensRows(rt, LensImage, at.P, 1 - at.iy, LensHeight - 1);
  }

  // 5. Bouncing: a vertical bounce damps the horizontal speed and makes the
  //    lens heavier; the downward speed is capped at 2 pixels a frame.
  for (int frame = 1; frame <= BounceFrames; ++frame) {
    if (VY + G <= 2) VY = VY + G;
    if (Y > 153 || Y < 1) {
      VY = -VY;
      VX = 0.9 * VX;
      G = G + 0.005;
    }
    if (X > 264 || X < 1) VX = -VX;
    X = X + VX;
    Y = Y + VY;
    const LensPlace at(X, Y);
    BuildLens(rt, background, at.P, Guard::None, LensImage);
    WaitRetrace(rt);
    CopyLensRows(rt, LensImage, at.P, 0, LensHeight - 1);
  }

  // 6. Exit through the bottom edge; only the rows on the screen are copied.
  for (int32_t iy = LensPlace(X, Y).iy; iy < 199;) {
    VY = 2;
    X = X + VX;
    Y = Y + VY;
    const LensPlace at(X, Y);
    iy = at.iy;
    BuildLens(rt, background, at.P, Guard::BelowPicture, LensImage);
    WaitRetrace(rt);
    CopyLensRows(rt, LensImage, at.P, 0, 199 - iy);
  }

  // 7. The red fade's target: each entry's luminance, rounded halves up, in red.
  std::array<uint8_t, 768> Target{};
  for (int n = 0; n <= 255; ++n) {
    const int red = Palette.Get(3 * n), green = Palette.Get(3 * n + 1), blue = Palette.Get(3 * n + 2);
    Target[size_t(3 * n)] = static_cast<uint8_t>((30 * red + 59 * green + 11 * blue + 50) / 100);
  }
  // 8. Red fade.
  for (int step = 1; step <= FadeSteps; ++step) {
    StepToward(Palette, Target, 768);
    WaitRetrace(rt);
    LoadPalette(Palette);
  }

  // 9. White flash; the caption goes on the screen under the white.
  WaitRetrace(rt);
  for (int n = 0; n <= 255; ++n) SetColor(rt, static_cast<uint8_t>(n), 63, 63, 63);
  CopyBuffer(rt, caption.segment, VideoMemory);

  // 10. Entries 0..63 start white and fade to the red ramp (n, 0, 0).
  for (int i = 0; i < 3 * CaptionColours; ++i) {
    Palette.Set(i, 63);
    Target[size_t(i)] = (i % 3 == 0) ? static_cast<uint8_t>(i / 3) : 0;
  }
  // 11. Fade from white: both layers show the same ramp, so the text cannot
  //     be told from the background.
  for (int step = 1; step <= 63; ++step) {
    StepToward(Palette, Target, 3 * CaptionColours);
    WaitRetrace(rt);
    for (int n = 0; n < CaptionColours; ++n) {
      const uint8_t r = Palette.Get(3 * n), g = Palette.Get(3 * n + 1), b = Palette.Get(3 * n + 2);
      SetColor(rt, static_cast<uint8_t>(n), r, g, b);
      SetColor(rt, static_cast<uint8_t>(n + CaptionColours), r, g, b);
    }
  }

  // 12. The text turns magenta, one blue level every ten frames.
  for (int a = 0; a <= 63; ++a) {
    for (int w = 1; w <= 10; ++w) WaitRetrace(rt);
    for (int n = 0; n <= 63; ++n)
      SetColor(rt, static_cast<uint8_t>(CaptionColours + n), static_cast<uint8_t>(n), 0,
               static_cast<uint8_t>(a));
  }
  // 13. The background follows.
  for (int a = 0; a <= 63; ++a) {
    WaitRetrace(rt);
    for (int n = 1; n <= 63; ++n)
      SetColor(rt, static_cast<uint8_t>(n), static_cast<uint8_t>(n), 0, static_cast<uint8_t>(a));
  }
  // 14. The red drains from both layers.
  for (int a = 63; a >= 0; --a) {
    WaitRetrace(rt);
    SetBothLayers(rt, [a](int n) { return Rgb6Entry{Rounded(n * a, 64), 0, 63}; });
  }
  // 15. A blue ramp forms.
  for (int a = 0; a <= 63; ++a) {
    WaitRetrace(rt);
    SetBothLayers(rt, [a](int n) { return Rgb6Entry{0, 0, Rounded(63 * 63 - (63 - n) * a, 63)}; });
  }
  // 16. Fade to black, from the nearest level to 62 * n / 64.
  for (int a = 62; a >= 0; --a) {
    WaitRetrace(rt);
    SetBothLayers(rt, [a](int n) { return Rgb6Entry{0, 0, Rounded(n * a, 64)}; });
  }
}

}  // namespace zenoflux
