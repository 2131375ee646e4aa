// The line-vector scene: the projection of the caption's segments, their
// drawing, and the flight with its one colour entry a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// These tests check the line-vector scene from single segments up to the whole run. The projection
// tests turn model coordinates into a screen offset and pixel count, then draw from those to show
// which pixels are touched. The fixture runs the scene once and shares its recorded frames among
// the tests, which only read them. Expected pictures come from drawing the caption at a given
// distance on a separate machine, so pixel indices and palette entries can be checked
// independently.
constexpr Rgb6Entry Black{0, 0, 0};
constexpr Rgb6Entry White{63, 63, 63};

// The two trailing zeros are the start and count, which the projection fills in. For a span the
// arguments are left x, right x and y; for a run they are x, bottom y and top y.
LineSegment Segment(int16_t a, int16_t b, int16_t c) { return LineSegment{a, b, c, 0, 0}; }

// The flight's distance after frame n.
uint16_t DistanceAfter(int n) { return static_cast<uint16_t>(1000 + n * (n + 1) / 2); }

TEST(Projection, AtTheStartingDistanceItIsTheIdentityAboutTheCentre) {
  LineSegment span = Segment(-140, -99, 20);
  // Model x -140 lands on column 160 - 140 = 20, and y 20 on row 100 - 20 = 80, since model y
  // points up. The end is exclusive: -99 gives column 61, so the count is 41.
  ProjectSpan(span, 1000, 0);
  EXPECT_EQ(span.start, 80 * 320 + 20);
  EXPECT_EQ(span.count, 41);
  LineSegment run = Segment(-140, 11, 20);
  ProjectRun(run, 1000, 0);
  EXPECT_EQ(run.start, 80 * 320 + 20);
  EXPECT_EQ(run.count, 9) << "rows 80..88";
  LineSegment slant = Segment(52, 15, 20);
  ProjectRun(slant, 1000, 0);
  EXPECT_EQ(slant.start, 80 * 320 + 212);
  EXPECT_EQ(slant.count, 5);

  Machine m;
  m.RunProgram([&](Runtime& rt) {
    DrawSpan(rt, span, 7);
    DrawColumn(rt, run, 8);
    // The last offset is the step between pixels: 321 goes one row down and one right, 319 one row
    // down and one left. Both slants share their top pixel, so the second leaves colour 10 there.
    DrawSlant(rt, slant, 321, 9);
    DrawSlant(rt, slant, 319, 10);
    auto at = [&](int x, int y) {
      return rt.pc.Read8(FarPtr{VideoMemory, static_cast<uint16_t>(y * 320 + x)});
    };
    EXPECT_EQ(at(19, 80), 0);
    EXPECT_EQ(at(21, 80), 7);
    EXPECT_EQ(at(60, 80), 7) << "the span fills columns 20..60";
    EXPECT_EQ(at(61, 80), 0);
    EXPECT_EQ(at(20, 80), 8) << "the column is drawn over the span's first pixel";
    EXPECT_EQ(at(20, 88), 8);
    EXPECT_EQ(at(20, 89), 0);
    EXPECT_EQ(at(212, 80), 10);
    for (int k = 1; k < 5; ++k) {
      EXPECT_EQ(at(212 + k, 80 + k), 9) << "falling to the right, " << k;
      EXPECT_EQ(at(212 - k, 80 + k), 10) << "falling to the left, " << k;
    }
    EXPECT_EQ(at(217, 85), 0);
  });
}

TEST(Projection, RoundsHalvesAwayFromZero) {
  // x = -1 at distance 2000: column 159 + 0.5; y = -1: row 100.5.
  LineSegment run = Segment(-1, -1, 1);
  // The halves must be rounded after the centre is added. Rounding -0.5 away from zero first would
  // give -1 and column 159 instead of 160.
  ProjectRun(run, 2000, 1000);
  EXPECT_EQ(run.start, 100 * 320 + 160) << "column 159.5 becomes 160 and row 99.5 becomes 100";
  EXPECT_EQ(run.count, 1) << "row 100.5 becomes 101";
}

