// The frame the adapter hands over at each retrace: a value that converts on
// its own, kept beyond its sink with a copy of display memory shared by the
// frames that show the same memory, and carrying no picture where the sink
// asks for none.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

using Rgb = std::array<uint8_t, 3>;

Rgb PixelOf(const Frame& frame, int x, int y) {
  std::vector<uint8_t> rgb(frame.picture.RgbBytes());
  frame.ToRgb(rgb.data());
  const size_t at = (size_t(y) * size_t(frame.width) + size_t(x)) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// Frame 1: pixel (3, 2) in colour 7, pure red. Frame 2: the same memory,
// colour 7 made green. Frame 3: the pixel in colour 0, black.
void ThreeFrames(Runtime& rt) {
  SetColor(rt, 7, 63, 0, 0);
  SetColor(rt, 0, 0, 0, 0);
  PutPixel(rt, 3, 2, 7);
  WaitRetrace(rt);
  WaitRetrace(rt);  // frame 1 ends
  SetColor(rt, 7, 0, 63, 0);
  WaitRetrace(rt);  // frame 2 ends
  PutPixel(rt, 3, 2, 0);
  WaitRetrace(rt);  // frame 3 ends
}

TEST(FrameValue, KeptFramesShowTheirOwnPictureAfterTheMachineWentOn) {
  Machine m;
  PictureCopies copies;
  std::vector<Frame> kept;
  m.pc.SetFrameSink([&](const Frame& f) {
    kept.push_back(f);
    kept.back().Keep(copies);
  });
  ASSERT_EQ(m.RunProgram(ThreeFrames), 0);
  ASSERT_GE(kept.size(), 3u);
  const Frame &first = kept[0], &second = kept[1], &third = kept[2];
  EXPECT_EQ(first.mode, 0x13);
  EXPECT_EQ(first.width, 320);
  EXPECT_EQ(first.height, 200);
  // Levels 63 widen to 255: (63 << 2) | (63 >> 4).
  EXPECT_EQ(PixelOf(first, 3, 2), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelOf(second, 3, 2), (Rgb{0, 255, 0}));
  EXPECT_EQ(PixelOf(third, 3, 2), (Rgb{0, 0, 0}));
  EXPECT_EQ(PixelOf(first, 4, 2), (Rgb{0, 0, 0}));

  EXPECT_EQ(first.memoryVersion, second.memoryVersion);
  EXPECT_NE(first.pictureVersion, second.pictureVersion);
  EXPECT_EQ(first.picture.memory.get(), second.picture.memory.get())
      << "frames of the same memory in other colours share one copy";
  EXPECT_NE(second.picture.memory.get(), third.picture.memory.get());
  EXPECT_NE(first.picture.colours.get(), second.picture.colours.get());
}

// A program that moves the end of the displayed lines within a frame: 400
// lines (200 rows) to 356 (178 rows) and back, through the register's low
// byte (its ninth bit, in the overflow register, stays set). Each frame has the size of
// the picture it hands over, which is the picture as its retrace found it.
void ShortFrameBetweenTallOnes(Runtime& rt) {
  constexpr uint8_t VerticalDisplayEnd = 0x12;
  WaitRetrace(rt);
  SetCrtcRegister(rt, VerticalDisplayEnd, 356 - 1 - 256);
  WaitRetrace(rt);  // frame 1 ends with 178 rows
  WaitRetrace(rt);  // frame 2, all of it with 178
  SetCrtcRegister(rt, VerticalDisplayEnd, 400 - 1 - 256);
  WaitRetrace(rt);  // frame 3 ends with 200 rows again
}

TEST(FrameValue, AFrameIsAsLargeAsThePictureItEndsWith) {
  Machine m;
  std::vector<Frame> frames;
  m.pc.SetFrameSink([&](const Frame& f) { frames.push_back(f); });
  ASSERT_EQ(m.RunProgram(ShortFrameBetweenTallOnes), 0);
  ASSERT_GE(frames.size(), 3u);
  const int heights[] = {178, 178, 200};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].width, 320) << "frame " << i + 1;
    EXPECT_EQ(frames[i].height, heights[i]) << "frame " << i + 1;
    EXPECT_EQ(frames[i].picture.width, 320) << "frame " << i + 1;
    EXPECT_EQ(frames[i].picture.height, heights[i]) << "frame " << i + 1;
  }
}

TEST(FrameValue, ASinkThatAsksForNoPictureGetsTheFramesWithoutOne) {
  Machine m;
  std::vector<Frame> frames;
  m.pc.SetFrameSink([&](const Frame& f) { frames.push_back(f); }, FrameContents{.picture = false});
  ASSERT_EQ(m.RunProgram(ThreeFrames), 0);
  ASSERT_GE(frames.size(), 3u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].number, i + 1);
    EXPECT_EQ(frames[i].mode, 0x13);
    EXPECT_EQ(frames[i].period, 449u * 800u);
    EXPECT_FALSE(frames[i].picture) << i;
  }
}

}  // namespace
}  // namespace zenoflux::testing
