// The star sky and grid floor: the glow table and its rotations, every frame
// of the line, the unroll, the floor motion, the banner and the sky drop on
// small telling pictures, the packer's checks of the floor and the banner,
// and the floor and banner of the data block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr int SceneFrames = 1539;
constexpr int FloorRows = 100;
constexpr int BannerWidth = 99;
constexpr int BannerRows = 17;
constexpr int BannerTop = 113;

// ---------------------------------------------------------------------------
// The scene as runs of frames: how many frames, the sideways rotation
// of each frame (+1 right, -1 left, 0 none) and whether the rows rotate.
struct FrameRun {
  int frames;
  int sideways;
  bool rows;
};

std::vector<FrameRun> SceneRuns() {
  std::vector<FrameRun> runs = {{31 + 99, 0, false}, {100 + 35 + 16 + 12 + 100, +1, false}};
  const auto weave = [&](int times, int length, int first) {
    for (int t = 0; t < times; ++t) {
      runs.push_back({length, first, true});
      runs.push_back({length, -first, true});
    }
  };
  weave(2, 50, +1);  // long weaves
  weave(5, 10, +1);  // short weaves
  weave(2, 50, +1);  // long weaves
  // The glide left before, during and after the banner.
  runs.push_back({43 + 49 + 111 + 49 + 50, -1, false});
  weave(2, 50, -1);                      // long weaves, left first
  runs.push_back({36 + 108, -1, true});  // the closing fade and the sky drop
  return runs;
}

// The rotations done in frame n (1..1539).
FrameRun FrameRotations(int n) {
  int first = 1;
  for (const FrameRun& r : SceneRuns()) {
    if (n < first + r.frames) return {1, r.sideways, r.rows};
    first += r.frames;
  }
  return {1, 0, false};
}

// The starting table, row by row as the scene describes it.
GlowLevels DescribedStartingTable() {
  const std::array<uint8_t, 17> dim = {15, 15, 15, 15, 15, 20, 35, 50, 63, 50, 35, 20, 15, 15, 15, 15, 15};
  const std::array<uint8_t, 17> row4 = {20, 20, 20, 20, 20, 20, 35, 50, 63, 50, 35, 20, 20, 20, 20, 20, 20};
  const std::array<uint8_t, 17> row5 = {35, 35, 35, 35, 35, 35, 35, 50, 63, 50, 35, 35, 35, 35, 35, 35, 35};
  const std::array<uint8_t, 17> row6 = {50, 50, 50, 50, 50, 50, 50, 50, 63, 50, 50, 50, 50, 50, 50, 50, 50};
  std::array<uint8_t, 17> row7;
  row7.fill(63);
  return {dim, dim, dim, dim, row4, row5, row6, row7, row6, row5, row4, dim, dim};
}

// The starting table moved `right` cells to the right and `down` rows toward
// the viewer.
GlowLevels Shifted(int right, int down) {
  const GlowLevels start = DescribedStartingTable();
  GlowLevels t{};
  for (int r = 0; r < GlowRows; ++r) {
    for (int j = 0; j < GlowColumns; ++j) {
      t[r][j] = start[((r + down) % GlowRows + GlowRows) % GlowRows]
                     [((j - right) % GlowColumns + GlowColumns) % GlowColumns];
    }
  }
  return t;
}

TEST(GridFloor, StartingTableIsTheBrightCrossOnADimGround) {
  EXPECT_EQ(InitialGlowTable(), DescribedStartingTable());
}

