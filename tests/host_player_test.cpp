// The player between the machine and a live view: the frames it hands over,
// the run it ends, and the timeline it keeps when the host falls behind.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "display/display.h"
#include "host/player.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A view that notes what it is given, and can stall once like a busy host.
class NotingView : public LiveView {
 public:
  void Poll(Pc&, std::vector<Control>&) override { ++polls; }
  void WaitForInput(std::chrono::milliseconds) override {}
  void Draw(const Frame& frame, const uint8_t*, const Overlay*) override { drawn.push_back(frame.number); }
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

}  // namespace
}  // namespace zenoflux::testing
