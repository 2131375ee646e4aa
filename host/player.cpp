#include "host/player.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "host/clock.h"
#include "host/png.h"
#include "host/recorder.h"
#include "host/study_view.h"
#include "player/study.h"

namespace zenoflux {

namespace {

// While a seek runs unseen, the view's input is read every this many frames.
constexpr uint64_t PollEveryUnseen = 64;
// After a seek the overlay shows this long, then fades out.
constexpr auto OverlayAfterSeek = std::chrono::milliseconds(2200);
constexpr auto OverlayFade = std::chrono::milliseconds(400);
// While paused, the player looks at the view and the signals this often.
constexpr auto PausedLook = std::chrono::milliseconds(40);
// The seek bar shows this long after the pointer last moved, while playing.
constexpr auto ControlsAfterMotion = std::chrono::milliseconds(2000);

// A name for a screenshot of frame K in the current directory that no file
// has yet: zenoflux-frame-KKKKK.png, then -2, -3 and so on.
std::string ScreenshotName(uint64_t frame) {
  char base[64];
  std::snprintf(base, sizeof base, "zenoflux-frame-%05llu", static_cast<unsigned long long>(frame));
  std::string name = std::string(base) + ".png";
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(name, ec); ++n)
    name = std::string(base) + "-" + std::to_string(n) + ".png";
  return name;
}

}  // namespace

Player::Player(const Options& options, Pc& pc, Outputs outputs) : Player(options, outputs) { pc_ = &pc; }

Player::Player(const Options& options, Outputs outputs)
    : options_(options),
      out_(outputs),
      // Watched, the run starts with a seek to --from: the first picture is
      // shown at once and starts the clock.
      playback_(options.fromFrame,
                options.toFrame ? std::min(*options.toFrame, LastShowFrame) : LastShowFrame, false) {
  // A screenshot alone needs nothing after its frame.
  const bool more = (out_.trace != nullptr && out_.trace->active()) || out_.view != nullptr ||
                    out_.recorder != nullptr || options_.framesDir;
  stopAtScreenshot_ = options_.screenshotFrame && !more;
  started_ = std::chrono::steady_clock::now();
  nextTraced_ = options_.fromFrame;
  nextStats_ = options_.fromFrame;
  // A headless run with no output computes the show alone: its frames carry
  // no pictures.
  pictures_ = out_.view != nullptr || (out_.trace != nullptr && out_.trace->active()) ||
              out_.recorder != nullptr || options_.framesDir || options_.screenshotFrame;
  // Unwatched, the trace's hashes and the video's pictures are made on
  // worker threads while the emulated PC runs on.
  const bool trace = out_.trace != nullptr && out_.trace->active();
  if (out_.workers > 0 && out_.view == nullptr && (trace || out_.recorder != nullptr)) {
    Recording* recorder = out_.recorder;
    FramePipeline::Make make;
    if (recorder != nullptr) {
      make = [recorder](FramePipeline::Job& job, const uint8_t* rgb, std::shared_ptr<void>& product) {
        thread_local SharpScaler scaler;
        auto picture = std::static_pointer_cast<VideoPicture>(product);
        recorder->Prepare(rgb, job.frame.picture.width, job.frame.picture.height, scaler, picture);
        product = picture;
      };
    }
    pipeline_ = std::make_unique<FramePipeline>(out_.workers, trace, std::move(make),
                                                [this](const FramePipeline::Job& job) { Deliver(job); });
  }
}

OutputError Player::StatsFailure() const {
  return OutputError("cannot write the figures file " + out_.stats->path() + ": " + out_.stats->error());
}

OutputError Player::TraceFailure() const {
  return OutputError("cannot write the trace file " + out_.trace->path() + ": " + out_.trace->error());
}

void Player::Deliver(const FramePipeline::Job& job) {
  if (out_.trace != nullptr && out_.trace->active() && !out_.trace->AddHash(job.frame, job.hash)) {
    throw TraceFailure();
  }
  if (out_.recorder != nullptr)
    out_.recorder->Encode(job.frame, *static_cast<VideoPicture*>(job.product.get()));
}

void Player::Flush() {
  if (!pipeline_) return;
  try {
    pipeline_->Flush();
  } catch (...) {
    pipeline_.reset();
    throw;
  }
  pipeline_.reset();
}

