#include "host/player.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host/png.h"
#include "host/recorder.h"

namespace zenoflux {

namespace {

// How often the live view hears from the host while frames before --from run unseen.
constexpr uint64_t PollEveryUnseen = 64;

}  // namespace

Player::Player(const Options& options, Pc& pc, Outputs outputs) : options_(options), pc_(pc), out_(outputs) {
  // A screenshot alone needs nothing after its frame.
  const bool more = (out_.trace != nullptr && out_.trace->active()) || out_.view != nullptr ||
                    out_.recorder != nullptr || options_.framesDir;
  stopAtScreenshot_ = options_.screenshotFrame && !more;
  started_ = std::chrono::steady_clock::now();
  // Unwatched, the trace's hashes and the video's pictures are made on
  // worker threads while the emulated PC runs on.
  const bool trace = out_.trace != nullptr && out_.trace->active();
  if (out_.workers > 0 && out_.view == nullptr && (trace || out_.recorder != nullptr)) {
    Recorder* recorder = out_.recorder;
    FramePipeline::Make make;
    if (recorder != nullptr) {
      make = [recorder](FramePipeline::Job& job, const uint8_t* rgb, std::shared_ptr<void>& product) {
        thread_local SharpScaler scaler;
        auto picture = std::static_pointer_cast<VideoPicture>(product);
        recorder->Prepare(rgb, job.picture.width, job.picture.height, scaler, picture);
        product = picture;
      };
    }
    pipeline_ = std::make_unique<FramePipeline>(out_.workers, trace, std::move(make),
                                                [this](const FramePipeline::Job& job) { Deliver(job); });
  }
}

void Player::Deliver(const FramePipeline::Job& job) {
  if (out_.trace != nullptr) out_.trace->AddHash(job.frame, job.hash);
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

void Player::OnFrame(const Frame& frame) {
  lastFrame_ = frame.number;
  if (out_.signals != nullptr) out_.signals->StopIfSignalled();
  if (frame.number < options_.fromFrame) {
    if (out_.view != nullptr && frame.number % PollEveryUnseen == 0) out_.view->Poll(pc_);
    return;
  }
  if (pipeline_) pipeline_->Add(frame);
  // The picture here, when this thread has to show or store it.
  const bool screenshot = options_.screenshotFrame && frame.number == *options_.screenshotFrame;
  const bool here =
      !pipeline_ && (out_.recorder != nullptr || (out_.trace != nullptr && out_.trace->active()));
  if (here || out_.view != nullptr || options_.framesDir || screenshot) {
    rgb_.resize(size_t(frame.width) * size_t(frame.height) * 3);
    frame.ToRgb(rgb_.data());
    if (!pipeline_ && out_.trace != nullptr) out_.trace->Add(frame, rgb_.data());
    WritePngs(frame);
    if (!pipeline_ && out_.recorder != nullptr) out_.recorder->Add(frame, rgb_.data());
    if (out_.view != nullptr) Show(frame);
  }
  ++framesOut_;
  ticksOut_ += frame.period;
  if (out_.progress) Progress(frame);
  if (options_.toFrame && frame.number >= *options_.toFrame) throw StopRun{0, 0};
  if (stopAtScreenshot_ && screenshotWritten_) throw StopRun{0, 0};
}

void Player::WritePngs(const Frame& frame) {
  std::string error;
  if (options_.framesDir) {
    if (framesOut_ == 0) {
      std::error_code ec;
      std::filesystem::create_directories(*options_.framesDir, ec);
      if (ec) throw OutputError("cannot make the folder " + *options_.framesDir + ": " + ec.message());
    }
    const std::string path = FramePngPath(*options_.framesDir, frame.number);
    if (!WritePng(path, frame.width, frame.height, rgb_.data(), error)) {
      throw OutputError("cannot write " + path + ": " + error);
    }
  }
  if (options_.screenshotFrame && frame.number == *options_.screenshotFrame) {
    if (!WritePng(options_.screenshotPath, frame.width, frame.height, rgb_.data(), error)) {
      throw OutputError("cannot write " + options_.screenshotPath + ": " + error);
    }
    screenshotWritten_ = true;
  }
}

void Player::Show(const Frame& frame) {
  out_.view->Poll(pc_);
  if (framesOut_ == 0) {
    // The clock starts when the first picture is on the screen, however long
    // the view took to get ready.
    out_.view->Draw(frame, rgb_.data());
    out_.view->Present();
    pacer_.Deadline(frame);
    return;
  }
  const Pacer::Clock::time_point due = pacer_.Deadline(frame);
  if (Pacer::Late(due, frame)) {
    ++skipped_;
    return;
  }
  out_.view->Draw(frame, rgb_.data());
  Pacer::SleepUntil(due);
  out_.view->Present();
}

void Player::Progress(const Frame& frame) {
  const auto now = std::chrono::steady_clock::now();
  if (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(200)) return;
  lastProgress_ = now;
  const uint64_t last = options_.toFrame ? std::min(*options_.toFrame, ShowFrames) : ShowFrames;
  const uint64_t wanted = last >= options_.fromFrame ? last - options_.fromFrame + 1 : 1;
  const double percent = std::min(100.0, 100.0 * double(framesOut_) / double(wanted));
  const double wall = std::chrono::duration<double>(now - started_).count();
  const double shown = double(ticksOut_) / double(TicksPerSecond);
  std::fprintf(stderr, "\r\033[Krecording: frame %llu, %llu frames written (%.1f%%), %.1fx real time",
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
