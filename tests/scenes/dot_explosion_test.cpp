// The zoom and the explosion: the handover from the still grid, the nine
// zoom frames, the particles' fixed-point arithmetic and bounds, every
// explosion frame against the particles' paths worked out in closed form,
// the seed from the clock, pictures with other than 312 figure pixels, the
// packer's checks of the dot picture and the picture of the data block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"
#include "tests/scenes/dot_frames.h"

namespace zenoflux::testing {
namespace {

using namespace dots;

constexpr int SceneFrames = 509;
constexpr int ZoomFirst = 51;        // frames 51..59: scales 10 to 2 give way to 9 to 1
constexpr int SolidFirst = 60;       // frames 60..109: the solid picture stands
constexpr int ExplosionFirst = 110;  // frames 110..509: explosion frames 1..400
constexpr int ExplosionFrames = 400;
constexpr int FigurePixels = 312;

std::vector<uint8_t> SuppliedPicture() { return ReadFile(SourceDir() + "/data/chunk06-dot-picture.bin"); }

// A clock setting as DOS keeps it, in hundredths of a second since midnight.
uint32_t Clock(int hours, int minutes, int seconds, int hundredths) {
  return uint32_t(((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths);
}

// The velocities of one particle as the run-time's generator deals them.
struct Velocity {
  int vx, vy;
};

struct ExplosionRun {
  Machine machine;
  std::vector<Velocity> dealt;    // what the generator gives right before the scene
  std::vector<uint8_t> gridLeft;  // the screen the dot-grid scene left, if it ran
  std::vector<uint8_t> pictureAfter;
  explicit ExplosionRun(uint32_t clock) : machine(MakeConfig(clock)) {}
  static MachineConfig MakeConfig(uint32_t clock) {
    MachineConfig config;
    config.clockHundredths = clock;
    return config;
  }
  // Frame n of the explosion scene, counted from 1 (after `offset` frames
  // of an earlier scene).
  const ShownFrame& Frame(int n, int offset = 0) const { return machine.frames.at(size_t(offset + n - 1)); }
};

// Runs the explosion scene on `picture` (after the dot-grid scene when
// `afterGrid` is set). Before the scene the run-time's generator is seeded
// from the clock as the scene seeds it and deals 312 velocities, vx then vy.
void RunExplosion(ExplosionRun& run, const std::vector<uint8_t>& picture, bool afterGrid) {
  run.machine.RunProgram([&](Runtime& rt) {
    FarPtr buffer = rt.GetMem(64000);
    for (uint16_t i = 0; i < Dots; ++i) rt.pc.Write8(buffer + i, picture[i]);
    if (afterGrid) {
      DotGridScene(rt, buffer);
      for (uint16_t i = 0; i < ScreenBytes; ++i) run.gridLeft.push_back(rt.pc.Read8(FarPtr{VideoMemory, i}));
    }
    rt.Randomize();
    for (int i = 0; i < FigurePixels; ++i) {
      const int vx = int(rt.Random(400)) - 200;
      const int vy = int(rt.Random(300)) - 150;
      run.dealt.push_back(Velocity{vx, vy});
    }
    DotExplosionScene(rt, buffer);
    for (uint16_t i = 0; i < Dots; ++i) run.pictureAfter.push_back(rt.pc.Read8(buffer + i));
  });
}

// The explosion worked out in closed form: particle i (the i-th figure pixel
// n in picture order) starts at hundredths x0 = 100 (145 + column), y0 =
// 100 (84 + row) and stands after t moves at x0 + t vx, y0 + t vy +
// t (t + 1) / 2; it lives while every place so far lies in x 1..31900 and y
// 1..19900. Its pixel is its place divided by 100.
struct Path {
  int x0, y0, vx, vy;
  uint8_t colour;
  long X(int t) const { return x0 + long(t) * vx; }
  long Y(int t) const { return y0 + long(t) * vy + long(t) * (t + 1) / 2; }
  bool Inside(int t) const { return X(t) >= 1 && X(t) <= 31900 && Y(t) >= 1 && Y(t) <= 19900; }
  int Offset(int t) const { return int(Width * (Y(t) / 100) + X(t) / 100); }
};

std::vector<Path> Paths(const std::vector<uint8_t>& picture, const std::vector<Velocity>& dealt) {
  std::vector<Path> paths;
  for (int n = 0; n < Dots && paths.size() < dealt.size(); ++n) {
    if (picture[size_t(n)] == Background) continue;
    const Velocity v = dealt[paths.size()];
    paths.push_back(
        Path{100 * (145 + n % Columns), 100 * (84 + n / Columns), v.vx, v.vy, picture[size_t(n)]});
  }
  return paths;
}

// The screens of explosion frames 1..400, from the solid picture: in each
// frame every particle in turn erases its pixel of the frame before if it
// was alive then and draws its new one if it is still alive.
std::vector<std::vector<uint8_t>> ExplosionScreens(const std::vector<uint8_t>& picture,
                                                   const std::vector<Path>& paths) {
  std::vector<std::vector<uint8_t>> screens;
  std::vector<uint8_t> screen = PictureAtScale(picture, 1);
  std::vector<bool> alive(paths.size(), true);
  for (int t = 1; t <= ExplosionFrames; ++t) {
    for (size_t i = 0; i < paths.size(); ++i) {
      const bool was = alive[i];
      alive[i] = was && paths[i].Inside(t);
      if (was) screen[size_t(paths[i].Offset(t - 1))] = 0;
      if (alive[i]) screen[size_t(paths[i].Offset(t))] = paths[i].colour;
    }
    screens.push_back(screen);
  }
  return screens;
}

int FigureColoured(const std::vector<uint8_t>& screen) {
  return int(std::count_if(screen.begin(), screen.end(), [](uint8_t c) { return c >= 1 && c <= 18; }));
}

// The supplied figure is shaded in colours 1..13 only (levels 63 down to 21):
// at ten pixels a dot a darker dot would read as a hole beside the red
// background dots; and it uses most of those shades.
TEST(DotPicture, TheSuppliedFigureIsShadedFromLevel21Up) {
  const std::vector<uint8_t> picture = SuppliedPicture();
  ASSERT_EQ(picture.size(), 589u);
  std::set<int> shades;
  for (size_t n = 0; n < picture.size(); ++n) {
    if (picture[n] == 19) continue;
    EXPECT_LE(picture[n], 13) << "pixel " << n;
    shades.insert(picture[n]);
  }
  EXPECT_GE(shades.size(), 10u);
}

TEST(DotExplosionScene, TakesOverTheStillGridWithoutAJump) {
  const std::vector<uint8_t> picture = SuppliedPicture();
  ExplosionRun run(Clock(21, 30, 0, 0));
  run.machine.keepPixels = [](uint64_t n) { return n >= GridFrames - 1 && n <= GridFrames + 51; };
  RunExplosion(run, picture, true);
  ASSERT_EQ(run.machine.frames.size(), size_t(GridFrames + SceneFrames));
  // The grid stands where the dot-grid scene left it for the first 50
  // frames, in the same colours.
  EXPECT_EQ(run.gridLeft, GridScreen(picture, GridFrames));
  const ShownFrame& lastGrid = run.machine.frames[GridFrames - 2];
  for (int n = 1; n <= 50; ++n) {
    const ShownFrame& f = run.Frame(n, GridFrames);
    ASSERT_EQ(f.pixels, run.gridLeft) << "frame " << n;
    for (int j = 1; j <= 19; ++j) ASSERT_EQ(f.palette[size_t(j)], lastGrid.palette[size_t(j)]) << j;
  }
  EXPECT_EQ(run.machine.frames[GridFrames - 1].pixels, run.gridLeft);
  EXPECT_NE(run.Frame(51, GridFrames).pixels, run.gridLeft) << "the zoom starts in frame 51";
}

TEST(DotExplosionScene, ZoomsIntoTheSolidPictureAndBurstsItIntoFallingParticles) {
  const std::vector<uint8_t> picture = SuppliedPicture();
  ExplosionRun run(Clock(21, 30, 0, 0));
  RunExplosion(run, picture, false);
  ASSERT_EQ(run.machine.frames.size(), size_t(SceneFrames)) << "50 + 9 + 50 + 400 frames";

  // The grid of scale 10 on the cleared screen, red background and the grey
  // ramp of colours 1..18.
  for (int n = 1; n <= 50; ++n) ASSERT_EQ(run.Frame(n).pixels, PictureAtScale(picture, 10)) << n;
  for (int j = 1; j <= 18; ++j) {
    const uint8_t g = TargetGrey[size_t(j - 1)];
    EXPECT_EQ(run.Frame(1).palette[size_t(j)], (Rgb6Entry{g, g, g})) << "colour " << j;
  }
  EXPECT_EQ(run.Frame(1).palette[19], (Rgb6Entry{63, 0, 0}));
  // Zoom frame k shows the picture at scale 10 - k, nothing of the scale
  // before, and a background red of 56 - 7 (k - 1).
  for (int k = 1; k <= 9; ++k) {
    const ShownFrame& f = run.Frame(ZoomFirst + k - 1);
    EXPECT_EQ(f.pixels, PictureAtScale(picture, 10 - k)) << "zoom frame " << k;
    EXPECT_EQ(f.palette[19], (Rgb6Entry{uint8_t(63 - 7 * k), 0, 0})) << "zoom frame " << k;
  }
  // The solid picture covers x 145..175 and y 84..102.
  const ShownFrame& solid = run.Frame(SolidFirst);
  EXPECT_EQ(solid.Index(145, 84), picture[0]);
  EXPECT_EQ(solid.Index(175, 102), picture[Dots - 1]);
  for (int n = SolidFirst; n < ExplosionFirst; ++n) ASSERT_EQ(run.Frame(n).pixels, solid.pixels) << n;

  // Every explosion frame as the particles' paths give it.
  const std::vector<Path> paths = Paths(picture, run.dealt);
  ASSERT_EQ(paths.size(), size_t(FigurePixels));
  const std::vector<std::vector<uint8_t>> screens = ExplosionScreens(picture, paths);
  for (int t = 1; t <= ExplosionFrames; ++t) {
    ASSERT_EQ(run.Frame(ExplosionFirst + t - 1).pixels, screens[size_t(t - 1)]) << "explosion frame " << t;
  }
  // Every particle has left the screen by the 342nd explosion frame; what
  // stays is background no particle crossed, black by now.
  for (int t = 342; t <= ExplosionFrames; ++t) {
    ASSERT_EQ(FigureColoured(run.Frame(ExplosionFirst + t - 1).pixels), 0) << "explosion frame " << t;
  }
  const ShownFrame& last = run.Frame(SceneFrames);
  EXPECT_EQ(last.palette[19], (Rgb6Entry{0, 0, 0}));
  for (uint8_t c : last.pixels) ASSERT_TRUE(c == 0 || c == Background) << int(c);
  EXPECT_EQ(run.pictureAfter, picture) << "the scene only reads the picture";
}

TEST(DotExplosionScene, TheClockSeedsTheBurstAndNothingElse) {
  const std::vector<uint8_t> picture = SuppliedPicture();
  // Frames kept: the still grid, two zoom frames, the solid picture and
  // three explosion frames.
  const std::array<int, 8> kept = {1,
                                   ZoomFirst,
                                   ZoomFirst + 8,
                                   SolidFirst,
                                   ExplosionFirst,
                                   ExplosionFirst + 1,
                                   ExplosionFirst + 60,
                                   ExplosionFirst + 200};
  const auto keep = [&](uint64_t n) { return std::find(kept.begin(), kept.end(), int(n)) != kept.end(); };
  ExplosionRun a(Clock(21, 30, 0, 0)), again(Clock(21, 30, 0, 0)), other(Clock(8, 15, 42, 17));
  for (ExplosionRun* run : {&a, &again, &other}) {
    run->machine.keepPixels = keep;
    RunExplosion(*run, picture, false);
    ASSERT_EQ(run->machine.frames.size(), size_t(SceneFrames));
  }
  for (int n : kept) {
    EXPECT_EQ(a.Frame(n).pixels, again.Frame(n).pixels) << "the same clock, frame " << n;
    if (n < ExplosionFirst) {
      EXPECT_EQ(a.Frame(n).pixels, other.Frame(n).pixels) << "the zoom never changes, frame " << n;
    } else {
      EXPECT_NE(a.Frame(n).pixels, other.Frame(n).pixels) << "another clock, frame " << n;
    }
  }
}

// One move and one draw of a particle on a cleared screen: whether it lives
// and the pixel it shows.
struct Step {
  const char* name;
  Particle before;
  int16_t x, y, vy;  // after the move
  bool alive;
  int shown;  // the screen offset drawn, -1 for none
};

TEST(DotExplosionScene, ParticlesMoveInSixteenBitFixedPointInsideTheScreen) {
  // x, y, prevX, prevY, vx, vy, colour, wasAlive, alive
  const Step steps[] = {
      {"x comes to 31900", {31800, 10000, 0, 0, 100, -1, 5, 1, 1}, 31900, 10000, 0, true, 320 * 100 + 319},
      {"x comes to 31901", {31800, 10000, 0, 0, 101, -1, 5, 1, 1}, 31901, 10000, 0, false, -1},
      {"y comes to 19900", {5000, 19800, 0, 0, 0, 99, 5, 1, 1}, 5000, 19900, 100, true, 320 * 199 + 50},
      {"y comes to 19901", {5000, 19800, 0, 0, 0, 100, 5, 1, 1}, 5000, 19901, 101, false, -1},
      {"y comes to 1", {5000, 101, 0, 0, 0, -101, 5, 1, 1}, 5000, 1, -100, true, 50},
      {"y comes to 0", {5000, 101, 0, 0, 0, -102, 5, 1, 1}, 5000, 0, -101, false, -1},
      {"x comes to 1", {101, 5000, 0, 0, -100, -1, 5, 1, 1}, 1, 5000, 0, true, 320 * 50},
      {"x comes to 0", {101, 5000, 0, 0, -101, -1, 5, 1, 1}, 0, 5000, 0, false, -1},
      {"a pixel's hundredths are dropped",
       {14599, 8499, 0, 0, 100, 99, 5, 1, 1},
       14699,
       8599,
       100,
       true,
       320 * 85 + 146},
      {"dead, it wraps and stays dead",
       {32700, 32700, 0, 0, 199, 149, 5, 0, 0},
       -32637,
       -32686,
       150,
       false,
       -1},
      {"a wrapped place in bounds does not revive it",
       {-32000, -32000, 0, 0, -23536, -23537, 5, 0, 0},
       10000,
       10000,
       -23536,
       false,
       -1},
  };
  for (const Step& s : steps) {
    Particle p = s.before;
    MoveParticle(p);
    EXPECT_EQ(p.x, s.x) << s.name;
    EXPECT_EQ(p.y, s.y) << s.name;
    EXPECT_EQ(p.vy, s.vy) << s.name;
    EXPECT_EQ(p.vx, s.before.vx) << s.name;
    EXPECT_EQ(p.prevX, s.before.x) << s.name;
    EXPECT_EQ(p.prevY, s.before.y) << s.name;
    EXPECT_EQ(p.wasAlive, s.before.alive) << s.name;
    EXPECT_EQ(p.alive != 0, s.alive) << s.name;

    Machine machine;
    std::vector<uint8_t> screen;
    machine.RunProgram([&](Runtime& rt) {
      p.wasAlive = 0;  // only the new place: the screen is black
      DrawParticle(rt, p);
      for (uint16_t i = 0; i < ScreenBytes; ++i) screen.push_back(rt.pc.Read8(FarPtr{VideoMemory, i}));
    });
    std::vector<uint8_t> want(ScreenBytes, 0);
    if (s.shown >= 0) want[size_t(s.shown)] = 5;
    EXPECT_EQ(screen, want) << s.name;
  }
}

TEST(DotExplosionScene, DrawingDividesTowardZeroAndErasesTheLastPlace) {
  struct Case {
    const char* name;
    Particle p;
    int erased, drawn;  // offsets, -1 for none; offsets wrap modulo 65536
  };
  const Case cases[] = {
      // x -150 is pixel -1 (not -2): offset 320 * 50 - 1.
      {"negative x", {-150, 5050, 0, 0, 0, 0, 7, 0, 1}, -1, 320 * 50 - 1},
      // y -50 is row 0 (not -1).
      {"negative y", {550, -50, 0, 0, 0, 0, 7, 0, 1}, -1, 5},
      {"erase and draw", {1000, 1000, 900, 800, 0, 0, 7, 1, 1}, 320 * 8 + 9, 320 * 10 + 10},
      {"dying: the last place goes", {1000, 30000, 900, 800, 0, 0, 7, 1, 0}, 320 * 8 + 9, -1},
      {"dead: nothing", {1000, 1000, 900, 800, 0, 0, 7, 0, 0}, -1, -1},
  };
  for (const Case& c : cases) {
    Machine machine;
    std::vector<uint8_t> screen;
    machine.RunProgram([&](Runtime& rt) {
      for (uint16_t i = 0; i < 65535; ++i) rt.pc.Write8(FarPtr{VideoMemory, i}, 9);
      rt.pc.Write8(FarPtr{VideoMemory, 65535}, 9);
      DrawParticle(rt, c.p);
      for (uint32_t i = 0; i < 65536; ++i) screen.push_back(rt.pc.Read8(FarPtr{VideoMemory, uint16_t(i)}));
    });
    std::vector<uint8_t> want(65536, 9);
    if (c.erased >= 0) want[size_t(c.erased)] = 0;
    if (c.drawn != -1) want[size_t(uint16_t(c.drawn))] = 7;
    EXPECT_EQ(screen, want) << c.name;
  }
}

// A picture of the supplied size with `figure` figure pixels, the first
// ones in picture order after the top-left corner.
std::vector<uint8_t> PictureWithFigure(int figure) {
  std::vector<uint8_t> picture(Dots, Background);
  for (int n = 1; n <= figure; ++n) picture[size_t(n)] = uint8_t(1 + n % 18);
  return picture;
}

TEST(DotExplosionScene, PicturesWithOtherThan312FigurePixelsStayInsideTheTable) {
  struct Case {
    int figure, particles;
  };
  // More figure pixels than records: the first 312 fly, the rest stay in
  // the solid picture; fewer: only the particles made are moved.
  for (const Case c : {Case{400, 312}, Case{100, 100}, Case{0, 0}}) {
    const std::vector<uint8_t> picture = PictureWithFigure(c.figure);
    ExplosionRun run(Clock(12, 0, 0, 0));
    RunExplosion(run, picture, false);
    ASSERT_EQ(run.machine.frames.size(), size_t(SceneFrames)) << c.figure;
    std::vector<Velocity> dealt = run.dealt;
    dealt.resize(size_t(c.particles));
    const std::vector<Path> paths = Paths(picture, dealt);
    ASSERT_EQ(paths.size(), size_t(c.particles));
    const std::vector<std::vector<uint8_t>> screens = ExplosionScreens(picture, paths);
    for (int t : {1, 2, 50, ExplosionFrames}) {
      EXPECT_EQ(run.Frame(ExplosionFirst + t - 1).pixels, screens[size_t(t - 1)])
          << c.figure << " figure pixels, explosion frame " << t;
    }
  }
}

}  // namespace
}  // namespace zenoflux::testing
