// The host's side of a run: receives every frame the emulated display shows,
// and hands the selected range (--from, --to) to the trace, the PNG files, the
// video and the live view, paced in real time when a live view is watching.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/frame_pipeline.h"
#include "host/live_view.h"
#include "host/options.h"
#include "host/pacer.h"
#include "host/signals.h"
#include "host/trace.h"
#include "machine/frame.h"
#include "machine/pc.h"

namespace zenoflux {

// Frames of the whole show: 9789 at 70 Hz, then 1544 at 60 Hz.
inline constexpr uint64_t ShowFrames = 9789 + 1544;

// An output could not be written; the run ends with a message.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Recorder;

class Player {
 public:
  struct Outputs {
    TraceWriter* trace = nullptr;
    LiveView* view = nullptr;  // paced when present
    Recorder* recorder = nullptr;
    SignalWatch* signals = nullptr;
    bool progress = false;  // a progress line on standard error
    // Worker threads that make the pictures of an unwatched run (the trace
    // and the video); 0 makes them on this thread, frame by frame.
    int workers = 0;
  };
  Player(const Options& options, Pc& pc, Outputs outputs);

  // The frame sink. Throws StopRun after the last selected frame or on a
  // signal, OutputError when an output fails.
  void OnFrame(const Frame& frame);

  // Frames that came too late to be shown.
  uint64_t skipped() const { return skipped_; }
  // The number of the last frame the machine showed (0 before the first).
  uint64_t lastFrame() const { return lastFrame_; }
  // Frames handed to the outputs.
  uint64_t framesOut() const { return framesOut_; }
  bool screenshotWritten() const { return screenshotWritten_; }
  // Ends the progress line, if one was written.
  void EndProgress();
  // Hands every frame still being made to the trace and the video, and ends
  // the worker threads; throws OutputError when an output fails.
  void Flush();
  // Ends the worker threads, handing nothing more to the outputs.
  void Abandon() { pipeline_.reset(); }

 private:
  void WritePngs(const Frame& frame);
  void Show(const Frame& frame);
  void Progress(const Frame& frame);
  void Deliver(const FramePipeline::Job& job);

  const Options& options_;
  Pc& pc_;
  Outputs out_;
  Pacer pacer_;
  std::vector<uint8_t> rgb_;
  std::unique_ptr<FramePipeline> pipeline_;
  uint64_t skipped_ = 0;
  uint64_t lastFrame_ = 0;
  uint64_t framesOut_ = 0;
  uint64_t ticksOut_ = 0;
  bool screenshotWritten_ = false;
  bool stopAtScreenshot_ = false;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastProgress_{};
  bool progressShown_ = false;
};

}  // namespace zenoflux
