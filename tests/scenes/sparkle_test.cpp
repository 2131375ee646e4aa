// The sparkle scene: stars of the sky fly along stored paths into a figure
// while the others fade; and the packer's checks of the star picture and the
// sparkle paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr int Width = 320;
constexpr int PathCount = 50;
constexpr int StepCount = 100;
constexpr size_t SceneFrames = 264;
constexpr size_t PauseFrames = 100;

struct Xy {
  int x, y;
  int Offset() const { return 320 * y + x; }
};

using Paths = std::array<std::array<Xy, StepCount>, PathCount>;

std::vector<uint8_t> PathBytes(const Paths& paths) {
  std::vector<uint8_t> bytes;
  for (const auto& path : paths) {
    for (const Xy& q : path) {
      bytes.push_back(uint8_t(q.Offset() & 0xFF));
      bytes.push_back(uint8_t(q.Offset() >> 8));
    }
  }
  return bytes;
}

Paths ReadPaths(const std::vector<uint8_t>& bytes) {
  Paths paths{};
  for (int p = 0; p < PathCount; ++p) {
    for (int s = 0; s < StepCount; ++s) {
      const int at = 2 * (StepCount * p + s);
      const int offset = bytes[size_t(at)] | (bytes[size_t(at) + 1] << 8);
      paths[size_t(p)][size_t(s)] = Xy{offset % Width, offset / Width};
    }
  }
  return paths;
}

// The screen, palette and buffers of one run of the scene.
struct SceneRun {
  Machine machine;
  std::vector<uint8_t> pictureAfter, pathsAfter;
  const std::vector<ShownFrame>& frames() const { return machine.frames; }
  // Frame n of the scene, counted from 1.
  const ShownFrame& Frame(size_t n) const { return machine.frames.at(n - 1); }
};

// Colours the scene must leave alone, with the levels they hold before it.
struct Kept {
  uint8_t index, red, green, blue;
};
constexpr std::array<Kept, 6> KeptColours = {
    {{1, 0, 0, 63}, {100, 7, 8, 9}, {221, 0, 0, 15}, {228, 55, 0, 0}, {239, 1, 2, 3}, {255, 12, 0, 28}}};

// Runs the scene with `picture` in one buffer and `paths` in another; before
// it the colour table is left as the grid floor scene leaves it.
void RunScene(SceneRun& run, const std::vector<uint8_t>& picture, const std::vector<uint8_t>& paths) {
  run.machine.RunProgram([&](Runtime& rt) {
    FarPtr pathBuffer = rt.GetMem(64000);
    FarPtr pictureBuffer = rt.GetMem(64000);
    for (size_t i = 0; i < picture.size(); ++i) rt.pc.Write8(pictureBuffer + uint16_t(i), picture[i]);
    for (size_t i = 0; i < paths.size(); ++i) rt.pc.Write8(pathBuffer + uint16_t(i), paths[i]);
    for (int k = 1; k <= 5; ++k) SetColor(rt, uint8_t(227 - k), uint8_t(2 * k), 0, uint8_t(5 * k));
    SetColor(rt, 227, 63, 63, 0);
    for (int k = 1; k <= 15; ++k) SetColor(rt, uint8_t(239 + k), 0, uint8_t(k), 0);
    for (const Kept& c : KeptColours) SetColor(rt, c.index, c.red, c.green, c.blue);
    SparkleScene(rt, pictureBuffer, pathBuffer);
    for (size_t i = 0; i < picture.size(); ++i)
      run.pictureAfter.push_back(rt.pc.Read8(pictureBuffer + uint16_t(i)));
    for (size_t i = 0; i < paths.size(); ++i) run.pathsAfter.push_back(rt.pc.Read8(pathBuffer + uint16_t(i)));
  });
}

uint8_t At(const ShownFrame& f, Xy q) { return f.Index(q.x, q.y); }

std::vector<uint8_t> SkyWithBand() {
  std::vector<uint8_t> picture(64000, 0);
  for (int k = 0; k <= 4; ++k) std::fill_n(picture.begin() + 320 * (94 + k), 320, uint8_t(226 - k));
  std::fill_n(picture.begin() + 320 * 99, 320, uint8_t(222));
  return picture;
}

