// The caption model of the line-vector scene, checked on its table: the
// kinds and counts of its segments, the bounds, the levels and the grid of
// the corners, the way the segments meet, closed letter outlines, and the
// letters' height, strokes and bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "scenes/scenes.h"

namespace zenoflux::testing {
namespace {

#include "data/caption_model.inc"

constexpr int Levels[6] = {20, 12, 4, -4, -12, -20};

enum class Kind { FallsRight, FallsLeft, Run, Span };

struct Segment {
  Kind kind;
  int a, b, c;
};

struct Pixel {
  int x, y;
  friend bool operator<(const Pixel& p, const Pixel& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; }
  friend bool operator==(const Pixel& p, const Pixel& q) { return p.x == q.x && p.y == q.y; }
};

std::vector<Segment> Table() {
  std::vector<Segment> s;
  for (int i = 0; i < 76; ++i) {
    const Kind kind = i < FallingRightSlants ? Kind::FallsRight
                      : i < SlantCount       ? Kind::FallsLeft
                      : i < FirstSpan        ? Kind::Run
                                             : Kind::Span;
    s.push_back({kind, CaptionModelTable[i][0], CaptionModelTable[i][1], CaptionModelTable[i][2]});
  }
  return s;
}

bool Slanted(const Segment& s) { return s.kind == Kind::FallsRight || s.kind == Kind::FallsLeft; }
bool OnLevel(int y) { return std::find(std::begin(Levels), std::end(Levels), y) != std::end(Levels); }

// The first and last pixel of a segment, in model coordinates (y upward):
// a span from left to right, a run and a slant from top to bottom.
Pixel End(const Segment& s, int end) {
  switch (s.kind) {
    case Kind::Span: return end == 0 ? Pixel{s.a, s.c} : Pixel{s.b - 1, s.c};
    case Kind::Run: return end == 0 ? Pixel{s.a, s.c} : Pixel{s.a, s.b + 1};
    case Kind::FallsRight: return end == 0 ? Pixel{s.a, s.c} : Pixel{s.a + 4, s.c - 4};
    case Kind::FallsLeft: return end == 0 ? Pixel{s.a, s.c} : Pixel{s.a - 4, s.c - 4};
  }
  return {};
}

struct Incidence {
  int segment, end;
  friend bool operator<(const Incidence& p, const Incidence& q) {
    return p.segment != q.segment ? p.segment < q.segment : p.end < q.end;
  }
};

class CaptionModelTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    segments = Table();
    for (int i = 0; i < int(segments.size()); ++i) {
      for (int e = 0; e < 2; ++e) at[End(segments[size_t(i)], e)].push_back({i, e});
    }
  }
  std::vector<Segment> segments;
  std::map<Pixel, std::vector<Incidence>> at;
};

TEST_F(CaptionModelTableTest, SegmentsKeepTheirOrderAndTheBounds) {
  ASSERT_EQ(segments.size(), 76u);
  int left = 1000, right = -1000, top = -1000, bottom = 1000;
  for (const Segment& s : segments) {
    if (s.kind == Kind::Span) {
      EXPECT_GT(s.b, s.a);
      EXPECT_TRUE(OnLevel(s.c)) << "a span at y " << s.c;
      left = std::min(left, s.a);
      right = std::max(right, s.b);
      top = std::max(top, s.c);
    } else {
      EXPECT_GT(s.c, s.b);
      if (Slanted(s)) {
        EXPECT_EQ(s.c - s.b, 5) << "a slanted run spans 5 in y";
      }
      left = std::min(left, s.a - (s.kind == Kind::FallsLeft ? 4 : 0));
      right = std::max(right, s.a + (s.kind == Kind::FallsRight ? 4 : 0));
      top = std::max(top, s.c);
      bottom = std::min(bottom, s.b);
    }
  }
  // Within x = -140..131 and y = -21..20 (columns 20..290 and rows 80..120
  // at the start), and centred on x = 0, the point the flight shrinks
  // toward: its first and last columns lie as far from it.
  EXPECT_GE(left, -140);
  EXPECT_LE(right, 131);
  EXPECT_EQ(left, -(right - 1)) << left << ".." << right - 1;
  EXPECT_EQ(top, 20);
  EXPECT_EQ(bottom, -21);
  std::map<int, int> perLevel;
  for (const Segment& s : segments) {
    if (s.kind == Kind::Span) ++perLevel[s.c];
  }
  int spans = 0;
  for (const int level : Levels) spans += perLevel[level];
  EXPECT_EQ(spans, SpanCount);
}