TEST(GridFloor, RotationsMoveEveryCellByOnePlace) {
  // A table whose every cell is different, so that each place is seen.
  GlowLevels numbered{};
  for (int r = 0; r < GlowRows; ++r) {
    for (int j = 0; j < GlowColumns; ++j) numbered[r][j] = static_cast<uint8_t>(GlowColumns * r + j);
  }
  struct Case {
    const char* what;
    void (*rotate)(GlowLevels&);
    int columnShift, rowShift;  // new cell (r, j) holds old cell (r + rowShift, j + columnShift)
    int period;
  };
  const Case cases[] = {
      {"left", RotateGlowLeft, +1, 0, GlowColumns},
      {"right", RotateGlowRight, -1, 0, GlowColumns},
      {"rows", RotateGlowRows, 0, +1, GlowRows},
  };
  for (const Case& c : cases) {
    GlowLevels t = numbered;
    c.rotate(t);
    for (int r = 0; r < GlowRows; ++r) {
      for (int j = 0; j < GlowColumns; ++j) {
        const int fromRow = (r + c.rowShift) % GlowRows;
        const int fromColumn = (j + c.columnShift + GlowColumns) % GlowColumns;
        ASSERT_EQ(t[r][j], numbered[fromRow][fromColumn]) << c.what << " cell " << r << "," << j;
      }
    }
    // The table comes back after a whole turn and not before.
    for (int n = 2; n <= c.period; ++n) {
      c.rotate(t);
      EXPECT_EQ(t == numbered, n == c.period) << c.what << " after " << n;
    }
  }
  GlowLevels t = numbered;
  RotateGlowLeft(t);
  RotateGlowRight(t);
  EXPECT_EQ(t, numbered);
  RotateGlowRight(t);
  RotateGlowLeft(t);
  EXPECT_EQ(t, numbered);
}

TEST(GridFloor, SceneRotatesTheTable613TimesRight796TimesLeft844TimesByRows) {
  int right = 0, left = 0, rows = 0, frames = 0;
  for (const FrameRun& r : SceneRuns()) {
    frames += r.frames;
    if (r.sideways > 0) right += r.frames;
    if (r.sideways < 0) left += r.frames;
    if (r.rows) rows += r.frames;
  }
  EXPECT_EQ(frames, SceneFrames);
  EXPECT_EQ(right, 613);
  EXPECT_EQ(left, 796);
  EXPECT_EQ(rows, 844);
}

// ---------------------------------------------------------------------------
// The scene on small telling pictures. The floor is cell numbers 1..221 with a
// pattern of their own on every row; the banner has a value of its own in
// every column; the sky has values 222..254 that differ from row to row, so
// that any misplaced row or column is seen.
uint8_t FloorByte(int r, int x) { return static_cast<uint8_t>(1 + 17 * ((5 * r) % 13) + (x + 3 * r) % 17); }
uint8_t SkyByte(int y, int x) { return static_cast<uint8_t>(222 + (3 * x + 7 * y) % 33); }
uint8_t BannerByte(int r, int c) { return c >= 97 ? 0 : static_cast<uint8_t>(1 + (c * 2 + r * 5) % 250); }

struct SceneRun {
  Machine m;
  int sceneFrames = 0;
  uint32_t freeBefore = 0, freeAfter = 0;
  std::vector<uint8_t> floorAfter, bannerAfter, skyAfter, screenAfter;
};

std::vector<uint8_t> ReadBlock(Runtime& rt, FarPtr at, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = rt.pc.Read8(at + static_cast<uint16_t>(i));
  return bytes;
}

// Runs the scene once on the pictures above, with the buffers as Show control
// allocates them, and one wait after it so that the last frame's drawing is
// seen. `keep` says which frames keep their pixels.
void RunGridFloor(SceneRun& run, std::function<bool(uint64_t)> keep) {
  run.m.keepPixels = std::move(keep);
  run.m.RunProgram([&](Runtime& rt) {
    FarPtr floor = rt.GetMem(64000), banner = rt.GetMem(32000), stars = rt.GetMem(64000);
    for (int r = 0; r < FloorRows; ++r) {
      for (int x = 0; x < 320; ++x) rt.pc.Write8(floor + static_cast<uint16_t>(320 * r + x), FloorByte(r, x));
    }
    for (int r = 0; r < BannerRows; ++r) {
      for (int c = 0; c < BannerWidth; ++c) {
        rt.pc.Write8(banner + static_cast<uint16_t>(BannerWidth * r + c), BannerByte(r, c));
      }
    }
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) rt.pc.Write8(stars + static_cast<uint16_t>(320 * y + x), SkyByte(y, x));
    }
    run.freeBefore = rt.MaxAvail();
    GridFloorScene(rt, floor, banner, stars);
    run.freeAfter = rt.MaxAvail();
    run.floorAfter = ReadBlock(rt, floor, 32000);
    run.bannerAfter = ReadBlock(rt, banner, BannerWidth * BannerRows);
    run.skyAfter = ReadBlock(rt, stars, 64000);
    run.screenAfter = ReadBlock(rt, FarPtr{VideoMemory, 0}, 64000);
    // A frame is handed over when the next one begins: this wait ends the
    // frame of the scene's last wait, so the count is the scene's waits.
    WaitRetrace(rt);
    run.sceneFrames = static_cast<int>(run.m.frames.size());
  });
}

