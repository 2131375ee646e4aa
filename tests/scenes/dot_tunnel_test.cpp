// The dot tunnel: its tables, the dots it skips at the screen's edges, the
// ring-centre history with its drift kept in the program's data segment,
// and the build-up, run and fade of the scene drawn through its back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr size_t SceneFrames = 628;
constexpr size_t BuildUpFrames = 64;
constexpr size_t RunFrames = 500;

TEST(DotTunnelTables, HoldTheRoundedSinesAndRingDepths) {
  TunnelState t;
  FillTunnelTables(t);
  // 1360 / (i + 9), halves away from zero: ring 23 gives 42.5 and so 43.
  constexpr std::array<int16_t, 64> Depths = {
      136, 124, 113, 105, 97, 91, 85, 80, 76, 72, 68, 65, 62, 59, 57, 54, 52, 50, 49, 47, 45, 44,
      43,  41,  40,  39,  38, 37, 36, 35, 34, 33, 32, 32, 31, 30, 30, 29, 28, 28, 27, 27, 26, 26,
      25,  25,  24,  24,  23, 23, 23, 22, 22, 22, 21, 21, 21, 20, 20, 20, 19, 19, 19, 19};
  for (int i = 1; i <= 64; ++i) EXPECT_EQ(t.RingDepth[size_t(i)], Depths[size_t(i - 1)]) << "ring " << i;
  EXPECT_EQ(t.RingDepth[23], 43);

  struct Entry {
    const std::array<int16_t, 450>* table;
    int index;
    int16_t value;
  };
  // 128 sin 45 = 90.5, 200 sin 45 = 141.4, 128 sin 350 = -22.2, 200 cos 350
  // = 196.96 (entry 440, the largest the dots use), 128 sin 89 = 127.98.
  const Entry sines[] = {{&t.SinTable128, 0, 0},     {&t.SinTable128, 30, 64},   {&t.SinTable128, 45, 91},
                         {&t.SinTable128, 90, 128},  {&t.SinTable128, 180, 0},   {&t.SinTable128, 270, -128},
                         {&t.SinTable128, 350, -22}, {&t.SinTable128, 449, 128}, {&t.SinTable200, 30, 100},
                         {&t.SinTable200, 45, 141},  {&t.SinTable200, 100, 197}, {&t.SinTable200, 270, -200},
                         {&t.SinTable200, 440, 197}};
  for (const Entry& e : sines) EXPECT_EQ((*e.table)[size_t(e.index)], e.value) << "entry " << e.index;

  // 40 sin(n pi / 128) and 30 cos(n pi / 128): 40 sin 45 = 28.3, 30 cos 45 =
  // 21.2, 30 cos 140.6 = -23.2, 40 sin 358.6 = -0.98.
  const std::array<std::array<int16_t, 3>, 7> paths = {
      {{0, 0, 30}, {32, 28, 21}, {64, 40, 0}, {100, 25, -23}, {128, 0, -30}, {192, -40, 0}, {255, -1, 30}}};
  for (const auto& p : paths) {
    EXPECT_EQ(t.PathSin40[size_t(p[0])], p[1]) << "n " << p[0];
    EXPECT_EQ(t.PathCos30[size_t(p[0])], p[2]) << "n " << p[0];
  }
}

TEST(DotTunnelDots, LandOnTheEllipseAndAreSkippedOffTheScreen) {
  struct Case {
    int16_t centreX, centreY, depth, angle;
    std::optional<std::array<int, 2>> at;  // none: skipped
  };
  const Case cases[] = {
      {0, 0, 136, 0, std::nullopt},     // ring 1 at angle 0: x = 212 + 160 = 372
      {0, 0, 136, 90, std::nullopt},    // and at angle 90: y = 236
      {0, 0, 80, 90, {{160, 180}}},     //
      {0, 19, 80, 90, {{160, 199}}},    // the last row
      {0, 20, 80, 90, std::nullopt},    // y = 200 is skipped, not written into row 0 of the next page
      {0, 0, 100, 270, {{160, 0}}},     //
      {0, -1, 100, 270, std::nullopt},  // y = -1
      {40, 0, 128, 180, {{0, 100}}},    //
      {39, 0, 128, 180, std::nullopt},  // x = -1
      {2, 0, 101, 0, {{319, 100}}},     // 20200 / 128 = 157
      {3, 0, 101, 0, std::nullopt},     // x = 320 does not wrap to the next row
      {0, 0, 1, 180, {{159, 100}}},     // -200 / 128 truncates toward zero, to -1
      {0, 0, 1, 0, {{161, 100}}},       //
      {0, 0, 64, 350, {{258, 89}}},     // 197 * 64 / 128 = 98.5, -22 * 64 / 128 = -11
  };
  constexpr uint8_t Ground = 0xAA, Dot = 7;
  for (const Case& c : cases) {
    Machine m;
    std::vector<uint8_t> buffer;
    m.RunProgram([&](Runtime& rt) {
      const FarPtr block = rt.GetMem(65536);
      for (uint32_t i = 0; i < 65536; ++i) rt.pc.Write8(block + uint16_t(i), Ground);
      TunnelState t;
      FillTunnelTables(t);
      PlotRingDot(rt, t, c.centreX, c.centreY, c.depth, c.angle, Dot, block.segment);
      for (uint32_t i = 0; i < 65536; ++i) buffer.push_back(rt.pc.Read8(block + uint16_t(i)));
    });
    std::vector<uint8_t> expected(65536, Ground);
    if (c.at) expected[size_t(320 * (*c.at)[1] + (*c.at)[0])] = Dot;
    EXPECT_EQ(buffer, expected) << "centre (" << c.centreX << ", " << c.centreY << ") depth " << c.depth
                                << " angle " << c.angle;
  }
}

