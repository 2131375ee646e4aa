/*
 * Runs the program in the emulated machine and decides for each finished frame whether the page
 * shows it, skips it or waits on it. Run starts the machine, whose frame sink calls OnFrame from
 * inside the running program; the program goes on only when OnFrame returns. What to do with a
 * frame comes from playback_, which the page's requests change, and Publish copies its state into
 * status_ for the page. Going back means running the program again from its start: TakeRequests
 * throws Rewind through the machine, and Run catches it.
 */
#include "web/player.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>

#include "player/scene_table.h"
#include "player/trace_line.h"

namespace zenoflux::web {

namespace {

// While a seek runs unseen, the page gets its thread back this often.
constexpr double BreatheEveryMs = 25;

// The page's clock (milliseconds) as the pacing counts it.
int64_t Nanos(double ms) { return std::llround(ms * 1e6); }

}  // namespace

// rgba must have room for four bytes a pixel: a picture of 320 x 200 takes 192000 bytes in and
// gives 256000 out. Alpha is set to opaque throughout.
void RgbToRgba(const uint8_t* rgb, size_t pixels, uint8_t* rgba) {
  for (size_t i = 0; i < pixels; ++i) {
    rgba[4 * i] = rgb[3 * i];
    rgba[4 * i + 1] = rgb[3 * i + 1];
    rgba[4 * i + 2] = rgb[3 * i + 2];
    rgba[4 * i + 3] = 255;
  }
}

// The start frame is read from settings_, since the parameter has been moved from by then. A start
// frame of 0 becomes 1, and one past the show becomes the last frame.
Player::Player(Settings settings, PageHost& host)
    : settings_(std::move(settings)),
      host_(host),
      playback_(std::clamp<uint64_t>(settings_.startFrame, 1, LastShowFrame), LastShowFrame,
                settings_.startPaused) {}

// With runs at 0 the loop has no end. A run cut short by a rewind counts as one of the runs too.
void Player::Run(int runs) {
  for (int run = 0; runs == 0 || run < runs; ++run) {
    Pc pc(settings_.machine);
    // pc_ points at a local of this pass, so both ways out of the run clear it before the machine
    // goes away.
    pc_ = &pc;
    pc.SetConsole([this](std::string_view text) { host_.Console(std::string(text)); });
    pc.SetFrameSink([this](const Frame& frame) { OnFrame(frame); });
    status_.ended = false;
    status_.exitCode = -1;
    playback_.NewRun();
    lastBreath_ = host_.Now();
    try {
      status_.exitCode = pc.Run(settings_.program);
    } catch (const Rewind&) {
      pc_ = nullptr;
      continue;
    }
    pc_ = nullptr;
    const uint64_t lastOfRun = playback_.runFrame();
    // When a seek asks for frame 5000 and the program ends at 4800, the target becomes 4800 and
    // the program runs once more to reach it.
    if (playback_.seeking() && lastOfRun > 0) {
      // The program ended before the target: its last frame is the nearest.
      playback_.SeekTo(lastOfRun);
      continue;
    }
    AtEnd();
  }
}

// The setting is for the frame still to be made. During a seek only the target gets a record: with
// target 900, recording is asked for once frame 899 has been run.
void Player::UpdateContents() {
  if (pc_ == nullptr) return;
  const uint64_t next = playback_.runFrame() + 1;
  const bool record =
      (status_.study || status_.written) && (!playback_.seeking() || next == playback_.target());
  pc_->SetFrameContents(FrameContents{.picture = true, .record = record});
}

void Player::ToggleStudy(bool written) {
  bool& on = written ? status_.written : status_.study;
  on = !on;
  if (status_.study && !timelineGiven_) {
    // The counts of the whole show, from a headless run of its own.
    host_.Timeline(CountWholeShow(settings_.machine, settings_.program));
    // The count needs a run of the whole show, so it is made once and kept from being repeated
    // when the view is switched on again.
    timelineGiven_ = true;
  }
  // The frame on the screen is made again to carry its record.
  if (on && !shownRecorded_) playback_.Replay();
}

void Player::OnFrame(const Frame& frame) {
  playback_.AtFrame(frame.number);
  // The hash and rgb_ belong to the previous frame until HashOf fills them again.
  hashed_ = false;
  UpdateContents();
  if (settings_.trace) host_.Trace(TraceLine(frame, HashOf(frame)));
  for (;;) {
    TakeRequests();
    switch (playback_.ActionNow()) {
      case Playback::Action::PassUnseen:
        // After a breath the loop goes round instead of returning, so requests that came in
        // meanwhile are taken before this frame is passed.
        if (host_.Now() - lastBreath_ < BreatheEveryMs) return;
        Publish();
        host_.Breathe();
        lastBreath_ = host_.Now();
        break;
      case Playback::Action::Land:
        Show(frame, true);
        AnchorShown(shownAt_);
        // When playing, the program goes on; when paused, the loop stays on this frame and asks
        // again what to do.
        if (!playback_.paused()) return;
        break;
      case Playback::Action::Hold: host_.WaitForCommand(); break;
      case Playback::Action::Pace:
        if (Pace(frame)) return;
        break;
      case Playback::Action::Next: return;
    }
  }
}

// Returns true when the frame is done with, and false when a request came in and the action must
// be chosen anew. If a frame is due from 100 ms until 114 ms, an animation frame at 95 waits for
// the next, one at 105 shows it and one at 120 skips it.
bool Player::Pace(const Frame& frame) {
  const Pacing::Due due = playback_.DueOf(frame.number, frame.period);
  for (;;) {
    // The last frame of the show is shown however late it is, so the picture left standing is the
    // right one.
    if (Nanos(frameTime_) >= due.until && frame.number != LastShowFrame) {
      ++status_.notShown;
      return true;
    }
    if (Nanos(frameTime_) >= due.from) {
      Show(frame, false);
      return true;
    }
    frameTime_ = host_.NextAnimationFrame();
    if (TakeRequests()) return false;
  }
}

void Player::AtEnd() {
  status_.ended = true;
  Publish();
  for (;;) {
    host_.WaitForCommand();
    Request request;
    while (host_.TakeRequest(request)) {
      switch (request.command) {
        case Command::Pause: break;
        case Command::TogglePause:
        case Command::Play:
          // Playing on from the end plays the show again.
          playback_.SetPaused(false, Nanos(host_.Now()));
          playback_.SeekTo(1);
          break;
        default: playback_.Apply(request, Nanos(host_.Now())); break;
      }
      // Only a seek leaves the end; Run then starts the program again. Requests still queued are
      // left for that run.
      if (playback_.seeking()) {
        status_.ended = false;
        Publish();
        return;
      }
    }
    Publish();
  }
}

bool Player::TakeRequests() {
  Request request;
  bool any = false;
  while (host_.TakeRequest(request)) {
    any = true;
    if (request.command == Command::ToggleStudy || request.command == Command::ToggleWritten) {
      ToggleStudy(request.command == Command::ToggleWritten);
      UpdateContents();
      continue;
    }
    switch (playback_.Apply(request, Nanos(host_.Now()))) {
      // The last animation frame may date from before the pause, so pacing starts again from the
      // present time.
      case Playback::Change::Resumed: frameTime_ = host_.Now(); break;
      case Playback::Change::Seek: lastBreath_ = host_.Now(); break;
      default: break;
    }
  }
  if (any) {
    // A seek's target carries a record when the study view is on.
    UpdateContents();
    Publish();
  }
  // Thrown only after publishing, so the page already knows the new target while the program
  // starts over.
  if (playback_.MustRewind()) throw Rewind{};
  return any;
}

uint64_t Player::HashOf(const Frame& frame) {
  if (!hashed_) {
    rgb_.resize(size_t(frame.width) * size_t(frame.height) * 3);
    frame.ToRgb(rgb_.data());
    hash_ = XXH3_64bits(rgb_.data(), rgb_.size());
    hashed_ = true;
  }
  return hash_;
}

void Player::Show(const Frame& frame, bool landed) {
  // This must come first, as it also fills rgb_, which the conversion below reads. The hash is of
  // the picture without the tint, which goes onto rgba_ only.
  const uint64_t hash = HashOf(frame);
  const size_t pixels = size_t(frame.width) * size_t(frame.height);
  shownRecorded_ = frame.record != nullptr;
  const bool tint = status_.written && shownRecorded_;
  if (tint) layer_ = WrittenLayer(frame);
  rgba_.resize(pixels * 4);
  RgbToRgba(rgb_.data(), pixels, rgba_.data());
  if (tint) TintWritten(rgba_.data(), layer_.data(), pixels, 4);
  if (status_.study && shownRecorded_) host_.Study(PanelOf(frame));
  if (landed) {
    playback_.Landed(frame.number, frame.period);
  } else {
    playback_.Shown(frame.number, frame.period);
  }
  status_.landed = landed;
  // The page gets a pointer into rgba_, whose contents last only until the next frame is shown.
  host_.Present(Presented{frame.number, frame.mode, frame.width, frame.height, hash, rgba_.data()});
  shownAt_ = host_.Now();
  Publish();
}

void Player::AnchorShown(double at) {
  playback_.Anchor(Nanos(at));
  frameTime_ = host_.Now();
}

void Player::Publish() {
  status_.frame = playback_.shown();
  status_.paused = playback_.paused();
  status_.seeking = playback_.seeking();
  status_.target = playback_.target();
  status_.runFrame = playback_.runFrame();
  status_.overlay = playback_.OverlayNow();
  status_.speed = playback_.speed();
  status_.overlayHeld = playback_.overlayHeld();
  host_.Publish(status_);
}

}  // namespace zenoflux::web
