// The player between the machine and a live view: the frames it hands over,
// the run it ends, and the timeline it keeps when the host falls behind.
#include "host/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "control/show.h"
#include "display/display.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A view that notes what it is given, and can stall once like a busy host.
class NotingView : public LiveView {
 public:
  void Poll(Pc&, std::vector<Request>&) override { ++polls; }
  void WaitForInput(std::chrono::milliseconds) override {}
  void Draw(const ViewPicture& picture, const Overlay*) override { drawn.push_back(picture.frame); }
  void Present() override {
    presented.push_back(Clock::now());
    if (drawn.back() == stallAt) std::this_thread::sleep_for(stall);
  }
  int polls = 0;
  std::vector<uint64_t> drawn;
  std::vector<Clock::time_point> presented;
  uint64_t stallAt = 0;
  std::chrono::milliseconds stall{0};
};

// Runs `frames` retrace waits in mode 13h with `player` as the frame sink;
// the exit code, or the StopRun's.
int Play(Machine& m, Player& player, int frames) {
  m.pc.SetFrameSink([&](const Frame& f) { player.OnFrame(f); });
  try {
    return m.RunProgram([&](Runtime& rt) {
      for (int i = 0; i < frames; ++i) WaitRetrace(rt);
    });
  } catch (const StopRun& stop) {
    return 1000 + stop.code;
  }
}

TEST(HostPlayer, ShowsTheRangeThenEndsTheRun) {
  Machine m;
  NotingView view;
  Options options;
  options.fromFrame = 5;
  options.toFrame = 9;
  Player::Outputs outputs;
  outputs.view = &view;
  Player player(options, m.pc, outputs);
  EXPECT_EQ(Play(m, player, 40), 1000) << "StopRun with exit code 0 after frame 9";
  EXPECT_EQ(view.drawn, (std::vector<uint64_t>{5, 6, 7, 8, 9}));
  EXPECT_EQ(player.lastFrame(), 9u);
  EXPECT_EQ(player.framesOut(), 5u);
  EXPECT_EQ(player.skipped(), 0u);
  EXPECT_GE(view.polls, 5) << "the host's input is read every shown frame";
  // Frames 5 to 9 appear at their deadlines: 4 periods from the first.
  const double shown = std::chrono::duration<double>(view.presented.back() - view.presented.front()).count();
  EXPECT_GE(shown, 4 * 449 * 800 / 25175000.0 - 0.001);
}

TEST(HostPlayer, LateFramesAreSkippedAndTheTimelineKept) {
  Machine m;
  NotingView view;
  view.stallAt = 10;
  view.stall = std::chrono::milliseconds(200);  // 14 frame periods
  Options options;
  options.toFrame = 60;
  Player::Outputs outputs;
  outputs.view = &view;
  Player player(options, m.pc, outputs);
  Play(m, player, 80);
  EXPECT_GE(player.skipped(), 12u) << "the frames due during the stall are not shown";
  EXPECT_EQ(view.drawn.size() + player.skipped(), 60u);
  EXPECT_EQ(view.drawn.back(), 60u);
  // The last frame still comes at its deadline, 59 periods after the first,
  // not 200 ms later as a slowed-down show would.
  const double period = 449 * 800 / 25175000.0;
  const double shown = std::chrono::duration<double>(view.presented.back() - view.presented.front()).count();
  EXPECT_GE(shown, 59 * period - 0.001);
  EXPECT_LT(shown, 59 * period + 0.1);
}

// A viewer at a view: gives the controls of each step of a script once the
// picture of the step before is on the screen, and notes every picture and
// every moment it was asked for input.
class ScriptedView : public LiveView {
 public:
  struct Step {
    uint64_t after;  // the frame on the screen that lets the step begin (0: any)
    int waits;       // and the waits for input to pass there first
    std::vector<Request> requests;
  };
  struct Drawn {
    uint64_t frame;
    std::string hash;
    bool overlay;
    uint8_t opacity;
    std::string detail;
  };
  struct Asked {
    size_t step;  // the step of the script waited for
    uint64_t onScreen;
    uint64_t pcFrame;
    uint64_t pcTick;
  };
  // Once the script is done and `stopAt` is on the screen, the viewer
  // closes the view.
  explicit ScriptedView(std::vector<Step> script, uint64_t stopAt = 0)
      : script_(std::move(script)), stopAt_(stopAt) {}

