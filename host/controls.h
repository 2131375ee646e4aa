// The player's controls: what a viewer can ask of a live run (pause, step,
// seek, scenes, a screenshot), the keys that ask it in the window and in the
// terminal, and where each seek lands. Keys the player takes never reach the
// emulated keyboard.
#pragma once

#include <cstdint>
#include <string>

namespace zenoflux {

enum class Control {
  TogglePause,
  StepForward,  // one frame on, and paused
  StepBack,     // one frame back, and paused
  SeekBack,     // five seconds of the show back
  SeekForward,  // five seconds on
  PreviousScene,
  NextScene,
  Restart,    // the first frame
  LastFrame,  // the last frame of the show (or of --to)
  Screenshot,
  FullScreen,
  Redraw,  // the view lost its picture (uncovered, resized): show it again
};

// The seconds one seek moves.
inline constexpr int SeekSeconds = 5;

// Where a control that moves the picture takes it from frame `from` (1 or
// more): a frame from 1 to `last`. Controls that do not move it give `from`.
uint64_t TargetFrame(Control control, uint64_t from, uint64_t last);

// The keys, as --help and the README list them.
const char* ControlKeysText();

// What the overlay shows: the scene, the frame and the time in the show.
struct Overlay {
  std::string title;   // "5 · Star sky and grid floor"
  std::string detail;  // "frame 2436 · 0:34.74", with " · paused" while paused
  std::string note;    // a message of the moment (a screenshot saved), or empty
  uint8_t opacity = 255;
  bool operator==(const Overlay&) const = default;
};

// The overlay of frame K.
Overlay OverlayOf(uint64_t frame, bool paused);
// "M:SS.ss".
std::string ShowTimeText(double seconds);

}  // namespace zenoflux
