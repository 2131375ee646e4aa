// The sparkle paths (chunk 5): fifty paths of 100 screen offsets, each from
// one of the fifty stars of colour 254 of the star sky to one pixel of a
// small outlined candle in the middle of the screen.
//
// The planner pairs stars and figure pixels by their direction from the
// middle, so that the sparkles close in like an iris without crossing, and
// sends each along a gentle arc (a cubic Bezier curve bowed to the same side
// for every path, which turns the gathering into a slow swirl). Along the arc
// a sparkle eases in and out: its speed rises and falls on raised-cosine
// ramps around a steady middle. A star near the middle waits before it sets
// off, so that near and far sparkles travel at like speeds and all arrive
// together. Every path moves at most 2 pixels across and 1 row down or up per
// step; the planner flattens the arc and shortens the ramps of a path that
// would be faster, and fails when a path cannot be made to fit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/content/output.h"

namespace content {

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr int PathCount = 50;
constexpr int StepCount = 100;
constexpr int MaxStepX = 2;
constexpr int MaxStepY = 1;
constexpr uint8_t SparkleStar = 254;
constexpr double Pi = 3.14159265358979323846;

struct Point {
  int x, y;
};

// The figure, columns 157..163 and rows 87..112: a lit candle. A teardrop
// flame with a point of core inside floats over the wick; the candle is a
// slim taper on a foot as wide as the figure. Drawn as an outline of single pixels, a
// slim candle reads as a candle where a broad one reads as a box.
constexpr int FigureLeft = 157;
constexpr int FigureTop = 87;
constexpr std::array<const char*, 26> Figure = {
    "...#...",  // 87, the flame's tip
    "...#...",  // 88
    "..#.#..",  // 89
    "..#.#..",  // 90
    ".#...#.",  // 91
    ".#.#.#.",  // 92, the flame's core
    "..###..",  // 93, the flame's round foot
    ".......",  // 94
    ".......",  // 95
    ".......",  // 96
    "...#...",  // 97, the wick
    ".#...#.",  // 98, the candle's top
    ".#...#.",  // 99
    ".#...#.",  // 100
    ".#...#.",  // 101
    ".#...#.",  // 102
    ".#...#.",  // 103
    ".#...#.",  // 104
    ".#...#.",  // 105
    ".#...#.",  // 106
    ".#...#.",  // 107
    ".#...#.",  // 108
    ".#...#.",  // 109
    ".#...#.",  // 110
    ".#...#.",  // 111
    "#######",  // 112, the foot
};

std::vector<Point> FigurePixels() {
  std::vector<Point> pixels;
  for (int row = 0; row < int(Figure.size()); ++row) {
    for (int column = 0; Figure[size_t(row)][column] != 0; ++column) {
      if (Figure[size_t(row)][column] == '#') pixels.push_back(Point{FigureLeft + column, FigureTop + row});
    }
  }
  if (pixels.size() != size_t(PathCount))
    throw std::runtime_error("sparkle paths: the figure needs 50 pixels");
  return pixels;
}

// Raised-cosine ramps of `ramp` (share of the time, each end) around a steady
// middle: the share of the way covered at time t, 0..1.
double Ease(double t, double ramp) {
  const double peak = 1.0 / (1.0 - ramp);
  auto up = [&](double s) { return peak * (s / 2 - ramp / (2 * Pi) * std::sin(Pi * s / ramp)); };
  if (t <= ramp) return up(t);
  if (t >= 1 - ramp) return 1.0 - up(1 - t);
  return up(ramp) + peak * (t - ramp);
}

struct Plan {
  double bow = 0;   // the arc's offset from the chord, as a share of the chord
  double ramp = 0;  // easing share of each end
  int moving = 0;   // steps in motion; the path waits on its star before
};

// The 100 positions of a path from s to e under plan p.
std::vector<Point> Trace(Point s, Point e, const Plan& p) {
  const double dx = e.x - s.x, dy = e.y - s.y;
  // The bow lies to the left of the way, the same turn for every path.
  const double nx = dy, ny = -dx;
  const double c1x = s.x + dx / 3 + p.bow * nx, c1y = s.y + dy / 3 + p.bow * ny;
  const double c2x = s.x + 2 * dx / 3 + p.bow * nx, c2y = s.y + 2 * dy / 3 + p.bow * ny;
  std::vector<Point> steps;
  const int wait = StepCount - 1 - p.moving;
  for (int i = 0; i < StepCount; ++i) {
    if (i <= wait) {
      steps.push_back(s);
      continue;
    }
    const double u = Ease(double(i - wait) / p.moving, p.ramp), v = 1 - u;
    const double x = v * v * v * s.x + 3 * v * v * u * c1x + 3 * v * u * u * c2x + u * u * u * e.x;
    const double y = v * v * v * s.y + 3 * v * v * u * c1y + 3 * v * u * u * c2y + u * u * u * e.y;
    steps.push_back(Point{int(std::lround(x)), int(std::lround(y))});
  }
  return steps;
}

// How often the moves along one axis turn back.
int Reversals(const std::vector<Point>& steps, bool alongX) {
  int last = 0, turns = 0;
  for (size_t i = 1; i < steps.size(); ++i) {
    const int d = alongX ? steps[i].x - steps[i - 1].x : steps[i].y - steps[i - 1].y;
    if (d == 0) continue;
    const int sign = d > 0 ? 1 : -1;
    if (last != 0 && sign != last) ++turns;
    last = sign;
  }
  return turns;
}

bool Fits(const std::vector<Point>& steps, Point e) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Point q = steps[i];
    if (q.x < 0 || q.x >= Width || q.y < 0 || q.y >= Height) return false;
    if (i > 0 && (std::abs(q.x - steps[i - 1].x) > MaxStepX || std::abs(q.y - steps[i - 1].y) > MaxStepY))
      return false;
  }
  const Point last = steps.back();
  // An arc turns each axis back at most once: no zigzag.
  return last.x == e.x && last.y == e.y && Reversals(steps, true) <= 1 && Reversals(steps, false) <= 1;
}

