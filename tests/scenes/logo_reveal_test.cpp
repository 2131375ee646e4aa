// The logo reveal: the outline's skip code, the glow's sweep along the
// numbered outline, the white flash, the flame ramps and the state the scene
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// The fire palette as the show's design gives it, entry 1 first.
constexpr Rgb6Entry Fire[33] = {
    {},           {0, 0, 0},    {8, 3, 0},    {17, 8, 0},   {26, 12, 0},  {35, 17, 0},  {44, 22, 0},
    {54, 26, 0},  {63, 31, 0},  {63, 37, 4},  {63, 42, 10}, {63, 47, 16}, {63, 51, 21}, {63, 55, 27},
    {63, 58, 33}, {63, 60, 38}, {63, 62, 44}, {63, 63, 50}, {63, 61, 43}, {63, 59, 37}, {63, 57, 30},
    {63, 53, 24}, {63, 49, 18}, {63, 43, 11}, {63, 37, 5},  {63, 31, 0},  {55, 27, 0},  {47, 23, 0},
    {39, 19, 0},  {31, 15, 0},  {23, 11, 0},  {15, 7, 0},   {7, 3, 0},
};
constexpr Rgb6Entry Black{0, 0, 0};
constexpr Rgb6Entry White{63, 63, 63};
constexpr uint16_t LogoStart = 25620;
constexpr uint16_t BandSize = 13071;

// Scene frames: slide-in 1..32, sweep 33..207 (frame 32 + k), the flash 208
// and 209, fire-in 210..334 (step k shows from frame 208 + 2k), fire
// 335..590, fire-out 591..716.
constexpr size_t SweepFrame(int k) { return size_t(32 + k); }
constexpr size_t FireInFrame(int k) { return size_t(208 + 2 * k); }
constexpr size_t FireFrame(int k) { return size_t(334 + 2 * k); }
constexpr size_t FireOutFrame(int k) { return size_t(590 + 2 * k); }

// The target ramps and a turn of them, worked out from the fire palette.
using Ramps = std::array<Rgb6Entry, 33>;
Ramps Target() {
  Ramps t{};
  for (int i = 1; i <= 8; ++i) t[size_t(i)] = Fire[i + 2];
  for (int i = 9; i <= 15; ++i) t[size_t(i)] = Fire[18 - i];
  for (int i = 16; i <= 23; ++i) t[size_t(i)] = Fire[i - 7];
  for (int i = 24; i <= 30; ++i) t[size_t(i)] = Fire[39 - i];
  t[31] = Fire[31];
  t[32] = Fire[32];
  return t;
}
// Entry e after `turns` turns holds what stood `turns` places lower in its ramp.
Rgb6Entry Turned(const Ramps& r, int entry, int turns) {
  const int first = entry <= 15 ? 1 : 16;
  return r[size_t(first + ((entry - first - turns) % 15 + 15) % 15)];
}

TEST(LogoOutlineCode, EscapeLeavesCountPlusOnePixelsAndEndsOnlyBetweenCodes) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    for (uint16_t i = 0; i < 10; ++i)
      rt.pc.Write8(FarPtr{VideoMemory, static_cast<uint16_t>(LogoStart + i)}, 0xEE);
    // A pixel, a skip of 1 + 1, a pixel; then the limit falls inside the last
    // escape, whose count byte is still taken.
    const uint8_t stream[] = {5, 0xFF, 1, 6, 0xFF, 2, 9};
    DrawLogoOutline(rt, stream, 5);
    auto at = [&](uint16_t p) {
      return rt.pc.Read8(FarPtr{VideoMemory, static_cast<uint16_t>(LogoStart + p)});
    };
    EXPECT_EQ(at(0), 5) << "the first code lands on the start position";
    EXPECT_EQ(at(1), 0xEE) << "a count of 1 leaves two pixels";
    EXPECT_EQ(at(2), 0xEE);
    EXPECT_EQ(at(3), 6);
    for (uint16_t p = 4; p < 10; ++p) EXPECT_EQ(at(p), 0xEE) << "nothing after the limit, at " << p;
  });
}

TEST(FlameRamps, EachRampTurnsOnePlaceUpAndEntries31And32Stay) {
  FlamePalette p{};
  for (size_t b = 0; b < p.size(); ++b) p[b] = static_cast<uint8_t>(b);
  RotateFlameRamps(p);
  auto red = [&](int entry) { return p[size_t(3 * (entry - 1))]; };
  EXPECT_EQ(red(1), 3 * 14) << "entry 1 takes entry 15";
  EXPECT_EQ(red(2), 3 * 0);
  EXPECT_EQ(red(15), 3 * 13);
  EXPECT_EQ(red(16), 3 * 29) << "entry 16 takes entry 30";
  EXPECT_EQ(red(17), 3 * 15);
  EXPECT_EQ(red(30), 3 * 28);
  EXPECT_EQ(red(31), 3 * 30);
  EXPECT_EQ(red(32), 3 * 31);
  EXPECT_EQ(p[1], 3 * 14 + 1) << "green and blue turn with red";
  for (int turn = 1; turn < 15; ++turn) RotateFlameRamps(p);
  for (size_t b = 0; b < p.size(); ++b) EXPECT_EQ(p[b], b) << "fifteen turns go round";
}

