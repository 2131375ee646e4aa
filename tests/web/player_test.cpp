// The web page's player on a page of the test's making: a clock that moves
// only while the player waits, animation frames 60 times a second, commands
// given at chosen moments, and a program whose frame K shows the number K in
// colour 0, so that every picture says which frame it is.
#include "web/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "runtime/runtime.h"

namespace zenoflux::web {
namespace {

constexpr double AnimationPeriodMs = 1000.0 / 60;
// A mode-13h frame: 449 lines of 800 ticks at 25.175 MHz.
constexpr double FramePeriodMs = 449.0 * 800.0 * 1000.0 / 25175000.0;

// Frame K shows colour 0 as K in three 6-bit levels, low bits in red.
void CountingProgram(Pc& pc, int frames) {
  Runtime rt(pc);
  SetMode13(rt);
  for (int k = 1; k <= frames; ++k) {
    WaitRetrace(rt);
    SetColor(rt, 0, uint8_t(k & 63), uint8_t((k >> 6) & 63), uint8_t((k >> 12) & 63));
  }
}

uint64_t CountIn(const Presented& p) {
  return uint64_t(p.rgba[0] >> 2) | uint64_t(p.rgba[1] >> 2) << 6 | uint64_t(p.rgba[2] >> 2) << 12;
}

struct PageClosed {};

using Given = Request;

class TestPage : public PageHost {
 public:
  struct Shown {
    double at;
    uint64_t frame;
    uint64_t count;  // the number the picture shows
    bool landed;
  };

  double now = 1000;
  std::vector<Shown> shown;
  // Given at the first animation frame at or after their time.
  std::multimap<double, Given> atTime;
  // Given one at a time whenever the player waits for a command, each after
  // `pauseMs`; the page closes when none is left.
  std::deque<Given> whenAsked;
  double pauseMs = 500;
  // Animation frames that come late, by their number from 0.
  std::map<int, double> lateBy;
  Status last;
  std::vector<double> asked;  // when the player waited for a command

  double Now() override { return now; }
  double NextAnimationFrame() override {
    now = (std::floor(now / AnimationPeriodMs + 1e-9) + 1) * AnimationPeriodMs;
    if (auto late = lateBy.find(animationFrames_); late != lateBy.end()) now += late->second;
    ++animationFrames_;
    while (!atTime.empty() && atTime.begin()->first <= now) {
      given_.push_back(atTime.begin()->second);
      atTime.erase(atTime.begin());
    }
    return now;
  }
  void Breathe() override {}
  void WaitForCommand() override {
    asked.push_back(now);
    if (!given_.empty()) return;
    if (whenAsked.empty()) throw PageClosed{};
    now += pauseMs;
    given_.push_back(whenAsked.front());
    whenAsked.pop_front();
  }
  bool TakeRequest(Request& request) override {
    if (given_.empty()) return false;
    request = given_.front();
    given_.pop_front();
    return true;
  }
  void Present(const Presented& p) override {
    ASSERT_EQ(p.width * p.height, 64000);
    shown.push_back({now, p.frame, CountIn(p), false});
  }
  void Publish(const Status& s) override {
    if (!shown.empty() && s.frame == shown.back().frame) shown.back().landed = s.landed;
    last = s;
  }
  void Trace(const std::string&) override {}
  void Console(const std::string&) override {}

