// The picture with palette waves: the channel rows against levels worked out
// by hand, the five stages of the scene on the caption of the data block,
// the caption's faces, and the packer's checks of the caption.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr size_t SceneFrames = 1712;
constexpr char CaptionFile[] = "chunk10-bevel-caption.bin";

// Entries 1..27 of a channel row.
using Levels = std::array<uint8_t, 27>;
Levels Of(const ChannelRow& row) {
  Levels l{};
  for (size_t k = 1; k <= 27; ++k) l[k - 1] = row[k];
  return l;
}

WaveTable Sines() {
  WaveTable t;
  FillWaveSineTable(t);
  return t;
}

TEST(WaveSineTable, IsOneSinePeriodOver256Entries) {
  const WaveTable t = Sines();
  EXPECT_EQ(t[0], 0.0);
  EXPECT_EQ(t[64], 1.0);
  EXPECT_EQ(t[192], -1.0);
  EXPECT_NEAR(t[32], 0.70710678, 1e-8);
  EXPECT_NEAR(t[128], 0.0, 1e-15);
  EXPECT_NEAR(t[255], -0.02454123, 1e-8);
}

TEST(ComputeChannelRow, PhaseStepsWrapAndSeamsAverageTheirFaces) {
  // p = 250, spread 31, gain 1: the faces use table entries 250, 26, 58, 90,
  // 122, 154, 186, 218, whose 31 sin + 32 are 27.45, 50.47, 62.66, 56.90,
  // 36.55, 13.53, 1.34 and 7.10.
  ChannelRow row{};
  ComputeChannelRow(row, 250, 31, 1.0, Sines());
  const Levels expected = {32,                             // 63 - 31
                           27, 50, 63, 57, 37, 14, 1, 7,   // faces right .. down-right
                           38, 56, 60, 47, 25, 7,  4, 17,  // neighbouring faces, and right/down-right
                           45, 50, 19, 14, 32, 32,         // right/up .. up-left/down-right
                           25, 28, 7,  3};                 // half of up-right, up-left, down-left, down-right
  EXPECT_EQ(Of(row), expected);
}

TEST(ComputeChannelRow, RoundsHalvesAwayFromZeroAndKeepsTheLowEightBits) {
  const WaveTable sines = Sines();
  struct Case {
    uint8_t phase, spread;
    double gain;
    std::array<int, 4> faces;  // entries 2, 4, 6 and 8: table entries 0, 64, 128, 192
  };
  const Case cases[] = {
      // (33 + 32) / 2 = 32.5 gives 33; (-33 + 32) / 2 = -0.5 gives -1, kept as 255.
      {0, 33, 0.5, {16, 33, 16, 255}},
      // -32.5 gives -33 (223); 0.5 gives 1.
      {0, 33, -0.5, {240, 223, 240, 1}},
      // (31 + 32) * 5 = 315, kept as 59.
      {0, 31, 5.0, {160, 59, 160, 5}},
      // No light at all.
      {0, 31, 0.0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ChannelRow row{};
    ComputeChannelRow(row, c.phase, c.spread, c.gain, sines);
    EXPECT_EQ(row[1], 63 - c.spread);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(row[2 + 2 * i], c.faces[i])
          << "spread " << int(c.spread) << " gain " << c.gain << " entry " << 2 + 2 * i;
    }
  }
}

std::vector<uint8_t> Caption() { return ReadFile(SourceDir() + "/data/" + CaptionFile); }

