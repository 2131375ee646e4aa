// Frames of the dot grid and of the zoom worked out from their rules by
// hand: where every dot of the 31 x 19 picture stands in a frame, the screen
// that frame shows and its grey levels. Shared by the scene tests and the
// show test.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zenoflux::testing::dots {

inline constexpr int Columns = 31;
inline constexpr int Rows = 19;
inline constexpr int Dots = Columns * Rows;
inline constexpr int Width = 320;
inline constexpr int ScreenBytes = 64000;
inline constexpr uint8_t Background = 19;
inline constexpr int GridFrames = 561;
inline constexpr int FadeFrames = 81;
inline constexpr int CirclingEnd = 481;  // the last frame of the circling stage

struct Offset {
  int dx, dy;
};

// The circle of radius 7: entries 0..39 (40..80 repeat them), 9 degrees
// apart counter-clockwise from the top.
inline constexpr std::array<Offset, 40> Circle = {{
    {0, -7}, {-1, -7}, {-2, -7}, {-3, -6}, {-4, -6}, {-5, -5}, {-6, -4}, {-6, -3}, {-7, -2}, {-7, -1},
    {-7, 0}, {-7, 1},  {-7, 2},  {-6, 3},  {-6, 4},  {-5, 5},  {-4, 6},  {-3, 6},  {-2, 7},  {-1, 7},
    {0, 7},  {1, 7},   {2, 7},   {3, 6},   {4, 6},   {5, 5},   {6, 4},   {6, 3},   {7, 2},   {7, 1},
    {7, 0},  {7, -1},  {7, -2},  {6, -3},  {6, -4},  {5, -5},  {4, -6},  {3, -6},  {2, -7},  {1, -7},
}};

// The grey of colours 1..18 once faded in (index j - 1).
inline constexpr std::array<uint8_t, 18> TargetGrey = {63, 60, 56, 53, 49, 46, 42, 39, 35,
                                                       32, 28, 25, 21, 18, 14, 11, 7,  4};

// Where dot n stands in frame f (1..561) of the grid: its place on its
// circle. It starts at (column + 2 row) mod 80, takes one step a frame,
// coming round from 80 to 1 for the first 481 frames, and then stops at 80.
inline int Phase(int n, int f) {
  const int start = (n % Columns + 2 * (n / Columns)) % 80;
  const int circling = std::min(f, CirclingEnd);
  int phase = (start + circling - 1) % 80 + 1;
  if (f > CirclingEnd) phase = std::min(80, phase + (f - CirclingEnd));
  return phase;
}

// The screen offset of dot n at place `phase` of its circle.
inline int DotOffset(int n, int phase) {
  const Offset o = Circle[size_t(phase % 40)];
  return Width * (10 * (n / Columns) + 10 + o.dy) + 10 * (n % Columns) + 10 + o.dx;
}

// The screen of grid frame f: each dot at its place in its colour.
inline std::vector<uint8_t> GridScreen(const std::vector<uint8_t>& picture, int f) {
  std::vector<uint8_t> screen(ScreenBytes, 0);
  for (int n = 0; n < Dots; ++n) screen[size_t(DotOffset(n, Phase(n, f)))] = picture[size_t(n)];
  return screen;
}

// The level of colour j (1..19) in grid frame f: one more each frame from
// black until it reaches its grey (colour 19: its red).
inline uint8_t GridLevel(int j, int f) {
  const int target = j == Background ? 63 : TargetGrey[size_t(j - 1)];
  return uint8_t(std::min(f, target));
}

// A black screen with pixel n of the picture at (s (column - 15) + 160,
// s (row - 9) + 93).
inline std::vector<uint8_t> PictureAtScale(const std::vector<uint8_t>& picture, int s) {
  std::vector<uint8_t> screen(ScreenBytes, 0);
  for (int n = 0; n < Dots; ++n) {
    screen[size_t(Width * (s * (n / Columns - 9) + 93) + s * (n % Columns - 15) + 160)] = picture[size_t(n)];
  }
  return screen;
}

// The screen as RGB24, colour c shown as `levels[c]` (red, green, blue);
// each 6-bit level v becomes (v << 2) | (v >> 4).
struct Level {
  uint8_t red, green, blue;
};
inline std::vector<uint8_t> Rgb(const std::vector<uint8_t>& screen, const std::array<Level, 256>& levels) {
  std::vector<uint8_t> rgb;
  rgb.reserve(screen.size() * 3);
  for (uint8_t c : screen) {
    for (uint8_t v : {levels[c].red, levels[c].green, levels[c].blue})
      rgb.push_back(uint8_t(v << 2 | v >> 4));
  }
  return rgb;
}

// The colours of grid frame f; every other entry black.
inline std::array<Level, 256> GridLevels(int f) {
  std::array<Level, 256> levels{};
  for (int j = 1; j < Background; ++j) {
    const uint8_t l = GridLevel(j, f);
    levels[size_t(j)] = Level{l, l, l};
  }
  levels[Background] = Level{GridLevel(Background, f), 0, 0};
  return levels;
}

}  // namespace zenoflux::testing::dots