int Player::Run(const std::function<std::unique_ptr<Pc>()>& makePc, const Pc::Program& program,
                const std::function<void(std::string_view)>& console) {
  for (;;) {
    std::unique_ptr<Pc> pc = makePc();
    pc_ = pc.get();
    config_ = pc->config();
    program_ = &program;
    playback_.NewRun();
    breakingOff_ = false;
    // Runs after a seek back write what the runs before them wrote, up to
    // where those got: only what lies beyond goes out.
    size_t written = 0;
    pc->SetConsole([&](std::string_view text) {
      if (breakingOff_) return;
      const size_t end = written + text.size();
      if (end > consoleGiven_) {
        console(text.substr(consoleGiven_ > written ? consoleGiven_ - written : 0));
        consoleGiven_ = end;
      }
      written = end;
    });
    pc->SetFrameSink([this](const Frame& frame) { OnFrame(frame); },
                     FrameContents{.picture = pictures_, .record = WantsRecord(1)});
    try {
      const int code = pc->Run(program);
      pc_ = nullptr;
      return code;
    } catch (const SeekBack&) {
      ++restarts_;
    } catch (...) {
      pc_ = nullptr;
      throw;
    }
  }
}

bool Player::WantsRecord(uint64_t frame) const {
  // The study view's: the frames shown, not those a seek passes over.
  if ((study_ || written_) && (!playback_.seeking() || frame == playback_.target())) return true;
  if (!statsActive() || frame < options_.fromFrame || (options_.toFrame && frame > *options_.toFrame))
    return false;
  return out_.view == nullptr || frame == nextStats_;
}

void Player::UpdateContents() {
  if (pc_ != nullptr)
    pc_->SetFrameContents(
        FrameContents{.picture = pictures_, .record = WantsRecord(playback_.runFrame() + 1)});
}

void Player::ToggleStudy(bool written) {
  bool& on = written ? written_ : study_;
  on = !on;
  redraw_ = true;
  if (study_ && !timeline_ && !timelineWork_.valid() && program_ != nullptr) {
    // The counts of the whole show, from a headless run of its own.
    timelineWork_ = std::async(std::launch::async, [config = config_, program = *program_] {
      return CountWholeShow(config, program);
    });
  }
  // The frame on the screen is made again to carry its record.
  if (on && !shownRecorded_) playback_.Replay();
  UpdateContents();
}

void Player::OnFrame(const Frame& frame) {
  lastFrame_ = frame.number;
  if (out_.signals != nullptr) out_.signals->StopIfSignalled();
  if (out_.view != nullptr) {
    OnWatchedFrame(frame);
    return;
  }
  // What the next frame carries.
  if (pc_ != nullptr)
    pc_->SetFrameContents(FrameContents{.picture = pictures_, .record = WantsRecord(frame.number + 1)});
  if (frame.number < options_.fromFrame) return;
  if (pipeline_) pipeline_->Add(frame);
  // The picture here, when this thread has to show or store it: a headless
  // run with no output computes the show alone.
  const bool screenshot = options_.screenshotFrame && frame.number == *options_.screenshotFrame;
  const bool here =
      !pipeline_ && (out_.recorder != nullptr || (out_.trace != nullptr && out_.trace->active()));
  if (here || options_.framesDir || screenshot) {
    rgb_.resize(size_t(frame.width) * size_t(frame.height) * 3);
    frame.ToRgb(rgb_.data());
    if (!pipeline_ && out_.trace != nullptr && out_.trace->active() && !out_.trace->Add(frame, rgb_.data())) {
      throw TraceFailure();
    }
    WritePngs(frame);
    if (!pipeline_ && out_.recorder != nullptr) out_.recorder->Add(frame, rgb_.data());
  }
  if (statsActive()) AddStats(frame);
  ++framesOut_;
  ticksOut_ += frame.period;
  if (out_.progress) Progress(frame);
  if (options_.toFrame && frame.number >= *options_.toFrame) throw StopRun{0, 0};
  if (stopAtScreenshot_ && screenshotWritten_) throw StopRun{0, 0};
}

// --- watched ------------------------------------------------------------------