// What the screen shows at the moment of wait w of the scene (w >= 2): the
// frame that began at wait w - 1 and ended at wait w, so everything drawn
// before wait w. Wait 1540 is the one after the scene, and 1541 stands for
// the end of the program, where the frame of wait 1540 ends.
const ShownFrame& AtWait(const SceneRun& run, int w) { return run.m.frames.at(size_t(w) - 2); }

bool Grey(Rgb6Entry e, int r, int g, int b) { return e.red == r && e.green == g && e.blue == b; }
std::string Str(Rgb6Entry e) {
  return "(" + std::to_string(e.red) + "," + std::to_string(e.green) + "," + std::to_string(e.blue) + ")";
}

// The colours of the scene frame by frame: the floor colours are sent after
// each wait, so a rotation is seen from the next wait on; the line and the
// glow band dim and fade as the scene goes; the banner and star colours stay.
TEST(GridFloor, ColoursOfEveryFrame) {
  SceneRun run;
  RunGridFloor(run, [](uint64_t) { return false; });
  ASSERT_EQ(run.sceneFrames, SceneFrames);
  ASSERT_EQ(run.m.frames.size(), size_t(SceneFrames) + 1);

  int right = 0, down = 0;
  for (int n = 2; n <= SceneFrames + 2; ++n) {
    // The floor colours at wait n: the table after the rotations of frames
    // 1..n-1, sent after their waits.
    const FrameRun rot = FrameRotations(n - 1);
    right += rot.sideways;
    down += rot.rows ? 1 : 0;
    const auto& p = AtWait(run, n).palette;
    const GlowLevels t = Shifted(right, down);
    for (int i = 1; i <= 221; ++i) {
      const int blue = t[(i - 1) / 17][(i - 1) % 17];
      ASSERT_TRUE(Grey(p[i], 0, 0, blue)) << "wait " << n << " colour " << i << " " << Str(p[i]);
    }
    // The line colour.
    Rgb6Entry line{};
    if (n <= 32) {
      line = {uint8_t(2 * (n - 1)), uint8_t(2 * (n - 1)), uint8_t(2 * (n - 1))};
    } else if (n <= 232) {
      line = {62, 62, 62};
    } else if (n <= 265) {
      const uint8_t v = static_cast<uint8_t>(62 - (n - 232));
      line = {v, v, v};
    } else if (n <= 281) {
      const uint8_t v = static_cast<uint8_t>(27 - (n - 266));
      line = {v, v, 28};
    } else if (n <= 293) {
      line = {12, uint8_t(11 - (n - 282)), 28};
    } else if (n <= 1396) {
      line = {12, 0, 28};
    } else {
      const int fade = n - 1396;  // falls so far
      line = {uint8_t(std::max(0, 10 - fade)), 0, uint8_t(std::max(0, 23 - fade))};
    }
    ASSERT_TRUE(Grey(p[255], line.red, line.green, line.blue)) << "frame " << n << " line " << Str(p[255]);
    // The glow band: its set-up levels, then each falls by one a frame.
    for (int k = 0; k <= 4; ++k) {
      const int fade = std::max(0, n - 1396);
      const int red = std::max(0, 2 * k + 2 - fade), blue = std::max(0, 5 * k + 3 - fade);
      ASSERT_TRUE(Grey(p[226 - k], red, 0, blue))
          << "frame " << n << " colour " << 226 - k << Str(p[226 - k]);
    }
    ASSERT_TRUE(Grey(p[227], 63, 63, 0)) << n;
    for (int k = 0; k <= 11; ++k) ASSERT_TRUE(Grey(p[239 - k], 5 * k, 0, 0)) << n << " colour " << 239 - k;
    for (int k = 1; k <= 15; ++k)
      ASSERT_TRUE(Grey(p[239 + k], 4 * k, 4 * k, 4 * k)) << n << " colour " << 239 + k;
    ASSERT_TRUE(Grey(p[0], 0, 0, 0)) << n;
  }
  // From the 24th fade frame on the glow band and the line are black.
  for (int c : {222, 223, 224, 225, 226, 255})
    EXPECT_TRUE(Grey(AtWait(run, 1396 + 23).palette[c], 0, 0, 0)) << c;
  EXPECT_FALSE(Grey(AtWait(run, 1396 + 22).palette[255], 0, 0, 0));
  EXPECT_EQ(right, 613 - 796);
  EXPECT_EQ(down, 844);
}