TEST(Projection, TheLastDistanceIsHeldUnsigned) {
  // 32878 exceeds 32767, so a signed 16-bit reading would turn it into -32658 and flip the
  // projection. Frame 251, at 32626, still fits.
  const uint16_t last = DistanceAfter(252);
  ASSERT_EQ(last, 32878);
  ASSERT_EQ(DistanceAfter(251), 32626);
  struct Case {
    LineSegment model;
    bool span;
  };
  for (const Case& c : {Case{Segment(-140, -99, 20), true}, Case{Segment(90, 111, -12), true},
                        Case{Segment(-70, -21, 20), false}}) {
    // The projection writes its result into the segment, so it works on a copy and the model stays
    // available for the expected values.
    LineSegment s = c.model;
    if (c.span) {
      ProjectSpan(s, last, static_cast<uint16_t>(last - 1000));
    } else {
      ProjectRun(s, last, static_cast<uint16_t>(last - 1000));
    }
    // The central projection 160 + x * 1000 / 32878, 100 - y * 1000 / 32878.
    const auto column = [](int x) { return int(std::lround(160.0 + x * 1000.0 / 32878.0)); };
    const auto row = [](int y) { return int(std::lround(100.0 - y * 1000.0 / 32878.0)); };
    const int x1 = column(c.model.modelA);
    const int top = row(c.model.modelC);
    EXPECT_EQ(s.start, top * 320 + x1) << c.model.modelA;
    // modelB is an x for a span but a y for a run. For the run, y -21 gives row 101 and y 20 row
    // 99, so the count is 2.
    EXPECT_EQ(s.count, c.span ? column(c.model.modelB) - x1 : row(c.model.modelB) - top) << c.model.modelA;
    EXPECT_TRUE(x1 >= 155 && x1 <= 165 && top >= 99 && top <= 101) << "a speck at the centre";
  }
}

TEST(Projection, ShortSegmentsLateInTheFlightProjectToNothing) {
  CaptionSegments model = CaptionModel();
  // At distance 21100 a model unit is about 0.047 pixel, so both ends of a short segment often
  // round to the same place.
  ProjectAll(model, DistanceAfter(200), static_cast<uint16_t>(DistanceAfter(200) - 1000));
  int empty = 0;
  for (const LineSegment& s : model) {
    EXPECT_GE(s.count, 0);
    if (s.count == 0) ++empty;
  }
  EXPECT_GT(empty, 20);
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    for (const LineSegment& s : model) {
      // A count of 0 must draw nothing in each of the three routines. The whole screen is read
      // back, so a stray pixel anywhere is caught.
      if (s.count != 0) continue;
      DrawSpan(rt, s, 5);
      DrawColumn(rt, s, 5);
      DrawSlant(rt, s, 321, 5);
      for (uint16_t i = 0; i < 64000; ++i) ASSERT_EQ(rt.pc.Read8(FarPtr{VideoMemory, i}), 0);
    }
  });
}

// The caption as the scene draws it at a distance, in colour 1, on a
// machine of its own.
std::vector<uint8_t> DrawnCaption(uint16_t distance) {
  Machine m;
  std::vector<uint8_t> pixels(64000);
  m.RunProgram([&](Runtime& rt) {
    CaptionSegments model = CaptionModel();
    ProjectAll(model, distance, static_cast<uint16_t>(distance - 1000));
    DrawAll(rt, model, 1);
    for (uint16_t i = 0; i < 64000; ++i) pixels[i] = rt.pc.Read8(FarPtr{VideoMemory, i});
  });
  return pixels;
}

// Scene frames: 1 the white screen, 2..65 the fade (level 63 down to 0),
// 65 + n flight frame n.
class LineVector : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new Machine;
    // Tests that compare pixels may use only these frames; a test needing another must add it
    // here. Palettes are checked on other frames too.
    const std::set<uint64_t> kept = {1, 65, 66, 67, 200, 317};
    machine_->keepPixels = [kept](uint64_t f) { return kept.count(f) != 0; };
    // A second machine records the palette before the scene changes it, as the reference for
    // entries the scene leaves alone.
    Machine fresh;
    fresh.RunProgram([](Runtime& rt) { defaults_ = PcOf(rt).vga.dac.entry; });
    machine_->RunProgram([](Runtime& rt) { LineVectorScene(rt); });
  }
  static void TearDownTestSuite() { delete machine_; }
  // Frame numbers start at 1 while the vector starts at 0; at() throws if the run was too short.
  static const ShownFrame& Frame(size_t k) { return machine_->frames.at(k - 1); }
  static size_t Count(const ShownFrame& f, uint8_t index) {
    return size_t(std::count(f.pixels.begin(), f.pixels.end(), index));
  }
  static Machine* machine_;
  static std::array<Rgb6Entry, 256> defaults_;
};
Machine* LineVector::machine_ = nullptr;
std::array<Rgb6Entry, 256> LineVector::defaults_{};

// One white frame, 64 fade frames and 252 flight frames make 317.
TEST_F(LineVector, Runs317Frames) { EXPECT_EQ(machine_->frames.size(), 317u); }