void Player::OnWatchedFrame(const Frame& frame) {
  playback_.AtFrame(frame.number);
  convertedReady_ = false;
  TraceWatched(frame);
  StatsWatched(frame);
  // What the next frame carries, once the figures have moved on to it.
  if (pc_ != nullptr)
    pc_->SetFrameContents(FrameContents{.picture = pictures_, .record = WantsRecord(frame.number + 1)});
  // Frames before a seek's target pass unseen, the input read now and then.
  if (playback_.ActionNow() == Playback::Action::PassUnseen && frame.number % PollEveryUnseen != 0) return;
  for (bool done = false; !done;) {
    TakeRequests(true);
    switch (playback_.ActionNow()) {
      case Playback::Action::PassUnseen: return;
      case Playback::Action::Land:
        Land(frame);
        done = !playback_.paused();
        break;
      case Playback::Action::Hold: HoldPaused(); break;
      case Playback::Action::Pace:
        ShowPaced(frame);
        done = true;
        break;
      case Playback::Action::Next: done = true; break;
    }
  }
  if (options_.toFrame && frame.number >= *options_.toFrame) throw StopRun{0, 0};
}

void Player::TraceWatched(const Frame& frame) {
  // The trace holds the frames of the range once each, in order, as an
  // uninterrupted run shows them, whatever the viewer skips or sees again.
  if (out_.trace == nullptr || !out_.trace->active() || frame.number != nextTraced_) return;
  if (options_.toFrame && frame.number > *options_.toFrame) return;
  if (!out_.trace->Add(frame, Converted(frame))) throw TraceFailure();
  ++nextTraced_;
}

void Player::AddStats(const Frame& frame) {
  // The figures come from the frame's record: a frame of the range that
  // came without one would write zeros as if nothing happened in it.
  if (frame.record == nullptr)
    throw std::logic_error("frame " + std::to_string(frame.number) + " has no record");
  if (!out_.stats->AddLine(StatsLine(FiguresOf(frame)))) throw StatsFailure();
}

void Player::StatsWatched(const Frame& frame) {
  // As the trace: the frames of the range once each, in order.
  if (!statsActive() || frame.number != nextStats_) return;
  if (options_.toFrame && frame.number > *options_.toFrame) return;
  AddStats(frame);
  ++nextStats_;
}

const uint8_t* Player::Converted(const Frame& frame) {
  if (!convertedReady_) {
    converted_.resize(size_t(frame.width) * size_t(frame.height) * 3);
    frame.ToRgb(converted_.data());
    convertedReady_ = true;
  }
  return converted_.data();
}

void Player::TakePicture(const Frame& frame) {
  Converted(frame);
  shownRecorded_ = frame.record != nullptr;
  if (shownRecorded_) {
    panel_ = PanelOf(frame);
    layer_ = WrittenLayer(frame);
  }
  // The picture on the screen is kept (for a redraw or a screenshot) while
  // the next frames' are made in the other buffer.
  std::swap(rgb_, converted_);
  convertedReady_ = false;
  shownWidth_ = frame.width;
  shownHeight_ = frame.height;
}