TEST(DotTunnelCentres, ShiftKeepsRingOneAndTheDriftLivesWithTheProgram) {
  Machine m;
  m.RunProgram([](Runtime& rt) {
    EXPECT_EQ(ReadDrift(rt, DriftX), 0);
    EXPECT_EQ(ReadDrift(rt, DriftY), 0);
    // Centres k * k across and -k down: the first step moves them by (1 - 4,
    // -1 + 2) = (-3, 1).
    TunnelState t;
    for (int k = 1; k <= 64; ++k) {
      t.RingCentreX[size_t(k)] = int16_t(k * k);
      t.RingCentreY[size_t(k)] = int16_t(-k);
    }
    ShiftRingCentres(rt, t, 7, -5);
    EXPECT_EQ(ReadDrift(rt, DriftX), -3);
    EXPECT_EQ(ReadDrift(rt, DriftY), 1);
    EXPECT_EQ(t.RingCentreX[1], 1);
    EXPECT_EQ(t.RingCentreX[2], 6);
    EXPECT_EQ(t.RingCentreX[63], 4093);
    EXPECT_EQ(t.RingCentreX[64], 4);  // 7 - 3
    for (int k = 1; k <= 63; ++k) EXPECT_EQ(t.RingCentreY[size_t(k)], -k) << k;
    EXPECT_EQ(t.RingCentreY[64], -4);  // -5 + 1
    // The second step: dx = 1 - 6; the drift adds up.
    ShiftRingCentres(rt, t, 0, 0);
    EXPECT_EQ(ReadDrift(rt, DriftX), -8);
    EXPECT_EQ(ReadDrift(rt, DriftY), 2);
    EXPECT_EQ(t.RingCentreX[1], 1);
    EXPECT_EQ(t.RingCentreX[63], -1);  // 4 - 5
    EXPECT_EQ(t.RingCentreX[64], -8);
    EXPECT_EQ(t.RingCentreY[64], 2);
  });
  // A new program starts with no drift.
  Machine next;
  next.RunProgram([](Runtime& rt) {
    EXPECT_EQ(ReadDrift(rt, DriftX), 0);
    // A drift beyond 16 bits: the far centre keeps the low 16 bits of the
    // sum, the drift all 32.
    rt.pc.Write16(DriftX, 5);
    rt.pc.Write16(DriftX + 2, 1);
    TunnelState t;
    ShiftRingCentres(rt, t, 1, 0);
    EXPECT_EQ(ReadDrift(rt, DriftX), 65541);
    EXPECT_EQ(t.RingCentreX[64], 6);
  });
}

TEST(DotTunnelCentres, TheFarEndSwingsWhileTheNearestRingStaysCentred) {
  Machine m;
  m.RunProgram([](Runtime& rt) {
    TunnelState t;
    FillTunnelTables(t);
    int left = 0, right = 0, up = 0, down = 0;
    // The pre-roll and the 628 frames: 692 steps along the two paths.
    uint8_t pathX = 0, pathY = 0;
    for (int step = 1; step <= 692; ++step) {
      pathX = uint8_t(pathX + 4);
      pathY = uint8_t(pathY + 3);
      ShiftRingCentres(rt, t, t.PathSin40[pathX], t.PathCos30[pathY]);
      ASSERT_EQ(t.RingCentreX[1], 0) << "step " << step;
      ASSERT_EQ(t.RingCentreY[1], 0) << "step " << step;
      for (size_t k = 2; k <= 64; ++k) {
        left = std::min<int>(left, t.RingCentreX[k]), right = std::max<int>(right, t.RingCentreX[k]);
        up = std::min<int>(up, t.RingCentreY[k]), down = std::max<int>(down, t.RingCentreY[k]);
      }
    }
    // The other rings swing out to -80..80 across and -60..60 down, no
    // farther; the drift has gathered (35, 21).
    EXPECT_EQ(left, -80);
    EXPECT_EQ(right, 80);
    EXPECT_EQ(up, -60);
    EXPECT_EQ(down, 60);
    EXPECT_EQ(ReadDrift(rt, DriftX), 35);
    EXPECT_EQ(ReadDrift(rt, DriftY), 21);
  });
}

