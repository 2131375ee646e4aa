// The lens scene: the slide-in through the display start address, the lens's
// path and drawing, the red fade, the white flash and the caption's ramps;
// the lens table, the painting, its palette and the caption picture; the
// packer's checks of chunks 7, 8 and 9; and the scene in its place in the show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "control/show.h"
#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

#include "data/lens_table.inc"

constexpr int Width = 320;
constexpr size_t SceneFrames = 2141;
constexpr size_t SlideFrames = 80;
constexpr size_t EntryFrames = 46;
constexpr size_t BounceFrames = 970;
constexpr size_t ExitFrames = 22;
constexpr size_t LensFrames = EntryFrames + BounceFrames + ExitFrames;  // scene frames 81..1118
constexpr size_t RedFadeEnd = SlideFrames + LensFrames + 64;            // 1182
constexpr size_t Flash = RedFadeEnd + 1;                                // 1183
constexpr size_t MagentaEnd = Flash + 63 + 640;                         // 1886
constexpr size_t BlueRampEnd = MagentaEnd + 64 + 64 + 64;               // 2078

// --- the lens table -------------------------------------------------------------

// The lens region: rows 2..42, and in each the first and last column.
std::pair<int, int> RegionColumns(int ly) {
  struct Band {
    std::vector<int> rows;
    int first, last;
  };
  static const Band bands[] = {
      {{2, 42}, 22, 32},
      {{3, 41}, 17, 37},
      {{4, 40}, 15, 39},
      {{5, 39}, 13, 41},
      {{6, 38}, 11, 43},
      {{7, 37}, 10, 44},
      {{8, 36}, 8, 46},
      {{9, 35}, 7, 47},
      {{10, 11, 33, 34}, 6, 48},
      {{12, 32}, 5, 49},
      {{13, 14, 30, 31}, 4, 50},
      {{15, 16, 17, 27, 28, 29}, 3, 51},
      {{18, 19, 20, 21, 22, 23, 24, 25, 26}, 2, 52},
  };
  for (const Band& b : bands) {
    if (std::find(b.rows.begin(), b.rows.end(), ly) != b.rows.end()) return {b.first, b.last};
  }
  return {1, 0};
}
bool InRegion(int lx, int ly) {
  const auto [first, last] = RegionColumns(ly);
  return lx >= first && lx <= last;
}

struct Source {
  int sx, sy;
};
// An entry 320 * sy + sx with sx in -1..53 read back.
Source Decode(int value) {
  const int sy = (value + 1) / 320;
  return {value - 320 * sy, sy};
}

TEST(LensTable, KeepsTheRegionThePlainFrameTheBoundsAndBothReferenceLines) {
  int region = 0, lowest = 1 << 20, highest = -(1 << 20);
  for (int lx = 0; lx < 55; ++lx) {
    for (int ly = 0; ly < 45; ++ly) {
      const int v = LensTable[lx][ly];
      lowest = std::min(lowest, v), highest = std::max(highest, v);
      const Source s = Decode(v);
      if (!InRegion(lx, ly)) {
        ASSERT_EQ(v, 320 * ly + lx - 1) << "a plain copy at lx " << lx << " ly " << ly;
        continue;
      }
      ++region;
      ASSERT_TRUE(s.sx >= -1 && s.sx <= 53 && s.sy >= 0 && s.sy <= 44) << "lx " << lx << " ly " << ly;
    }
  }
  EXPECT_EQ(region, 1671);
  EXPECT_EQ(LensTable[0][0], -1);
  EXPECT_EQ(lowest, -1);
  EXPECT_LE(highest, 14133);

  const int rowSx[55] = {-1, 0,  5,  9,  12, 13, 15, 16, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 23,
                         24, 24, 25, 25, 25, 26, 26, 27, 27, 27, 28, 28, 28, 29, 29, 30, 30, 31, 31,
                         31, 32, 33, 33, 34, 35, 35, 36, 37, 38, 40, 42, 45, 49, 52, 52, 53};
  for (int lx = 0; lx < 55; ++lx) {
    EXPECT_EQ(LensTable[lx][22], 320 * 22 + rowSx[lx]) << "centre row, lx " << lx;
  }
  const int columnSy[45] = {0,  1,  2,  6,  8,  10, 12, 13, 14, 15, 16, 16, 17, 18, 18,
                            19, 19, 20, 20, 21, 21, 22, 22, 22, 23, 23, 24, 24, 25, 25,
                            26, 27, 27, 28, 29, 30, 31, 32, 33, 35, 38, 42, 44, 43, 44};
  for (int ly = 0; ly < 45; ++ly) {
    const int sx = (ly <= 1 || ly >= 43) ? 26 : 27;
    EXPECT_EQ(LensTable[27][ly], 320 * columnSy[ly] + sx) << "centre column, ly " << ly;
  }
}

