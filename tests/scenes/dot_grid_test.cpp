// The dot grid: its circle table, and every frame of the scene against the
// places its rules give each dot: the ripple while the colours fade in, the
// circling and the settling into the still grid.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"
#include "tests/scenes/dot_frames.h"

namespace zenoflux::testing {
namespace {

using namespace dots;

TEST(CircleTable, HoldsTheCircleOfRadiusSevenFromTheTopCounterClockwise) {
  for (int e = 0; e < CircleEntries; ++e) {
    const Offset want = Circle[size_t(e % 40)];
    EXPECT_EQ(CircleTable[size_t(e)].dx, want.dx) << "entry " << e;
    EXPECT_EQ(CircleTable[size_t(e)].dy, want.dy) << "entry " << e;
  }
}

// Colours the scene must leave alone, with the levels they hold before it.
struct Kept {
  uint8_t index, red, green, blue;
};
constexpr std::array<Kept, 4> KeptColours = {
    {{0, 0, 0, 0}, {20, 1, 2, 3}, {128, 30, 20, 10}, {254, 63, 63, 0}}};

struct GridRun {
  Machine machine;
  std::vector<uint8_t> pictureAfter;
};

// Runs the scene on `picture`, in a buffer whose bytes behind the picture are
// not part of it, over a screen and colours an earlier scene left.
void RunGrid(GridRun& run, const std::vector<uint8_t>& picture) {
  run.machine.RunProgram([&](Runtime& rt) {
    FarPtr buffer = rt.GetMem(64000);
    for (uint16_t i = 0; i < 64000; ++i) rt.pc.Write8(buffer + i, uint8_t(i < Dots ? picture[i] : 200));
    for (uint16_t i = 0; i < 64000; ++i) rt.pc.Write8(FarPtr{VideoMemory, i}, uint8_t(i % 251));
    for (int j = 1; j <= 19; ++j) SetColor(rt, uint8_t(j), 50, 10, 40);
    for (const Kept& c : KeptColours) SetColor(rt, c.index, c.red, c.green, c.blue);
    DotGridScene(rt, buffer);
    for (uint16_t i = 0; i < Dots; ++i) run.pictureAfter.push_back(rt.pc.Read8(buffer + i));
  });
}

// A picture with every colour 1..19 in many places.
std::vector<uint8_t> AllColours() {
  std::vector<uint8_t> picture(Dots);
  for (int n = 0; n < Dots; ++n) picture[size_t(n)] = uint8_t(1 + (7 * n + n / Columns) % 19);
  return picture;
}

TEST(DotGridScene, EveryFrameShowsEachDotAtItsPlaceOnItsCircle) {
  const std::vector<uint8_t> picture = AllColours();
  GridRun run;
  RunGrid(run, picture);
  const auto& frames = run.machine.frames;
  ASSERT_EQ(frames.size(), size_t(GridFrames)) << "81 + 400 + 80 frames";

  for (int f = 1; f <= GridFrames; ++f) {
    // With the grid's starting phases no two dots touch the same pixel in
    // one frame: the places drawn and the places erased (the places of the
    // frame before) are 1178 distinct pixels, but where a dot stands still.
    std::set<int> touched;
    for (int n = 0; n < Dots; ++n) {
      const int now = DotOffset(n, Phase(n, f));
      const int before = DotOffset(n, f == 1 ? Phase(n, 1) - 1 : Phase(n, f - 1));
      if (f > CirclingEnd && Phase(n, f) == 80) {
        ASSERT_TRUE(touched.insert(now).second) << "frame " << f << " dot " << n;
        ASSERT_TRUE(touched.insert(DotOffset(n, 79)).second) << "frame " << f << " dot " << n;
        continue;
      }
      ASSERT_TRUE(touched.insert(now).second) << "frame " << f << " dot " << n;
      ASSERT_TRUE(touched.insert(before).second) << "frame " << f << " dot " << n;
    }

    const ShownFrame& shown = frames[size_t(f - 1)];
    ASSERT_EQ(shown.pixels, GridScreen(picture, f)) << "frame " << f;
    for (int j = 1; j <= 19; ++j) {
      const uint8_t l = GridLevel(j, f);
      const Rgb6Entry want = j == 19 ? Rgb6Entry{l, 0, 0} : Rgb6Entry{l, l, l};
      ASSERT_EQ(shown.palette[size_t(j)], want) << "colour " << j << " frame " << f;
    }
    for (const Kept& c : KeptColours) {
      ASSERT_EQ(shown.palette[c.index], (Rgb6Entry{c.red, c.green, c.blue})) << "colour " << int(c.index);
    }
  }
  // Colours 1 and 19 reach 63 in frame 63; the darkest grey is 4 from frame 4.
  EXPECT_EQ(frames[61].palette[1], (Rgb6Entry{62, 62, 62}));
  EXPECT_EQ(frames[62].palette[1], (Rgb6Entry{63, 63, 63}));
  EXPECT_EQ(frames[62].palette[19], (Rgb6Entry{63, 0, 0}));
  EXPECT_EQ(frames[3].palette[18], (Rgb6Entry{4, 4, 4}));

  // The dot of column 0, row 0 is the last to reach the top, in the 79th
  // settling frame; the last two frames are the same still grid.
  EXPECT_NE(frames[GridFrames - 3].pixels, frames[GridFrames - 2].pixels);
  EXPECT_EQ(frames[GridFrames - 2].pixels, frames[GridFrames - 1].pixels);
  // It is 589 dots at (10 + 10 column, 3 + 10 row), every one shown in a
  // colour that is not black.
  const ShownFrame& last = frames.back();
  int lit = 0;
  for (int i = 0; i < ScreenBytes; ++i) {
    const Rgb6Entry c = last.palette[last.pixels[size_t(i)]];
    if (c.red != 0 || c.green != 0 || c.blue != 0) ++lit;
  }
  EXPECT_EQ(lit, Dots);
  for (int n = 0; n < Dots; ++n) {
    ASSERT_EQ(last.Index(10 + 10 * (n % Columns), 3 + 10 * (n / Columns)), picture[size_t(n)]) << n;
  }
  EXPECT_EQ(run.pictureAfter, picture) << "the scene only reads the picture";
}

}  // namespace
}  // namespace zenoflux::testing