// Where lines meet: two lines end on the same pixel. A span meets a run at a
// corner on the grid (x a multiple of 10, y one of the six levels); a slanted
// run meets a span or a run at each end; the two slanted runs of a cut as
// deep as a bar meet a run of one pixel between them.
TEST_F(CaptionModelTableTest, LinesMeetAtCornersOnTheGridOrAtTheEndsOfSlantedRuns) {
  for (const auto& [pixel, ends] : at) {
    int slants = 0, spans = 0, runs = 0;
    for (const Incidence& e : ends) {
      const Segment& s = segments[size_t(e.segment)];
      (Slanted(s) ? slants : s.kind == Kind::Span ? spans : runs) += 1;
    }
    const std::string where = std::to_string(pixel.x) + "," + std::to_string(pixel.y);
    if (slants == 0) {
      EXPECT_EQ(spans, 1) << where;
      EXPECT_EQ(runs, 1) << where;
      EXPECT_EQ(pixel.x % 10, 0) << "a corner off the grid at " << where;
      EXPECT_TRUE(OnLevel(pixel.y)) << "a corner off the levels at " << where;
    } else if (slants == 1) {
      EXPECT_EQ(spans + runs, 1) << where;
    } else {
      // The joint of a deep cut: one run of one pixel, the last pixel of one
      // slant and the first of the other.
      ASSERT_EQ(slants, 2) << where;
      ASSERT_EQ(runs, 2) << where;
      EXPECT_EQ(spans, 0) << where;
      std::set<int> runSegments, slantEnds;
      for (const Incidence& e : ends) {
        if (Slanted(segments[size_t(e.segment)])) slantEnds.insert(e.end);
        if (segments[size_t(e.segment)].kind == Kind::Run) runSegments.insert(e.segment);
      }
      EXPECT_EQ(runSegments.size(), 1u) << where;
      EXPECT_EQ(slantEnds, (std::set<int>{0, 1})) << where;
    }
  }
}

// The outlines, walked from line to line: every one closes, and together
// they use every segment once.
struct Outline {
  std::vector<int> segments;
};

std::vector<Outline> Walk(const std::vector<Segment>& segments, std::map<Pixel, std::vector<Incidence>>& at) {
  // At a pixel, the end that continues from a given end.
  auto partner = [&](const Incidence& from) -> Incidence {
    const std::vector<Incidence>& ends = at[End(segments[size_t(from.segment)], from.end)];
    if (ends.size() == 2)
      return ends[0].segment == from.segment && ends[0].end == from.end ? ends[1] : ends[0];
    // The joint of a deep cut: the one-pixel run's top meets the slant that
    // ends there, its bottom the slant that starts there.
    const bool fromRun = segments[size_t(from.segment)].kind == Kind::Run;
    for (const Incidence& e : ends) {
      const bool run = segments[size_t(e.segment)].kind == Kind::Run;
      if (run == fromRun) continue;
      if (fromRun && e.end != 1 - from.end) continue;
      if (!fromRun && e.end != 1 - from.end) continue;
      return e;
    }
    return from;
  };
  std::vector<Outline> outlines;
  std::set<int> used;
  for (int first = 0; first < int(segments.size()); ++first) {
    if (used.count(first) != 0) continue;
    Outline o;
    Incidence entry{first, 0};
    for (int guard = 0; guard < 200; ++guard) {
      used.insert(entry.segment);
      o.segments.push_back(entry.segment);
      const Incidence next = partner({entry.segment, 1 - entry.end});
      if (next.segment == entry.segment) break;
      entry = next;
      if (entry.segment == first) break;
    }
    EXPECT_EQ(entry.segment, first) << "the outline from segment " << first << " closes";
    outlines.push_back(o);
  }
  return outlines;
}

TEST_F(CaptionModelTableTest, EveryOutlineClosesAndUsesEachSegmentOnce) {
  const std::vector<Outline> outlines = Walk(segments, at);
  std::multiset<int> all;
  for (const Outline& o : outlines) all.insert(o.segments.begin(), o.segments.end());
  EXPECT_EQ(all.size(), 76u);
  EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 76u);
  EXPECT_EQ(outlines.size(), 4u) << "F, L, U and X";
}