// The screen in the expected state: rows of the three pictures, fills and
// the banner model below.
using Screen = std::vector<uint8_t>;
void PutRow(Screen& s, int y, const std::function<uint8_t(int)>& byte) {
  for (int x = 0; x < 320; ++x) s[size_t(320) * y + x] = byte(x);
}
void Fill(Screen& s, int y, int x0, int x1, uint8_t v) {
  for (int x = x0; x <= x1; ++x) s[size_t(320) * y + x] = v;
}
// The first difference between a frame and the expected screen, or "".
std::string Differs(const ShownFrame& f, const Screen& want) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (f.Index(x, y) != want[size_t(320) * y + x]) {
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(f.Index(x, y)) +
               ", not " + std::to_string(want[size_t(320) * y + x]);
      }
    }
  }
  return "";
}

// Every frame of the line, its split and the unroll, pixel for pixel.
TEST(GridFloor, LineSplitsAndUnrollsSkyAndFloor) {
  SceneRun run;
  RunGridFloor(run, [](uint64_t n) { return n <= 232; });
  ASSERT_EQ(run.sceneFrames, SceneFrames);

  // Set-up: the line on row 100, x 100..219, from the first frame on.
  Screen s(64000, 0);
  Fill(s, 100, 100, 219, 255);
  for (int n = 2; n <= 32; ++n) ASSERT_EQ(Differs(AtWait(run, n), s), "") << "wait " << n;
  // The split: wait 32 + i shows the lines of frame i of the split, and only them.
  for (int i = 1; i <= 99; ++i) {
    Screen t(64000, 0);
    Fill(t, 100 + i, 100 - i, 219 + i, 255);
    Fill(t, 100 - i, 100 - i, 219 + i, 255);
    ASSERT_EQ(Differs(AtWait(run, 32 + i), t), "") << "split frame " << i;
  }
  // The unroll: the lines come back, the sky above them and the floor below.
  for (int i = 99; i >= 0; --i) {
    Screen t(64000, 0);
    for (int y = 0; y <= 99 - i; ++y) PutRow(t, y, [&](int x) { return SkyByte(y, x); });
    Fill(t, 100 - i, 0, 319, 255);
    Fill(t, 99 + i, 0, 319, 255);
    for (int r = i; r < FloorRows; ++r) PutRow(t, 100 + r, [&](int x) { return FloorByte(r, x); });
    if (i == 0) Fill(t, 99, 0, 319, 255);
    ASSERT_EQ(Differs(AtWait(run, 131 + (100 - i)), t), "") << "unroll frame i = " << i;
  }
  // The end of the unroll: sky rows 0..98, the line on row 99 alone, floor
  // rows 0..99 below; sky row 99 was never shown.
  const ShownFrame& unrolled = AtWait(run, 231);
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(unrolled.Index(x, 98), SkyByte(98, x));
    ASSERT_EQ(unrolled.Index(x, 99), 255);
    ASSERT_EQ(unrolled.Index(x, 100), FloorByte(0, x));
    ASSERT_EQ(unrolled.Index(x, 199), FloorByte(99, x));
  }
  for (int n = 2; n <= 232; ++n) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = AtWait(run, n).Index(x, 99);
      ASSERT_TRUE(v == 0 || v == 255) << "frame " << n << " shows " << int(v) << " on row 99";
    }
  }
}