// A lens magnifies without folding the picture over: across the region the
// sources run the same way as the lens pixels, about twice as slowly in the
// middle, and the region's outermost sources reach its rim.
TEST(LensTable, MagnifiesAboutTwofoldInTheMiddleAndNeverFoldsThePictureOver) {
  for (int ly = 2; ly <= 42; ++ly) {
    const auto [first, last] = RegionColumns(ly);
    for (int lx = first + 1; lx <= last; ++lx) {
      EXPECT_GE(Decode(LensTable[lx][ly]).sx, Decode(LensTable[lx - 1][ly]).sx)
          << "lx " << lx << " ly " << ly;
    }
  }
  for (int lx = 2; lx <= 52; ++lx) {
    int previous = -1;
    for (int ly = 2; ly <= 42; ++ly) {
      if (!InRegion(lx, ly)) continue;
      const int sy = Decode(LensTable[lx][ly]).sy;
      EXPECT_GE(sy, previous) << "lx " << lx << " ly " << ly;
      previous = sy;
    }
  }
  // The middle 21 x 17 lens pixels show about a 10 x 8 piece of the picture.
  const Source a = Decode(LensTable[17][14]), b = Decode(LensTable[37][30]);
  EXPECT_GE(b.sx - a.sx, 8);
  EXPECT_LE(b.sx - a.sx, 12);
  EXPECT_GE(b.sy - a.sy, 6);
  EXPECT_LE(b.sy - a.sy, 10);
  // Off both centre lines too: a diagonal neighbour of the centre shows
  // nearly the centre's own point.
  const Source c = Decode(LensTable[29][24]);
  EXPECT_LE(std::abs(c.sx - 27) + std::abs(c.sy - 22), 2);
}

// --- the lens's path, worked out from its motion ------------------------------------

struct LensPlace {
  int ix, iy;
};

struct Path {
  std::vector<LensPlace> entry, bounce, exit;
  std::vector<int> verticalBounces, horizontalBounces;  // frames of the bouncing phase, from 1
  double G = 0, VX = 0;
};

Path WorkOutPath() {
  Path path;
  double X = 0, VX = 2, Y = -45, VY = 1, G = 0.015;
  const auto place = [&] { return LensPlace{int(std::lround(X)), int(std::lround(Y))}; };
  while (Y < 1) {
    X += VX;
    Y += VY;
    path.entry.push_back(place());
  }
  for (int frame = 1; frame <= 970; ++frame) {
    if (VY + G <= 2) VY += G;
    if (Y > 153 || Y < 1) {
      VY = -VY;
      VX *= 0.9;
      G += 0.005;
      path.verticalBounces.push_back(frame);
    }
    if (X > 264 || X < 1) {
      VX = -VX;
      path.horizontalBounces.push_back(frame);
    }
    X += VX;
    Y += VY;
    path.bounce.push_back(place());
  }
  path.G = G;
  path.VX = VX;
  while (place().iy < 199) {
    VY = 2;
    X += VX;
    Y += VY;
    path.exit.push_back(place());
  }
  return path;
}

TEST(LensPath, MeetsItsCheckpoints) {
  const Path path = WorkOutPath();
  ASSERT_EQ(path.entry.size(), EntryFrames);
  for (int n = 1; n <= 46; ++n) {
    EXPECT_EQ(path.entry[size_t(n - 1)].ix, 2 * n);
    EXPECT_EQ(path.entry[size_t(n - 1)].iy, n - 45);
  }
  ASSERT_EQ(path.bounce.size(), BounceFrames);
  const auto at = [&](size_t frame) { return path.bounce[frame - 1]; };
  EXPECT_EQ(at(1).ix, 94);
  EXPECT_EQ(at(1).iy, 2);
  EXPECT_EQ(at(100).ix, 241);
  EXPECT_EQ(at(100).iy, 140);
  EXPECT_EQ(at(500).ix, 96);
  EXPECT_EQ(at(500).iy, 93);
  EXPECT_EQ(at(970).ix, 61);
  EXPECT_EQ(at(970).iy, 155);
  EXPECT_EQ(path.verticalBounces, (std::vector<int>{94, 294, 454, 588, 701, 801, 890}));
  EXPECT_EQ(path.horizontalBounces, (std::vector<int>{88, 235, 392, 567, 774}));
  EXPECT_NEAR(path.G, 0.05, 1e-12);
  EXPECT_NEAR(path.VX, -2 * std::pow(0.9, 7), 1e-9);
  EXPECT_NEAR(path.VX, -0.957, 5e-4);
  for (const LensPlace& p : path.bounce) {
    EXPECT_TRUE(p.ix >= 0 && p.ix <= 266 && p.iy >= 2 && p.iy <= 155) << p.ix << ", " << p.iy;
  }
  ASSERT_EQ(path.exit.size(), ExitFrames);
  for (size_t k = 0; k < ExitFrames; ++k) EXPECT_EQ(path.exit[k].iy, 157 + 2 * int(k));
  EXPECT_EQ(path.exit.front().ix, 60);
  EXPECT_EQ(path.exit.back().ix, 40);
}

