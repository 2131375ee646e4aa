// The wobbling strip: its wave table, the fade bands on the strip bytes, the
// placement of every window row, the colours, and the strip of the data block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr int Width = 29;
constexpr int Rows = 1400;
constexpr int SceneFrames = 1040;
constexpr int WindowLeft = 142;  // screen column of strip column 0 at offset 0
constexpr int WindowTop = 20;    // window row i is screen row 20 + i

int StoredGroup(int row, int column) {
  if (row <= 156) return 0;
  if (row <= 160) return row - 156 - (column == 0 ? 1 : 0);
  return 4;
}

// How many of the frames 1..n put byte `column` of strip row `row` into a
// band, counted from the rows the bands cover: the brightening band covers
// window rows 156..159 (the first byte one row later, 157..160), the
// darkening band window rows 1..4 (the last byte also the row just left).
int Overlap(int n, int first, int last) { return std::max(0, std::min(n, last) - std::max(1, first) + 1); }
int Brightened(int n, int row, int column) {
  const int first = column == 0 ? row - 160 : row - 159;
  return Overlap(n, first, first + 3);
}
int Darkened(int n, int row, int column) { return Overlap(n, row - 4, column == Width - 1 ? row : row - 1); }

// The strip byte after frame n, from the stored byte.
uint8_t AfterFrame(int n, int row, int column, uint8_t stored) {
  return static_cast<uint8_t>(stored + 16 * (Darkened(n, row, column) - Brightened(n, row, column)));
}

// A strip in the stored format whose every pixel has a level of its own
// pattern (1..15), so that a row shown in the wrong place, the wrong row or
// the wrong group is seen.
int FixtureLevel(int row, int column) { return 1 + (7 * row + column) % 15; }
std::vector<uint8_t> FixtureStrip() {
  std::vector<uint8_t> strip(size_t(Width) * Rows);
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < Width; ++c) {
      strip[size_t(r) * Width + c] = static_cast<uint8_t>(16 * StoredGroup(r, c) + FixtureLevel(r, c));
    }
  }
  return strip;
}

// Puts `strip` into a block of 64000 bytes as the show's BufferA, runs the
// scene on it and hands back the strip as the scene left it.
std::vector<uint8_t> RunScene(Machine& m, const std::vector<uint8_t>& strip, uint8_t screenBefore,
                              std::array<Rgb6Entry, 256>* paletteBefore = nullptr) {
  std::vector<uint8_t> after(strip.size());
  m.RunProgram([&](Runtime& rt) {
    FarPtr buffer = rt.GetMem(64000);
    for (size_t k = 0; k < strip.size(); ++k) rt.pc.Write8(buffer + static_cast<uint16_t>(k), strip[k]);
    for (uint32_t k = 0; k < 65536; ++k)
      rt.pc.Write8(FarPtr{VideoMemory, static_cast<uint16_t>(k)}, screenBefore);
    if (paletteBefore != nullptr) *paletteBefore = PcOf(rt).vga.dac.entry;
    WobblingStripScene(rt, buffer);
    for (size_t k = 0; k < after.size(); ++k) after[k] = rt.pc.Read8(buffer + static_cast<uint16_t>(k));
  });
  return after;
}

int StepOfFrame(int n) { return (n - 1) % WobbleSteps + 1; }

TEST(WobblingStrip, WobbleTableIsATravellingSineInsideTwelvePixels) {
  WobbleOffsets t;
  FillWobbleTable(t);
  const double pi = std::acos(-1.0);
  for (int i = 1; i <= WobbleRows; ++i) {
    const double amplitude = 12.0 * std::pow(std::sin(i * pi / 160.0), 2);
    for (int j = 1; j <= WobbleSteps; ++j) {
      const int v = t[i - 1][j - 1];
      // Rounded from amplitude(i) * sin((i - j + 1) * pi / 40).
      EXPECT_LE(std::abs(v - amplitude * std::sin((i - j + 1) * pi / 40.0)), 0.5 + 1e-9) << i << "," << j;
      EXPECT_LE(std::abs(v), 12);
      if (i <= 10 || i >= 150) {
        EXPECT_EQ(v, 0) << "row " << i << " step " << j;
      }
      // Neighbouring steps (80 wraps to 1) and neighbouring rows.
      EXPECT_LE(std::abs(v - t[i - 1][j % WobbleSteps]), 1) << i << "," << j;
      if (i < WobbleRows) {
        EXPECT_LE(std::abs(v - t[i][j - 1]), 1) << i << "," << j;
      }
    }
  }
  const auto& row80 = t[79];
  const std::vector<int> opening(row80.begin(), row80.begin() + 8);
  EXPECT_EQ(opening, (std::vector<int>{0, -1, -2, -3, -4, -5, -5, -6}));
  EXPECT_EQ(*std::min_element(row80.begin(), row80.end()), -12);
  EXPECT_EQ(*std::max_element(row80.begin(), row80.end()), 12);
  EXPECT_EQ(row80[20], -12);  // step 21
  // Rows 11 and 149 are the first that move.
  EXPECT_NE(*std::max_element(t[10].begin(), t[10].end()), 0);
  EXPECT_NE(*std::max_element(t[148].begin(), t[148].end()), 0);
}