// The banner frame by frame: drawn on rows 113..129 only, two pixels further
// left each frame; its trailing columns carry the floor under them, so the
// floor comes back whole behind it, the right edge included.
TEST(GridFloor, BannerCrossesTheFloorAndLeavesItWhole) {
  SceneRun run;
  RunGridFloor(run, [](uint64_t n) { return n >= 925 && n <= 1150; });
  ASSERT_EQ(run.sceneFrames, SceneFrames);

  Screen s(64000, 0);
  for (int y = 0; y <= 98; ++y) PutRow(s, y, [&](int x) { return SkyByte(y, x); });
  Fill(s, 99, 0, 319, 255);
  for (int r = 0; r < FloorRows; ++r) PutRow(s, 100 + r, [&](int x) { return FloorByte(r, x); });
  for (int n = 930; n <= 937; ++n) ASSERT_EQ(Differs(AtWait(run, n), s), "") << "frame " << n;
  // Frame 937 + k - 1 ... frame 937 + k shows banner position k (1..209).
  for (int k = 1; k <= 209; ++k) {
    const int left = 320 - 2 * k;
    int first = 0, last = BannerWidth - 1;
    if (k <= 49) last = 2 * k - 1;
    if (k >= 161) first = 2 * (k - 160);
    for (int r = 0; r < BannerRows; ++r) {
      for (int c = first; c <= last; ++c) {
        const int x = left + c;
        if (x < 0 || x > 319) continue;
        s[size_t(320) * (BannerTop + r) + x] = c >= 97 ? FloorByte(13 + r, x) : BannerByte(r, c);
      }
    }
    ASSERT_EQ(Differs(AtWait(run, 937 + k), s), "") << "banner position " << k;
    if (k >= 50 && k <= 160) {
      // The trailing columns show the floor pixels at 417 - 2k and 418 - 2k.
      for (int r = 0; r < BannerRows; ++r) {
        ASSERT_EQ(AtWait(run, 937 + k).Index(417 - 2 * k, BannerTop + r), FloorByte(13 + r, 417 - 2 * k));
        ASSERT_EQ(AtWait(run, 937 + k).Index(418 - 2 * k, BannerTop + r), FloorByte(13 + r, 418 - 2 * k));
      }
    }
  }
  // After the last position no banner pixel is left: the floor is whole.
  for (int r = 0; r < FloorRows; ++r) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(AtWait(run, 1146).Index(x, 100 + r), FloorByte(r, x)) << x << "," << 100 + r;
    }
  }
  // Columns 0..96 of the banner are as they were; 97 and 98 hold the floor
  // pixels they carried last: x = 1 and x = 0 of floor rows 13..29.
  for (int r = 0; r < BannerRows; ++r) {
    for (int c = 0; c < 97; ++c) ASSERT_EQ(run.bannerAfter[size_t(BannerWidth) * r + c], BannerByte(r, c));
    EXPECT_EQ(run.bannerAfter[size_t(BannerWidth) * r + 97], FloorByte(13 + r, 1)) << r;
    EXPECT_EQ(run.bannerAfter[size_t(BannerWidth) * r + 98], FloorByte(13 + r, 0)) << r;
  }
}

// The last row of the drop for k, from 80 + 2500 / k rounded half up, in
// integers: (160k + 5000 + k) div 2k.
int DropRow(int k) { return (160 * k + 5000 + k) / (2 * k); }