// --- one run of the scene on fixture pictures ------------------------------------------

constexpr uint8_t HiddenMarker = 0xEE;      // put into the hidden bytes before the scene
constexpr uint8_t ScreenMarker = 0xFF;      // painted over the top rows before each entry frame's copy
constexpr uint16_t MarkedBytes = 50 * 320;  // rows 0..49, all that an entering lens can reach

// The painting: every pixel in 1..227, so that black can only come from the
// lens's guards, and no two pixels of a neighbourhood alike.
std::vector<uint8_t> FixturePainting() {
  std::vector<uint8_t> p(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < Width; ++x) p[size_t(y * Width + x)] = uint8_t(1 + (5 * x + 11 * y) % 227);
  }
  return p;
}

// The palette: black, then three colours with worked-out red-fade targets,
// then levels of every kind.
std::vector<uint8_t> FixturePalette() {
  std::vector<uint8_t> p(768);
  for (int n = 1; n < 256; ++n) {
    p[size_t(3 * n)] = uint8_t(n % 64);
    p[size_t(3 * n + 1)] = uint8_t((5 * n) % 64);
    p[size_t(3 * n + 2)] = uint8_t((11 * n) % 64);
  }
  const uint8_t special[3][3] = {{63, 63, 63}, {10, 20, 30}, {0, 21, 1}};
  for (int n = 1; n <= 3; ++n) {
    for (int c = 0; c < 3; ++c) p[size_t(3 * n + c)] = special[n - 1][c];
  }
  return p;
}

// The caption: a background of levels 1..61 with a block of text one layer up.
std::vector<uint8_t> FixtureCaption() {
  std::vector<uint8_t> p(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < Width; ++x) {
      const uint8_t level = uint8_t(1 + (x + 2 * y) % 61);
      const bool text = x >= 100 && x < 220 && y >= 90 && y < 110;
      p[size_t(y * Width + x)] = uint8_t(level + (text ? 64 : 0));
    }
  }
  return p;
}

// What the scene run leaves for the tests: each frame's start address and
// colours, the pixels of a few frames, and the problems the frame-by-frame
// checks of the slide-in and the lens frames found (the first few of each).
struct SceneRun {
  Machine m;
  std::vector<ShownFrame> frames;  // scene frame n is frames[n - 1]
  std::vector<std::string> slideProblems, lensProblems;
  int entryGuardBlack = 0, exitGuardBlack = 0, bounceSourcesOutside = 0;
  std::vector<uint8_t> captionAfter, paintingAfter, paletteAfter;
  const ShownFrame& Frame(size_t n) const { return frames.at(n - 1); }
};

void Note(std::vector<std::string>& problems, const std::string& what) {
  if (problems.size() < 5) problems.push_back(what);
}

// Slide-in frame n (step i = n - 1): the display starts at 4 * (65457 + i)
// modulo 65536, 4 * (79 - i) pixels before the first byte of memory; memory
// holds the painting's columns 0..4i+3, the hidden byte 65535 the marker,
// and zeros elsewhere.
void CheckSlideFrame(SceneRun& run, size_t n, const ShownFrame& f, const std::vector<uint8_t>& painting) {
  const int i = int(n) - 1;
  const uint16_t start = uint16_t(65457 + i);
  if (f.startAddress != start) {
    Note(run.slideProblems, "frame " + std::to_string(n) + " starts at " + std::to_string(f.startAddress));
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < Width; ++x) {
      const uint16_t a = uint16_t(4 * start + Width * y + x);
      uint8_t expected = 0;
      if (a == 65535)
        expected = HiddenMarker;
      else if (a < 64000 && a % Width < 4 * i + 4)
        expected = painting[a];
      if (f.Index(x, y) != expected) {
        Note(run.slideProblems, "frame " + std::to_string(n) + " (" + std::to_string(x) + ", " +
                                    std::to_string(y) + ") is " + std::to_string(f.Index(x, y)) + ", not " +
                                    std::to_string(expected));
        return;
      }
    }
  }
}

// A lens frame at `place`, copying lens rows first..last, over `under`: the
// lens pixels from the painting through the table, black where the phase's
// guard says so.
std::vector<uint8_t> LensOver(SceneRun& run, std::vector<uint8_t> under, const std::vector<uint8_t>& painting,
                              LensPlace place, int first, int last, int phase) {
  const int P = Width * place.iy + place.ix;
  for (int ly = first; ly <= last; ++ly) {
    for (int lx = 0; lx < 55; ++lx) {
      const int source = P + LensTable[lx][ly];
      uint8_t v = 0;
      if (phase == 0 && source < 0) {
        ++run.entryGuardBlack;
      } else if (phase == 2 && source >= 64000) {
        ++run.exitGuardBlack;
      } else {
        if (phase == 1 && (source < 733 || source > 63794)) ++run.bounceSourcesOutside;
        v = painting[size_t(source)];
      }
      under[uint16_t(P - 1 + Width * ly + lx)] = v;
    }
  }
  return under;
}

