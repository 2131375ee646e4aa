/*
 * Turns the stream of frames from an emulated PC into paced pictures on a page, and applies the
 * page's commands between them. Run builds a PC for each run, and the PC hands its frames to
 * OnFrame; as long as OnFrame does not return, the PC stands still, which is how both pausing and
 * pacing work. A seek is only a flag and a target in `status_`, which outlive the PC: frames
 * before the target return unseen, and a target behind the PC throws Rewind out through the PC's
 * run so that Run starts afresh. Once a program has ended, AtEnd waits for a command that needs
 * another run.
 */
#include "web/player.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/scene_table.h"
#include "host/trace_line.h"

namespace zenoflux::web {

namespace {

// While a seek runs unseen, the page gets its thread back this often.
constexpr double BreatheEveryMs = 25;
// "Previous scene" within the first second of a scene goes to the scene
// before it; later it goes back to the start of this one.
constexpr uint64_t PreviousSceneGrace = 70;

double TicksToMs(uint64_t ticks) { return double(ticks) * 1000.0 / double(TicksPerSecond); }

// Takes a signed number so that a step back from frame 1 arrives as 0 and becomes 1, instead of
// wrapping to a huge frame.
uint64_t ClampFrame(int64_t frame) { return uint64_t(std::clamp<int64_t>(frame, 1, int64_t(LastShowFrame))); }

// The frame's picture as RGB24 into `rgb`, and its hash: XXH3-64, seed 0.
uint64_t HashOf(const Frame& frame, std::vector<uint8_t>& rgb) {
  rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
  frame.ToRgb(rgb.data());
  return XXH3_64bits(rgb.data(), rgb.size());
}

}  // namespace

Player::Player(Settings settings, PageHost& host) : settings_(std::move(settings)), host_(host) {
  // Every run starts with a seek, so that the first picture anchors the pacing.
  status_.seeking = true;
  status_.target = ClampFrame(int64_t(settings_.startFrame));
  status_.paused = settings_.startPaused;
}

// A run broken off by Rewind counts towards `runs` like a finished one.
void Player::Run(int runs) {
  for (int run = 0; runs == 0 || run < runs; ++run) {
    Pc pc(settings_.machine);
    pc.SetConsole([this](std::string_view text) { host_.Console(std::string(text)); });
    pc.SetFrameSink([this](const Frame& frame) { OnFrame(frame); });
    status_.ended = false;
    status_.exitCode = -1;
    status_.runFrame = 0;
    lastBreath_ = host_.Now();
    try {
      // Rewind passes through this call from OnFrame. The seek it leaves in `status_` is carried
      // out by the next run.
      status_.exitCode = pc.Run(settings_.program);
    } catch (const Rewind&) {
      continue;
    }
    lastOfRun_ = status_.runFrame;
    // Without the test for a frame, a program that shows none would be started over and over, as
    // no target could be reached.
    if (status_.seeking && lastOfRun_ > 0) {
      // The program ended before the target: its last frame is the nearest.
      status_.target = lastOfRun_;
      continue;
    }
    AtEnd();
  }
}

// Returning lets the PC run on to its next frame, so each path returns only when this frame has
// been shown or may be passed over.
void Player::OnFrame(const Frame& frame) {
  status_.runFrame = frame.number;
  if (settings_.trace) host_.Trace(TraceLine(frame, HashOf(frame, rgb_)));
  for (;;) {
    TakeCommands();
    if (status_.seeking) {
      if (frame.number < status_.target) {
        if (host_.Now() - lastBreath_ >= BreatheEveryMs) {
          Publish();
          host_.Breathe();
          lastBreath_ = host_.Now();
          // Commands may have come in during the breath; going round takes them before the PC
          // moves on.
          continue;
        }
        return;
      }
      // Cleared before Show, which publishes the status.
      status_.seeking = false;
      Show(frame, true);
      AnchorShown(shownAt_);
      // When paused, the loop goes round and holds the PC at this frame.
      if (!status_.paused) return;
    } else if (status_.paused) {
      host_.WaitForCommand();
    } else if (Pace(frame)) {
      return;
    }
  }
}

bool Player::Pace(const Frame& frame) {
  // A command can interrupt the pacing and bring the same frame here again; its period must not be
  // added twice.
  if (pacedFrame_ != frame.number) {
    due_ = origin_ + TicksToMs(ticksSinceOrigin_);
    ticksSinceOrigin_ += frame.period;
    next_ = origin_ + TicksToMs(ticksSinceOrigin_);
    pacedFrame_ = frame.number;
  }
  for (;;) {
    // With an origin of 1000 ms and periods of 14 ms, the frame after the anchored one is due at
    // 1014 and the next at 1028. An animation frame at 1017 shows it, one at 1030 passes it over.
    // The last frame of the show is exempt, as no later one would replace it.
    if (frameTime_ >= next_ && frame.number != LastShowFrame) {
      ++status_.notShown;
      return true;
    }
    if (frameTime_ >= due_) {
      Show(frame, false);
      return true;
    }
    // `frameTime_` is kept between calls, so several late frames are passed over within one
    // animation frame.
    frameTime_ = host_.NextAnimationFrame();
    // The command may have paused or begun a seek, so OnFrame must decide anew about this frame.
    if (TakeCommands()) return false;
  }
}

void Player::AtEnd() {
  status_.ended = true;
  Publish();
  for (;;) {
    host_.WaitForCommand();
    Command command;
    double value = 0;
    while (host_.TakeCommand(command, value)) {
      switch (command) {
        case Command::Pause: break;
        case Command::TogglePause:
        case Command::Play:
          // Playing on from the end plays the show again.
          status_.paused = false;
          SeekTo(1);
          break;
        default:
          if (command == Command::StepForward || command == Command::StepBack) status_.paused = true;
          SeekTo(TargetOf(command, value));
          break;
      }
      // Commands still queued are left for the next run. A command that leads to the frame already
      // on the screen starts no seek, and the wait goes on.
      if (status_.seeking) {
        status_.ended = false;
        Publish();
        return;
      }
    }
    Publish();
  }
}

bool Player::TakeCommands() {
  Command command;
  double value = 0;
  bool any = false;
  while (host_.TakeCommand(command, value)) {
    any = true;
    switch (command) {
      case Command::TogglePause: SetPaused(!status_.paused); break;
      case Command::Play: SetPaused(false); break;
      case Command::Pause: SetPaused(true); break;
      case Command::StepForward:
      case Command::StepBack:
        SetPaused(true);
        SeekTo(TargetOf(command, value));
        break;
      default: SeekTo(TargetOf(command, value)); break;
    }
  }
  if (any) Publish();
  // Tested only after the queue is drained, so a restart followed by a seek ahead of the PC needs
  // no new run. The comparison is with the PC's frame, not the one on the screen, because the PC
  // cannot run backwards.
  if (status_.seeking && status_.target < status_.runFrame) throw Rewind{};
  return any;
}

uint64_t Player::TargetOf(Command command, double value) const {
  // During a seek, steps count from its target, so three quick steps forward from frame 100 add up
  // to 103.
  const uint64_t from = status_.seeking ? status_.target : std::max<uint64_t>(status_.frame, 1);
  const int scene = SceneOfFrame(from);
  switch (command) {
    case Command::StepForward: return ClampFrame(int64_t(from) + 1);
    case Command::StepBack: return ClampFrame(int64_t(from) - 1);
    case Command::SeekFrame: return ClampFrame(std::llround(value));
    case Command::SeekSeconds: {
      const int64_t ticks = int64_t(TicksBeforeFrame(from)) + std::llround(value * double(TicksPerSecond));
      return ticks <= 0 ? 1 : FrameAtTicks(uint64_t(ticks));
    }
    case Command::Scene: {
      const int64_t n = std::clamp<int64_t>(std::llround(value), 1, int64_t(SceneTable.size()));
      return SceneTable[size_t(n - 1)].firstFrame;
    }
    case Command::NextScene:
      return scene + 1 < int(SceneTable.size()) ? SceneTable[size_t(scene) + 1].firstFrame : from;
    case Command::PreviousScene: {
      const uint64_t start = SceneTable[size_t(scene)].firstFrame;
      // In a scene starting at frame 1000, frame 1069 still goes to the scene before, while 1070
      // goes back to 1000.
      if (from - start < PreviousSceneGrace && scene > 0) return SceneTable[size_t(scene) - 1].firstFrame;
      return start;
    }
    case Command::Restart: return 1;
    default: return from;
  }
}

void Player::SeekTo(uint64_t frame) {
  // During a seek this shortcut must not apply, since the old target still has to be replaced.
  if (!status_.seeking && frame == status_.frame) return;  // it is on the screen
  status_.seeking = true;
  status_.target = frame;
  lastBreath_ = host_.Now();
}

void Player::SetPaused(bool paused) {
  if (paused == status_.paused) return;
  status_.paused = paused;
  // A new anchor keeps the time spent paused from counting as lateness. The early return above
  // spares a running show this shift when Play is given again.
  if (!paused) AnchorShown(host_.Now());
}

void Player::Show(const Frame& frame, bool landed) {
  const uint64_t hash = HashOf(frame, rgb_);
  const size_t pixels = size_t(frame.width) * size_t(frame.height);
  rgba_.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    rgba_[4 * i] = rgb_[3 * i];
    rgba_[4 * i + 1] = rgb_[3 * i + 1];
    rgba_[4 * i + 2] = rgb_[3 * i + 2];
    rgba_[4 * i + 3] = 255;
  }
  status_.frame = frame.number;
  status_.landed = landed;
  shownPeriod_ = frame.period;
  host_.Present(Presented{frame.number, frame.mode, frame.width, frame.height, hash, rgba_.data()});
  shownAt_ = host_.Now();
  Publish();
}

void Player::AnchorShown(double at) {
  origin_ = at;
  frameTime_ = host_.Now();
  // The shown frame lasts one period from the origin, so the frame after it is due when that
  // period is over.
  ticksSinceOrigin_ = shownPeriod_;
  pacedFrame_ = status_.frame;
}

}  // namespace zenoflux::web