// The scene, run once on the caption of the data block, after a scene that
// left entries 0..255 in colours of its own.
class PaletteWave : public ::testing::Test {
 protected:
  static Rgb6Entry Before(int i) { return Rgb6Entry{uint8_t(i % 64), uint8_t((i / 4) % 64), 33}; }
  static void SetUpTestSuite() {
    caption_ = Caption();
    machine_ = new Machine;
    const std::set<uint64_t> kept = {1, 856, SceneFrames};
    machine_->keepPixels = [kept](uint64_t f) { return kept.count(f) != 0; };
    machine_->RunProgram([](Runtime& rt) {
      for (int i = 0; i < 256; ++i) {
        const Rgb6Entry c = Before(i);
        SetColor(rt, uint8_t(i), c.red, c.green, c.blue);
      }
      FarPtr picture = rt.GetMem(64000);
      for (uint16_t i = 0; i < 64000; ++i) rt.pc.Write8(picture + i, caption_[i]);
      PaletteWaveScene(rt, picture);
    });
  }
  static void TearDownTestSuite() { delete machine_; }
  static const ShownFrame& Frame(size_t k) { return machine_->frames.at(k - 1); }
  static Levels Red(const ShownFrame& f) {
    Levels l{};
    for (size_t k = 1; k <= 27; ++k) l[k - 1] = f.palette[k].red;
    return l;
  }
  static Levels Green(const ShownFrame& f) {
    Levels l{};
    for (size_t k = 1; k <= 27; ++k) l[k - 1] = f.palette[k].green;
    return l;
  }
  static Machine* machine_;
  static std::vector<uint8_t> caption_;
};
Machine* PaletteWave::machine_ = nullptr;
std::vector<uint8_t> PaletteWave::caption_;

// Entry 1 and nothing else lit.
constexpr Levels Dark(uint8_t first) { return {first}; }

TEST_F(PaletteWave, Runs1712FramesOnTheCopiedPictureThroughEntries1To27Only) {
  ASSERT_EQ(machine_->frames.size(), SceneFrames);
  for (size_t n : {size_t(1), size_t(856), SceneFrames})
    EXPECT_EQ(Frame(n).pixels, caption_) << "frame " << n;
  for (size_t n = 1; n <= SceneFrames; ++n) {
    const ShownFrame& f = Frame(n);
    ASSERT_EQ(f.palette[0], (Rgb6Entry{0, 0, 0})) << "frame " << n;
    ASSERT_EQ(f.palette[1], (Rgb6Entry{32, 58, 0})) << "frame " << n;
    for (int i = 2; i <= 27; ++i) {
      ASSERT_LE(f.palette[size_t(i)].red, 63) << "frame " << n << " entry " << i;
      ASSERT_LE(f.palette[size_t(i)].green, 63) << "frame " << n << " entry " << i;
      ASSERT_EQ(f.palette[size_t(i)].blue, 0) << "frame " << n << " entry " << i;
    }
    for (int i = 28; i < 256; ++i)
      ASSERT_EQ(f.palette[size_t(i)], Before(i)) << "frame " << n << " entry " << i;
  }
}

TEST_F(PaletteWave, FadesInInGreensThenTheRedLightRisesAndCircles) {
  // Frame 1: gain 0.01 gives green levels below 0.5.
  EXPECT_EQ(Green(Frame(1)), Dark(58));
  // Every red level but entry 1's stays 0 while the green fades in.
  for (size_t n = 1; n <= 100; ++n) ASSERT_EQ(Red(Frame(n)), Dark(32)) << "frame " << n;
  // Frame 100: green gain 1 at phase 120, spread 5 (5 sin + 32 for table
  // entries 120, 152, 184, 216, 248, 24, 56, 88).
  const Levels green = {58, 33, 29, 27, 28, 31, 35, 37, 36, 31, 28, 27, 29, 33,
                        36, 36, 34, 30, 29, 34, 35, 32, 32, 14, 14, 17, 18};
  EXPECT_EQ(Green(Frame(100)), green);
  // Frame 101: the red light at phase 73 with gain 0.01 is 0 or 1.
  const Levels red101 = {32, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Red(Frame(101)), red101);
  // Frame 712, the end of the two full turns: red at phase 172 with gain 1,
  // its levels spanning 2..62; the green as in frame 100.
  const Levels red712 = {32, 5,  2,  17, 41, 59, 62, 47, 23, 3, 9,  29, 50, 60,
                         54, 35, 14, 11, 38, 53, 26, 32, 32, 1, 20, 31, 11};
  EXPECT_EQ(Red(Frame(712)), red712);
  EXPECT_EQ(Green(Frame(712)), green);
  // A turn of 256 frames brings the light back where it was.
  EXPECT_EQ(Red(Frame(456)), red712);
}

