// What the overlay says: the scene, the frame and the time in the show. Each
// front-end draws it its own way (a panel over the window's picture, a status
// line in the terminal, text over the page's canvas).
#pragma once

#include <cstdint>
#include <functional>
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
// A seek bar drawn `width` places wide (the window's pixels, the terminal's
// cells) whose track keeps `pad` places clear at each end, so that it runs
// from place `pad` (frame 1) to place `width - pad - 1` (the last frame):
// the place where frame K is marked, and the frame nearest a place (a place
// beyond either end of the track stands for the first or the last frame).
// The window and the terminal both map their bars so.
int SeekBarPlace(uint64_t frame, int width, int pad);
uint64_t SeekBarFrameAt(int place, int width, int pad);

// The overlay of frame K, at a playback speed in quarters of real time.
Overlay OverlayOf(uint64_t frame, bool paused, int speed = 4);
// "¼×", "½×", "1×", "2×".
std::string SpeedText(int speed);
// The words of `text` in lines no wider than `width` as `measure` counts a
// line (font pixels, character cells); a word wider than that stands on a
// line of its own.
std::vector<std::string> WrapWords(const std::string& text, int width,
                                   const std::function<int(const std::string&)>& measure);
// "M:SS.ss".
std::string ShowTimeText(double seconds);

}  // namespace zenoflux
