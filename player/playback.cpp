/*
 * Decides which frame playback should go to and what the front-end does next. Apply turns a
 * request into a pause, a speed change or a seek, and TargetFrame works out where a seek ends.
 * ActionNow then compares the frame run with the target or with the frame shown to choose the
 * step. Landed ends a seek, and Shown records what is on the screen, which later requests count
 * from.
 */
#include "player/playback.h"

#include <algorithm>
#include <cmath>

#include "player/scene_table.h"

namespace zenoflux {

namespace {

// Signed, so that a step back from frame 1 arrives as 0 and becomes 1 instead of wrapping; `last`
// has to be at least 1.
uint64_t Clamp(int64_t frame, uint64_t last) {
  return uint64_t(std::clamp<int64_t>(frame, 1, int64_t(last)));
}

// The frame that begins nearest `ticks` after the start of frame 1, the
// earlier of two as near.
uint64_t NearestFrame(int64_t ticks) {
  if (ticks <= 0) return 1;
  const uint64_t at = uint64_t(ticks);
  uint64_t frame = FrameAtTicks(at);
  // With starts at 1000 and 1100 ticks, 1050 stays with the earlier frame and 1051 moves on. The
  // first test keeps the lookup within the show.
  if (frame < LastShowFrame && TicksBeforeFrame(frame + 1) - at < at - TicksBeforeFrame(frame)) ++frame;
  return frame;
}

// "Previous scene" goes to the scene before when the frame begins within the
// first second of its scene.
bool InFirstSecond(uint64_t frame, uint64_t sceneStart) {
  // The subtraction is unsigned, so `frame` must not come before `sceneStart`.
  return TicksBeforeFrame(frame) - TicksBeforeFrame(sceneStart) < TicksPerSecond;
}

}  // namespace

uint64_t TargetFrame(const Request& request, uint64_t from, uint64_t last) {
  const int scene = SceneOfFrame(from);
  switch (request.command) {
    case Command::StepForward: return Clamp(int64_t(from) + 1, last);
    case Command::StepBack: return Clamp(int64_t(from) - 1, last);
    case Command::SeekSeconds: {
      // Added in ticks to the start of `from`, so the seek measures time and not a count of
      // frames; a negative value goes back.
      const int64_t step = std::llround(request.value * double(TicksPerSecond));
      return Clamp(int64_t(NearestFrame(int64_t(TicksBeforeFrame(from)) + step)), last);
    }
    case Command::SeekFrame: return Clamp(std::llround(request.value), last);
    case Command::Scene: {
      // Requests count scenes from 1 and the table from 0: 3 picks entry 2, and 0 is taken as 1.
      const int64_t n = std::clamp<int64_t>(std::llround(request.value), 1, int64_t(SceneTable.size()));
      return Clamp(int64_t(SceneTable[size_t(n - 1)].firstFrame), last);
    }
    case Command::NextScene:
      return scene + 1 < int(SceneTable.size())
                 ? Clamp(int64_t(SceneTable[size_t(scene) + 1].firstFrame), last)
                 : from;
    case Command::PreviousScene: {
      const uint64_t start = SceneTable[size_t(scene)].firstFrame;
      if (scene > 0 && InFirstSecond(from, start)) return SceneTable[size_t(scene) - 1].firstFrame;
      return start;
    }
    case Command::Restart: return 1;
    case Command::LastFrame: return last;
    default: return from;
  }
}

Playback::Playback(uint64_t start, uint64_t last, bool paused)
    : last_(std::clamp<uint64_t>(last, 1, LastShowFrame)), paused_(paused) {
  target_ = std::max<uint64_t>(start, 1);
}

// During a seek the target counts as the position, so quick requests add up: two steps forward
// from frame 10 aim at 12 before 11 is shown. With nothing shown yet it is frame 1.
uint64_t Playback::position() const { return seeking_ ? target_ : std::max<uint64_t>(shown_, 1); }

Playback::Change Playback::Apply(const Request& request, int64_t now) {
  switch (request.command) {
    case Command::TogglePause: return SetPaused(!paused_, now);
    case Command::Play: return SetPaused(false, now);
    case Command::Pause: return SetPaused(true, now);
    case Command::SlowDown:
    case Command::SpeedUp: {
      const int now4 = pacing_.speed();
      // Doubles or halves within 1 to 8: from 4, speeding up gives 8, and once more changes
      // nothing.
      const int next = request.command == Command::SpeedUp ? std::min(now4 * 2, 8) : std::max(now4 / 2, 1);
      if (next == now4) return Change::None;
      // The deadlines' origin still belongs to the old speed, so a running show is anchored again
      // below; a paused one gets its anchor from SetPaused on resuming.
      pacing_.SetSpeed(next);
      // The frame on the screen anchors the deadlines at the new speed.
      if (!paused_ && !seeking_ && shown_ != 0) Anchor(now);
      return Change::Speed;
    }
    case Command::Screenshot:
    case Command::FullScreen:
    case Command::Redraw:
    case Command::ToggleStudy:
    case Command::ToggleWritten:
    case Command::CycleLook: return Change::None;
    case Command::StepForward:
    // Stepping pauses first, so that playback holds on the frame it lands on.
    case Command::StepBack: paused_ = true; break;
    default: break;
  }
  return SeekTo(TargetFrame(request, position(), last_));
}

Playback::Change Playback::SetPaused(bool paused, int64_t now) {
  // Repeating Play while playing must not move the anchor, which would put off the next frame.
  if (paused == paused_) return Change::None;
  paused_ = paused;
  if (paused) return Change::Paused;
  // The next frame comes one period after the one on the screen, from now.
  Anchor(now);
  return Change::Resumed;
}

Playback::Change Playback::SeekTo(uint64_t frame) {
  frame = std::clamp<uint64_t>(frame, 1, last_);
  // Applies only when no seek is under way; otherwise the old target would stay in force, so it is
  // replaced even by the frame on the screen.
  if (!seeking_ && frame == shown_) return Change::AlreadyThere;
  seeking_ = true;
  target_ = frame;
  return Change::Seek;
}

Playback::Action Playback::ActionNow() const {
  // With target 50, frame 49 is passed unseen and 50 lands. Seeking is tested before the pause, so
  // a seek finishes while paused too.
  if (seeking_) return runFrame_ < target_ ? Action::PassUnseen : Action::Land;
  if (paused_) return Action::Hold;
  // Equal means the frame last run is already on the screen and another is needed; otherwise it
  // still waits for its time.
  return runFrame_ == shown_ ? Action::Next : Action::Pace;
}

void Playback::Landed(uint64_t frame, uint64_t period) {
  // From here position() follows the shown frame again, not the target.
  seeking_ = false;
  Shown(frame, period);
}

void Playback::Shown(uint64_t frame, uint64_t period) {
  shown_ = frame;
  shownPeriod_ = period;
}

}  // namespace zenoflux