  void Poll(Pc& pc, std::vector<Request>& requests) override {
    const uint64_t onScreen = drawn.empty() ? 0 : drawn.back().frame;
    asked.push_back(Asked{next_, onScreen, pc.vga.framesShown(), pc.now()});
    // A script that cannot go on ends the run rather than the test's time.
    if (asked.size() > 200000) throw StopRun{99, 0};
    if (next_ >= script_.size()) {
      if (stopAt_ != 0 && onScreen >= stopAt_) throw StopRun{0, 0};
      return;
    }
    const Step& step = script_[next_];
    if (step.after != 0 && onScreen != step.after) return;
    if (waits_ < step.waits) return;
    requests.insert(requests.end(), step.requests.begin(), step.requests.end());
    ++next_;
    waits_ = 0;
  }
  void WaitForInput(std::chrono::milliseconds) override { ++waits_; }
  void Draw(const ViewPicture& shown, const Overlay* overlay) override {
    const std::vector<uint8_t> picture(shown.rgb, shown.rgb + size_t(shown.width) * size_t(shown.height) * 3);
    drawn.push_back(Drawn{shown.frame, HashText(picture), overlay != nullptr,
                          overlay != nullptr ? overlay->opacity : uint8_t(0),
                          overlay != nullptr ? overlay->detail : std::string()});
  }
  void Present() override {}
  bool done() const { return next_ == script_.size(); }

  std::vector<Drawn> drawn;
  std::vector<Asked> asked;

 private:
  std::vector<Step> script_;
  uint64_t stopAt_;
  size_t next_ = 0;
  int waits_ = 0;
};

// Requests as the window's keys give them.
const Request Pause{Command::TogglePause}, Next{Command::NextScene}, Previous{Command::PreviousScene},
    Step{Command::StepForward}, Back{Command::StepBack}, Shot{Command::Screenshot}, Restart{Command::Restart},
    Forward{Command::SeekSeconds, 5}, Slower{Command::SlowDown}, Faster{Command::SpeedUp};

// Plays the show for `view` with fresh PCs as the golden trace's run had,
// from a folder whose program file has its data block where this test
// program's DataOffset record says it is.
int PlayShow(Player& player) {
  static const ShowFolder folder;
  const MachineConfig config = GoldenRunConfig(folder.path());
  try {
    return player.Run([&] { return std::make_unique<Pc>(config); }, ZenofluxMain, [](std::string_view) {});
  } catch (const StopRun& stop) {
    return 1000 + stop.code;
  }
}

TEST(HostPlayer, PausesHoldAndSeeksLandOnTheFramesOfAnUninterruptedRun) {
  TempFolder folder;
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());  // where screenshots go
  ScriptedView view(
      {
          {1, 0, {Pause}},                            // paused at the first frame
          {1, 5, {Next, Next, Next, Next}},           // to scene 5
          {2436, 2, {Previous, Previous, Previous}},  // back to scene 2
          {363, 1, {Step}},
          {364, 1, {Back}},
          {363, 1, {Forward, Shot}},
          {713, 1, {Pause}},
      },
      720);
  Options options;
  Player::Outputs outputs;
  outputs.view = &view;
  Player player(options, outputs);
  const int code = PlayShow(player);
  std::filesystem::current_path(here);
  EXPECT_EQ(code, 1000) << "ended as the view closed";
  EXPECT_TRUE(view.done());
  EXPECT_EQ(player.restarts(), 2) << "the seeks back ran fresh PCs: to scene 2, and one frame back";

  // Every picture shown is the frame of the uninterrupted run.
  const auto& golden = GoldenHashes();
  std::vector<uint64_t> frames;
  for (const auto& d : view.drawn) {
    ASSERT_LT(d.frame, golden.size());
    EXPECT_EQ(d.hash, golden[d.frame]) << "frame " << d.frame;
    if (frames.empty() || frames.back() != d.frame) frames.push_back(d.frame);
  }
  EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2436, 363, 364, 363, 713, 714, 715, 716, 717, 718, 719, 720}));

  // While paused the emulated PC stood still: the same frame and the same
  // tick at every look, however many.
  std::vector<ScriptedView::Asked> looks;
  for (const auto& a : view.asked) {
    if (a.step == 1) looks.push_back(a);
  }
  ASSERT_GE(looks.size(), 5u);
  for (const auto& a : looks) {
    EXPECT_EQ(a.onScreen, 1u);
    EXPECT_EQ(a.pcFrame, looks[0].pcFrame);
    EXPECT_EQ(a.pcTick, looks[0].pcTick);
  }

  // The overlay: with each picture while paused and after the seeks; fading
  // once the show plays on, never on the first picture of the run.
  EXPECT_FALSE(view.drawn.front().overlay);
  for (const auto& d : view.drawn) {
    if (d.frame == 2436 || d.frame == 363 || d.frame == 364) {
      EXPECT_TRUE(d.overlay) << d.frame;
      EXPECT_NE(d.detail.find("paused"), std::string::npos) << d.detail;
    }
  }
  EXPECT_LT(view.drawn.back().opacity, 255) << "fading after play on";

  // The screenshot is the frame on the screen, without the overlay.
  const Png shot = ReadPng(folder.File("zenoflux-frame-00713.png"));
  ASSERT_TRUE(shot.read);
  EXPECT_EQ(HashText(shot.rgb), golden[713]);
}