void CheckLensFrame(SceneRun& run, size_t n, const ShownFrame& f, const std::vector<uint8_t>& painting,
                    const Path& path) {
  const size_t k = n - SlideFrames;  // 1..1038
  std::vector<uint8_t> expected;
  if (k <= EntryFrames) {
    // Over the marker: exactly the rows that land on screen row 1 and below.
    const LensPlace p = path.entry[k - 1];
    std::vector<uint8_t> marked = painting;
    std::fill_n(marked.begin(), MarkedBytes, ScreenMarker);
    expected = LensOver(run, marked, painting, p, std::max(0, 1 - p.iy), 44, 0);
  } else if (k <= EntryFrames + BounceFrames) {
    expected = LensOver(run, painting, painting, path.bounce[k - EntryFrames - 1], 0, 44, 1);
  } else {
    const LensPlace p = path.exit[k - EntryFrames - BounceFrames - 1];
    expected = LensOver(run, painting, painting, p, 0, 199 - p.iy, 2);
  }
  if (f.startAddress != 0)
    Note(run.lensProblems, "frame " + std::to_string(n) + " is not at start address 0");
  if (std::equal(expected.begin(), expected.end(), f.pixels.begin())) return;
  const auto wrong = std::mismatch(expected.begin(), expected.end(), f.pixels.begin());
  const size_t at = size_t(wrong.first - expected.begin());
  Note(run.lensProblems, "frame " + std::to_string(n) + " (" + std::to_string(at % Width) + ", " +
                             std::to_string(at / Width) + ") is " + std::to_string(*wrong.second) + ", not " +
                             std::to_string(*wrong.first));
}

// Runs the scene once. Before it the hidden bytes hold a marker; before the
// copy of each entry frame the top 50 rows are painted over with another, so
// that those frames show exactly the rows they copy; after the last entry
// frame the painting is put back, as the entry leaves it outside its rows.
void RunScene(SceneRun& run) {
  const std::vector<uint8_t> painting = FixturePainting(), palette = FixturePalette(),
                             caption = FixtureCaption();
  const Path path = WorkOutPath();
  std::vector<uint8_t> scratch(64000);
  run.m.pc.SetFrameSink([&](const Frame& f) {
    ShownFrame s;
    s.number = f.number;
    s.width = f.width;
    s.height = f.height;
    s.startAddress = f.startAddress;
    s.palette = run.m.pc.vga.dac.entry;
    const size_t n = run.frames.size() + 1;
    if (n <= SlideFrames + LensFrames || n == Flash || n == SceneFrames) {
      s.pixels.resize(64000);
      f.ToIndexed(s.pixels.data());
      if (n <= SlideFrames) CheckSlideFrame(run, n, s, painting);
      if (n > SlideFrames && n <= SlideFrames + LensFrames) CheckLensFrame(run, n, s, painting, path);
    }
    const auto fill = [&](const std::vector<uint8_t>* picture) {
      for (uint16_t i = 0; i < MarkedBytes; ++i)
        run.m.pc.Write8(FarPtr{VideoMemory, i}, picture ? (*picture)[i] : ScreenMarker);
    };
    if (n >= SlideFrames && n < SlideFrames + EntryFrames) fill(nullptr);
    if (n == SlideFrames + EntryFrames) fill(&painting);
    // Keep the pixels of the frames the tests look at.
    const bool keep = n == 1 || n == SlideFrames || n == SlideFrames + 1 || n == SlideFrames + 2 ||
                      n == SlideFrames + LensFrames || n == Flash || n == SceneFrames;
    if (!keep) s.pixels.clear();
    run.frames.push_back(std::move(s));
  });
  run.m.RunProgram([&](Runtime& rt) {
    FarPtr captionBuffer = rt.GetMem(64000), paintingBuffer = rt.GetMem(64000),
           paletteBuffer = rt.GetMem(64000);
    for (uint16_t i = 0; i < 64000; ++i) {
      rt.pc.Write8(captionBuffer + i, caption[i]);
      rt.pc.Write8(paintingBuffer + i, painting[i]);
    }
    for (uint16_t i = 0; i < 768; ++i) rt.pc.Write8(paletteBuffer + i, palette[i]);
    for (uint32_t a = 64000; a <= 65535; ++a) rt.pc.Write8(FarPtr{VideoMemory, uint16_t(a)}, HiddenMarker);
    LensScene(rt, captionBuffer, paintingBuffer, paletteBuffer);
    for (uint16_t i = 0; i < 64000; ++i) {
      run.captionAfter.push_back(rt.pc.Read8(captionBuffer + i));
      run.paintingAfter.push_back(rt.pc.Read8(paintingBuffer + i));
    }
    for (uint16_t i = 0; i < 768; ++i) run.paletteAfter.push_back(rt.pc.Read8(paletteBuffer + i));
  });
}

class LensSceneRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new SceneRun;
    RunScene(*run_);
  }
  static void TearDownTestSuite() { delete run_; }
  static const ShownFrame& Frame(size_t n) { return run_->Frame(n); }
  static SceneRun* run_;
};
SceneRun* LensSceneRun::run_ = nullptr;

Rgb6Entry Colour(const std::vector<uint8_t>& palette, int n) {
  return {palette[size_t(3 * n)], palette[size_t(3 * n + 1)], palette[size_t(3 * n + 2)]};
}
std::string Str(Rgb6Entry e) {
  return "(" + std::to_string(e.red) + ", " + std::to_string(e.green) + ", " + std::to_string(e.blue) + ")";
}

TEST_F(LensSceneRun, SlidesThePaintingInAndTheLensFollowsItsPathOverIt) {
  EXPECT_EQ(run_->frames.size(), SceneFrames);
  EXPECT_EQ(run_->captionAfter, FixtureCaption());
  EXPECT_EQ(run_->paintingAfter, FixturePainting());

  // The slide-in, every frame against the adapter's start address.
  EXPECT_EQ(run_->slideProblems, std::vector<std::string>{});
  // Worked by hand. Frame 1 (start address 65457): the display begins 316
  // pixels before the memory, so each row shows the first 4 columns of its
  // own painting row at its right edge and black to their left; the top
  // row's left end shows the hidden bytes 65220..65535, of which the step
  // that clears memory leaves only the last, at x = 315.
  const std::vector<uint8_t> painting = FixturePainting();
  const ShownFrame& first = Frame(1);
  EXPECT_EQ(first.startAddress, 65457);
  for (int y : {0, 1, 100, 199}) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(first.Index(316 + x, y), painting[size_t(y * Width + x)]) << y;
    for (int x : {0, 1, 200, 314}) EXPECT_EQ(first.Index(x, y), 0) << x << ", " << y;
  }
  EXPECT_EQ(first.Index(315, 0), HiddenMarker);
  EXPECT_EQ(first.Index(315, 1), 0);
  // Frame 80: start address 0 and the whole painting.
  EXPECT_EQ(Frame(SlideFrames).startAddress, 0);
  EXPECT_EQ(Frame(SlideFrames).pixels, painting);
  // The painting's colours are up from the first frame.
  const std::vector<uint8_t> palette = FixturePalette();
  for (int n = 0; n < 256; ++n) ASSERT_EQ(first.palette[size_t(n)], Colour(palette, n)) << n;

  // The lens, every frame against its worked-out path: only its region
  // ever differs from the painting.
  EXPECT_EQ(run_->lensProblems, std::vector<std::string>{});
  EXPECT_EQ(run_->bounceSourcesOutside, 0) << "the bouncing lens reads offsets 733..63794 only";
  // Entering, the lower half of the lens reaches the screen first and looks
  // above the top of the picture; leaving, the bottom rim looks past its end.
  EXPECT_GT(run_->entryGuardBlack, 0);
  EXPECT_GT(run_->exitGuardBlack, 0);
  // The first entry frame copies no row; the second copies lens row 44 to
  // screen row 1, from column ix - 1 = 3, and nothing else.
  const ShownFrame& one = Frame(SlideFrames + 1);
  EXPECT_TRUE(std::all_of(one.pixels.begin(), one.pixels.begin() + MarkedBytes,
                          [](uint8_t p) { return p == ScreenMarker; }));
  const ShownFrame& two = Frame(SlideFrames + 2);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < Width; ++x) {
      const bool copied = y == 1 && x >= 3 && x <= 57;
      ASSERT_EQ(two.Index(x, y), copied ? painting[size_t(Width + x)] : ScreenMarker) << x << ", " << y;
    }
  }
  // After the last exit frame the painting is whole again.
  EXPECT_EQ(Frame(SlideFrames + LensFrames).pixels, painting);
}