 private:
  std::deque<Given> given_;
  int animationFrames_ = 0;
};

Player::Settings Counting(int frames, uint64_t startFrame = 1, bool paused = false) {
  Player::Settings s;
  s.program = [frames](Pc& pc) { CountingProgram(pc, frames); };
  s.startFrame = startFrame;
  s.startPaused = paused;
  return s;
}

void Play(Player& player) { EXPECT_THROW(player.Run(), PageClosed); }

// The newest frame due at `t`, frame `anchor` having been due at `t0`.
uint64_t DueAt(double t, double t0, uint64_t anchor) {
  return anchor + uint64_t(std::floor((t - t0) / FramePeriodMs));
}

TEST(WebPlayer, ShowsTheNewestDueFrameAtEachAnimationFrame) {
  TestPage page;
  Player player(Counting(300), page);
  Play(player);

  ASSERT_GT(page.shown.size(), 200u);
  const double t0 = page.shown.front().at;
  EXPECT_EQ(page.shown.front().frame, 1u);
  for (size_t i = 0; i < page.shown.size(); ++i) {
    const TestPage::Shown& s = page.shown[i];
    EXPECT_EQ(s.count, s.frame) << "the picture of frame " << s.frame;
    if (i > 0) {
      EXPECT_EQ(s.frame, DueAt(s.at, t0, 1)) << "at " << s.at - t0 << " ms";
    }
  }
  // Frames that fall between two animation frames are passed over, and
  // every frame is either shown or passed over.
  EXPECT_EQ(page.shown.size() + page.last.notShown, 300u);
  EXPECT_NEAR(double(page.last.notShown), 300 - 300 * FramePeriodMs / AnimationPeriodMs, 2);
  EXPECT_TRUE(page.last.ended);
}

TEST(WebPlayer, LateFramesArePassedOverWithTheTimelineKept) {
  TestPage page;
  page.lateBy[40] = 250;  // one animation frame comes a quarter of a second late
  Player player(Counting(200), page);
  Play(player);

  const double t0 = page.shown.front().at;
  size_t jump = 0;
  for (size_t i = 1; i < page.shown.size(); ++i) {
    EXPECT_EQ(page.shown[i].frame, DueAt(page.shown[i].at, t0, 1)) << "at " << page.shown[i].at - t0 << " ms";
    if (page.shown[i].frame - page.shown[i - 1].frame > 10) jump = i;
  }
  ASSERT_NE(jump, 0u) << "the late animation frame shows the frame due then";
  EXPECT_EQ(page.shown.size() + page.last.notShown, 200u);
}

TEST(WebPlayer, PauseHoldsThePictureAndTheEmulatedTime) {
  TestPage page;
  page.atTime.emplace(1500, Given{Command::Pause, 0});
  page.whenAsked = {{Command::Play, 0}};
  page.pauseMs = 3000;
  Player player(Counting(200), page);
  Play(player);

  // Nothing is shown while the pause lasts, and the show goes on from the
  // held frame with the next one, a frame's period after the resume.
  ASSERT_GE(page.asked.size(), 1u);
  const double pausedAt = page.asked.front(), resumedAt = pausedAt + page.pauseMs;
  size_t after = 0;
  while (after < page.shown.size() && page.shown[after].at <= pausedAt) ++after;
  ASSERT_GT(after, 0u);
  ASSERT_LT(after, page.shown.size());
  EXPECT_GT(page.shown[after].at, resumedAt);
  EXPECT_EQ(page.shown[after].frame, page.shown[after - 1].frame + 1);
  EXPECT_GE(page.shown[after].at, resumedAt + FramePeriodMs);
  for (size_t i = after + 1; i < page.shown.size(); ++i) {
    EXPECT_EQ(page.shown[i].frame,
              DueAt(page.shown[i].at, resumedAt + FramePeriodMs, page.shown[after].frame));
  }
}

TEST(WebPlayer, SeeksAndStepsLandOnTheFrameOfAnUninterruptedRun) {
  TestPage page;
  // From frame 364, 5 s on is tick 363 × 359200 + 125875000 = 256264600,
  // nearest the start of frame 714 (tick 256109600); 5 s back from 714 is
  // tick 130234600, nearest the start of frame 364 (tick 130389600).
  page.whenAsked = {{Command::SeekFrame, 1500},  {Command::Scene, 2},        {Command::StepBack, 0},
                    {Command::StepForward, 0},   {Command::StepForward, 0},  {Command::SeekSeconds, 5},
                    {Command::SeekSeconds, -5},  {Command::NextScene, 0},    {Command::PreviousScene, 0},
                    {Command::PreviousScene, 0}, {Command::SeekFrame, 1480}, {Command::PreviousScene, 0},
                    {Command::SeekFrame, 0},     {Command::SeekFrame, 99999}};
  Player player(Counting(1600, 10, true), page);
  Play(player);

  std::vector<uint64_t> landed;
  for (const TestPage::Shown& s : page.shown) {
    EXPECT_EQ(s.count, s.frame) << "the picture of frame " << s.frame;
    EXPECT_TRUE(s.landed) << "frame " << s.frame << " was shown only by a seek or a step";
    landed.push_back(s.frame);
  }
  // The last seek goes past the program's end: its last frame is the nearest.
  const std::vector<uint64_t> expected = {10,   1500, 363, 362,  363,  364, 714, 364,
                                          1079, 363,  1,   1480, 1396, 1,   1600};
  EXPECT_EQ(landed, expected);
  EXPECT_TRUE(page.last.paused);
}

TEST(WebPlayer, PlayingOnFromTheEndPlaysTheShowAgain) {
  TestPage page;
  page.whenAsked = {{Command::TogglePause, 0}};
  Player player(Counting(40), page);
  Play(player);

  size_t restart = 0;
  for (size_t i = 1; i < page.shown.size(); ++i) {
    if (page.shown[i].frame < page.shown[i - 1].frame) restart = i;
  }
  ASSERT_NE(restart, 0u);
  EXPECT_EQ(page.shown[restart].frame, 1u);
  EXPECT_TRUE(page.shown[restart].landed);
  EXPECT_GT(page.shown.back().frame, 30u);
  EXPECT_FALSE(page.last.paused);
}

}  // namespace
}  // namespace zenoflux::web
