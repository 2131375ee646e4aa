// The playback state: where each command takes the picture, how pause, seeks
// and landings follow one another, and the deadlines the pacing counts.
//
// Frames 1 to 9789 last 359200 dot-clock ticks (449 lines of 800), frames
// 9790 to 11333 last 420000 (525 lines); frame K begins (K − 1) × 359200
// ticks into the show up to frame 9790, and 5 s are 125875000 ticks. Scenes
// begin at 1, 363, 1079, 1396, 2436, 3975, 4239, 4800, 5309, 7450, 8078 and
// 9790.
#include "player/playback.h"

#include <gtest/gtest.h>

#include "player/scene_table.h"

namespace zenoflux {
namespace {

TEST(PlayerSeeks, CommandsLandWhereTheRuleSays) {
  struct Case {
    Request request;
    uint64_t from, last, expected;
  };
  using C = Command;
  const Case cases[] = {
      {{C::NextScene}, 1, 11333, 363},
      {{C::NextScene}, 2435, 11333, 2436},
      {{C::NextScene}, 2436, 11333, 3975},
      {{C::NextScene}, 9790, 11333, 9790},      // the last scene has none after it
      {{C::NextScene}, 100, 300, 300},          // not beyond --to
      {{C::PreviousScene}, 2436, 11333, 1396},  // at a scene's start: the one before
      {{C::PreviousScene}, 30, 11333, 1},
      {{C::PreviousScene}, 2, 11333, 1},  // the first scene has none before it
      // 362 × 359200 + 125875000 = 255905400, 712.43 periods: nearer the
      // start of frame 713 than of 712.
      {{C::SeekSeconds, 5}, 363, 11333, 713},
      // 10 s: 251750000 ticks from the start of 363 = 700.86 periods: 1064.
      {{C::SeekSeconds, 10}, 363, 11333, 1064},
      // Half a second back from 100: 99 × 359200 − 12587500 = 22973300 =
      // 63.96 periods: frame 65 begins nearest.
      {{C::SeekSeconds, -0.5}, 100, 11333, 65},
      {{C::SeekSeconds, -5}, 200, 11333, 1},  // before the show's start
      {{C::SeekSeconds, 5}, 100, 300, 300},   // not beyond --to
      {{C::StepForward}, 363, 11333, 364},
      {{C::StepForward}, 11333, 11333, 11333},
      {{C::StepForward}, 300, 300, 300},
      {{C::StepBack}, 1, 11333, 1},
      {{C::StepBack}, 364, 11333, 363},
      {{C::SeekFrame, 8000}, 5, 11333, 8000},
      {{C::SeekFrame, 0}, 5, 11333, 1},
      {{C::SeekFrame, 99999}, 5, 11333, 11333},
      {{C::SeekFrame, 7000}, 5, 6000, 6000},
      {{C::Scene, 9}, 5, 11333, 5309},
      {{C::Scene, 0}, 5000, 11333, 1},
      {{C::Scene, 13}, 5, 11333, 9790},
      {{C::Restart}, 5000, 11333, 1},
      {{C::LastFrame}, 5000, 11333, 11333},
      {{C::LastFrame}, 5000, 6000, 6000},
      {{C::TogglePause}, 5000, 11333, 5000},
      {{C::Screenshot}, 5000, 11333, 5000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetFrame(c.request, c.from, c.last), c.expected)
        << CommandName(c.request.command) << " " << c.request.value << " from " << c.from;
  }
}

TEST(PlayerPlayback, ARunStartsWithASeekThatLandsAtOnce) {
  Playback p(363, 11333, false);
  EXPECT_TRUE(p.seeking());
  EXPECT_EQ(p.position(), 363u);
  EXPECT_EQ(p.shown(), 0u);
  p.AtFrame(362);
  EXPECT_EQ(p.ActionNow(), Playback::Action::PassUnseen);
  p.AtFrame(363);
  EXPECT_EQ(p.ActionNow(), Playback::Action::Land);
  p.Landed(363, 359200);
  p.Anchor(1000);
  EXPECT_FALSE(p.seeking());
  EXPECT_EQ(p.shown(), 363u);
  p.AtFrame(364);
  EXPECT_EQ(p.ActionNow(), Playback::Action::Pace);
  // Due one period after the landing, and late from the period after that.
  EXPECT_EQ(p.DueOf(364, 359200).from, 1000 + 14268123);
  EXPECT_EQ(p.DueOf(364, 359200).until, 1000 + 28536246);
  EXPECT_EQ(p.OverlayNow().title, "2 \xc2\xb7 Logo reveal");
}

TEST(PlayerPlayback, PausingHoldsAndPlayingOnPacesFromThen) {
  Playback p(1, 11333, false);
  p.AtFrame(1);
  p.Landed(1, 359200);
  p.Anchor(0);
  p.AtFrame(2);
  p.Shown(2, 359200);
  EXPECT_EQ(p.Apply({Command::Pause}, 50), Playback::Change::Paused);
  EXPECT_EQ(p.Apply({Command::Pause}, 60), Playback::Change::None) << "already paused";
  EXPECT_EQ(p.ActionNow(), Playback::Action::Hold);
  EXPECT_EQ(p.OverlayNow().detail, "frame 2 \xc2\xb7 0:00.01 \xc2\xb7 paused");
  // Played on a second later: the frame on the screen stays, and frame 3
  // comes a period after that.
  EXPECT_EQ(p.Apply({Command::TogglePause}, 1000000000), Playback::Change::Resumed);
  EXPECT_EQ(p.ActionNow(), Playback::Action::Next);
  p.AtFrame(3);
  EXPECT_EQ(p.ActionNow(), Playback::Action::Pace);
  EXPECT_EQ(p.DueOf(3, 359200).from, 1000000000 + 14268123);
}

TEST(PlayerPlayback, SeeksGoOnFromTheirTargetAndBackNeedsAFreshRun) {
  Playback p(1, 11333, false);
  p.AtFrame(2436);
  p.Landed(2436, 359200);
  p.Anchor(0);
  // Steps pause; a seek under way moves on from its target, not from the
  // frame on the screen.
  EXPECT_EQ(p.Apply({Command::StepForward}, 0), Playback::Change::Seek);
  EXPECT_TRUE(p.paused());
  EXPECT_EQ(p.target(), 2437u);
  EXPECT_FALSE(p.MustRewind());
  EXPECT_EQ(p.Apply({Command::NextScene}, 0), Playback::Change::Seek);
  EXPECT_EQ(p.target(), 3975u);
  EXPECT_EQ(p.OverlayNow().title, "6 \xc2\xb7 Sparkles") << "the overlay says where the seek goes";
  EXPECT_EQ(p.Apply({Command::PreviousScene}, 0), Playback::Change::Seek);
  EXPECT_EQ(p.Apply({Command::PreviousScene}, 0), Playback::Change::Seek);
  EXPECT_EQ(p.target(), 1396u);
  EXPECT_TRUE(p.MustRewind()) << "the PC is at 2436";
  p.NewRun();
  EXPECT_FALSE(p.MustRewind());
  p.AtFrame(1396);
  EXPECT_EQ(p.ActionNow(), Playback::Action::Land);
  p.Landed(1396, 359200);
  // Asked for the frame on the screen: nothing to seek.
  EXPECT_EQ(p.Apply({Command::SeekFrame, 1396}, 0), Playback::Change::AlreadyThere);
  EXPECT_EQ(p.Apply({Command::FullScreen}, 0), Playback::Change::None);
  EXPECT_FALSE(p.seeking());
  // No seek goes beyond the last frame given.
  Playback to(5000, 6000, true);
  EXPECT_EQ(to.Apply({Command::LastFrame}, 0), Playback::Change::Seek);
  EXPECT_EQ(to.target(), 6000u);
}

TEST(PlayerPacing, DeadlinesAreTheSumsOfThePeriodsFromTheAnchor) {
  Pacing pacing;
  pacing.Anchor(1000, 1, 359200);
  // Frame 2 is due one period after frame 1 appeared: 359200 ticks at
  // 25.175 MHz are 14268123.4 ns; it is late from 718400 ticks on.
  EXPECT_EQ(pacing.DueOf(2, 359200).from, 1000 + 14268123);
  EXPECT_EQ(pacing.DueOf(2, 359200).until, 1000 + 28536246) << "asked again: the same";
  for (uint64_t k = 3; k <= 99; ++k) pacing.DueOf(k, 359200);
  // Frame 100: 99 periods of 13h, 35560800 ticks.
  EXPECT_EQ(pacing.DueOf(100, 359200).from, 1000 + 1412544190);
  for (uint64_t k = 101; k <= 159; ++k) pacing.DueOf(k, 420000);
  // Frame 160: 100 periods of 13h and 59 of 12h, 60700000 ticks; late from
  // 61120000 on.
  const Pacing::Due due = pacing.DueOf(160, 420000);
  EXPECT_EQ(due.from, 1000 + 2411122144);
  EXPECT_EQ(due.until, 1000 + 2427805362);
  // The whole show from its first frame: 4164268800 ticks, 165.41 s.
  EXPECT_EQ(pacing.NanosOf(4164268800), 165412861966);
}

}  // namespace
}  // namespace zenoflux

