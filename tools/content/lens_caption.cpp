// The caption picture of the lens scene (chunk 7): two colour layers over one
// field of levels. The background layer is a soft luminous field in colours
// 1..61 (colour n shows level n of the scene's ramps): a glow behind the
// lines, falling off toward the corners, crossed by slow folds of light. The
// text layer is the same field one layer up, colours 65..125: a pixel inside
// the letters takes 64 + the level the field has there. While both layers
// share a ramp the text cannot be seen at all; it emerges only when the scene
// drives the layers apart. A pixel belongs to the letters when they cover at
// least half of it: the layers part only by the blue the scene gives the
// text, so an edge pixel cannot be half of each, and a pattern at the edges
// would read as hatching; the edges follow the letters' outline instead.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/lettering.h"
#include "tools/content/output.h"

namespace content {

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr int LowestLevel = 1;
constexpr int HighestLevel = 61;
constexpr uint8_t TextLayer = 64;
constexpr double Pi = 3.14159265358979323846;

struct Line {
  const char* text;
  double width;  // the line is set this wide, centred
  double tracking;
  double baseline;
};
// What the viewer watches happen: the caption is written to the screen once,
// behind the white flash, and from then on the words appear, glow and vanish
// by the colour table alone.
// Both lines are set to one width of ink, a block centred on the screen.
constexpr Line Lines[] = {
    {"THIS TEXT IS DRAWN ONCE", 268.0, 1.4, 95.0},
    {"ONLY THE COLOURS CHANGE", 268.0, 1.4, 118.0},
};
// The middle of the block: between the first line's capitals and the second
// line's baseline.
constexpr double BlockMiddleX = 160.0;
constexpr double BlockMiddleY = 100.0;

// The field, 0..1: a glow centred on the block of lines, wide enough to
// light their ends (round on a 4:3 display, where a pixel is 1.2 times as
// tall as it is wide, stretched across), with two slow folds of light that
// grow toward the corners.
double Field(double x, double y) {
  const double dx = (x - BlockMiddleX) / 190.0, dy = 1.2 * (y - BlockMiddleY) / 150.0;
  const double r2 = dx * dx + dy * dy;
  const double glow = 0.24 + 0.58 * std::exp(-r2 * 2.0);
  const double foldA =
      std::sin(2 * Pi * (x * 0.0042 + y * 0.0071) + 1.3 * std::sin(2 * Pi * y * 0.0037 + 0.4));
  const double foldB = std::sin(2 * Pi * (x * -0.0029 + y * 0.0053) + 2.1);
  const double folds = std::min(1.0, 2.5 * r2);
  return std::clamp(glow * (1.0 + folds * (0.15 * foldA + 0.08 * foldB)), 0.0, 1.0);
}

// An 8 x 8 ordered-dither threshold in (0, 1), so that the field's steps of
// one level blend instead of banding.
double Threshold(int x, int y) {
  static constexpr int Bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  return (Bayer[y % 8][x % 8] + 0.5) / 64.0;
}

}  // namespace

void GenerateLensCaption(const Output& out) {
  const Typeface face(HeavyFace);
  Coverage text(Width, Height);
  for (const Line& line : Lines) {
    // The ink's width grows linearly with the capital height; the line is
    // set at the height that gives its ink the block's width, then moved so
    // that its ink stands in the middle.
    const auto ink = [&](double capHeight, double x, double& left, double& right) {
      Coverage trial(Width * 2, Height);
      face.Draw(trial, line.text, x, line.baseline, capHeight, line.tracking);
      left = trial.width, right = -1;
      for (int py = 0; py < trial.height; ++py) {
        for (int px = 0; px < trial.width; ++px) {
          if (trial.at(px, py) <= 0.0f) continue;
          left = std::min(left, px + 1.0 - trial.at(px, py));
          right = std::max(right, px + double(trial.at(px, py)));
        }
      }
    };
    double l10, r10, l20, r20;
    ink(10.0, 20.0, l10, r10);
    ink(20.0, 20.0, l20, r20);
    const double capHeight = 10.0 + 10.0 * (line.width - (r10 - l10)) / ((r20 - l20) - (r10 - l10));
    double left, right;
    ink(capHeight, 20.0, left, right);
    face.Draw(text, line.text, 20.0 + BlockMiddleX - (left + right) / 2.0, line.baseline, capHeight,
              line.tracking);
  }

  std::vector<uint8_t> picture(size_t(Width) * Height);
  std::vector<uint8_t> levels(picture.size()), layers(picture.size());
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const double v = LowestLevel + Field(x + 0.5, y + 0.5) * (HighestLevel - LowestLevel);
      const int level = std::clamp(int(std::floor(v + Threshold(x, y))), LowestLevel, HighestLevel);
      const bool inText = text.at(x, y) >= 0.5f;
      const size_t i = size_t(y) * Width + x;
      picture[i] = static_cast<uint8_t>(level + (inText ? TextLayer : 0));
      levels[i] = static_cast<uint8_t>(level);
      layers[i] = inText ? 1 : 0;
    }
  }
  out.WriteBinary("chunk07-lens-caption.bin", picture);
  out.Preview("lens-caption-levels.pgm", Width, Height, levels, 63);
  out.Preview("lens-caption-text.pgm", Width, Height, layers, 1);
}

}  // namespace content