TEST_F(LineVector, OpensWhiteWithTheCaptionHiddenInEntry1AndTheRampSet) {
  const ShownFrame& f = Frame(1);
  EXPECT_EQ(f.palette[0], White);
  EXPECT_EQ(f.palette[1], White);
  EXPECT_EQ(f.palette[2], (Rgb6Entry{63, 62, 63}));
  EXPECT_EQ(f.palette[3], (Rgb6Entry{62, 63, 62}));
  EXPECT_EQ(f.palette[4], (Rgb6Entry{63, 62, 62}));
  EXPECT_EQ(f.palette[5], (Rgb6Entry{62, 62, 62}));
  EXPECT_EQ(f.palette[252], (Rgb6Entry{1, 0, 0}));
  EXPECT_EQ(f.pixels, DrawnCaption(1000));
  // Without this, two blank pictures would pass the comparison above.
  EXPECT_GT(Count(f, 1), 800u);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(f.Colour(x, y), White) << x << "," << y;
  }
}

TEST_F(LineVector, BackgroundFadesToBlackAndNeverFlickers) {
  for (int j = 1; j <= 64; ++j) {
    // Frame 2 is still full white at level 63, and frame 65 reaches 0.
    const uint8_t level = static_cast<uint8_t>(64 - j);
    EXPECT_EQ(Frame(size_t(1 + j)).palette[0], (Rgb6Entry{level, level, level})) << "fade frame " << j;
    EXPECT_EQ(Frame(size_t(1 + j)).palette[1], White);
  }
  for (size_t f = 65; f <= 317; ++f) ASSERT_EQ(Frame(f).palette[0], Black) << "frame " << f;
  EXPECT_EQ(Frame(65).pixels, DrawnCaption(1000)) << "the full-size caption in white";
}

TEST_F(LineVector, EachFlightFrameDrawsInItsOwnEntryAndBlacksOutThePrevious) {
  // Flight frame 1: the caption at distance 1001 joins the full-size one in
  // entry 1.
  const ShownFrame& first = Frame(66);
  EXPECT_EQ(first.palette[1], White);
  std::vector<uint8_t> both = DrawnCaption(1000);
  const std::vector<uint8_t> at1001 = DrawnCaption(1001);
  // Both pictures hold only 0 and 1, so the maximum is their union.
  for (size_t i = 0; i < both.size(); ++i) both[i] = std::max(both[i], at1001[i]);
  EXPECT_EQ(first.pixels, both);
  // Flight frame 2: entry 1 turns black, hiding both; only entry 2 shows.
  const ShownFrame& second = Frame(67);
  EXPECT_EQ(second.palette[1], Black);
  EXPECT_EQ(second.palette[2], (Rgb6Entry{63, 62, 63}));
  EXPECT_GT(Count(second, 2), 800u);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Pixels with index 1 may still be in memory; they must merely look black through the
      // palette.
      if (second.Index(x, y) != 2) {
        ASSERT_EQ(second.Colour(x, y), Black) << x << "," << y;
      }
    }
  }
  for (int n = 1; n <= 252; ++n) {
    const ShownFrame& f = Frame(size_t(65 + n));
    // For n = 1 the previous entry is 0, the background, already black after the fade.
    EXPECT_EQ(f.palette[size_t(n - 1)], Black) << "flight frame " << n;
    EXPECT_NE(f.palette[size_t(n)], Black) << "flight frame " << n;
  }
  // Frame 135 of the flight: its caption is the model at its distance.
  const ShownFrame& mid = Frame(200);
  const std::vector<uint8_t> expected = DrawnCaption(DistanceAfter(135));
  for (size_t i = 0; i < expected.size(); ++i) {
    // Checked both ways: index 135 stands exactly where this frame's caption does. Other pixels
    // may hold earlier entries, so they are not required to be 0.
    if (expected[i] != 0) {
      ASSERT_EQ(mid.pixels[i], 135) << "offset " << i;
    }
    if (expected[i] == 0) {
      ASSERT_NE(mid.pixels[i], 135) << "offset " << i;
    }
  }
}

TEST_F(LineVector, EndsWithASpeckInEntry252AndEverythingElseBlack) {
  const ShownFrame& last = Frame(317);
  for (int c = 0; c <= 251; ++c) EXPECT_EQ(last.palette[size_t(c)], Black) << "entry " << c;
  EXPECT_EQ(last.palette[252], (Rgb6Entry{1, 0, 0}));
  for (int c = 253; c <= 255; ++c) EXPECT_EQ(last.palette[size_t(c)], defaults_[size_t(c)]) << "entry " << c;
  // 32878 is the distance after flight frame 252, the last.
  const std::vector<uint8_t> speck = DrawnCaption(32878);
  size_t pixels = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const size_t i = size_t(y) * 320 + size_t(x);
      EXPECT_EQ(last.pixels[i] == 252, speck[i] != 0) << x << "," << y;
      if (last.pixels[i] != 252) continue;
      ++pixels;
      EXPECT_TRUE(x >= 156 && x <= 164 && y >= 99 && y <= 101) << x << "," << y;
    }
  }
  // Keeps the test from passing when both pictures are empty.
  EXPECT_GT(pixels, 3u);
}

}  // namespace
}  // namespace zenoflux::testing