// The fixture: path p starts on a star of colour 254 at (10 + 6p, 20) and
// runs one row down per step to row 80, where it stays. Path 0 first waits
// ten steps on its star, and crosses a star of the picture at row 40. Path 4
// runs over path 3's end point at its step 80 and leaves it at step 81, so
// that in frame 81 it erases the point that path 3 has just drawn; path 2
// does the same to path 1's end point in the last frame, 100. Stars of every
// grey 240..253 lie on row 150, away from every path.
struct Fixture {
  Paths paths{};
  std::vector<uint8_t> picture = SkyWithBand();
  Xy crossedStar{10, 40};
  Fixture() {
    for (int p = 0; p < PathCount; ++p) {
      for (int s = 0; s < StepCount; ++s) paths[size_t(p)][size_t(s)] = Xy{10 + 6 * p, 20 + std::min(s, 60)};
    }
    for (int s = 0; s < StepCount; ++s) paths[0][size_t(s)] = Xy{10, 20 + std::clamp(s - 9, 0, 60)};
    auto& two = paths[2];
    for (int s = 60; s < StepCount; ++s) two[size_t(s)] = Xy{22, 79};
    two[96] = Xy{20, 80};
    two[97] = Xy{18, 80};
    two[98] = paths[1][99];  // (16, 80)
    two[99] = Xy{18, 80};
    auto& four = paths[4];
    for (int s = 60; s < StepCount; ++s) four[size_t(s)] = Xy{34, s < 77 ? 79 : 80};
    four[77] = Xy{32, 80};
    four[78] = Xy{30, 80};
    four[79] = paths[3][99];  // (28, 80)
    four[80] = Xy{30, 80};
    four[81] = Xy{32, 80};
    for (const auto& path : paths) picture[size_t(path[0].Offset())] = 254;
    picture[size_t(crossedStar.Offset())] = 245;
    for (int i = 0; i < 14; ++i) picture[size_t(320 * 150 + 10 + 10 * i)] = uint8_t(240 + i);
  }
};

