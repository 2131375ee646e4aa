// The host's pictures: PNG files with their pixel aspect, crisp 4:3 scaling,
// the colour conversion of the video, the shapes of the window and the
// terminal picture, the keys of the host's keyboard, and the pacer.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "host/png.h"
#include "host/scale.h"
#include "host/terminal.h"
#include "host/window.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// Checks the host's picture and key helpers by calling them directly, without opening a window or
// running the program. Expected values come from hand-worked tables, or from a second route to the
// same picture: the window words and the video planes are compared with what Scale gives for the
// same source. Pattern supplies sources whose neighbouring pixels differ, so that a shifted or
// wrongly blended pixel shows. RGB pictures are packed three bytes to a pixel, at offset (y *
// width + x) * 3.
TEST(HostPng, FramesKeepTheirSizeAndTheMonitorsShape) {
  struct Case {
    int width, height;
    uint32_t across, down;
  };
  // The aspect makes the whole picture 4:3: 320 * 5 by 200 * 6 is 1600 by 1200, while 640x480 and
  // 320x240 have that shape already.
  for (const Case c :
       {Case{320, 200, 5, 6}, Case{640, 480, 1, 1}, Case{640, 400, 5, 6}, Case{320, 240, 1, 1}}) {
    const PixelAspect a = AspectOf(c.width, c.height);
    EXPECT_EQ(a.across, c.across) << c.width << "x" << c.height;
    EXPECT_EQ(a.down, c.down) << c.width << "x" << c.height;
  }

  TempFolder folder;
  std::vector<uint8_t> rgb(320 * 200 * 3);
  // A row is 960 bytes, so i / 960 is the row number. With it each row is shifted by 193 modulo
  // 256 from the one above, and no two of the 200 rows are alike; without it they would repeat
  // every four rows.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 + i / 960);
  std::string error;
  ASSERT_TRUE(WritePng(folder.File("a.png"), 320, 200, rgb.data(), error)) << error;
  const Png f = ReadPng(folder.File("a.png"));
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 200);
  EXPECT_EQ(f.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(f.bitDepth, 8);
  EXPECT_EQ(f.rgb, rgb);
  // Six pixels per unit across and five down: each pixel 5 wide and 6 tall,
  // so 320x200 shows as 4:3.
  EXPECT_EQ(f.xPerUnit, 6u);
  EXPECT_EQ(f.yPerUnit, 5u);
  // With an unknown unit the two densities give only a ratio, not a physical size.
  EXPECT_EQ(f.unit, PNG_RESOLUTION_UNKNOWN);
  EXPECT_DOUBLE_EQ((320.0 / f.xPerUnit) / (200.0 / f.yPerUnit), 4.0 / 3.0);

  // WritePng does not make the missing parent folder; it returns false and leaves a reason in
  // error.
  EXPECT_FALSE(WritePng(folder.File("missing/a.png"), 320, 200, rgb.data(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(FramePngPath("dir", 42), "dir/frame-00042.png");
  EXPECT_EQ(FramePngPath("dir", 11333), "dir/frame-11333.png");
}

TEST(HostScale, FourByThreeBoxesAreCentredAndFillOneSide) {
  struct Case {
    int width, height;
    Box box;
  };
  // The side that does not fill is rounded to the nearest pixel and the offset is rounded down: in
  // 800x500 the width is 500 * 4 / 3 = 666.7, so 667, and x is (800 - 667) / 2 = 66.
  const Case cases[] = {
      {1280, 960, {0, 0, 1280, 960}}, {800, 500, {66, 0, 667, 500}}, {1920, 1080, {240, 0, 1440, 1080}},
      {640, 600, {0, 60, 640, 480}},  {641, 481, {0, 0, 641, 481}},
  };
  for (const Case& c : cases) {
    const Box b = FitFourByThree(c.width, c.height);
    EXPECT_EQ(b.x, c.box.x) << c.width << "x" << c.height;
    EXPECT_EQ(b.y, c.box.y) << c.width << "x" << c.height;
    EXPECT_EQ(b.width, c.box.width) << c.width << "x" << c.height;
    EXPECT_EQ(b.height, c.box.height) << c.width << "x" << c.height;
  }
}

TEST(HostScale, WeightsCoverEachOutputPixelOnceAndStaySharp) {
  for (auto [from, to] : {std::pair{200, 960}, {320, 1280}, {200, 500}, {480, 960}, {200, 48}, {320, 667}}) {
    const SharpScaler::Axis a = SharpScaler::Weights(from, to);
    // The taps of output pixel o run from first[o] up to but not including first[o + 1], so the
    // list needs one entry more than there are pixels.
    ASSERT_EQ(a.first.size(), size_t(to) + 1);
    for (int o = 0; o < to; ++o) {
      int sum = 0;
      for (int t = a.first[size_t(o)]; t < a.first[size_t(o) + 1]; ++t) sum += a.taps[size_t(t)].weight;
      // Weights are in 256ths. A sum other than 256 would brighten or darken even a flat colour.
      EXPECT_EQ(sum, 256) << from << "->" << to << " pixel " << o;
      // Shrinking is left out because one output pixel can then cover more sources: from 200 to 48
      // it spans about 4.2 rows.
      if (to >= from) {
        EXPECT_LE(a.first[size_t(o) + 1] - a.first[size_t(o)], 2) << "enlarging blends two at most";
      }
    }
  }
  // 200 rows into 960: each source row covers 4.8 output rows, so every
  // boundary not on a whole row (160 of 199) gives one blended row.
  const SharpScaler::Axis down = SharpScaler::Weights(200, 960);
  // The boundary after k source rows lies at 4.8 * k, which is whole only when k is a multiple of
  // 5. That is 39 of the 199 boundaries, leaving 160.
  int blended = 0;
  for (int o = 0; o < 960; ++o) blended += down.first[size_t(o) + 1] - down.first[size_t(o)] > 1 ? 1 : 0;
  EXPECT_EQ(blended, 160);
}

// A picture whose every pixel differs from its neighbours.
std::vector<uint8_t> Pattern(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      p[0] = uint8_t((x * 53) ^ (y * 7));
      // Green alternates like a chessboard, so pixels side by side or one above the other differ
      // by 245 in this channel, whatever the wrapped red and blue values do.
      p[1] = uint8_t((x + y) % 2 ? 250 : 5);
      p[2] = uint8_t(y * 31 + x);
    }
  }
  return rgb;
}

TEST(HostScale, PixelsBecomeBlocksInTheFourByThreeShape) {
  // One scaler serves all three sizes in turn, so anything it keeps from one call must not disturb
  // the next.
  SharpScaler scaler;
  // Mode 12h into 1280x960: every pixel exactly a 2x2 block.
  {
    const auto src = Pattern(640, 480);
    std::vector<uint8_t> out(1280 * 960 * 3);
    scaler.Scale(src.data(), 640, 480, out.data(), 1280, 960);
    // Both steps are odd, so the samples fall on either half of the 2x2 blocks in each direction.
    for (int y = 0; y < 960; y += 7) {
      for (int x = 0; x < 1280; x += 3) {
        ASSERT_EQ(std::memcmp(&out[(size_t(y) * 1280 + size_t(x)) * 3],
                              &src[(size_t(y / 2) * 640 + size_t(x / 2)) * 3], 3),
                  0)
            << x << "," << y;
      }
    }
  }
  // Mode 13h into 1280x960: 4 wide; each row a source row or, at a boundary,
  // a mix of the two rows either side of it, in proportion.
  {
    const auto src = Pattern(320, 200);
    std::vector<uint8_t> out(1280 * 960 * 3);
    scaler.Scale(src.data(), 320, 200, out.data(), 1280, 960);
    int whole = 0;
    for (int y = 0; y < 960; ++y) {
      // This is the source row at the output row's top edge. Output row 4 spans 4.0 to 5.0 and the
      // boundary lies at 4.8, so it is four fifths row 0 and one fifth row 1.
      const int row = y * 200 / 960;
      const uint8_t* o = &out[size_t(y) * 1280 * 3];
      bool exact = true;
      for (int x = 0; x < 1280; ++x) {
        const uint8_t* a = &src[(size_t(row) * 320 + size_t(x / 4)) * 3];
        for (int c = 0; c < 3; ++c) {
          if (o[x * 3 + c] == a[c]) continue;
          exact = false;
          // The last source row has none below it, so a difference there cannot be a blend, and
          // reading b would run past the picture.
          ASSERT_LT(row + 1, 200) << y;
          const uint8_t* b = a + 320 * 3;
          // The two distances add up to |a - b| exactly when the value lies between a and b; the
          // extra 1 allows for rounding. Mixing 250 and 5 as four fifths to one fifth gives 201:
          // 49 + 196 = 245.
          EXPECT_LE(std::abs(o[x * 3 + c] - a[c]) + std::abs(o[x * 3 + c] - b[c]), std::abs(a[c] - b[c]) + 1)
              << "a blend lies between its two rows (" << x << "," << y << ")";
        }
      }
      whole += exact ? 1 : 0;
    }
    EXPECT_EQ(whole, 800) << "only the 160 rows on a boundary are blended";
  }
  // Into a wide window: black bars left and right, the picture 4:3 between.
  {
    const std::vector<uint8_t> white(320 * 200 * 3, 255);
    // The 77 fill shows that the black bars are really written and not merely left as they were.
    std::vector<uint8_t> out(800 * 500 * 3, 77);
    scaler.Scale(white.data(), 320, 200, out.data(), 800, 500);
    for (int y = 0; y < 500; ++y) {
      for (int x = 0; x < 800; ++x) {
        const bool inside = x >= 66 && x < 66 + 667;
        const uint8_t* p = &out[(size_t(y) * 800 + size_t(x)) * 3];
        ASSERT_EQ(p[0], inside ? 255 : 0) << x << "," << y;
        ASSERT_EQ(p[2], inside ? 255 : 0) << x << "," << y;
      }
    }
  }
}

TEST(HostScale, WindowWordsHoldTheSamePicture) {
  for (auto [w, h, W, H] : {std::array{320, 200, 1280, 960},
                            {640, 480, 1280, 960},
                            {320, 200, 800, 500},
                            {320, 200, 937, 703},
                            {640, 480, 640, 480},
                            {320, 200, 64, 48}}) {
    const auto src = Pattern(w, h);
    SharpScaler scaler;
    std::vector<uint8_t> rgb(size_t(W) * size_t(H) * 3);
    scaler.Scale(src.data(), w, h, rgb.data(), W, H);
    // The pitch counts 32-bit words, not bytes. Three spare words per row make a scaler that takes
    // the width for the pitch fail.
    const int pitch = W + 3;
    std::vector<uint32_t> words(size_t(pitch) * size_t(H), 0xDEADBEEF);
    scaler.ScaleToXrgb(src.data(), w, h, words.data(), pitch, W, H);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const uint8_t* p = &rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
        // The top byte must be zero, so a correct pixel can never equal the 0xDEADBEEF fill, and a
        // word left unwritten is noticed.
        ASSERT_EQ(words[size_t(y) * size_t(pitch) + size_t(x)],
                  (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2])
            << w << "x" << h << " -> " << W << "x" << H << " at " << x << "," << y;
      }
      ASSERT_EQ(words[size_t(y) * size_t(pitch) + size_t(W)], 0xDEADBEEFu) << "nothing written past the row";
    }
  }
}