// The letters with their corners restored (cut corners put back where the
// lines beside them would meet), sampled on the grid of cells 10 wide and 8
// tall: each letter is 40 units tall, every run of filled cells across a row
// is a whole number of 10-unit strokes and every run down a column a whole
// number of 8-unit bars.
TEST_F(CaptionModelTableTest, LettersAre40TallWith10UnitStrokesAnd8UnitBars) {
  // Vertical edges of the restored outlines: a run's end that meets a
  // slanted run moves to the level of the span that the cut leads to.
  auto restored = [&](int run, int end) {
    Pixel p = End(segments[size_t(run)], end);
    std::set<int> visited{run};
    for (int step = 0; step < 4; ++step) {
      int next = -1, nextEnd = 0;
      for (const Incidence& e : at[p]) {
        if (visited.count(e.segment) == 0) {
          next = e.segment;
          nextEnd = e.end;
        }
      }
      if (next < 0) break;
      visited.insert(next);
      const Segment& s = segments[size_t(next)];
      if (s.kind == Kind::Span) return s.c;
      if (s.kind == Kind::Run && s.c - s.b != 1) break;  // a corner on the grid
      p = End(s, 1 - nextEnd);
    }
    return p.y;
  };
  struct Edge {
    int x, low, high;
  };
  std::vector<Edge> edges;
  for (int i = FirstRun; i < FirstSpan; ++i) {
    const Segment& s = segments[size_t(i)];
    if (s.c - s.b == 1) continue;  // the joint of a deep cut is no edge
    edges.push_back({s.a, restored(i, 1), restored(i, 0)});
    EXPECT_TRUE(OnLevel(edges.back().low) && OnLevel(edges.back().high)) << "run " << i;
  }
  auto inside = [&](double x, double y) {
    int crossings = 0;
    for (const Edge& e : edges) {
      if (e.x < x && e.low < y && y < e.high) ++crossings;
    }
    return crossings % 2 == 1;
  };
  // The letters: columns of cells separated by empty columns.
  const double rows[5] = {16, 8, 0, -8, -16};
  std::vector<bool> columnUsed(27, false);
  for (int c = 0; c < 27; ++c) {
    for (const double y : rows) columnUsed[size_t(c)] = columnUsed[size_t(c)] || inside(-135 + 10 * c, y);
  }
  int letters = 0;
  std::vector<int> gaps;
  int lastEnd = -1;
  for (int c = 0; c < 27;) {
    if (!columnUsed[size_t(c)]) {
      ++c;
      continue;
    }
    if (lastEnd >= 0) gaps.push_back(c - lastEnd);
    int end = c;
    while (end < 27 && columnUsed[size_t(end)]) ++end;
    ++letters;
    int narrowestAcross = 1000, narrowestDown = 1000;
    for (const double y : rows) {
      for (int k = c; k < end;) {
        if (!inside(-135 + 10 * k, y)) {
          ++k;
          continue;
        }
        int to = k;
        while (to < end && inside(-135 + 10 * to, y)) ++to;
        narrowestAcross = std::min(narrowestAcross, 10 * (to - k));
        k = to;
      }
    }
    for (int k = c; k < end; ++k) {
      for (int r = 0; r < 5;) {
        if (!inside(-135 + 10 * k, rows[r])) {
          ++r;
          continue;
        }
        int to = r;
        while (to < 5 && inside(-135 + 10 * k, rows[to])) ++to;
        narrowestDown = std::min(narrowestDown, 8 * (to - r));
        r = to;
      }
    }
    // 40 tall: cells in the top and the bottom row.
    bool topRow = false, bottomRow = false;
    for (int k = c; k < end; ++k) {
      topRow = topRow || inside(-135 + 10 * k, 16);
      bottomRow = bottomRow || inside(-135 + 10 * k, -16);
    }
    EXPECT_TRUE(topRow && bottomRow) << "letter " << letters;
    EXPECT_TRUE(narrowestAcross == 10 || narrowestAcross == 20) << "letter " << letters;
    EXPECT_EQ(narrowestDown, 8) << "letter " << letters;
    lastEnd = end;
    c = end;
  }
  EXPECT_EQ(letters, 4);
  // Even gaps between the letters.
  ASSERT_EQ(gaps.size(), 3u);
  EXPECT_EQ(gaps[0], gaps[1]);
  EXPECT_EQ(gaps[1], gaps[2]);
}

TEST(CaptionModel, TheSceneFillsTheTable) {
  const CaptionSegments model = CaptionModel();
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(model[i].modelA, CaptionModelTable[i][0]) << i;
    EXPECT_EQ(model[i].modelB, CaptionModelTable[i][1]) << i;
    EXPECT_EQ(model[i].modelC, CaptionModelTable[i][2]) << i;
  }
}

}  // namespace
}  // namespace zenoflux::testing