ViewPicture Player::ShownPicture() {
  ViewPicture p{playback_.shown(), shownWidth_, shownHeight_, rgb_.data()};
  if (written_ && shownRecorded_ && layer_.size() == size_t(shownWidth_) * size_t(shownHeight_)) {
    tinted_ = rgb_;
    TintWritten(tinted_.data(), layer_.data(), layer_.size(), 3);
    p.rgb = tinted_.data();
  }
  if (study_) {
    p.study = true;
    p.panel = shownRecorded_ ? &panel_ : nullptr;
    if (!timeline_ && timelineWork_.valid() &&
        timelineWork_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      timeline_ = timelineWork_.get();
    p.timeline = timeline_ ? &*timeline_ : nullptr;
  }
  return p;
}

void Player::TakeRequests(bool poll) {
  if (poll) {
    polled_.clear();
    out_.view->Poll(*pc_, polled_);
    requests_.insert(requests_.end(), polled_.begin(), polled_.end());
  }
  const bool wasSeeking = playback_.seeking();
  const uint64_t wasTarget = playback_.target();
  while (!requests_.empty()) {
    // A screenshot is of the frame a seek lands on: it waits for the landing.
    if (playback_.seeking() && requests_.front().command == Command::Screenshot) break;
    const Request request = requests_.front();
    requests_.pop_front();
    Apply(request);
    // A seek's target carries a record when the study view is on.
    UpdateContents();
  }
  if (!playback_.seeking() || (wasSeeking && playback_.target() == wasTarget)) return;
  if (playback_.MustRewind()) {
    // The PC has gone past the target: a fresh one runs to it. Meanwhile the
    // picture on the screen says where the seek goes.
    Redraw();
    breakingOff_ = true;
    throw SeekBack{};
  }
  if (playback_.target() > playback_.runFrame()) Redraw();
}

void Player::Apply(const Request& request) {
  switch (request.command) {
    case Command::Screenshot: TakeScreenshot(); return;
    case Command::FullScreen:
      out_.view->ToggleFullScreen();
      redraw_ = true;
      return;
    case Command::Redraw: redraw_ = true; return;
    case Command::ToggleStudy: ToggleStudy(false); return;
    case Command::ToggleWritten: ToggleStudy(true); return;
    case Command::Help:
      helpShown_ = !helpShown_;
      redraw_ = true;
      return;
    case Command::Quit: throw StopRun{0, 0};
    case Command::Back:
      // Out of full screen first, as every video player does.
      if (!out_.view->fullScreen()) throw StopRun{0, 0};
      out_.view->ToggleFullScreen();
      redraw_ = true;
      return;
    case Command::ShowControls:
      if (Clock::now() >= controlsUntil_) redraw_ = true;
      controlsUntil_ = Clock::now() + ControlsAfterMotion;
      return;
    case Command::CycleLook: {
      const std::string shown = out_.view->CycleLook();
      if (!shown.empty()) {
        note_ = shown;
        noteUntil_ = Clock::now() + OverlayAfterSeek;
        ShowOverlayFor(OverlayAfterSeek);
      }
      redraw_ = true;
      return;
    }
    default: break;
  }
  switch (playback_.Apply(request, HostNow())) {
    case Playback::Change::Paused: redraw_ = true; break;
    case Playback::Change::Resumed:
      // Playing on: the overlay fades.
      redraw_ = true;
      overlayUntil_ = Clock::now();
      break;
    case Playback::Change::AlreadyThere:
    case Playback::Change::Speed:
      // The frame asked for is on the screen, or the speed changed: the
      // overlay says so.
      ShowOverlayFor(OverlayAfterSeek);
      redraw_ = true;
      break;
    default: break;
  }
}

void Player::ShowOverlayFor(Clock::duration duration) {
  overlayUntil_ = std::max(overlayUntil_, Clock::now() + duration);
}

bool Player::OverlayNow(Overlay& overlay) const {
  overlay = Overlay{};
  if (playback_.shown() == 0 && !playback_.seeking()) return false;
  const auto now = Clock::now();
  // The panel of where the show is: while paused, seeking or at another
  // speed, and for a while after a seek, fading out.
  uint8_t opacity = 255;
  bool info = true;
  if (!playback_.overlayHeld()) {
    if (now >= overlayUntil_ + OverlayFade) {
      info = false;
    } else if (now > overlayUntil_) {
      const double left = std::chrono::duration<double>(overlayUntil_ + OverlayFade - now) /
                          std::chrono::duration<double>(OverlayFade);
      opacity = uint8_t(std::clamp(left, 0.0, 1.0) * 255.0 + 0.5);
      info = opacity != 0;
    }
  }
  if (info) {
    overlay = playback_.OverlayNow();
    if (now < noteUntil_) overlay.note = note_;
    overlay.opacity = opacity;
  }
  if (helpShown_) overlay.help = HelpLines(out_.view->view());
  // The seek bar: while paused, and for a while after the pointer moved.
  if (out_.view->hasSeekBar() && (playback_.paused() || now < controlsUntil_)) {
    overlay.barFrame = playback_.position();
  }
  return info || helpShown_ || overlay.barFrame != 0;
}

void Player::Land(const Frame& frame) {
  TakePicture(frame);
  playback_.Landed(frame.number, frame.period);
  // The start of the run is no seek of the viewer's: no overlay then.
  if (!firstLanding_) ShowOverlayFor(OverlayAfterSeek);
  firstLanding_ = false;
  DrawShown();
  playback_.Anchor(HostNow());
  ++framesOut_;
  ticksOut_ += frame.period;
}

void Player::ShowPaced(const Frame& frame) {
  const Pacing::Due due = playback_.DueOf(frame.number, frame.period);
  if (HostNow() >= due.until) {
    ++skipped_;
    return;
  }
  TakePicture(frame);
  playback_.Shown(frame.number, frame.period);
  Overlay overlay;
  const bool with = OverlayNow(overlay);
  out_.view->Draw(ShownPicture(), with ? &overlay : nullptr);
  SleepUntil(due.from);
  out_.view->Present();
  drawnWithOverlay_ = with;
  drawnOverlay_ = overlay;
  redraw_ = false;
  ++framesOut_;
  ticksOut_ += frame.period;
}

void Player::HoldPaused() {
  Overlay overlay;
  const bool with = OverlayNow(overlay);
  // The timeline, once worked out, shows at once.
  if (study_ && !timeline_ && timelineWork_.valid() &&
      timelineWork_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    redraw_ = true;
  if (redraw_ || with != drawnWithOverlay_ || (with && !(overlay == drawnOverlay_))) Redraw();
  out_.view->WaitForInput(PausedLook);
  if (out_.signals != nullptr) out_.signals->StopIfSignalled();
}

void Player::Redraw() {
  if (playback_.shown() == 0) return;
  DrawShown();
}

void Player::DrawShown() {
  Overlay overlay;
  const bool with = OverlayNow(overlay);
  out_.view->Draw(ShownPicture(), with ? &overlay : nullptr);
  out_.view->Present();
  drawnWithOverlay_ = with;
  drawnOverlay_ = overlay;
  redraw_ = false;
}

void Player::TakeScreenshot() {
  if (playback_.shown() == 0) return;
  const std::string name = ScreenshotName(playback_.shown());
  // Written under another name and then renamed, so that the file is
  // never seen half written.
  const std::string part = name + ".part";
  std::string error;
  if (out_.signals != nullptr) out_.signals->Unfinished(part);
  // The S key's picture: the sharp one, at the frame's own size or at --size.
  const FramePngStyle sharp{Look{LookName::Sharp}, options_.recordSize, options_.sizeGiven};
  bool written = WriteFramePng(part, rgb_.data(), shownWidth_, shownHeight_, sharp, error);
  if (written) {
    std::error_code ec;
    std::filesystem::rename(part, name, ec);
    if (ec) {
      written = false;
      error = ec.message();
      RemoveOutput(part);
    }
  } else {
    RemoveOutput(part);
  }
  if (out_.signals != nullptr) out_.signals->Finished(part);
  note_ = written ? "saved " + name : "cannot write " + name + ": " + error;
  noteUntil_ = Clock::now() + OverlayAfterSeek;
  ShowOverlayFor(OverlayAfterSeek);
  redraw_ = true;
}

void Player::WritePngs(const Frame& frame) {
  if (options_.framesDir) {
    if (framesOut_ == 0) {
      std::error_code ec;
      std::filesystem::create_directories(*options_.framesDir, ec);
      if (ec) throw OutputError("cannot make the folder " + *options_.framesDir + ": " + ec.message());
    }
    const std::string path = FramePngPath(*options_.framesDir, frame.number);
    WritePngOf(frame, path);
  }
  if (options_.screenshotFrame && frame.number == *options_.screenshotFrame) {
    WritePngOf(frame, options_.screenshotPath);
    screenshotWritten_ = true;
  }
}

void Player::WritePngOf(const Frame& frame, const std::string& path) {
  std::string error;
  if (out_.signals != nullptr) out_.signals->Unfinished(path);
  const bool written =
      WriteFramePng(path, rgb_.data(), frame.width, frame.height, FramePngStyleOf(options_), error);
  if (out_.signals != nullptr) out_.signals->Finished(path);
  if (!written) throw OutputError("cannot write " + path + ": " + error);
}

void Player::Progress(const Frame& frame) {
  const auto now = std::chrono::steady_clock::now();
  if (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(200)) return;
  lastProgress_ = now;
  const uint64_t last = options_.toFrame ? std::min(*options_.toFrame, LastShowFrame) : LastShowFrame;
  const uint64_t wanted = last >= options_.fromFrame ? last - options_.fromFrame + 1 : 1;
  const double percent = std::min(100.0, 100.0 * double(framesOut_) / double(wanted));
  const double wall = std::chrono::duration<double>(now - started_).count();
  const double shown = double(ticksOut_) / double(TicksPerSecond);
  std::fprintf(stderr, "\r\033[K%s: frame %llu, %llu frames written (%.1f%%), %.1fx real time",
               out_.progressLabel != nullptr ? out_.progressLabel
               : out_.recorder != nullptr    ? "recording"
                                             : "writing PNG frames",
               static_cast<unsigned long long>(frame.number), static_cast<unsigned long long>(framesOut_),
               percent, wall > 0 ? shown / wall : 0.0);
  std::fflush(stderr);
  progressShown_ = true;
}

void Player::EndProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressShown_ = false;
}

}  // namespace zenoflux