// The sky drops over the floor from row 100 down, ever faster, and the scene
// ends with the whole sky on the screen, its buffers as they were (but for
// the banner's two columns) and its block given back.
TEST(GridFloor, SkyDropsOverTheFloorAndTheSceneEndsAsItShould) {
  SceneRun run;
  RunGridFloor(run, [](uint64_t n) { return n >= 1395; });
  ASSERT_EQ(run.sceneFrames, SceneFrames);

  // The values the drop must reach, as worked out by hand.
  const std::pair<int, int> known[] = {{128, 100}, {122, 100}, {100, 105}, {50, 130},
                                       {40, 143},  {22, 194},  {21, 199}};
  for (const auto& [k, y] : known) EXPECT_EQ(DropRow(k), y) << "k = " << k;

  int prev = 100;
  for (int k = 128; k >= 21; --k) {
    const int n = 1432 + (128 - k) + 1;  // the frame after the wait of k
    const int y = DropRow(k);
    ASSERT_GE(y, prev);
    ASSERT_LE(y - prev, 5) << "k = " << k;  // at most 6 rows, the last one again
    const ShownFrame& f = AtWait(run, n);
    for (int row = 100; row < 200; ++row) {
      for (int x = 0; x < 320; ++x) {
        const uint8_t want = row <= y ? SkyByte(row, x) : FloorByte(row - 100, x);
        ASSERT_EQ(f.Index(x, row), want) << "k = " << k << " at " << x << "," << row;
      }
    }
    for (int x = 0; x < 320; ++x) ASSERT_EQ(f.Index(x, 99), 255);
    prev = y;
  }
  // Before the drop the floor is untouched; at its end the last row is 199.
  for (int x = 0; x < 320; ++x) ASSERT_EQ(AtWait(run, 1432).Index(x, 100), FloorByte(0, x));
  EXPECT_EQ(prev, 199);

  // The end: sky rows 0..98 and 100..199, the line (black now) on row 99.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(run.screenAfter[size_t(320) * y + x], y == 99 ? 255 : SkyByte(y, x)) << x << "," << y;
    }
  }
  EXPECT_TRUE(Grey(AtWait(run, SceneFrames + 1).palette[255], 0, 0, 0));
  for (int r = 0; r < FloorRows; ++r) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(run.floorAfter[size_t(320) * r + x], FloorByte(r, x));
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(run.skyAfter[size_t(320) * y + x], SkyByte(y, x));
  }
  EXPECT_EQ(run.freeAfter, run.freeBefore);
}

TEST(GridFloor, WithoutRoomForTheBannerBackgroundItEndsWithError203) {
  Machine m;
  const int code = m.RunProgram([&](Runtime& rt) {
    FarPtr floor = rt.GetMem(64000), banner = rt.GetMem(32000), stars = rt.GetMem(64000);
    while (rt.MaxAvail() >= 5440) rt.GetMem(rt.MaxAvail() >= 65520 ? 65520 : rt.MaxAvail());
    GridFloorScene(rt, floor, banner, stars);
  });
  EXPECT_EQ(code, 203);
  EXPECT_NE(m.console.find("Runtime error 203"), std::string::npos) << m.console;
  EXPECT_TRUE(m.frames.empty());
}

// ---------------------------------------------------------------------------
// The floor and the banner of the data block.
std::vector<uint8_t> DataChunk(const std::string& name) { return ReadFile(SourceDir() + "/data/" + name); }

// The grid lines are the runs of table column 8; on every row of the lower
// half they lie on the lines from the vanishing point that cross the bottom
// row 85 pixels apart (17 cells of 5 pixels). The plane ends at a distance:
// the vanishing point lies on column 159.5, 12 rows above the middle of floor
// row 0, behind the sky's glow.
TEST(GridFloor, FloorLinesRunToOneVanishingPoint) {
  const std::vector<uint8_t> floor = DataChunk("chunk02-floor-picture.bin");
  ASSERT_EQ(floor.size(), 32000u);
  for (int r = 50; r < FloorRows; ++r) {
    const double below = r + 12.0;  // rows between the vanishing point and the row's middle
    int lines = 0;
    for (int x = 0; x < 320;) {
      if ((floor[size_t(320) * r + x] - 1) % 17 != 8) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < 320 && (floor[size_t(320) * r + end + 1] - 1) % 17 == 8) ++end;
      if (x > 0 && end < 319) {
        const double centre = (x + end + 1) / 2.0;
        const double line = (centre - 159.5) / below * 111.0 / 85.0;  // in lines, at the bottom row's spacing
        EXPECT_NEAR(line, std::round(line), 0.6 / below * 111.0 / 85.0 + 0.01) << "row " << r << " x " << x;
        ++lines;
      }
      x = end + 1;
    }
    // The lines crowd together toward the horizon.
    EXPECT_GE(lines, int(320.0 / (85.0 * below / 111.0)) - 1) << "row " << r;
  }
  // The middle line runs straight down the screen from the horizon, on x 159.
  for (int r = 0; r < FloorRows; ++r) EXPECT_EQ((floor[size_t(320) * r + 159] - 1) % 17, 8) << r;
  // The far floor is no finer than the screen can show without crawling: up
  // to its far edge, the table row moves on by at most 3 from one row to the
  // next, and along a row the table column by at most 2 from one pixel to the
  // next (cells half a pixel wide or more).
  for (int r = 1; r < FloorRows; ++r) {
    const int fall = ((floor[size_t(320) * (r - 1)] - 1) / 17 - (floor[size_t(320) * r] - 1) / 17 + 13) % 13;
    EXPECT_LE(fall, 3) << "row " << r;
  }
  for (int r = 0; r < FloorRows; ++r) {
    for (int x = 1; x < 320; ++x) {
      const int rise =
          ((floor[size_t(320) * r + x] - 1) % 17 - (floor[size_t(320) * r + x - 1] - 1) % 17 + 17) % 17;
      ASSERT_LE(rise, 2) << "row " << r << " x " << x;
    }
  }
}

