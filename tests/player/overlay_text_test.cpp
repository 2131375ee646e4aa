// The seek bar's mapping, which the window (in pixels) and the terminal (in
// cells) share: the show's 11333 frames over the places of its track.
#include "player/overlay_text.h"

#include <gtest/gtest.h>

namespace zenoflux::testing {
namespace {

// A bar 64 cells wide with one clear at each end has a track of 62 places,
// 61 steps: place p stands for frame 1 + round((p - 1) × 11332 / 61). One
// 656 pixels wide with 8 clear has 639 steps.
TEST(PlayerSeekBar, PlacesAndFramesAcrossTheTrack) {
  struct Case {
    int width, pad, place;
    uint64_t frame;
  };
  const Case toFrames[] = {
      {64, 1, 1, 1},        {64, 1, 11, 1859},   // 10 × 11332 / 61 = 1857.7
      {64, 1, 17, 2973},                         // 16 × 11332 / 61 = 2972.3
      {64, 1, 31, 5574},                         // 30 × 11332 / 61 = 5573.1
      {64, 1, 62, 11333},                        // the track's last place
      {64, 1, 0, 1},                             // before the track
      {64, 1, -7, 1},       {64, 1, 63, 11333},  // after it
      {64, 1, 200, 11333},  {656, 8, 8, 1},
      {656, 8, 221, 3778},                 // a third of the way: 11332 / 3 = 3777.3
      {656, 8, 647, 11333}, {3, 1, 1, 1},  // no room for a track: the first frame
  };
  for (const Case& c : toFrames) {
    EXPECT_EQ(SeekBarFrameAt(c.place, c.width, c.pad), c.frame) << c.width << " " << c.pad << " " << c.place;
  }
  const Case toPlaces[] = {
      {64, 1, 1, 1},      {64, 1, 62, 11333},  {64, 1, 31, 5574},  // 5573 × 61 / 11332 = 29.9993
      {64, 1, 14, 2436},                        // scene 5 begins: 2435 × 61 / 11332 = 13.1
      {64, 1, 54, 9790},                        // scene 12: 52.69
      {64, 1, 1, 0},                            // frames beyond the show at its ends
      {64, 1, 62, 20000}, {656, 8, 221, 3778},  // 3777 × 639 / 11332 = 212.98
      {3, 1, 1, 5000},
  };
  for (const Case& c : toPlaces) {
    EXPECT_EQ(SeekBarPlace(c.frame, c.width, c.pad), c.place) << c.width << " " << c.pad << " " << c.frame;
  }
}

}  // namespace
}  // namespace zenoflux::testing