// The colour of entry `index` (0..127) in caption frame n, worked out in the
// order of the ramps: fade from white, text to magenta, background after it,
// red drains, blue ramp, fade to black.
Rgb6Entry CaptionColour(size_t n, int index) {
  const bool text = index >= 64;
  const int level = index % 64;
  const auto half = [](double v) { return uint8_t(std::floor(v + 0.5)); };
  if (n <= Flash + 63) {
    const int j = int(n - Flash);
    return {uint8_t(std::max(level, 63 - j)), uint8_t(63 - j), uint8_t(63 - j)};
  }
  if (n <= MagentaEnd) {
    const int w = int(n - Flash - 63);  // 1..640: a step is sent at every tenth wait
    const int a = w / 10 - 1;
    if (!text || a < 0) return {uint8_t(level), 0, 0};
    return {uint8_t(level), 0, uint8_t(a)};
  }
  if (index == 0) return {0, 0, 0};
  if (index == 64) return {0, 0, 63};
  if (n <= MagentaEnd + 64) {
    const int a = int(n - MagentaEnd - 1);
    return {uint8_t(level), 0, uint8_t(text ? 63 : a)};
  }
  if (n <= MagentaEnd + 128) {
    const int a = 63 - int(n - MagentaEnd - 65);
    return {half(level * a / 64.0), 0, 63};
  }
  if (n <= BlueRampEnd) {
    const int a = int(n - MagentaEnd - 129);
    return {0, 0, half(63 - (63 - level) * a / 63.0)};
  }
  const int a = 62 - int(n - BlueRampEnd - 1);
  return {0, 0, half(level * a / 64.0)};
}

TEST_F(LensSceneRun, FadesToRedFlashesWhiteAndRunsTheCaptionThroughItsRamps) {
  const std::vector<uint8_t> palette = FixturePalette();
  // The red fade, worked by hand: (63, 63, 63) gives 63; (10, 20, 30) gives
  // 0.3 * 10 + 0.59 * 20 + 0.11 * 30 = 18.1, so 18; (0, 21, 1) gives exactly
  // 12.5, which rounds up to 13.
  const ShownFrame& red = Frame(RedFadeEnd);
  EXPECT_EQ(red.palette[1], (Rgb6Entry{63, 0, 0}));
  EXPECT_EQ(red.palette[2], (Rgb6Entry{18, 0, 0}));
  EXPECT_EQ(red.palette[3], (Rgb6Entry{13, 0, 0}));
  // Every level steps by one a frame toward its target.
  for (size_t step = 1; step <= 64; ++step) {
    const ShownFrame& f = Frame(SlideFrames + LensFrames + step);
    for (int n = 0; n < 256; ++n) {
      const Rgb6Entry c = Colour(palette, n);
      const int target = (30 * c.red + 59 * c.green + 11 * c.blue + 50) / 100;
      const auto toward = [&](int from, int to) {
        return uint8_t(from + std::clamp(to - from, -int(step), int(step)));
      };
      const Rgb6Entry expected{toward(c.red, target), toward(c.green, 0), toward(c.blue, 0)};
      ASSERT_EQ(f.palette[size_t(n)], expected) << "colour " << n << " step " << step;
    }
  }

  // The white flash and the caption under it.
  const ShownFrame& flash = Frame(Flash);
  for (int n = 0; n < 256; ++n) ASSERT_EQ(flash.palette[size_t(n)], (Rgb6Entry{63, 63, 63})) << n;
  EXPECT_EQ(flash.pixels, FixtureCaption()) << "the caption goes on the screen under the white";

  for (size_t n = Flash + 1; n <= SceneFrames; ++n) {
    const ShownFrame& f = Frame(n);
    for (int index = 0; index < 128; ++index) {
      ASSERT_EQ(Str(f.palette[size_t(index)]), Str(CaptionColour(n, index)))
          << "colour " << index << " frame " << n;
    }
    for (int index = 128; index < 256; ++index) {
      ASSERT_EQ(f.palette[size_t(index)], (Rgb6Entry{63, 63, 63})) << "colour " << index << " frame " << n;
    }
  }
  // Worked by hand. At the end of the fade from white both layers show
  // (n, 0, 0); the text is most magenta when its last step is sent.
  EXPECT_EQ(Frame(Flash + 63).palette[40], (Rgb6Entry{40, 0, 0}));
  EXPECT_EQ(Frame(Flash + 63).palette[104], (Rgb6Entry{40, 0, 0}));
  EXPECT_EQ(Frame(MagentaEnd - 1).palette[104], (Rgb6Entry{40, 0, 62}));
  EXPECT_EQ(Frame(MagentaEnd).palette[104], (Rgb6Entry{40, 0, 63}));
  EXPECT_EQ(Frame(MagentaEnd).palette[40], (Rgb6Entry{40, 0, 0}));
  // Red drains: with n * a = 32 the half rounds up, 31 / 64 rounds down.
  const size_t drainA32 = MagentaEnd + 64 + (64 - 32);  // the frame of a = 32
  EXPECT_EQ(Frame(drainA32).palette[1], (Rgb6Entry{1, 0, 63}));
  EXPECT_EQ(Frame(drainA32).palette[65], (Rgb6Entry{1, 0, 63}));
  EXPECT_EQ(Frame(MagentaEnd + 128).palette[32], (Rgb6Entry{0, 0, 63})) << "a = 0";
  EXPECT_EQ(Frame(MagentaEnd + 127).palette[32], (Rgb6Entry{1, 0, 63})) << "a = 1: 32 / 64";
  EXPECT_EQ(Frame(MagentaEnd + 127).palette[31], (Rgb6Entry{0, 0, 63})) << "a = 1: 31 / 64";
  // The blue ramp ends on (0, 0, n); the fade to black starts from the
  // nearest level to 62 n / 64, not from it.
  EXPECT_EQ(Frame(BlueRampEnd).palette[63], (Rgb6Entry{0, 0, 63}));
  EXPECT_EQ(Frame(BlueRampEnd).palette[17], (Rgb6Entry{0, 0, 17}));
  EXPECT_EQ(Frame(BlueRampEnd + 1).palette[63], (Rgb6Entry{0, 0, 61}));
  EXPECT_EQ(Frame(BlueRampEnd + 1).palette[16], (Rgb6Entry{0, 0, 16})) << "15.5 rounds up";
  EXPECT_EQ(Frame(BlueRampEnd + 1).palette[1], (Rgb6Entry{0, 0, 1}));

  // The end: the caption's colours are black, so the screen is.
  const ShownFrame& last = Frame(SceneFrames);
  EXPECT_EQ(last.pixels, FixtureCaption());
  for (uint8_t p : last.pixels) ASSERT_EQ(last.palette[p], (Rgb6Entry{0, 0, 0})) << int(p);
  EXPECT_EQ(last.palette[64], (Rgb6Entry{0, 0, 63}));
  // The palette buffer holds the working levels of the fade from white in
  // its first 192 bytes and the red fade's targets behind them.
  for (int n = 0; n < 256; ++n) {
    const Rgb6Entry c = Colour(palette, n);
    const uint8_t target = uint8_t((30 * c.red + 59 * c.green + 11 * c.blue + 50) / 100);
    const Rgb6Entry expected = n < 64 ? Rgb6Entry{uint8_t(n), 0, 0} : Rgb6Entry{target, 0, 0};
    EXPECT_EQ(Colour(run_->paletteAfter, n), expected) << n;
  }
}

