// What the overlay says: the scene, the frame and the time in the show. Each
// front-end draws it its own way (a panel over the window's picture, a status
// line in the terminal, text over the page's canvas).
#pragma once

#include <cstdint>
#include <string>

namespace zenoflux {

struct Overlay {
  std::string title;  // "5 · Star sky and grid floor"
  std::string detail;  // "frame 2436 · 0:34.74", with " · paused" while paused and " · ½×" at another speed
  std::string note;  // a message of the moment (a screenshot saved), or empty
  uint8_t opacity = 255;
  bool operator==(const Overlay&) const = default;
};

// The overlay of frame K, at a playback speed in quarters of real time.
Overlay OverlayOf(uint64_t frame, bool paused, int speed = 4);
// "¼×", "½×", "1×", "2×".
std::string SpeedText(int speed);
// "M:SS.ss".
std::string ShowTimeText(double seconds);

}  // namespace zenoflux