std::set<int> Indices(const ShownFrame& f) { return std::set<int>(f.pixels.begin(), f.pixels.end()); }
Rgb6Entry Grey(int level) { return Rgb6Entry{uint8_t(level), uint8_t(level), uint8_t(level)}; }

// One test for the whole scene, which is long to emulate: the work buffer
// holds a picture of colour 200 before it, as the lens scene leaves its
// caption there.
TEST(DotTunnelScene, BuildsUpRunsAndFadesThroughItsBackBuffer) {
  constexpr uint8_t LeftOver = 200;
  Machine m;
  const std::set<uint64_t> kept = {1, 2, 3, 32, 64, 65, 66, 300, 564, 565, 628};
  m.keepPixels = [kept](uint64_t f) { return kept.count(f) != 0; };
  std::vector<uint8_t> back;
  std::array<int32_t, 2> drift{};
  m.RunProgram([&](Runtime& rt) {
    FarPtr work = rt.GetMem(64000);
    for (uint16_t i = 0; i < 64000; ++i) rt.pc.Write8(work + i, LeftOver);
    DotTunnelScene(rt, work);
    for (uint16_t i = 0; i < 64000; ++i) back.push_back(rt.pc.Read8(work + i));
    drift = {ReadDrift(rt, DriftX), ReadDrift(rt, DriftY)};
  });
  ASSERT_EQ(m.frames.size(), SceneFrames);
  const auto frame = [&](size_t n) -> const ShownFrame& { return m.frames.at(n - 1); };
  // 64 + 628 shift steps from a program that starts with no drift gather
  // (35, 21), and the scene leaves it there for the rest of the program.
  EXPECT_EQ(drift, (std::array<int32_t, 2>{35, 21}));

  // The first frame shows nothing: ring 64 is black and all others are
  // drawn in colour 0; the left-over picture is gone.
  const ShownFrame& first = frame(1);
  EXPECT_EQ(Indices(first), (std::set<int>{0, 64}));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(first.Colour(x, y), Grey(0)) << x << "," << y;
  }
  // Frame n of the build-up shows rings 65 - n and farther.
  for (size_t n : {size_t(2), size_t(3), size_t(32), size_t(64)}) {
    for (int c : Indices(frame(n))) {
      EXPECT_TRUE(c == 0 || c >= int(65 - n)) << "frame " << n << " shows colour " << c;
    }
  }
  EXPECT_TRUE(Indices(frame(2)).count(63)) << "the second frame adds ring 63";
  EXPECT_TRUE(Indices(frame(32)).count(33)) << "frame 32 adds ring 33";
  // The colours: ring i in grey 64 - i, so ring 1 in 63 and ring 64 black.
  for (int i = 1; i <= 64; ++i) EXPECT_EQ(first.palette[size_t(i)], Grey(64 - i)) << "entry " << i;
  EXPECT_EQ(first.palette[0], Grey(0));

  // The run: every ring in its colour, a new picture every frame.
  for (size_t n : {BuildUpFrames + 1, size_t(300), BuildUpFrames + RunFrames}) {
    const std::set<int> shown = Indices(frame(n));
    EXPECT_GT(shown.size(), 40u) << "frame " << n;
    EXPECT_EQ(*shown.rbegin(), 64) << "frame " << n;
    EXPECT_FALSE(shown.count(LeftOver)) << "frame " << n;
    for (int i = 1; i <= 64; ++i) ASSERT_EQ(frame(n).palette[size_t(i)], Grey(64 - i)) << "frame " << n;
  }
  EXPECT_NE(frame(65).pixels, frame(66).pixels);
  EXPECT_NE(frame(564).pixels, frame(565).pixels);

  // Fade frame j blackens entry 65 - j: the first one entry 64, already
  // black; the last one entry 1.
  for (size_t j = 1; j <= 64; ++j) {
    const ShownFrame& f = frame(BuildUpFrames + RunFrames + j);
    for (size_t i = 1; i <= 64; ++i) {
      ASSERT_EQ(f.palette[i], Grey(i >= 65 - j ? 0 : int(64 - i))) << "fade frame " << j << " entry " << i;
    }
  }
  EXPECT_EQ(frame(565).palette, frame(564).palette);
  const ShownFrame& last = frame(SceneFrames);
  EXPECT_GT(Indices(last).size(), 40u) << "the dots are still there";
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(last.Colour(x, y), Grey(0)) << x << "," << y;
  }
  // The back buffer holds the last frame, which the screen shows.
  EXPECT_EQ(back, last.pixels);
}

}  // namespace
}  // namespace zenoflux::testing