namespace zenoflux {
namespace {

// The speed keys change only how long a frame lasts on the front-end's
// clock: a 13h frame of 359200 ticks lasts 14268123.1 ns at 1x, twice that
// at 1/2x, four times at 1/4x and half at 2x, counted from the frame on the
// screen when the speed changed.
TEST(PlayerPlayback, SpeedsStretchThePacingFromTheFrameOnTheScreen) {
  Playback p(1, LastShowFrame, false);
  p.AtFrame(1);
  p.Landed(1, 359200);
  p.Anchor(0);
  EXPECT_EQ(p.speed(), 4);
  struct Case {
    Command command;
    Playback::Change change;
    int speed;
    int64_t period;  // ns
    const char* note;
  };
  const Case cases[] = {
      {Command::SlowDown, Playback::Change::Speed, 2, 28536246, " \xc2\xb7 \xc2\xbd\xc3\x97"},
      {Command::SlowDown, Playback::Change::Speed, 1, 57072492, " \xc2\xb7 \xc2\xbc\xc3\x97"},
      {Command::SlowDown, Playback::Change::None, 1, 57072492, " \xc2\xb7 \xc2\xbc\xc3\x97"},
      {Command::SpeedUp, Playback::Change::Speed, 2, 28536246, " \xc2\xb7 \xc2\xbd\xc3\x97"},
      {Command::SpeedUp, Playback::Change::Speed, 4, 14268123, ""},
      {Command::SpeedUp, Playback::Change::Speed, 8, 7134061, " \xc2\xb7 2\xc3\x97"},
      {Command::SpeedUp, Playback::Change::None, 8, 7134061, " \xc2\xb7 2\xc3\x97"},
  };
  uint64_t frame = 1;
  int64_t now = 0;
  for (const Case& c : cases) {
    now += 1000000;
    EXPECT_EQ(p.Apply({c.command}, now), c.change);
    EXPECT_EQ(p.speed(), c.speed);
    EXPECT_EQ(p.OverlayNow().detail, "frame " + std::to_string(frame) + " \xc2\xb7 " +
                                         ShowTimeText(ShowTimeOfFrame(frame)) + c.note);
    // The next frame is due a period after the change (or after the last
    // frame shown, when nothing changed).
    p.AtFrame(frame + 1);
    ASSERT_EQ(p.ActionNow(), Playback::Action::Pace);
    const Pacing::Due due = p.DueOf(frame + 1, 359200);
    if (c.change == Playback::Change::Speed) {
      EXPECT_EQ(due.from, now + c.period) << c.speed;
    }
    EXPECT_NEAR(double(due.until - due.from), double(c.period), 1.0)
        << c.speed;  // absolute deadlines, each rounded
    p.Shown(frame + 1, 359200);
    p.Anchor(now);
    ++frame;
  }
}

}  // namespace
}  // namespace zenoflux