class LogoReveal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new Machine;
    const std::set<uint64_t> kept = {1, SweepFrame(175), SweepFrame(176), 716};
    machine_->keepPixels = [kept](uint64_t f) { return kept.count(f) != 0; };
    machine_->RunProgram([](Runtime& rt) { LogoRevealScene(rt); });
  }
  static void TearDownTestSuite() { delete machine_; }
  static const ShownFrame& Frame(size_t k) { return machine_->frames.at(k - 1); }
  static Machine* machine_;
};
Machine* LogoReveal::machine_ = nullptr;

TEST_F(LogoReveal, Runs716Frames) { EXPECT_EQ(machine_->frames.size(), 716u); }

TEST_F(LogoReveal, SlideInOpensWithColour1AloneAndEndsWithTheWholeGradient) {
  const ShownFrame& first = Frame(1);
  EXPECT_EQ(first.palette[1], Fire[32]);
  for (int c = 0; c < 256; ++c) {
    if (c != 1) {
      EXPECT_EQ(first.palette[size_t(c)], Black) << "colour " << c;
    }
  }
  EXPECT_EQ(Frame(2).palette[1], Fire[31]);
  EXPECT_EQ(Frame(2).palette[2], Fire[32]);
  for (int i = 1; i <= 32; ++i) EXPECT_EQ(Frame(32).palette[size_t(i)], Fire[i]) << "entry " << i;
}

TEST_F(LogoReveal, OutlineIsNumberedLeftToRightWithinItsArea) {
  const ShownFrame& f = Frame(1);
  int pixels = 0, lowest = 256, highest = 0;
  std::vector<int> highestInColumn(320, 0), lowestInColumn(320, 256);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int v = f.Index(x, y);
      if (v == 0) continue;
      ++pixels;
      EXPECT_TRUE(y >= 80 && y <= 120 && x >= 20 && x <= 290) << x << "," << y;
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
      highestInColumn[size_t(x)] = std::max(highestInColumn[size_t(x)], v);
      lowestInColumn[size_t(x)] = std::min(lowestInColumn[size_t(x)], v);
    }
  }
  EXPECT_GT(pixels, 500);
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, 176);
  // A pixel's number says how far along the logo it lies: top and bottom
  // edges alike, no pixel numbered lower than one to its left.
  int before = 0;
  for (int x = 0; x < 320; ++x) {
    if (highestInColumn[size_t(x)] == 0) continue;
    EXPECT_EQ(lowestInColumn[size_t(x)], highestInColumn[size_t(x)]) << "column " << x;
    EXPECT_GE(lowestInColumn[size_t(x)], before) << "column " << x;
    before = highestInColumn[size_t(x)];
  }
}

TEST_F(LogoReveal, SweepLightsValueVWithEntryVMinusK) {
  for (int k : {1, 2, 17, 60, 143, 159, 174, 175}) {
    const ShownFrame& f = Frame(SweepFrame(k));
    for (int v = 1; v < 256; ++v) {
      const int e = v - k;
      const Rgb6Entry expected = (e >= 2 && e <= 32) ? Fire[e] : Black;
      EXPECT_EQ(f.palette[size_t(v)], expected) << "k " << k << " value " << v;
    }
  }
  // Brightest when k = v - 17; values 1 and 2 never light; 176 lights last.
  EXPECT_EQ(Frame(SweepFrame(100 - 17)).palette[100], Fire[17]);
  for (int k = 1; k <= 175; ++k) {
    EXPECT_EQ(Frame(SweepFrame(k)).palette[1], Black);
    EXPECT_EQ(Frame(SweepFrame(k)).palette[2], Black);
  }
  EXPECT_EQ(Frame(SweepFrame(174)).palette[176], Fire[2]);
  EXPECT_EQ(Frame(SweepFrame(175)).palette[176], Black);
  for (int c = 177; c <= 207; ++c) EXPECT_EQ(Frame(SweepFrame(175)).palette[size_t(c)], Fire[c - 175]);
}