TEST(WobblingStrip, BandsPlacementAndColoursOnAFixtureStrip) {
  const std::set<int> kept = {1,  2,   3,   4,   5,   6,   21,   79,   80,  81,
                              82, 160, 161, 500, 959, 960, 1038, 1039, 1040};
  Machine m;
  m.keepPixels = [&](uint64_t f) { return kept.count(static_cast<int>(f)) != 0; };
  const std::vector<uint8_t> stored = FixtureStrip();
  std::array<Rgb6Entry, 256> before{};
  const std::vector<uint8_t> after = RunScene(m, stored, 0xEE, &before);

  // 1040 frames, each one wait for the retrace.
  ASSERT_EQ(m.frames.size(), size_t(SceneFrames));

  // The colour table is set before the first wait: five cyan groups, the
  // entries above 79 as they were.
  for (int v = 0; v <= 15; ++v) {
    const int levels[5] = {4 * v, 3 * v, 2 * v, v, v / 2};
    for (int g = 0; g < 5; ++g) {
      const Rgb6Entry e = m.frames[0].palette[size_t(16 * g + v)];
      EXPECT_EQ(e.red, 0);
      EXPECT_EQ(e.green, levels[g]) << "entry " << 16 * g + v;
      EXPECT_EQ(e.blue, levels[g]) << "entry " << 16 * g + v;
    }
  }
  for (int e = 80; e < 256; ++e) {
    const Rgb6Entry got = m.frames.back().palette[size_t(e)];
    EXPECT_TRUE(got == before[size_t(e)]) << "entry " << e;
  }

  WobbleOffsets t;
  FillWobbleTable(t);
  for (const int n : kept) {
    const ShownFrame& f = m.frames[size_t(n - 1)];
    const int j = StepOfFrame(n);
    // Window row i shows strip row n + i, after frame n's bands, at its
    // sideways offset, sign-extended.
    for (int i = 1; i <= WobbleRows; ++i) {
      const int row = n + i;
      const int left = WindowLeft + t[size_t(i - 1)][size_t(j - 1)];
      for (int c = 0; c < Width; ++c) {
        const uint8_t want = AfterFrame(n, row, c, stored[size_t(row) * Width + c]);
        ASSERT_EQ(f.Index(left + c, WindowTop + i), want)
            << "frame " << n << " window row " << i << " byte " << c;
        ASSERT_LE(f.Index(left + c, WindowTop + i), 79);
      }
    }
    // The screen was cleared once; nothing is drawn outside the window.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (y >= 21 && y <= 180 && x >= 130 && x <= 182) continue;
        ASSERT_EQ(f.Index(x, y), 0) << "frame " << n << " at " << x << "," << y;
      }
    }
  }

  // Frame 1: the brightening band has turned strip row 157 (bytes 1..28)
  // from group 1 to 0 and the first byte of row 161 from group 4 to 3; the
  // window's rows 1 to 4 are still the blank rows 2 to 5.
  const ShownFrame& first = m.frames[0];
  for (int c = 1; c < Width; ++c) {
    EXPECT_EQ(first.Index(WindowLeft + t[155][0] + c, WindowTop + 156), FixtureLevel(157, c));
  }
  EXPECT_EQ(first.Index(WindowLeft + t[159][0], WindowTop + 160), 48 + FixtureLevel(161, 0));
  EXPECT_EQ(first.Index(WindowLeft + t[159][0] + 1, WindowTop + 160), 64 + FixtureLevel(161, 1));
  // Frame 21: window row 80 stands 12 pixels left, at column 130.
  EXPECT_EQ(t[79][20], -12);
  EXPECT_EQ(m.frames[20].Index(130, WindowTop + 80), AfterFrame(21, 101, 0, stored[101 * Width]));
  // The last frame is step 80 of the 13th pass.
  const ShownFrame& last = m.frames.back();
  EXPECT_EQ(last.Index(WindowLeft + t[79][79], WindowTop + 80),
            AfterFrame(1040, 1120, 0, stored[1120 * Width]));

  // The strip as the scene leaves it: every byte moved by its bands, the
  // last byte of row 1 darkened once (frame 1), rows 0 and 1201.. untouched.
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < Width; ++c) {
      const size_t k = size_t(r) * Width + c;
      ASSERT_EQ(after[k], AfterFrame(SceneFrames, r, c, stored[k])) << "row " << r << " byte " << c;
    }
  }
  EXPECT_EQ(after[1 * Width + 28], stored[1 * Width + 28] + 16);
  EXPECT_EQ(after[1 * Width + 27], stored[1 * Width + 27]);
  EXPECT_TRUE(std::equal(after.begin() + 1201 * Width, after.end(), stored.begin() + 1201 * Width));
  // A row that has left the window keeps its last byte at group 5.
  EXPECT_EQ(after[500 * Width + 28] >> 4, 5);
}