TEST_F(PaletteWave, GreenThenRedFadeOutToBlack) {
  // Frame 1212: the green has gone (its gain a hair below 0); the red at
  // phase 160 is still at full strength.
  EXPECT_EQ(Green(Frame(1212)), Dark(58));
  // Table entries 160, 192, 224, 0, 32, 64, 96 and 128: 31 sin + 32 is
  // 10.08, 1, 10.08, 32, 53.92, 63, 53.92 and 32.
  const Levels red1212 = {32, 10, 1,  10, 32, 54, 63, 54, 32, 5, 5,  21, 43, 58,
                          58, 43, 21, 10, 32, 54, 32, 32, 32, 0, 16, 31, 16};
  EXPECT_EQ(Red(Frame(1212)), red1212);
  // The last frame: both gains are 0 or a hair below, and every entry of the
  // picture is black, never 255.
  const ShownFrame& last = Frame(SceneFrames);
  EXPECT_EQ(Red(last), Dark(32));
  EXPECT_EQ(Green(last), Dark(58));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(last.Colour(x, y), (Rgb6Entry{0, 0, 0})) << x << "," << y;
  }
}

// The caption's faces as the generator draws them: every direction, seam and
// half-bright index is there, and a face always has the letter behind it:
// one pixel against its outward direction is never the background.
TEST(BevelCaption, FacesLookOutOfTheLetters) {
  const std::vector<uint8_t> picture = Caption();
  ASSERT_EQ(picture.size(), 64000u);
  std::array<int, 256> count{};
  for (uint8_t c : picture) ++count[c];
  for (int c = 2; c <= 27; ++c) EXPECT_GT(count[size_t(c)], 0) << "index " << c;
  EXPECT_EQ(count[1], 0);
  EXPECT_GT(count[0], 40000);
  constexpr int Out[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (int y = 1; y < 199; ++y) {
    for (int x = 1; x < 319; ++x) {
      const int c = picture[size_t(320 * y + x)];
      if (c < 2 || c > 9) continue;
      const int* d = Out[c - 2];
      ASSERT_NE(picture[size_t(320 * (y - d[1]) + x - d[0])], 0) << "face " << c << " at " << x << "," << y;
    }
  }
  // One line of eight letters in the middle of the screen: the pixels that
  // are not background make eight pieces (touching across corners counts),
  // and their extent is centred both ways.
  std::vector<int> piece(64000, 0);
  int pieces = 0, left = 320, right = -1, top = 200, bottom = -1;
  for (int start = 0; start < 64000; ++start) {
    if (picture[size_t(start)] == 0 || piece[size_t(start)] != 0) continue;
    piece[size_t(start)] = ++pieces;
    std::vector<int> open{start};
    while (!open.empty()) {
      const int i = open.back();
      open.pop_back();
      const int x = i % 320, y = i / 320;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
      bottom = std::max(bottom, y);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= 320 || ny >= 200) continue;
          const int n = 320 * ny + nx;
          if (picture[size_t(n)] == 0 || piece[size_t(n)] != 0) continue;
          piece[size_t(n)] = pieces;
          open.push_back(n);
        }
      }
    }
  }
  EXPECT_EQ(pieces, 8) << "Z, E, N, O, F, L, U and X";
  EXPECT_LE(std::abs(left + right - 319), 1) << left << ".." << right;
  EXPECT_LE(std::abs(top + bottom - 199), 1) << top << ".." << bottom;
  // Nothing touches the screen's edge.
  for (int i = 0; i < 64000; ++i) {
    const int x = i % 320, y = i / 320;
    if (x < 8 || x >= 312 || y < 8 || y >= 192) {
      ASSERT_EQ(picture[size_t(i)], 0) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zenoflux::testing