// The banner: lettering in the middle of its rows, inside one-pixel margins,
// each filled pixel in the ramp colour of its row from the bright end (228,
// the brightest red, on the letters' top two rows 4 and 5, one step darker
// every two rows) and separated from the black by the outline, the letters
// parted by black, columns 97 and 98 black.
TEST(GridFloor, TitleBannerIsOutlinedLetteringOnARedRamp) {
  const std::vector<uint8_t> b = DataChunk("chunk03-title-banner.bin");
  ASSERT_EQ(b.size(), size_t(BannerWidth) * BannerRows);
  const auto at = [&](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= BannerWidth || y >= BannerRows) return 0;
    return b[size_t(BannerWidth) * y + x];
  };
  int inkLeft = BannerWidth, inkRight = -1, filled = 0, outline = 0;
  for (int y = 0; y < BannerRows; ++y) {
    for (int x = 0; x < BannerWidth; ++x) {
      const int v = at(x, y);
      if (x >= 97 || x == 0 || x == 96 || y <= 2 || y >= 15) {
        EXPECT_EQ(v, 0) << x << "," << y;
      }
      if (v == 0) continue;
      inkLeft = std::min(inkLeft, x);
      inkRight = std::max(inkRight, x);
      if (v == 227) {
        ++outline;
        continue;
      }
      ++filled;
      EXPECT_EQ(v, 228 + (y - 4) / 2) << "fill at " << x << "," << y;
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        EXPECT_NE(at(x + dx, y + dy), 0) << "fill at " << x << "," << y << " touches the black";
      }
    }
  }
  // Every row of the letters shows, each of the letter rows 4..13 has filled
  // pixels, and none lies above or below them, where the fill would be dark.
  for (int y = 0; y < BannerRows; ++y) {
    int n = 0;
    for (int x = 0; x < BannerWidth; ++x) n += at(x, y) >= 228;
    if (y >= 4 && y <= 13) {
      EXPECT_GT(n, 20) << "row " << y;
    } else {
      EXPECT_EQ(n, 0) << "row " << y;
    }
  }
  // A black pixel parts the letters: the pixels that are not black make up
  // eight pieces (touching across corners counts), one for each letter of
  // ZENOFLUX.
  std::vector<int> piece(size_t(BannerWidth) * BannerRows, 0);
  int pieces = 0;
  for (int y = 0; y < BannerRows; ++y) {
    for (int x = 0; x < BannerWidth; ++x) {
      if (at(x, y) == 0 || piece[size_t(BannerWidth) * y + x] != 0) continue;
      ++pieces;
      std::vector<std::pair<int, int>> open{{x, y}};
      piece[size_t(BannerWidth) * y + x] = pieces;
      while (!open.empty()) {
        const auto [px, py] = open.back();
        open.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (at(nx, ny) == 0 || piece[size_t(BannerWidth) * ny + nx] != 0) continue;
            piece[size_t(BannerWidth) * ny + nx] = pieces;
            open.push_back({nx, ny});
          }
        }
      }
    }
  }
  EXPECT_EQ(pieces, 8);
  EXPECT_GT(filled, 400);
  EXPECT_GT(outline, 200);
  // Centred on the columns the banner draws: as much room left as right.
  EXPECT_LE(std::abs(inkLeft - (96 - inkRight)), 1) << inkLeft << ".." << inkRight;
}

}  // namespace
}  // namespace zenoflux::testing
