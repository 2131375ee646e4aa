// The show's twelve scenes as a viewer finds them: where each begins, its
// name, and the time in the show at which a frame appears. Shared by the
// front-ends (the window, the terminal and the web page) for their scene jumps,
// seeks and overlays; the show itself counts only frames.
#pragma once

#include <array>
#include <cstdint>

#include "machine/frame.h"

namespace zenoflux {

struct SceneEntry {
  uint64_t firstFrame;
  const char* name;
};

inline constexpr std::array<SceneEntry, 12> SceneTable = {{{1, "Opening captions"},
                                                           {363, "Logo reveal"},
                                                           {1079, "Line-vector caption"},
                                                           {1396, "Wobbling strip"},
                                                           {2436, "Star sky and grid floor"},
                                                           {3975, "Sparkles"},
                                                           {4239, "Dot grid"},
                                                           {4800, "Dot zoom and explosion"},
                                                           {5309, "Lens, red fade and caption"},
                                                           {7450, "Dot tunnel"},
                                                           {8078, "Palette waves"},
                                                           {9790, "End scroller"}}};

// Frames 1 to 9789 last 449 lines of 800 dot-clock ticks (mode 13h), the 1544
// after them 525 lines (mode 12h).
inline constexpr uint64_t LastShowFrame = 9789 + 1544;
inline constexpr uint64_t FirstFrameOf12h = 9790;
inline constexpr uint64_t TicksPer13hFrame = 449 * 800;
inline constexpr uint64_t TicksPer12hFrame = 525 * 800;

// The scene (0 to 11) that frame K (from 1) belongs to.
constexpr int SceneOfFrame(uint64_t frame) {
  int scene = 0;
  while (scene + 1 < int(SceneTable.size()) && SceneTable[size_t(scene) + 1].firstFrame <= frame) ++scene;
  return scene;
}

// Dot-clock ticks from the start of frame 1 to the start of frame K.
constexpr uint64_t TicksBeforeFrame(uint64_t frame) {
  if (frame <= 1) return 0;
  if (frame <= FirstFrameOf12h) return (frame - 1) * TicksPer13hFrame;
  return (FirstFrameOf12h - 1) * TicksPer13hFrame + (frame - FirstFrameOf12h) * TicksPer12hFrame;
}

// The time in the show, in seconds, at which frame K appears.
constexpr double ShowTimeOfFrame(uint64_t frame) {
  return double(TicksBeforeFrame(frame)) / double(TicksPerSecond);
}

// The frame on the screen `ticks` dot-clock ticks after the start of frame 1
// (the last frame from the end of the show on).
constexpr uint64_t FrameAtTicks(uint64_t ticks) {
  const uint64_t in13h = (FirstFrameOf12h - 1) * TicksPer13hFrame;
  const uint64_t frame =
      ticks < in13h ? 1 + ticks / TicksPer13hFrame : FirstFrameOf12h + (ticks - in13h) / TicksPer12hFrame;
  return frame < LastShowFrame ? frame : LastShowFrame;
}

}  // namespace zenoflux