// The message fills the letter rows 161..1039 from end to end, with no gap
// as tall as the window, so that the window shows a letter in every frame
// but the last few.
TEST(WobblingStrip, TheDataBlocksMessageFillsTheLetterRows) {
  const std::vector<uint8_t> strip = ReadFile(SourceDir() + "/data/chunk01-scroll-strip.bin");
  ASSERT_EQ(strip.size(), size_t(Width) * Rows);
  std::vector<int> inked;
  for (int r = 161; r < Rows; ++r) {
    for (int c = 0; c < Width; ++c) {
      if (strip[size_t(r * Width + c)] % 16 != 0) {
        inked.push_back(r);
        break;
      }
    }
  }
  ASSERT_FALSE(inked.empty());
  EXPECT_LE(inked.front(), 162);
  EXPECT_GE(inked.back(), 1037);
  EXPECT_LE(inked.back(), 1039);
  for (size_t k = 1; k < inked.size(); ++k)
    EXPECT_LT(inked[k] - inked[k - 1], 100) << "after row " << inked[k - 1];
}

TEST(WobblingStrip, TheDataBlocksStripPlaysCleanAndEndsBlack) {
  const std::vector<uint8_t> strip = ReadFile(SourceDir() + "/data/chunk01-scroll-strip.bin");
  ASSERT_EQ(strip.size(), size_t(Width) * Rows);
  Machine m;
  m.keepPixels = [](uint64_t f) { return f % 3 == 1 || f == SceneFrames; };
  RunScene(m, strip, 0);
  ASSERT_EQ(m.frames.size(), size_t(SceneFrames));

  WobbleOffsets t;
  FillWobbleTable(t);
  int brightest = 0;
  int framesWithLetters = 0;
  for (const ShownFrame& f : m.frames) {
    if (f.pixels.empty()) continue;
    const int n = static_cast<int>(f.number);
    const int j = StepOfFrame(n);
    bool letters = false;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const uint8_t p = f.Index(x, y);
        ASSERT_LE(p, 79) << "frame " << n;
        const int i = y - WindowTop;
        if (i < 1 || i > WobbleRows) {
          ASSERT_EQ(p, 0) << "frame " << n << " at " << x << "," << y;
          continue;
        }
        // Outside the row's 29 pixels and on its border columns: black.
        const int c = x - (WindowLeft + t[size_t(i - 1)][size_t(j - 1)]);
        if (c <= 0 || c >= Width - 1) {
          ASSERT_EQ(p % 16, 0) << "frame " << n << " at " << x << "," << y;
          continue;
        }
        if (p % 16 != 0) letters = true;
        // In the middle of the window every letter pixel is in group 0.
        if (i >= 5 && i <= 155) {
          ASSERT_LT(p, 16) << "frame " << n << " at " << x << "," << y;
        }
        if (p == 15) brightest++;
      }
    }
    framesWithLetters += letters ? 1 : 0;
  }
  EXPECT_GT(brightest, 0);
  // Letters are on show for most of the scene.
  EXPECT_GT(framesWithLetters, 300);
  // The scene ends on a black screen.
  const ShownFrame& last = m.frames.back();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Rgb6Entry e = last.Colour(x, y);
      ASSERT_TRUE(e.red == 0 && e.green == 0 && e.blue == 0) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zenoflux::testing