TEST(SparkleScene, FliesThePathsOverThePictureAndFadesEverything) {
  const Fixture fx;
  SceneRun run;
  RunScene(run, fx.picture, PathBytes(fx.paths));
  ASSERT_EQ(run.frames().size(), SceneFrames);

  // The sky is on the screen whole from the first frame, and the pause and
  // the first sparkle frame change nothing: that frame draws 254 over the
  // path stars and erases nothing.
  for (size_t n : {size_t(1), PauseFrames, PauseFrames + 1}) {
    EXPECT_EQ(run.Frame(n).pixels, fx.picture) << "frame " << n;
  }
  // Set-up colours: the glow band and 227 black, the stars their greys.
  const ShownFrame& first = run.Frame(1);
  for (int c = 222; c <= 227; ++c)
    EXPECT_EQ(first.palette[size_t(c)], (Rgb6Entry{0, 0, 0})) << "colour " << c;
  for (int i = 1; i <= 15; ++i) {
    const uint8_t g = uint8_t(4 * i);
    EXPECT_EQ(first.palette[size_t(239 + i)], (Rgb6Entry{g, g, g})) << "colour " << 239 + i;
  }

  // Sparkle frame k: the star greys have fallen by k (to 0 at the least) and
  // are black from the 56th frame on; colour 254 stays at 60.
  for (int k = 1; k <= StepCount; ++k) {
    const ShownFrame& f = run.Frame(PauseFrames + size_t(k));
    for (int i = 1; i <= 14; ++i) {
      const uint8_t g = uint8_t(std::max(0, 4 * i - k));
      ASSERT_EQ(f.palette[size_t(239 + i)], (Rgb6Entry{g, g, g})) << "colour " << 239 + i << " frame " << k;
    }
    ASSERT_EQ(f.palette[254], (Rgb6Entry{60, 60, 60})) << "frame " << k;
  }
  EXPECT_EQ(run.Frame(PauseFrames + 55).palette[253], (Rgb6Entry{1, 1, 1}));
  EXPECT_EQ(run.Frame(PauseFrames + 56).palette[253], (Rgb6Entry{0, 0, 0}));

  // Every path shows its step k in frame k and has wiped its step k - 1,
  // except where it stays put (path 0 for its first ten steps) and except
  // path 3's end point in frame 81, which path 4 erases.
  const Xy meeting = fx.paths[3][99], lastMeeting = fx.paths[1][99];
  for (int k = 2; k <= StepCount; ++k) {
    const ShownFrame& f = run.Frame(PauseFrames + size_t(k));
    for (int p = 0; p < PathCount; ++p) {
      const Xy now = fx.paths[size_t(p)][size_t(k - 1)], before = fx.paths[size_t(p)][size_t(k - 2)];
      if (k == 81 && p == 3) continue;
      ASSERT_EQ(At(f, now), 254) << "path " << p << " step " << k;
      bool drawnByAnother = false;
      for (const auto& other : fx.paths) drawnByAnother |= other[size_t(k - 1)].Offset() == before.Offset();
      if (!drawnByAnother) {
        ASSERT_EQ(At(f, before), 0) << "path " << p << " step " << k - 1 << " left behind";
      }
    }
  }
  // Path 0 stays visible while it waits on its star, then its star is gone.
  for (size_t k = 1; k <= 10; ++k) EXPECT_EQ(At(run.Frame(PauseFrames + k), fx.paths[0][0]), 254) << k;
  EXPECT_EQ(At(run.Frame(PauseFrames + 11), fx.paths[0][0]), 0);
  // The star it crossed stays wiped out.
  EXPECT_EQ(At(run.Frame(PauseFrames + 2), fx.crossedStar), 245);
  EXPECT_EQ(At(run.Frame(SceneFrames), fx.crossedStar), 0);
  // The stars no path touches keep their colours; only the colours fade.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(run.Frame(SceneFrames).Index(10 + 10 * i, 150), 240 + i);

  // Where two sparkles meet the point goes dark for one frame.
  EXPECT_EQ(At(run.Frame(PauseFrames + 80), meeting), 254);
  EXPECT_EQ(At(run.Frame(PauseFrames + 81), meeting), 0);
  EXPECT_EQ(At(run.Frame(PauseFrames + 82), meeting), 254);
  // In the last sparkle frame path 2 erases path 1's end point, and the pass
  // after the frames puts it back within the same frame.
  EXPECT_EQ(At(run.Frame(PauseFrames + 100), lastMeeting), 254);
  const ShownFrame& fadeStart = run.Frame(PauseFrames + StepCount + 1);
  std::set<int> lit;
  for (int i = 0; i < 64000; ++i) {
    if (fadeStart.pixels[size_t(i)] == 254) lit.insert(i);
  }
  std::set<int> ends;
  for (const auto& path : fx.paths) ends.insert(path[99].Offset());
  EXPECT_EQ(lit, ends) << "after the sparkles only the 50 end points show colour 254";

  // The closing fade: 254 jumps to 63 and falls one level a frame to black.
  for (int v = 63; v >= 0; --v) {
    const uint8_t g = uint8_t(v);
    ASSERT_EQ(run.Frame(SceneFrames - size_t(v)).palette[254], (Rgb6Entry{g, g, g})) << "level " << v;
  }

  // At the end every colour the picture uses is black, the screen holds only
  // the picture's colours, the colours the scene does not use are as they
  // were, and neither buffer has changed.
  const ShownFrame& last = run.Frame(SceneFrames);
  for (int c = 222; c <= 254; ++c) {
    if (c <= 227 || c >= 240) {
      EXPECT_EQ(last.palette[size_t(c)], (Rgb6Entry{0, 0, 0})) << "colour " << c;
    }
  }
  for (uint8_t p : last.pixels) {
    ASSERT_TRUE(p == 0 || (p >= 222 && p <= 226) || (p >= 240 && p <= 254)) << int(p);
  }
  for (const ShownFrame& f : run.frames()) {
    for (const Kept& c : KeptColours) {
      ASSERT_EQ(f.palette[c.index], (Rgb6Entry{c.red, c.green, c.blue})) << "colour " << int(c.index);
    }
  }
  EXPECT_EQ(run.pictureAfter, fx.picture);
  EXPECT_EQ(run.pathsAfter, PathBytes(fx.paths));
}

std::vector<uint8_t> DataFile(const std::string& name) { return ReadFile(SourceDir() + "/data/" + name); }

// Every step of one axis of a path, and how often the moves turn back.
int Reversals(const std::array<Xy, StepCount>& path, bool alongX) {
  int last = 0, turns = 0;
  for (int s = 1; s < StepCount; ++s) {
    const int d =
        alongX ? path[size_t(s)].x - path[size_t(s - 1)].x : path[size_t(s)].y - path[size_t(s - 1)].y;
    if (d == 0) continue;
    if (last != 0 && (d > 0) != (last > 0)) ++turns;
    last = d;
  }
  return turns;
}