TEST_F(LogoReveal, BandCoversTheOutlineWithTwoSmoothRamps) {
  const ShownFrame& outline = Frame(SweepFrame(175));
  const ShownFrame& band = Frame(SweepFrame(176));  // the flash: the band is in
  int rampA = 0, rampB = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int v = band.Index(x, y);
      const int offset = y * 320 + x;
      if (offset < LogoStart || offset >= LogoStart + BandSize) {
        EXPECT_EQ(v, 0) << "outside the band at " << x << "," << y;
        continue;
      }
      EXPECT_LE(v, 30) << x << "," << y;
      if (outline.Index(x, y) != 0) {
        EXPECT_NE(v, 0) << "the band covers the outline at " << x << "," << y;
      }
      if (v == 0) continue;
      EXPECT_TRUE(x >= 20 && x <= 290) << x << "," << y;
      (v <= 15 ? rampA : rampB) += 1;
      // Within one ramp, a neighbour is at most one place away, 15 and 1
      // being neighbours in the turning ramp.
      for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
        const int w = band.Index(nx, ny);
        if (w == 0 || (w <= 15) != (v <= 15)) continue;
        const int d = std::abs(v - w);
        EXPECT_TRUE(d <= 1 || d == 14) << v << " beside " << w << " at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(rampA, 3000);
  EXPECT_GT(rampB, 1000);
  // The letters' faces are centred on the screen: the logo's ink, which
  // includes the cast depth of 3 pixels to the right, runs from column left
  // to column right with left + right - 3 = 319.
  int left = 320, right = -1;
  for (int y = 80; y <= 120; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (band.Index(x, y) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_EQ(left + right - 3, 319) << left << ".." << right;
}

TEST_F(LogoReveal, FlashIsWhiteForTwoFramesThenTheFireStartsAt62) {
  for (size_t f : {SweepFrame(176), SweepFrame(177)}) {
    for (int c = 0; c <= 32; ++c) EXPECT_EQ(Frame(f).palette[size_t(c)], White) << "frame " << f;
  }
  const ShownFrame& first = Frame(FireInFrame(1));
  EXPECT_EQ(first.palette[0], (Rgb6Entry{62, 62, 62}));
  const Ramps t = Target();
  for (int e = 1; e <= 30; ++e) {
    const Rgb6Entry target = Turned(t, e, 1);
    const auto level = [](uint8_t l) { return static_cast<uint8_t>(l == 63 ? 63 : 62); };
    EXPECT_EQ(first.palette[size_t(e)],
              (Rgb6Entry{level(target.red), level(target.green), level(target.blue)}))
        << "entry " << e;
  }
}

TEST_F(LogoReveal, FireInSinksToTheTurningTargetAndRampBRedStays63) {
  const Ramps t = Target();
  for (int k = 1; k <= 63; ++k) {
    const ShownFrame& f = Frame(FireInFrame(k));
    EXPECT_EQ(f.palette[0].red, 63 - k) << "step " << k;
    for (int e = 1; e <= 30; ++e) {
      const Rgb6Entry target = Turned(t, e, k);
      const auto level = [k](uint8_t l) { return static_cast<uint8_t>(std::max(63 - k, int(l))); };
      ASSERT_EQ(f.palette[size_t(e)], (Rgb6Entry{level(target.red), level(target.green), level(target.blue)}))
          << "step " << k << " entry " << e;
    }
    // Both frames of a step show the same colours.
    EXPECT_EQ(Frame(FireInFrame(k) + 1).palette, f.palette);
  }
  // The red of every ramp-B entry is 63 from the flash to the end of the fire.
  for (size_t f = SweepFrame(176); f <= FireFrame(128) + 1; ++f) {
    for (int e = 16; e <= 30; ++e) ASSERT_EQ(Frame(f).palette[size_t(e)].red, 63) << "frame " << f;
  }
  // The fire only turns the ramps.
  for (int k : {1, 64, 128}) {
    for (int e = 1; e <= 30; ++e)
      EXPECT_EQ(Frame(FireFrame(k)).palette[size_t(e)], Turned(t, e, 63 + k)) << "fire " << k;
  }
}

TEST_F(LogoReveal, FireOutEndsWithRampAWhiteRampBBlackAndTheBandShown) {
  const ShownFrame& last = Frame(716);
  EXPECT_EQ(last.palette[0], Black);
  for (int c = 1; c <= 15; ++c) EXPECT_EQ(last.palette[size_t(c)], White) << c;
  for (int c = 16; c <= 30; ++c) EXPECT_EQ(last.palette[size_t(c)], Black) << c;
  EXPECT_EQ(last.palette[31], White);
  EXPECT_EQ(last.palette[32], White);
  for (int c = 33; c <= 176; ++c) EXPECT_EQ(last.palette[size_t(c)], Black) << c;
  for (int c = 177; c <= 207; ++c) EXPECT_EQ(last.palette[size_t(c)], Fire[c - 175]) << c;
  for (int c = 208; c <= 255; ++c) EXPECT_EQ(last.palette[size_t(c)], Black) << c;
  // Halfway through the fire-out ramp A is brighter than ever in the fire
  // and ramp B darker.
  const ShownFrame& half = Frame(FireOutFrame(32));
  for (int e = 1; e <= 15; ++e) EXPECT_GE(half.palette[size_t(e)].blue, 32) << e;
  for (int e = 16; e <= 30; ++e) EXPECT_LE(half.palette[size_t(e)].red, 31) << e;
  EXPECT_EQ(last.pixels, Frame(SweepFrame(176)).pixels) << "display memory holds the band, zeros elsewhere";
}

}  // namespace
}  // namespace zenoflux::testing