// --- the show's content ---------------------------------------------------------------

std::vector<uint8_t> DataFile(const std::string& name) { return ReadFile(SourceDir() + "/data/" + name); }

// Luminance of a palette entry, 0..63.
int Luma(const std::vector<uint8_t>& palette, int n) {
  return (30 * palette[size_t(3 * n)] + 59 * palette[size_t(3 * n + 1)] + 11 * palette[size_t(3 * n + 2)] +
          50) /
         100;
}

TEST(LensContent, ThePaintingIsRichInColoursAndDetailEverywhereTheLensGoes) {
  const std::vector<uint8_t> painting = DataFile("chunk08-painting.bin");
  const std::vector<uint8_t> palette = DataFile("chunk09-painting-palette.bin");
  ASSERT_EQ(painting.size(), 64000u);
  ASSERT_EQ(palette.size(), 768u);
  EXPECT_EQ(Colour(palette, 0), (Rgb6Entry{0, 0, 0}));
  std::set<uint8_t> used(painting.begin(), painting.end());
  EXPECT_LE(*used.rbegin(), 228);
  EXPECT_GE(used.size(), 200u);
  // Every place the lens can stand holds edges for it to magnify: under its
  // region (51 x 41 pixels) neighbouring pixels differ in brightness by a
  // tenth of the range somewhere, wherever it stands on a grid of 10 (a
  // smooth sky gradient or a flat surface steps by 1 to 4).
  for (int top = 2; top <= 155; top += 10) {
    for (int left = 0; left <= 266; left += 10) {
      int strongest = 0;
      for (int y = top + 2; y <= top + 42; ++y) {
        for (int x = left + 1; x <= left + 51; ++x) {
          const int here = Luma(palette, painting[size_t(y * Width + x)]);
          strongest =
              std::max(strongest, std::abs(here - Luma(palette, painting[size_t(y * Width + x + 1)])));
          strongest =
              std::max(strongest, std::abs(here - Luma(palette, painting[size_t((y + 1) * Width + x)])));
        }
      }
      EXPECT_GE(strongest, 6) << "the lens at (" << left << ", " << top << ")";
    }
  }
}

