// The host's side of a run: receives every frame the emulated display shows,
// and hands the selected range (--from, --to) to the trace, the PNG files, the
// video and the live view, paced in real time when a live view is watching.
//
// Watched, the player also takes the viewer's requests and keeps the
// playback state (player/playback.h): pause, steps and exact seeks. A seek
// back breaks the run off (the program's exit procedures run, as on a break)
// and runs a fresh PC from power-on to the target, unseen. Pacing starts again
// from the frame a seek lands on, which is shown at once, and keeps the
// timeline from there.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_pipeline.h"
#include "host/live_view.h"
#include "host/options.h"
#include "host/scale.h"
#include "host/signals.h"
#include "host/trace.h"
#include "machine/frame.h"
#include "machine/pc.h"
#include "player/playback.h"
#include "player/scene_table.h"
#include "player/study.h"

namespace zenoflux {

// An output could not be written; the run ends with a message.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Recording;

class Player {
 public:
  struct Outputs {
    TraceWriter* trace = nullptr;
    TraceWriter* stats = nullptr;  // the figures of each frame, as CSV lines
    LiveView* view = nullptr;      // paced when present
    Recording* recorder = nullptr;
    // What the progress line says it does (by default "recording" or
    // "writing PNG frames").
    const char* progressLabel = nullptr;
    SignalWatch* signals = nullptr;
    bool progress = false;  // a progress line on standard error (video and PNG frames)
    // Worker threads that make the pictures of an unwatched run (the trace
    // and the video); 0 makes them on this thread, frame by frame.
    int workers = 0;
  };
  Player(const Options& options, Outputs outputs);
  // A player of the one PC given, which takes frames from it through OnFrame
  // (a seek back is then not possible).
  Player(const Options& options, Pc& pc, Outputs outputs);

  // Runs `program` on a PC that `makePc` makes, and again on a fresh one
  // after each seek back; the exit code of the run that ended. Text the
  // program writes goes to `console`, each part once however often a run
  // writes it again. Throws what OnFrame throws.
  int Run(const std::function<std::unique_ptr<Pc>()>& makePc, const Pc::Program& program,
          const std::function<void(std::string_view)>& console);

  // The frame sink. Throws StopRun after the last selected frame or on a
  // signal, OutputError when an output fails.
  void OnFrame(const Frame& frame);

  // Frames that came too late to be shown.
  uint64_t skipped() const { return skipped_; }
  // Watched: the frame on the screen (0 before the first), and whether the
  // show is paused.
  uint64_t shownFrame() const { return playback_.shown(); }
  bool paused() const { return playback_.paused(); }
  // Fresh PCs started by seeks back.
  int restarts() const { return restarts_; }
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
  // Watched: whether the study view and the written layer are on, and the
  // panel of the frame on the screen.
  bool studyOn() const { return study_; }
  bool writtenOn() const { return written_; }
  const StudyPanel* shownPanel() const { return shownRecorded_ ? &panel_ : nullptr; }

 private:
  // Thrown from the frame sink to break the run off for a seek back.
  struct SeekBack {};
  using Clock = std::chrono::steady_clock;

  void WritePngs(const Frame& frame);
  void WritePngOf(const Frame& frame, const std::string& path);
  // Watched: the frame the PC is at, shown or passed over as the controls,
  // the pacing and a seek under way say.
  void OnWatchedFrame(const Frame& frame);
  void TraceWatched(const Frame& frame);
  // Writes the frame's figures to --stats.
  void AddStats(const Frame& frame);
  void StatsWatched(const Frame& frame);
  // Whether frame K is to carry a record: for --stats, or for the study view.
  bool WantsRecord(uint64_t frame) const;
  bool statsActive() const { return out_.stats != nullptr && out_.stats->active(); }
  // The frame's RGB24 picture, made once however many outputs take it.
  const uint8_t* Converted(const Frame& frame);
  // The frame's picture becomes the one on the screen.
  void TakePicture(const Frame& frame);
  ViewPicture ShownPicture();
  // Reads the view's input (when `poll`) and applies the requests queued;
  // throws SeekBack when a seek must go back before the frame the PC is at.
  void TakeRequests(bool poll);
  void Apply(const Request& request);
  // Shows the frame at once: the end of a seek.
  void Land(const Frame& frame);
  // Shows the frame at its deadline, or passes it over when it is late.
  void ShowPaced(const Frame& frame);
  // While paused: waits for input, showing the picture again when its
  // overlay changes or the view lost it.
  void HoldPaused();
  void Redraw();
  // Draws the frame on the screen, with the overlay while it shows.
  void DrawShown();
  void TakeScreenshot();
  // The overlay as it stands now; false when none shows.
  bool OverlayNow(Overlay& overlay) const;
  void ShowOverlayFor(Clock::duration duration);
  void Progress(const Frame& frame);
  void Deliver(const FramePipeline::Job& job);
  // The failure of the trace, for the message.
  OutputError TraceFailure() const;
  OutputError StatsFailure() const;

  const Options& options_;
  Pc* pc_ = nullptr;
  Outputs out_;
  // Watched.
  Playback playback_;
  int shownWidth_ = 0, shownHeight_ = 0;  // the picture on the screen, which rgb_ holds
  std::vector<uint8_t> converted_;        // the picture of the frame the PC is at, once made
  bool convertedReady_ = false;
  std::deque<Request> requests_;
  std::vector<Request> polled_;
  bool redraw_ = false;  // the view asks for its picture again
  bool drawnWithOverlay_ = false;
  Overlay drawnOverlay_;
  Clock::time_point overlayUntil_{};   // the overlay shows until then, and fades after it
  Clock::time_point controlsUntil_{};  // the seek bar shows until then while playing
  bool helpShown_ = false;             // the panel of the keys
  std::string note_;
  Clock::time_point noteUntil_{};
  uint64_t nextTraced_ = 1;  // the next frame whose trace line is due
  uint64_t nextStats_ = 1;   // the next frame whose figures are due
  // The study view.
  bool study_ = false, written_ = false;
  bool shownRecorded_ = false;  // the frame on the screen carried a record
  StudyPanel panel_;
  std::vector<uint8_t> layer_, tinted_;
  MachineConfig config_;
  const Pc::Program* program_ = nullptr;
  std::future<ShowCounts> timelineWork_;
  std::optional<ShowCounts> timeline_;
  void ToggleStudy(bool written);
  // Asks the PC for the next frame's contents again.
  void UpdateContents();
  bool pictures_ = false;  // the frames carry pictures
  bool firstLanding_ = true;
  bool breakingOff_ = false;  // a run is being broken off for a seek back
  size_t consoleGiven_ = 0;   // characters of console text given out
  int restarts_ = 0;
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