// Plays frames `from` to `to` of the show for `view` with a trace, and holds
// the trace to the golden one's frames of that range.
void WatchWithTrace(ScriptedView& view, uint64_t from, uint64_t to) {
  TempFolder folder;
  Options options;
  options.fromFrame = from;
  options.toFrame = to;
  TraceWriter trace;
  ASSERT_TRUE(trace.Open(folder.File("t.txt")));
  Player::Outputs outputs;
  outputs.view = &view;
  outputs.trace = &trace;
  Player player(options, outputs);
  EXPECT_EQ(PlayShow(player), 1000) << "ended at the range's last frame";
  ASSERT_TRUE(trace.Close());
  EXPECT_TRUE(TracesGoldenFrames(folder.File("t.txt"), from, to));
}

TEST(HostPlayer, TheTraceOfAWatchedRunIsThatOfAnUninterruptedOne) {
  ScriptedView view({
      {0, 0, {Pause, Next}},  // to 363 while the trace is at 1
      {363, 0, {Restart}},
      {1, 0, {Forward}},
      {351, 0, {Pause}},
  });
  // Frames 2 to 400, each once, in order, whatever was seen.
  WatchWithTrace(view, 2, 400);
}

// The speed keys change only the pacing: the trace of a run watched at half
// speed, then twice, then as it was, is the golden one. While the speed is
// not 1x the overlay stays, saying it.
TEST(HostPlayer, TheSpeedKeysKeepTheTraceAndTheOverlaySaysTheSpeed) {
  ScriptedView view({
      {10, 0, {Slower}},  // for more than the 2.6 s an overlay shows after a key
      {130, 0, {Faster, Faster}},
      {250, 0, {Slower}},
  });
  WatchWithTrace(view, 2, 280);
  int half = 0, twice = 0;
  for (const auto& d : view.drawn) {
    if (d.frame > 12 && d.frame < 130) {
      ++half;
      EXPECT_TRUE(d.overlay && d.opacity == 255) << d.frame;
      EXPECT_NE(d.detail.find("\u00bd\u00d7"), std::string::npos) << d.frame << ": " << d.detail;
    }
    if (d.frame > 132 && d.frame < 250) {
      ++twice;
      EXPECT_TRUE(d.overlay && d.opacity == 255) << d.frame;
      EXPECT_NE(d.detail.find("2\u00d7"), std::string::npos) << d.frame << ": " << d.detail;
    }
    if (d.frame > 252) {
      EXPECT_EQ(d.detail.find("\u00d7"), std::string::npos) << d.frame << ": " << d.detail;
    }
  }
  EXPECT_GT(half, 100);
  EXPECT_GT(twice, 50) << "at twice the speed most frames are still shown";
}

// --stats of a watched run: the frames of the range once each, in order,
// each with its own figures, whatever was seen. The painting's slide-in
// (scene 9 from frame 5309): the start address steps from 65457 one a
// frame, 800 bytes (a column of 4 x 200) written a frame, no colour
// changed, four port writes for the next start address.
TEST(HostPlayer, TheFiguresOfAWatchedRunAreThoseOfEachFrame) {
  TempFolder folder;
  ScriptedView view({
      {5309, 0, {Pause}},  // the run starts at --from
      {5309, 1, {Step}},
      {5310, 1, {Step}},
      {5311, 1, {Back}},   // a frame seen again, on a fresh PC
      {5310, 1, {Pause}},  // and on to the end of the range
  });
  Options options;
  options.fromFrame = 5309;
  options.toFrame = 5330;
  TraceWriter stats;
  ASSERT_TRUE(stats.Open(folder.File("s.csv")));
  Player::Outputs outputs;
  outputs.view = &view;
  outputs.stats = &stats;
  Player player(options, outputs);
  EXPECT_EQ(PlayShow(player), 1000);

  ASSERT_TRUE(stats.Close());
  std::vector<std::string> expected;
  for (int i = 0; i < 22; ++i) {
    expected.push_back(std::to_string(5309 + i) + ",9,slide-in,13h," + std::to_string(65457 + i) +
                       ",800,0,4,");
  }
  const std::vector<std::string> lines = FileLines(folder.File("s.csv"));
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Up to the status reads, which depend on how long the frame's work took
    // the emulated PC.
    EXPECT_EQ(lines[i].substr(0, lines[i].rfind(',') + 1), expected[i]);
    EXPECT_GT(std::stoi(lines[i].substr(lines[i].rfind(',') + 1)), 0) << lines[i];
  }
}

}  // namespace
}  // namespace zenoflux::testing