TEST(LensContent, TheCaptionsTextIsTheBackgroundsFieldOneLayerUp) {
  const std::vector<uint8_t> caption = DataFile("chunk07-lens-caption.bin");
  ASSERT_EQ(caption.size(), 64000u);
  int textPixels = 0, left = Width, right = 0, top = 200, bottom = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < Width; ++x) {
      const int c = caption[size_t(y * Width + x)];
      ASSERT_TRUE((c >= 1 && c <= 61) || (c >= 65 && c <= 125)) << x << ", " << y << ": " << c;
      if (c < 64) continue;
      ++textPixels;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
      bottom = std::max(bottom, y);
    }
  }
  // Two lines of lettering in the middle, clear of the edges.
  EXPECT_GT(textPixels, 2000);
  EXPECT_GE(left, 24);
  EXPECT_LE(right, Width - 25);
  EXPECT_GE(top, 40);
  EXPECT_LE(bottom, 160);
  // Two lines, parted by rows without text, each with its ink centred on the
  // screen and both as wide as each other.
  std::vector<std::pair<int, int>> lines;  // the ink's left and right end
  for (int y = 0; y < 200; ++y) {
    int l = Width, r = -1;
    for (int x = 0; x < Width; ++x) {
      if (caption[size_t(y * Width + x)] >= 64) l = std::min(l, x), r = std::max(r, x);
    }
    if (r < 0) continue;
    const bool continues =
        y > 0 && std::any_of(caption.begin() + (y - 1) * Width, caption.begin() + y * Width,
                             [](uint8_t c) { return c >= 64; });
    if (!continues) lines.push_back({l, r});
    lines.back().first = std::min(lines.back().first, l),
    lines.back().second = std::max(lines.back().second, r);
  }
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& [l, r] : lines) EXPECT_EQ(l + r, Width - 1) << l << ".." << r;
  EXPECT_EQ(lines[0].second - lines[0].first, lines[1].second - lines[1].first);
  // Where the text meets the background the levels run on: while the layers
  // share a ramp no outline can be seen.
  int steepest = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x + 1 < Width; ++x) {
      const int a = caption[size_t(y * Width + x)], b = caption[size_t(y * Width + x + 1)];
      if ((a < 64) != (b < 64)) steepest = std::max(steepest, std::abs(a % 64 - b % 64));
    }
  }
  EXPECT_LE(steepest, 2);
}

// --- the scene in the show -------------------------------------------------------------

// The show, its frames found by what they show: the sparkle scene ends when
// colour 254 has fallen from 63 to black one level a frame; the lens scene
// begins with the start address 65457 and plays 2141 frames.
TEST(LensInTheShow, PlaysItsFramesAfterTheSparklesWithTheShowsPalette) {
  const ShowFolder folder;
  MachineConfig config;
  config.directory = folder.path();
  Machine m(config);
  m.keepPixels = [](uint64_t) { return false; };
  ASSERT_EQ(m.RunShow(), 0) << m.console;
  const auto& f = m.frames;
  size_t sparkleEnd = 0;  // the frame's index in f
  for (size_t i = 63; i < f.size() && sparkleEnd == 0; ++i) {
    bool fade = true;
    for (int v = 0; v <= 63 && fade; ++v) {
      const uint8_t l = uint8_t(v);
      fade = f[i - size_t(v)].palette[254] == Rgb6Entry{l, l, l};
    }
    if (fade) sparkleEnd = i;
  }
  ASSERT_GT(sparkleEnd, 0u) << "the sparkles' closing fade";
  size_t first = sparkleEnd + 1;
  while (first < f.size() && f[first].startAddress != 65457) ++first;
  ASSERT_LT(first, f.size()) << "the lens scene's first frame";
  ASSERT_GE(f.size(), first + SceneFrames);

  const std::vector<uint8_t> palette = DataFile("chunk09-painting-palette.bin");
  for (size_t i = 0; i < SlideFrames; ++i) EXPECT_EQ(f[first + i].startAddress, uint16_t(65457 + i));
  for (size_t i = SlideFrames; i < SceneFrames; ++i) ASSERT_EQ(f[first + i].startAddress, 0) << i + 1;
  for (int n = 0; n < 256; ++n) {
    EXPECT_EQ(f[first].palette[size_t(n)], Colour(palette, n)) << "the painting's colour " << n;
    EXPECT_EQ(f[first + RedFadeEnd - 1].palette[size_t(n)], (Rgb6Entry{uint8_t(Luma(palette, n)), 0, 0}))
        << n;
    EXPECT_EQ(f[first + Flash - 1].palette[size_t(n)], (Rgb6Entry{63, 63, 63})) << n;
  }
  const ShownFrame& last = f[first + SceneFrames - 1];
  for (int n = 1; n < 128; ++n)
    EXPECT_EQ(last.palette[size_t(n)], (Rgb6Entry{0, 0, n == 64 ? uint8_t(63) : uint8_t(0)})) << n;
  EXPECT_EQ(f[first + SceneFrames - 2].palette[63], (Rgb6Entry{0, 0, 1})) << "the fade to black's a = 1";
  // The lens scene follows the dot explosion, which ends with frame 5308.
  EXPECT_EQ(f[first].number, 5309u);
}

}  // namespace
}  // namespace zenoflux::testing