TEST(SparkleScene, TheShowsSkyAndPathsGatherIntoTheFigure) {
  const std::vector<uint8_t> picture = DataFile("chunk04-star-picture.bin");
  const std::vector<uint8_t> table = DataFile("chunk05-sparkle-paths.bin");
  ASSERT_EQ(picture.size(), 64000u);
  ASSERT_EQ(table.size(), 10000u);
  const Paths paths = ReadPaths(table);

  // The sky: many faint stars, fewer bright ones, the lower half starry too,
  // and exactly the 50 path stars in colour 254.
  std::array<int, 256> count{};
  int lowerStars = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    ++count[picture[i]];
    if (i >= 320 * 100 && picture[i] >= 240) ++lowerStars;
  }
  EXPECT_EQ(count[254], PathCount);
  EXPECT_GT(count[240] + count[241],
            4 * (count[248] + count[249] + count[250] + count[251] + count[252] + count[253]));
  EXPECT_GT(count[250] + count[251] + count[252] + count[253], 0);
  EXPECT_GT(lowerStars, 1000);
  // Stars of every grey, and not nearly all faint, so that lowering the greys
  // one step a frame thins the sky out over many frames.
  int starPixels = 0;
  for (int c = 240; c <= 253; ++c) {
    EXPECT_GT(count[size_t(c)], 0) << "colour " << c;
    starPixels += count[size_t(c)];
  }
  EXPECT_LT(count[240] + count[241], starPixels * 6 / 10);
  // Row 99 belongs to the sky (the sparkle scene shows it), and the sky thins
  // toward the glow rows 94..98 as in the haze of a horizon: the rows beside
  // them hold fewer stars than the sky's rows do on average. The glow rows
  // hold faint stars (grey 12 to 20) in every row, so that with the glow
  // black the sky runs on through them.
  int nearSeam = 0;
  std::array<int, 5> glowStars{};
  for (int x = 0; x < 320; ++x) {
    const int c = picture[size_t(320 * 99 + x)];
    EXPECT_TRUE(c == 0 || c >= 240) << "row 99 x " << x << " is " << c;
    for (int y : {90, 91, 92, 93, 99, 100, 101, 102}) nearSeam += picture[size_t(320 * y + x)] >= 240;
    for (int k = 0; k < 5; ++k) {
      const int g = picture[size_t(320 * (94 + k) + x)];
      if (g == 226 - k) continue;
      EXPECT_TRUE(g >= 242 && g <= 244) << "row " << 94 + k << " x " << x << " is " << g;
      ++glowStars[size_t(k)];
    }
  }
  EXPECT_LT(nearSeam * 195, (starPixels + count[254]) * 8);
  for (int k = 0; k < 5; ++k) EXPECT_GE(glowStars[size_t(k)], 4) << "row " << 94 + k;

  // The paths glide: no axis turns back more than once, and every path eases
  // in and out, moving by single pixels at its two ends.
  for (int p = 0; p < PathCount; ++p) {
    const auto& path = paths[size_t(p)];
    EXPECT_LE(Reversals(path, true), 1) << "path " << p;
    EXPECT_LE(Reversals(path, false), 1) << "path " << p;
    for (int s : {1, 2, StepCount - 2, StepCount - 1}) {
      EXPECT_LE(std::abs(path[size_t(s)].x - path[size_t(s - 1)].x), 1) << "path " << p << " step " << s;
    }
  }

  SceneRun run;
  RunScene(run, picture, table);
  ASSERT_EQ(run.frames().size(), SceneFrames);
  EXPECT_EQ(run.Frame(PauseFrames + 1).pixels, picture) << "the first sparkle frame erases nothing";
  // The path stars have left their places by the end of the flight.
  const ShownFrame& lastFlight = run.Frame(PauseFrames + StepCount);
  for (const auto& path : paths) EXPECT_EQ(At(lastFlight, path[0]), 0);
  // Before the closing fade the 254 pixels are exactly the 50 points of the
  // figure, 7 columns wide and 26 rows high.
  const ShownFrame& fadeStart = run.Frame(PauseFrames + StepCount + 1);
  std::set<int> lit, ends;
  int left = 320, right = 0, top = 200, bottom = 0;
  for (int i = 0; i < 64000; ++i) {
    if (fadeStart.pixels[size_t(i)] == 254) lit.insert(i);
  }
  for (const auto& path : paths) {
    const Xy e = path[StepCount - 1];
    ends.insert(e.Offset());
    left = std::min(left, e.x), right = std::max(right, e.x), top = std::min(top, e.y),
    bottom = std::max(bottom, e.y);
  }
  EXPECT_EQ(ends.size(), size_t(PathCount));
  EXPECT_EQ(lit, ends);
  EXPECT_EQ(left, 157);
  EXPECT_EQ(right, 163);
  EXPECT_EQ(top, 87);
  EXPECT_EQ(bottom, 112);
}

}  // namespace
}  // namespace zenoflux::testing
