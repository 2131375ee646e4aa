// The opening captions: the skip code, the fades and the state the scene
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr uint16_t Row70 = 22400;

uint8_t Grey(const ShownFrame& f, int index) {
  const Rgb6Entry e = f.palette[index];
  EXPECT_TRUE(e.red == e.green && e.green == e.blue) << "colour " << index << " is grey";
  return e.red;
}

TEST(SkipCode, EscapeSkipsItsCountAndEndsOnlyBetweenCodes) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    for (uint16_t i = 0; i < 8; ++i)
      rt.pc.Write8(FarPtr{VideoMemory, static_cast<uint16_t>(Row70 + i)}, 0xEE);
    // A pixel, a skip of one, a pixel; then the limit falls inside the
    // second escape, whose count byte is still taken.
    const uint8_t stream[] = {5, 0x64, 1, 6, 0x64, 2, 9};
    DrawSkipCoded(rt, stream, 5, 0);
    auto at = [&](uint16_t p) { return rt.pc.Read8(FarPtr{VideoMemory, static_cast<uint16_t>(Row70 + p)}); };
    EXPECT_EQ(at(0), 0xEE) << "the first code lands one after the start position";
    EXPECT_EQ(at(1), 5);
    EXPECT_EQ(at(2), 0xEE) << "a count of 1 leaves exactly one pixel";
    EXPECT_EQ(at(3), 6);
    EXPECT_EQ(at(4), 0xEE);
    EXPECT_EQ(at(5), 0xEE);
    EXPECT_EQ(at(6), 0xEE) << "the code after the escape that passed the limit is not read";
  });
}

class OpeningCaptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new Machine;
    machine_->RunProgram([](Runtime& rt) { OpeningCaptionsScene(rt); });
  }
  static void TearDownTestSuite() { delete machine_; }
  static const ShownFrame& Frame(size_t k) { return machine_->frames.at(k - 1); }
  static Machine* machine_;
};
Machine* OpeningCaptions::machine_ = nullptr;

TEST_F(OpeningCaptions, Runs362Frames) { EXPECT_EQ(machine_->frames.size(), 362u); }

TEST_F(OpeningCaptions, FirstCaptionFadesAllElevenColoursTogether) {
  // Frame 2: drawn, but its colours are black.
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(Grey(Frame(2), k), 0);
  // Level 1 (frames 3 and 4): 5/11 rounds down, 6/11 up.
  EXPECT_EQ(Grey(Frame(3), 5), 0);
  EXPECT_EQ(Grey(Frame(3), 6), 1);
  EXPECT_EQ(Grey(Frame(3), 11), 1);
  // Level 44 (frames 89 to 93): the full shades 4, 8, ..., 44.
  for (size_t f : {89u, 91u, 93u}) {
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(Grey(Frame(f), k), 4 * k) << "frame " << f;
  }
  // Level 0 again at frames 180 and 181.
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(Grey(Frame(181), k), 0);
}

TEST_F(OpeningCaptions, FirstCaptionIsClearedBeforeTheSecondIsDrawn) {
  // Frame 181, the last of the fade-out: the first caption still stands in
  // memory, in black; the clear of its rows comes in frame 182.
  const ShownFrame& before = Frame(181);
  int firstPixels = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = before.Index(x, y);
      if (v != 0) {
        ++firstPixels;
        EXPECT_TRUE(y >= 70 && y <= 109 && v <= 11) << x << "," << y;
      }
    }
  }
  EXPECT_GT(firstPixels, 500);
  // From frame 184 on the memory holds the second caption only: compare with
  // a machine that draws just the second.
  Machine second;
  std::vector<uint8_t> expected(64000);
  second.RunProgram([&](Runtime& rt) {
    DrawCaption(rt, false);
    for (uint16_t i = 0; i < 64000; ++i) expected[i] = rt.pc.Read8(FarPtr{VideoMemory, i});
  });
  EXPECT_EQ(Frame(362).pixels, expected);
  EXPECT_NE(Frame(181).pixels, expected);
  EXPECT_EQ(std::count(Frame(182).pixels.begin(), Frame(182).pixels.end(), 0), 64000);
}

TEST_F(OpeningCaptions, SecondCaptionsBrightestColourFollowsOneFrameLate) {
  EXPECT_EQ(Grey(Frame(184), 10), 1);  // level 1: 10/11 rounds to 1
  EXPECT_EQ(Grey(Frame(184), 11), 0) << "colour 11 lags a frame";
  EXPECT_EQ(Grey(Frame(185), 11), 1);
  EXPECT_EQ(Grey(Frame(270), 10), 40);
  EXPECT_EQ(Grey(Frame(270), 11), 43);
  EXPECT_EQ(Grey(Frame(271), 11), 44);
  EXPECT_EQ(Grey(Frame(273), 10), 40);
  EXPECT_EQ(Grey(Frame(273), 11), 44);
  EXPECT_EQ(Grey(Frame(275), 10), 39) << "level 43 for 10/11";
  EXPECT_EQ(Grey(Frame(275), 11), 44) << "still level 44 for colour 11";
}

TEST_F(OpeningCaptions, EndsBlackWithOnlyColours1To11Changed) {
  const ShownFrame& last = Frame(362);
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(Grey(last, k), 0);
  // Everything else is what the mode switch loaded.
  Machine fresh;
  std::array<Rgb6Entry, 256> defaults{};
  fresh.RunProgram([&](Runtime& rt) { defaults = PcOf(rt).vga.dac.entry; });
  EXPECT_EQ(last.palette[0], defaults[0]);
  for (int i = 12; i < 256; ++i) EXPECT_EQ(last.palette[i], defaults[i]) << "colour " << i;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Rgb6Entry c = last.Colour(x, y);
      ASSERT_TRUE(c.red == 0 && c.green == 0 && c.blue == 0) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zenoflux::testing