TEST(HostScale, VideoColoursAreBt709InLimitedRange) {
  struct Case {
    uint8_t r, g, b;
    int y, cb, cr;
  };
  // Limited range puts black at luma 16 and white at 235, with chroma 128 for greys. Pure red
  // gives 16 + 219 * 0.2126 = 62.6, so 63.
  const Case cases[] = {
      {0, 0, 0, 16, 128, 128},  {255, 255, 255, 235, 128, 128}, {255, 0, 0, 63, 102, 240},
      {0, 255, 0, 173, 42, 26}, {0, 0, 255, 32, 240, 118},      {128, 128, 128, 126, 128, 128},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb(4 * 2 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = c.r, rgb[i + 1] = c.g, rgb[i + 2] = c.b;
    uint8_t y[8], cb[2], cr[2];
    RgbToYuv420(rgb.data(), 4, 2, YuvPlanes{y, 4, cb, 2, cr, 2});
    // Index 5 is the second pixel of the second luma row, and index 1 the second chroma block, so
    // the check also depends on the pitch and on moving along the planes.
    EXPECT_NEAR(y[5], c.y, 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_NEAR(cb[1], c.cb, 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_NEAR(cr[1], c.cr, 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }

  // The recorder's way (colours converted per source row) gives the same
  // picture as scaling, then converting, for every kind of size.
  for (auto [w, h, W, H] : {std::array{320, 200, 1280, 960},
                            {640, 480, 1280, 960},
                            {320, 200, 1000, 600},
                            {320, 200, 642, 482},
                            {640, 480, 800, 500}}) {
    // The output sizes above are even in both directions, as the halved chroma planes need: each
    // holds W / 2 by H / 2 samples, n / 4 in all.
    const auto src = Pattern(w, h);
    SharpScaler scaler;
    std::vector<uint8_t> rgb(size_t(W) * size_t(H) * 3);
    scaler.Scale(src.data(), w, h, rgb.data(), W, H);
    const size_t n = size_t(W) * size_t(H);
    std::vector<uint8_t> y1(n), u1(n / 4), v1(n / 4), y2(n), u2(n / 4), v2(n / 4);
    RgbToYuv420(rgb.data(), W, H, YuvPlanes{y1.data(), W, u1.data(), W / 2, v1.data(), W / 2});
    scaler.ScaleToYuv420(src.data(), w, h, W, H, YuvPlanes{y2.data(), W, u2.data(), W / 2, v2.data(), W / 2});
    // Only the largest difference is kept, so a bad size fails once instead of once per sample.
    // One step is allowed because the two routes round at different points.
    int worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(y1[i] - y2[i]));
    for (size_t i = 0; i < n / 4; ++i)
      worst = std::max({worst, std::abs(u1[i] - u2[i]), std::abs(v1[i] - v2[i])});
    EXPECT_LE(worst, 1) << w << "x" << h << " -> " << W << "x" << H;
  }
}

TEST(HostViews, WindowAndTerminalPicturesHaveTheMonitorsShape) {
  struct Case {
    int screenW, screenH;
    Size window;
  };
  // The sizes are 4:3 up to rounding: 704 rows need 938.7 columns and get 938. The 300x200 screen
  // shows the lower limit, a 320x240 window larger than the screen itself.
  for (const Case c :
       {Case{1920, 1080, {1280, 960}}, Case{1366, 768, {938, 704}}, Case{1024, 768, {938, 704}},
        Case{1280, 1024, {1248, 936}}, Case{3840, 2160, {2560, 1920}}, Case{300, 200, {320, 240}}}) {
    const Size s = WindowSizeFor(c.screenW, c.screenH);
    EXPECT_EQ(s.width, c.window.width) << c.screenW << "x" << c.screenH;
    EXPECT_EQ(s.height, c.window.height) << c.screenW << "x" << c.screenH;
  }
  struct Cells {
    int columns, rows, width, halfRows;
  };
  // A text row holds two half rows, each counted as a square pixel. 80x24 has 48 half rows, so 64
  // columns; 100x40 would need 106 columns for its 80, so the width limits it to 100 by 75.
  for (const Cells c :
       {Cells{80, 24, 64, 48}, Cells{200, 50, 133, 100}, Cells{100, 40, 100, 75}, Cells{40, 100, 40, 30}}) {
    const CellPicture p = FitCells(c.columns, c.rows);
    EXPECT_EQ(p.width, c.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(p.halfRows, c.halfRows) << c.columns << "x" << c.rows;
  }
}

TEST(HostViews, HostKeysBecomePcScanCodes) {
  struct Case {
    int scancode;
    std::vector<uint8_t> make, brk;
  };
  // A break code is the make code with the top bit set, 0x1E becoming 0x9E. The prefix 0xE0 stays
  // unchanged in both, and it alone tells the right Ctrl key from the left.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},         {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},         {SDL_SCANCODE_F5, {0x3F}, {0xBF}},
      {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},          {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}}, {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> make, brk;
    ASSERT_TRUE(PcKeyCodes(c.scancode, make, brk)) << SDL_GetScancodeName(SDL_Scancode(c.scancode));
    EXPECT_EQ(make, c.make) << SDL_GetScancodeName(SDL_Scancode(c.scancode));
    EXPECT_EQ(brk, c.brk) << SDL_GetScancodeName(SDL_Scancode(c.scancode));
  }
  // These vectors are passed to several calls without being cleared, so the exact comparisons also
  // require that the codes for 27 replace those for q and are not added after them.
  std::vector<uint8_t> make, brk;
  EXPECT_FALSE(PcKeyCodes(SDL_SCANCODE_AUDIOPLAY, make, brk));
  ASSERT_TRUE(TerminalKeyCodes('q', make, brk));
  EXPECT_EQ(make, std::vector<uint8_t>{0x10});
  ASSERT_TRUE(TerminalKeyCodes(27, make, brk));
  EXPECT_EQ(make, std::vector<uint8_t>{0x01});
  EXPECT_FALSE(TerminalKeyCodes('~', make, brk));
}

}  // namespace
}  // namespace zenoflux::testing
