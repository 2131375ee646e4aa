// The dot grid: the 31 x 19 dot picture blown up into a grid of single dots
// ten pixels apart, one per picture pixel, each circling its own grid point on
// a circle of radius 7. A dot starts one step further on its circle for each
// column to the right and two for each row down, so the grid ripples like a
// wave while its colours fade in from black; at the end the dots stop one
// after another at the top of their circles and stand as a still grid.
#include <array>
#include <cmath>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr int PictureColumns = DotPictureColumns;
constexpr int PictureRows = DotPictureRows;
constexpr int DotCount = PictureColumns * PictureRows;  // 589
constexpr int Spacing = 10;
constexpr int Radius = 7;
constexpr int CircleSteps = 40;
constexpr uint8_t LastPhase = 80;
constexpr int ColourCount = 19;  // 1..18 the figure's greys, 19 the background
constexpr uint8_t Background = DotPictureBackground;
constexpr int FadeFrames = 81;
constexpr int CirclingFrames = 400;
constexpr int SettlingFrames = 80;

// A dot: its grid point on the screen, its place on its circle and its colour.
struct GridDot {
  int16_t x;
  int16_t y;
  uint8_t phase;
  uint8_t colour;
};

using DotTable = std::array<GridDot, DotCount>;
// Colour levels, [j] for colour j (1..19).
using Levels = std::array<uint8_t, ColourCount + 1>;

CircleOffsets CircleRule() {
  constexpr double Pi = 3.14159265358979323846;
  CircleOffsets table{};
  for (int e = 0; e < CircleEntries; ++e) {
    const double angle = 2 * Pi * e / CircleSteps;
    table[size_t(e)] = CircleOffset{static_cast<int16_t>(std::lround(-Radius * std::sin(angle))),
                                    static_cast<int16_t>(std::lround(-Radius * std::cos(angle)))};
  }
  return table;
}

void FillGridDots(Runtime& rt, const FarPtr& picture, DotTable& GridDots) {
  for (int n = 0; n < DotCount; ++n) {
    const int column = n % PictureColumns, row = n / PictureColumns;
    GridDots[size_t(n)] = GridDot{static_cast<int16_t>(Spacing * column + Spacing),
                                  static_cast<int16_t>(Spacing * row + Spacing),
                                  static_cast<uint8_t>((column + 2 * row) % LastPhase),
                                  rt.pc.Read8(picture + static_cast<uint16_t>(n))};
  }
}

// Every dot one step on along its circle; past the last entry a circling dot
// comes round to entry 1, a settling one stays at the top (entry 80).
void StepPhases(DotTable& GridDots, bool settling) {
  for (GridDot& dot : GridDots) {
    ++dot.phase;
    if (dot.phase > LastPhase) dot.phase = settling ? LastPhase : 1;
  }
}

// Each dot in turn: its place of the previous frame black, then its new place
// in its colour.
void DrawDots(Runtime& rt, const DotTable& GridDots) {
  for (const GridDot& dot : GridDots) {
    const CircleOffset before = CircleTable[dot.phase - 1];
    const CircleOffset now = CircleTable[dot.phase];
    PutPixel(rt, static_cast<int16_t>(dot.x + before.dx), static_cast<int16_t>(dot.y + before.dy), 0);
    PutPixel(rt, static_cast<int16_t>(dot.x + now.dx), static_cast<int16_t>(dot.y + now.dy), dot.colour);
  }
}

void DotFrame(Runtime& rt, DotTable& GridDots, bool settling) {
  StepPhases(GridDots, settling);
  WaitRetrace(rt);
  DrawDots(rt, GridDots);
}

}  // namespace

const CircleOffsets CircleTable = CircleRule();

void DotGridScene(Runtime& rt, FarPtr& picture) {
  // Set-up.
  ClearBuffer(rt, VideoMemory);
  Levels TargetLevel{}, CurrentLevel{};
  for (int j = 1; j < Background; ++j)
    TargetLevel[size_t(j)] = static_cast<uint8_t>(std::lround(3.5 * (ColourCount - j)));
  TargetLevel[Background] = 63;
  for (int j = 1; j < Background; ++j) SetColor(rt, static_cast<uint8_t>(j), 0, 0, 0);
  SetColor(rt, Background, 0, 0, 0);
  DotTable GridDots;
  FillGridDots(rt, picture, GridDots);

  // The colours rise from black while the dots circle: the greys of the
  // figure and the red of the background.
  for (int f = 1; f <= FadeFrames; ++f) {
    for (int j = 1; j <= ColourCount; ++j) {
      if (CurrentLevel[size_t(j)] < TargetLevel[size_t(j)]) ++CurrentLevel[size_t(j)];
    }
    DotFrame(rt, GridDots, false);
    for (int j = 1; j < Background; ++j) {
      const uint8_t l = CurrentLevel[size_t(j)];
      SetColor(rt, static_cast<uint8_t>(j), l, l, l);
    }
    SetColor(rt, Background, CurrentLevel[Background], 0, 0);
  }

  for (int f = 1; f <= CirclingFrames; ++f) DotFrame(rt, GridDots, false);

  // Each dot stops when it comes to the top of its circle.
  for (int f = 1; f <= SettlingFrames; ++f) DotFrame(rt, GridDots, true);
}

}  // namespace zenoflux