// The gentlest plan that fits: the fullest bow and ramps first, then flatter
// ones, each with the fewest moving steps from `moving` up.
bool PlanPath(Point s, Point e, int moving, std::vector<Point>& steps) {
  for (double bow : {0.16, 0.11, 0.06, 0.0}) {
    for (double ramp : {0.36, 0.3, 0.24, 0.18, 0.12}) {
      for (int m = moving; m <= StepCount - 1; ++m) {
        steps = Trace(s, e, Plan{bow, ramp, m});
        if (Fits(steps, e)) return true;
      }
    }
  }
  return false;
}

double Angle(double x, double y, double halfWidth, double halfHeight) {
  return std::atan2((y - 99.5) / halfHeight, (x - 160.0) / halfWidth);
}

double AngleGap(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2 * Pi);
  return d > Pi ? 2 * Pi - d : d;
}

}  // namespace

void GenerateSparklePaths(const Output& out, const std::vector<uint8_t>& starPicture) {
  if (starPicture.size() != size_t(Width) * Height)
    throw std::runtime_error("sparkle paths: no star picture");
  // The path starts: every pixel of colour 254, in screen order.
  std::vector<Point> stars;
  for (int i = 0; i < Width * Height; ++i) {
    if (starPicture[size_t(i)] == SparkleStar) stars.push_back(Point{i % Width, i / Width});
  }
  if (stars.size() != size_t(PathCount)) {
    throw std::runtime_error("sparkle paths: the sky has " + std::to_string(stars.size()) +
                             " stars of colour 254, not 50");
  }
  const std::vector<Point> figure = FigurePixels();

  // Stars and figure pixels in order of their direction from the middle, each
  // set scaled to its own size; star j goes to figure pixel j + shift.
  std::vector<int> starOrder(PathCount), figureOrder(PathCount);
  std::iota(starOrder.begin(), starOrder.end(), 0);
  std::iota(figureOrder.begin(), figureOrder.end(), 0);
  auto starAngle = [&](int j) { return Angle(stars[size_t(j)].x, stars[size_t(j)].y, 160.0, 100.0); };
  auto figureAngle = [&](int j) { return Angle(figure[size_t(j)].x, figure[size_t(j)].y, 3.5, 13.0); };
  std::sort(starOrder.begin(), starOrder.end(), [&](int a, int b) { return starAngle(a) < starAngle(b); });
  std::sort(figureOrder.begin(), figureOrder.end(),
            [&](int a, int b) { return figureAngle(a) < figureAngle(b); });
  std::vector<std::pair<double, int>> shifts;
  for (int shift = 0; shift < PathCount; ++shift) {
    double cost = 0;
    for (int j = 0; j < PathCount; ++j) {
      const double g = AngleGap(starAngle(starOrder[size_t(j)]),
                                figureAngle(figureOrder[size_t((j + shift) % PathCount)]));
      cost += g * g;
    }
    shifts.push_back({cost, shift});
  }
  std::sort(shifts.begin(), shifts.end());

  double farthest = 0;
  for (const Point& s : stars) farthest = std::max(farthest, std::hypot(s.x - 160.0, s.y - 99.5));

  std::vector<std::vector<Point>> paths;
  for (const auto& candidate : shifts) {
    paths.assign(PathCount, {});
    bool all = true;
    for (int j = 0; j < PathCount && all; ++j) {
      const int star = starOrder[size_t(j)];
      const Point s = stars[size_t(star)];
      const Point e = figure[size_t(figureOrder[size_t((j + candidate.second) % PathCount)])];
      const double distance = std::hypot(double(e.x - s.x), double(e.y - s.y));
      const int moving = int(std::lround((StepCount - 1) * (0.55 + 0.45 * distance / farthest)));
      all = PlanPath(s, e, std::min(moving, StepCount - 1), paths[size_t(star)]);
    }
    if (all) break;
    paths.clear();
  }
  if (paths.empty())
    throw std::runtime_error("sparkle paths: no pairing of stars and figure pixels lets every path fit");

  std::vector<uint8_t> table;
  table.reserve(PathCount * StepCount * 2);
  for (const auto& path : paths) {
    for (const Point& q : path) {
      const uint16_t offset = uint16_t(q.y * Width + q.x);
      table.push_back(uint8_t(offset & 0xFF));
      table.push_back(uint8_t(offset >> 8));
    }
  }
  out.WriteBinary("chunk05-sparkle-paths.bin", table);

  // The trails on the sky, brighter toward their ends, for people to look at.
  std::vector<uint8_t> trails(size_t(Width) * Height, 0);
  for (size_t i = 0; i < trails.size(); ++i)
    trails[i] = starPicture[i] >= 240 ? uint8_t(starPicture[i] - 239) : 0;
  for (const auto& path : paths) {
    for (int s = 0; s < StepCount; ++s) {
      uint8_t& p = trails[size_t(path[size_t(s)].y) * Width + size_t(path[size_t(s)].x)];
      p = std::max(p, uint8_t(20 + s * 43 / (StepCount - 1)));
    }
  }
  out.Preview("sparkle-paths.pgm", Width, Height, trails, 63);
}

}  // namespace content
