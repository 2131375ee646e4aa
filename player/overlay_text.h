// What the overlay says: the scene, the frame and the time in the show. Each
// front-end draws it its own way (a panel over the window's picture, a status
// line in the terminal, text over the page's canvas).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/controls.h"

namespace zenoflux {

struct Overlay {
  // The panel of where the show is; none when the title is empty.
  std::string title;  // "5 · Star sky and grid floor"
  std::string detail;  // "frame 2436 · 0:34.74", with " · paused" while paused and " · ½×" at another speed
  std::string note;  // a message of the moment (a screenshot saved), or empty
  uint8_t opacity = 255;
  // The panel of the keys, while it is asked for.
  std::vector<HelpLine> help;
  // The seek bar, where a view has one, marking this frame; 0 while it is hidden.
  uint64_t barFrame = 0;
  bool operator==(const Overlay&) const = default;
};

// The seek bar: the whole show from frame 1 (at 0) to the last (at 1), in
// proportion to frames, as the page's slider is; the scenes after the first
// are marked where they begin.
double SeekBarFraction(uint64_t frame);
// The frame nearest a place on the bar (0 to 1, clamped).
uint64_t SeekBarFrame(double fraction);

// The overlay of frame K, at a playback speed in quarters of real time.
Overlay OverlayOf(uint64_t frame, bool paused, int speed = 4);
// "¼×", "½×", "1×", "2×".
std::string SpeedText(int speed);
// "M:SS.ss".
std::string ShowTimeText(double seconds);

}  // namespace zenoflux
