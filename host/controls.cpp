/*
 * Works out which frame a viewer's control leads to, and the text shown about a frame. Scene
 * indices count from 0 into SceneTable, while frames and the scene numbers in titles count from 1.
 * Nothing is kept between calls: the caller passes in the current frame and carries out the move
 * itself.
 */
#include "host/controls.h"

#include <algorithm>
#include <cstdio>

#include "host/scene_table.h"

namespace zenoflux {

namespace {

// "Previous scene" within the first second of a scene goes to the scene
// before it; later it goes back to the start of this one.
constexpr uint64_t PreviousSceneGrace = 70;

}  // namespace

uint64_t TargetFrame(Control control, uint64_t from, uint64_t last) {
  // Signed, so that a step back from frame 1 gives 0 and is raised to 1 instead of wrapping round.
  // Needs last >= 1, as std::clamp requires ordered bounds.
  const auto clamp = [last](int64_t frame) { return uint64_t(std::clamp<int64_t>(frame, 1, int64_t(last))); };
  const int scene = SceneOfFrame(from);
  switch (control) {
    case Control::StepForward: return clamp(int64_t(from) + 1);
    case Control::StepBack: return clamp(int64_t(from) - 1);
    case Control::SeekBack:
    case Control::SeekForward: {
      const int64_t step = int64_t(SeekSeconds) * int64_t(TicksPerSecond);
      const int64_t ticks = int64_t(TicksBeforeFrame(from)) + (control == Control::SeekBack ? -step : step);
      // Also keeps negative times away from the unsigned casts below.
      if (ticks <= 0) return 1;
      // The frame that begins nearest that time, so that a seek back after
      // one forward comes back to the same frame.
      uint64_t frame = FrameAtTicks(uint64_t(ticks));
      // With frames beginning at ticks 100 and 200, tick 160 moves on to the second (40 < 60),
      // while a tie at 150 stays on the first. The last frame has no successor to compare with.
      if (frame < LastShowFrame &&
          TicksBeforeFrame(frame + 1) - uint64_t(ticks) < uint64_t(ticks) - TicksBeforeFrame(frame)) {
        ++frame;
      }
      return clamp(int64_t(frame));
    }
    case Control::NextScene:
      return scene + 1 < int(SceneTable.size()) ? clamp(int64_t(SceneTable[size_t(scene) + 1].firstFrame))
                                                : from;
    case Control::PreviousScene: {
      const uint64_t start = SceneTable[size_t(scene)].firstFrame;
      // In a scene starting at frame 500, frame 569 goes to the scene before and frame 570 back to
      // 500. The first scene has none before it and returns its own start.
      if (from - start < PreviousSceneGrace && scene > 0) return SceneTable[size_t(scene) - 1].firstFrame;
      return start;
    }
    case Control::Restart: return 1;
    case Control::LastFrame: return last;
    // Controls that do not move, such as TogglePause, keep the current frame.
    default: return from;
  }
}

// The 5 seconds and the first second are spelled out here, so they must be kept in step with
// SeekSeconds and PreviousSceneGrace.
const char* ControlKeysText() {
  return "  Space or K             pause and play on\n"
         "  . (period) / , (comma) one frame forward / back (and pause)\n"
         "  Right / Left           5 seconds forward / back\n"
         "  Page Down / Page Up    next scene / start of this scene (the one before\n"
         "                         within its first second)\n"
         "  Home / End             the first / the last frame\n"
         "  S                      save the frame on the screen as\n"
         "                         zenoflux-frame-KKKKK.png in the current directory\n"
         "  F11, Alt+Enter or F    full screen (the window)\n";
}

// Negative times read 0:00.00. For 83.456 s the count is 8346 hundredths, giving 1:23.46; minutes
// run on past 59.
std::string ShowTimeText(double seconds) {
  const double s = std::max(0.0, seconds);
  // Hundredths, rounded once, so that 59.999 s reads 1:00.00.
  const auto hundredths = static_cast<unsigned long long>(s * 100.0 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

Overlay OverlayOf(uint64_t frame, bool paused) {
  const int scene = SceneOfFrame(frame);
  Overlay o;
  o.title = std::to_string(scene + 1) + " \xc2\xb7 " + SceneTable[size_t(scene)].name;
  o.detail = "frame " + std::to_string(frame) + " \xc2\xb7 " + ShowTimeText(ShowTimeOfFrame(frame));
  if (paused) o.detail += " \xc2\xb7 paused";
  return o;
}

}  // namespace zenoflux
