// The monitor's look drawn by processor: golden pictures of frames of both
// modes, and the properties a wrong model fails: the light it keeps, one rise
// and fall of brightness per scan line, a mode change followed at once, and
// where auto draws the monitor.
#include "player/crt_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// Frame K of the show as it was when these pictures were looked at, kept
// beside the test so that a change of the show's content leaves the look's
// pictures as they are.
RgbPicture ShowFrame(uint64_t k) {
  const Png png = ReadPng(SourceDir() + "/tests/player/look-frames/frame-" + std::to_string(k) + ".png");
  return RgbPicture{png.width, png.height, png.rgb};
}

RgbPicture Uniform(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  RgbPicture s{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  for (size_t i = 0; i < s.rgb.size(); i += 3) {
    s.rgb[i] = r;
    s.rgb[i + 1] = g;
    s.rgb[i + 2] = b;
  }
  return s;
}

std::vector<uint8_t> Draw(CrtLook& look, const RgbPicture& s, int W, int H,
                          const Look& options = {LookName::Crt}) {
  std::vector<uint8_t> out(size_t(W) * size_t(H) * 3);
  look.Draw(s.rgb.data(), s.width, s.height, out.data(), W, H, options);
  return out;
}

// The mean light of an RGB24 picture, each level v giving (v / 255)^2.2.
double MeanLight(const std::vector<uint8_t>& rgb) {
  double sum = 0;
  for (const uint8_t v : rgb) sum += std::pow(v / 255.0, 2.2);
  return sum / double(rgb.size());
}

// Brightness rises and falls along a sequence: its local maxima, a run of
// equal values counting once.
int RisesAndFalls(const std::vector<int>& values) {
  std::vector<int> runs;
  for (const int v : values) {
    if (runs.empty() || runs.back() != v) runs.push_back(v);
  }
  int peaks = 0;
  for (size_t i = 1; i + 1 < runs.size(); ++i) peaks += runs[i - 1] < runs[i] && runs[i] > runs[i + 1];
  return peaks;
}

// The sum of the three levels of each pixel of column x, top to bottom.
std::vector<int> Column(const std::vector<uint8_t>& rgb, int W, int H, int x) {
  std::vector<int> column;
  for (int y = 0; y < H; ++y) {
    const uint8_t* p = rgb.data() + (size_t(y) * size_t(W) + size_t(x)) * 3;
    column.push_back(p[0] + p[1] + p[2]);
  }
  return column;
}

TEST(CrtLook, GoldenPicturesOfBothModes) {
  // Looked at full size before they were written down: scan lines, the
  // glow of the bright letters, the soft pixel edges, the mask at 4K.
  struct Case {
    uint64_t frame;
    int W, H;
    const char* hash;
  };
  const Case cases[] = {
      {800, 1440, 1080, "8bcd2a573c4fff61"},    // the burning logo, 13h
      {5809, 1440, 1080, "1fc025a6acc16482"},   // the painting under the lens, 13h
      {10100, 1440, 1080, "6091bee8a813e1bc"},  // the end scroller's text, 12h
      {800, 3840, 2880, "0167119c637a4009"},    // with the shadow mask from here on
      {5809, 3840, 2880, "22c1e6d8a6a4c9d2"},  {10100, 3840, 2880, "0aea058bb4cbdc51"},
  };
  CrtLook look;
  for (const Case& c : cases) {
    const RgbPicture s = ShowFrame(c.frame);
    ASSERT_FALSE(s.rgb.empty()) << c.frame;
    EXPECT_EQ(HashText(Draw(look, s, c.W, c.H)), c.hash)
        << "frame " << c.frame << " at " << c.W << "x" << c.H;
  }
}

TEST(CrtLook, KeepsTheMeanLightOfTheSharpPicture) {
  // The light of the sharp picture is that of its source pixels; the scan
  // lines' gaps are made up by the beam's brightness, within 3 %.
  struct Case {
    const char* what;
    RgbPicture source;
    int W, H;
  };
  const std::vector<Case> cases = {
      {"frame 800", ShowFrame(800), 1440, 1080},
      {"frame 5809", ShowFrame(5809), 1440, 1080},
      {"frame 5809 at 4K, with the mask", ShowFrame(5809), 3840, 2880},
      {"frame 10100", ShowFrame(10100), 1440, 1080},
      {"frame 10100 at 4K, with the mask", ShowFrame(10100), 3840, 2880},
      {"dark grey, 13h", Uniform(320, 200, 40, 40, 40), 1440, 1080},
      {"mid grey, 13h", Uniform(320, 200, 128, 128, 128), 1440, 1080},
      {"white, 13h: the widest spots, none clipped", Uniform(320, 200, 255, 255, 255), 1440, 1080},
      {"pure red, 12h", Uniform(640, 480, 255, 0, 0), 1920, 1440},
      {"mid grey, 12h at 4K", Uniform(640, 480, 128, 128, 128), 3840, 2880},
  };
  CrtLook look;
  for (const Case& c : cases) {
    ASSERT_FALSE(c.source.rgb.empty()) << c.what;
    const double sharp = MeanLight(c.source.rgb), drawn = MeanLight(Draw(look, c.source, c.W, c.H));
    EXPECT_NEAR(drawn / sharp, 1.0, 0.03) << c.what << ": " << drawn << " against " << sharp;
  }
}

TEST(CrtLook, BrightnessRisesAndFallsOncePerScanLine) {
  struct Case {
    const char* what;
    RgbPicture source;
    int W, H;
    int lines;
  };
  const std::vector<Case> cases = {
      {"13h mid grey at 1440x1080: 200 rows double-scanned", Uniform(320, 200, 128, 128, 128), 1440, 1080,
       400},
      {"13h dark blue at 1440x1080", Uniform(320, 200, 20, 30, 90), 1440, 1080, 400},
      {"13h light grey at 1440x1080", Uniform(320, 200, 200, 200, 200), 1440, 1080, 400},
      {"13h mid grey at 4K", Uniform(320, 200, 128, 128, 128), 3840, 2880, 400},
      {"12h mid grey at 1920x1440", Uniform(640, 480, 128, 128, 128), 1920, 1440, 480},
      {"12h dark green at 4K", Uniform(640, 480, 10, 70, 20), 3840, 2880, 480},
  };
  CrtLook look;
  for (const Case& c : cases) {
    const auto drawn = Draw(look, c.source, c.W, c.H);
    for (const int x : {0, c.W / 3, c.W - 1}) {
      EXPECT_EQ(RisesAndFalls(Column(drawn, c.W, c.H, x)), c.lines) << c.what << ", column " << x;
    }
  }
}

TEST(CrtLook, FollowsAModeChangeAtOnce) {
  // One drawer, as a video's worker keeps it, for the frames before and
  // after the show switches from 13h to 12h and back.
  CrtLook look;
  const RgbPicture modes[] = {Uniform(320, 200, 128, 128, 128), Uniform(640, 480, 128, 128, 128),
                              Uniform(320, 200, 128, 128, 128)};
  const int lines[] = {400, 480, 400};
  std::vector<uint8_t> first;
  for (int i = 0; i < 3; ++i) {
    const auto drawn = Draw(look, modes[i], 3840, 2880);
    EXPECT_EQ(RisesAndFalls(Column(drawn, 3840, 2880, 1000)), lines[i]) << "frame " << i;
    if (i == 0) first = drawn;
    if (i == 2) {
      EXPECT_TRUE(drawn == first) << "13h again draws as it did before the change";
    }
  }
}

TEST(CrtLook, AutoDrawsTheMonitorWhereTheScanLinesHaveRoom) {
  // At least 2.5 device pixels per scan line: 13h (400 lines) from a
  // picture 1000 pixels tall, 12h (480 lines) from 1200. The mask from 3
  // pixels per 0.28 mm triad of a picture 240 mm wide: 2572 pixels wide.
  struct Case {
    LookName name;
    int rows, W, H;
    bool monitor, mask;
  };
  const Case cases[] = {
      {LookName::Auto, 200, 1440, 1080, true, false},   // 2.7 pixels a line
      {LookName::Auto, 200, 1334, 1000, true, false},   // 2.5
      {LookName::Auto, 200, 1332, 999, false, false},   // 2.4975
      {LookName::Auto, 200, 1280, 960, false, false},   // 2.4
      {LookName::Auto, 200, 1920, 1080, true, false},   // the 1440x1080 box of a wide screen
      {LookName::Auto, 480, 1440, 1080, false, false},  // 2.25
      {LookName::Auto, 480, 1600, 1200, true, false},   // 2.5
      {LookName::Auto, 480, 2560, 1440, true, false},   // a 1920x1440 box: a triad 2.24 pixels
      {LookName::Auto, 480, 3840, 2160, true, true},    // a 2880x2160 box: 3.36 pixels a triad
      {LookName::Auto, 200, 2572, 1929, true, true},    // 3.0007
      {LookName::Auto, 200, 2570, 1928, true, false},   // 2.998
      {LookName::Crt, 200, 640, 480, true, false},      // crt draws the monitor at any size
      {LookName::Crt, 480, 3840, 2880, true, true},
      {LookName::Sharp, 200, 3840, 2880, false, false},  // sharp never
  };
  for (const Case& c : cases) {
    const LookPlan plan = PlanLook(Look{c.name}, c.rows, c.W, c.H);
    EXPECT_EQ(plan.monitor, c.monitor) << c.rows << " rows at " << c.W << "x" << c.H;
    EXPECT_EQ(plan.mask, c.mask) << c.rows << " rows at " << c.W << "x" << c.H;
  }
}

TEST(CrtLook, NamesOfTheLooks) {
  struct Case {
    const char* text;
    bool valid;
    Look look;
    const char* canonical;
  };
  const Case cases[] = {
      {"sharp", true, {LookName::Sharp}, "sharp"},
      {"CRT", true, {LookName::Crt}, "crt"},
      {"auto", true, {LookName::Auto}, "auto"},
      {"crt+curve", true, {LookName::Crt, true, false}, "crt+curve"},
      {"Auto+Vignette+curve", true, {LookName::Auto, true, true}, "auto+curve+vignette"},
      {"", false, {}, ""},
      {"soft", false, {}, ""},
      {"crt+", false, {}, ""},
      {"+curve", false, {}, ""},
      {"crt+curve+curve", false, {}, ""},
      {"crt+bloom", false, {}, ""},
      {"crt curve", false, {}, ""},
  };
  for (const Case& c : cases) {
    Look look{LookName::Sharp, true, true};
    const Look before = look;
    EXPECT_EQ(ParseLook(c.text, look), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(look, c.look) << c.text;
      EXPECT_EQ(LookText(look), c.canonical);
    } else {
      EXPECT_EQ(look, before) << c.text << ": a bad name changes nothing";
    }
  }
}

TEST(CrtLook, TheKeyStepsThroughTheLooksKeepingTheGlass) {
  struct Case {
    Look from, to;
  };
  const Case cases[] = {
      {{LookName::Sharp}, {LookName::Crt}},
      {{LookName::Crt}, {LookName::Auto}},
      {{LookName::Auto}, {LookName::Sharp}},
      {{LookName::Auto, true, false}, {LookName::Sharp, true, false}},
      {{LookName::Sharp, false, true}, {LookName::Crt, false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(NextLook(c.from), c.to) << LookText(c.from);
}

TEST(CrtLook, SoftensEdgesWithoutSmearingColoursTogether) {
  // Columns of pure red and pure green, one pixel each: the centre of each
  // pixel keeps its own colour (in 12h, whose pixels are half as wide, the
  // neighbours may lend it a tenth of their light); an edge between them
  // shows both.
  struct Case {
    int w, h, W, H;
    double mostBorrowed;
  };
  // (At sizes without the mask, which shades the colours in turn, and with
  // an odd number of output columns to a source pixel, one at its centre.)
  const Case cases[] = {{320, 200, 2240, 1680, 0.01}, {640, 480, 1920, 1440, 0.10}};
  CrtLook look;
  for (const Case& c : cases) {
    RgbPicture s = Uniform(c.w, c.h, 0, 0, 0);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) s.rgb[(size_t(y) * size_t(c.w) + size_t(x)) * 3 + size_t(x % 2)] = 255;
    }
    const auto drawn = Draw(look, s, c.W, c.H);
    const int per = c.W / c.w;  // output columns per source pixel
    const int lines = ScanLinesOf(c.h), line = lines / 2;
    const int y = int((line + 0.5) * c.H / lines);  // the middle of a scan line
    for (int x = 10; x < 14; ++x) {
      const uint8_t* centre = drawn.data() + (size_t(y) * size_t(c.W) + size_t(x * per + per / 2)) * 3;
      const double own = std::pow(centre[x % 2] / 255.0, 2.2),
                   other = std::pow(centre[1 - x % 2] / 255.0, 2.2);
      EXPECT_LE(other, c.mostBorrowed * own) << c.w << " pixels, column " << x;
      const uint8_t* edge = drawn.data() + (size_t(y) * size_t(c.W) + size_t(x * per)) * 3;
      EXPECT_GT(std::min(edge[0], edge[1]), 0) << c.w << " pixels, the edge before column " << x;
    }
  }
}

TEST(CrtLook, BarsAreBlackAndTheGlassOptionsTouchOnlyTheEdges) {
  // A wide output: the 4:3 box in the middle, black bars beside it.
  CrtLook look;
  const RgbPicture grey = Uniform(320, 200, 128, 128, 128);
  const int W = 1920, H = 1080, x0 = 240, x1 = 1680;  // the 1440x1080 box
  const auto flat = Draw(look, grey, W, H);
  const auto at = [&](const std::vector<uint8_t>& p, int x, int y) {
    return p.data() + (size_t(y) * W + x) * 3;
  };
  for (int y = 0; y < H; y += 7) {
    EXPECT_EQ(at(flat, x0 - 1, y)[1], 0) << y;
    EXPECT_EQ(at(flat, x1, y)[1], 0) << y;
    EXPECT_GT(at(flat, x0 + 1, y)[1] + at(flat, x0 + 1, y + 1)[1], 0) << y;
  }
  // The curved glass: the corners fall outside the picture, the middle stays.
  const auto curved = Draw(look, grey, W, H, Look{LookName::Crt, true, false});
  EXPECT_EQ(at(curved, x0 + 2, 2)[1], 0);
  EXPECT_EQ(at(curved, x1 - 3, H - 3)[1], 0);
  for (int y = H / 2 - 3; y < H / 2 + 3; ++y)
    EXPECT_NEAR(at(curved, W / 2, y)[1], at(flat, W / 2, y)[1], 1) << y;
  // The vignette: the light times (1 - 0.3 u^4)(1 - 0.3 v^4), u and v from -1
  // to 1 across and down the box at the pixel's centre.
  const auto shaded = Draw(look, grey, W, H, Look{LookName::Crt, false, true});
  for (const auto& [x, y] : {std::pair{x0, 0}, std::pair{x0 + 360, 300}, std::pair{W / 2, H / 2}}) {
    const double u = (x - x0 + 0.5) / 1440 * 2 - 1, v = (y + 0.5) / 1080 * 2 - 1;
    const double expected = (1 - 0.3 * u * u * u * u) * (1 - 0.3 * v * v * v * v);
    const double light =
        std::pow(at(shaded, x, y)[1] / 255.0, 2.2) / std::pow(at(flat, x, y)[1] / 255.0, 2.2);
    EXPECT_NEAR(light, expected, 0.03) << x << "," << y;
  }
}

}  // namespace
}  // namespace zenoflux::testing
