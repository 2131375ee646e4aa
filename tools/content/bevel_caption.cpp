// The caption of the palette waves, the show's name ZENOFLUX in chiselled
// block letters on one line. Every stroke is a convex bar whose roof rises from each of its
// edges at the same slope to a ridge; a letter is the union of its bars, and
// where bars meet, the higher roof shows, so that the joins form the valleys
// of a real chiselled surface. All edges run across, down or at 45 degrees,
// so every face looks one of the eight ways the picture's indices name:
//   2 + m      a face whose outward direction is m * 45 degrees counter-
//              clockwise from the right (m = 0..7);
//   10..23     a pixel on the seam of two faces, for the pairs that meet
//              along slanted lines;
//   24..27     an outline pixel half covered by a slanted face;
//   0          the background.
// Edges lie on whole pixel lines and 45-degree edges, hips and valleys
// through pixel corners, so the pixels they cut are cut in exact halves.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/content/output.h"

namespace content {

namespace {

constexpr int Width = 320;
constexpr int Height = 200;

constexpr int LetterHeight = 44;
constexpr int Stroke = 10;       // bars across and down
constexpr int SlantStroke = 14;  // 45-degree bars, measured along x - y or x + y (9.9 wide)
constexpr int LetterGap = 4;
// Where a slanted bar meets a bar across or down at a sharp angle, the sharp
// corner is filled by a small triangle (an ink trap) this many pixels deep,
// a facet of its own that faces the way of the step it leaves, so that the
// faces meet along straight seams across, down or at 45 degrees, never along
// a ragged line between faces that have no seam colour of their own.
constexpr int Trap = 4;
constexpr int Samples = 8;  // each pixel is sampled on an 8 x 8 grid

constexpr uint8_t Background = 0;
constexpr uint8_t FirstFace = 2;

// The outward directions, m * 45 degrees counter-clockwise from the right,
// as (a, b) with y pointing down the screen.
constexpr int DirA[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int DirB[8] = {0, -1, -1, -1, 0, 1, 1, 1};
// 1 / |(a, b)|: distances from an edge come out in pixels.
constexpr double Diagonal = 0.70710678118654752440;
constexpr double InverseLength[8] = {1, Diagonal, 1, Diagonal, 1, Diagonal, 1, Diagonal};

// One edge of a bar: the bar lies where a * x + b * y <= c for the edge's
// direction (a, b).
// An edge that only bounds the bar and takes no part in its roof is a clip.
struct Edge {
  int m;
  int c;
  bool roof = true;
};
Edge Clip(Edge e) {
  e.roof = false;
  return e;
}
// The edges by the way they face; the bar lies on the side of each where
Edge Right(int at) { return {0, at}; }      // x <= at
Edge UpRight(int at) { return {1, at}; }    // x - y <= at
Edge Top(int at) { return {2, -at}; }       // y >= at
Edge UpLeft(int at) { return {3, -at}; }    // x + y >= at
Edge Left(int at) { return {4, -at}; }      // x >= at
Edge DownLeft(int at) { return {5, -at}; }  // x - y >= at
Edge Bottom(int at) { return {6, at}; }     // y <= at
Edge DownRight(int at) { return {7, at}; }  // x + y <= at

// A convex bar. Bars reach out to the letter's outline wherever they join
// another bar, so that no end of a bar shows inside the letter.
using Bar = std::vector<Edge>;

struct Letter {
  int width;
  std::vector<Bar> bars;
  int bearing = 0;  // added to the gap on either side of the letter
};

Bar Box(int left, int top, int right, int bottom) {
  return {Left(left), Top(top), Right(right), Bottom(bottom)};
}

constexpr int H = LetterHeight;
constexpr int S = Stroke;

constexpr int SS = SlantStroke;
constexpr int HalfSlant = SlantStroke / 2;

Letter LetterE() {
  const int w = 28, bar = (H - S) / 2;
  return {w, {Box(0, 0, S, H), Box(0, 0, w, S), Box(0, bar, w - 3, bar + S), Box(0, H - S, w, H)}};
}

Letter LetterF() {
  const int w = 28, bar = (H - S) / 2;
  return {w, {Box(0, 0, S, H), Box(0, 0, w, S), Box(0, bar, w - 4, bar + S)}};
}

Letter LetterL() {
  const int w = 26;
  return {w, {Box(0, 0, S, H), Box(0, H - S, w, H)}};
}

// Two bars and a bar falling to the left between them, from the top bar's
// right end to the bottom bar's left end, with an ink trap in each of its
// two sharp corners.
Letter LetterZ() {
  const int w = 34;
  const int ridge = w / 2 + H / 2;  // x + y along the slanted bar's ridge
  const int upper = ridge - HalfSlant, lower = ridge + HalfSlant;
  const int topStep = upper - S - Trap, bottomStep = lower - (H - S) + Trap;  // x of the traps' steps
  return {w,
          {Box(0, 0, w, S),
           Box(0, H - S, w, H),
           {Left(0), Top(0), Right(w), Bottom(H), UpLeft(upper), DownRight(lower)},
           {Clip(Top(S)), Left(topStep), Clip(DownRight(upper))},
           {Clip(Bottom(H - S)), Right(bottomStep), Clip(UpLeft(lower))}}};
}

// Two stems and a bar falling to the right between them through the letter's
// centre, from high on the left stem to low on the right one, with an ink trap
// in each of its two sharp corners. The slanted bar stops at the stems' inner
// edges: each stem keeps its whole roof from top to foot, and the bar meets
// it along a straight seam down the stem's edge. (Let into the stem, the
// bar's roof would cross the stem's inner face along a line steeper than 45
// degrees, which the pixels can only draw in steps.)
Letter LetterN() {
  const int w = 38;
  const int ridge = w / 2 - H / 2;  // x - y along the slanted bar's ridge
  const int upper = ridge + HalfSlant, lower = ridge - HalfSlant;
  return {w,
          {Box(0, 0, S, H),
           Box(w - S, 0, w, H),
           {Left(0), Top(0), Right(w), Bottom(H), UpRight(upper), DownLeft(lower), Clip(Left(S)),
            Clip(Right(w - S))},
           {Clip(Left(S)), Bottom(S - lower + Trap), Clip(UpRight(lower))},
           {Clip(Right(w - S)), Top(w - S - upper - Trap), Clip(DownLeft(upper))}}};
}

// A bar clipped by the cuts of its letter's corners.
Bar Clipped(Bar bar, const Bar& cuts) {
  bar.insert(bar.end(), cuts.begin(), cuts.end());
  return bar;
}

// A ring of four bars whose corners are cut at 45 degrees, inside and out.
Letter LetterO() {
  const int w = 36, cut = 12;
  const int tl = cut, tr = w - cut, br = w + H - cut, bl = cut - H;  // x + y, x - y, x + y, x - y of the cuts
  const Bar cuts = {UpLeft(tl), UpRight(tr), DownRight(br), DownLeft(bl)};
  return {
      w,
      {Clipped(Box(0, 0, w, S), cuts), Clipped(Box(w - S, 0, w, H), cuts), Clipped(Box(0, H - S, w, H), cuts),
       Clipped(Box(0, 0, S, H), cuts), Clipped({Left(0), Top(0), DownRight(tl + SS)}, cuts),
       Clipped({Top(0), Right(w), DownLeft(tr - SS)}, cuts),
       Clipped({Right(w), Bottom(H), UpLeft(br - SS)}, cuts),
       Clipped({Left(0), Bottom(H), UpRight(bl + SS)}, cuts)}};
}

// Two stems on a bar whose lower corners are cut at 45 degrees, inside and out.
Letter LetterU() {
  const int w = 34, cut = 8;
  const int br = w + H - cut, bl = cut - H;
  const Bar cuts = {DownRight(br), DownLeft(bl)};
  return {w,
          {Clipped(Box(0, 0, S, H), cuts), Clipped(Box(w - S, 0, w, H), cuts),
           Clipped(Box(0, H - S, w, H), cuts), Clipped({Right(w), Bottom(H), UpLeft(br - SS)}, cuts),
           Clipped({Left(0), Bottom(H), UpRight(bl + SS)}, cuts)}};
}

// Two slanted bars crossing in the letter's centre, cut off square by its box.
Letter LetterX() {
  const int w = H;
  const int falling = w / 2 - H / 2, rising = w / 2 + H / 2;
  return {
      w,
      {{Left(0), Top(0), Right(w), Bottom(H), UpRight(falling + HalfSlant), DownLeft(falling - HalfSlant)},
       {Left(0), Top(0), Right(w), Bottom(H), UpLeft(rising - HalfSlant), DownRight(rising + HalfSlant)}}};
}

// A letter set on the screen: its bars moved to (left, top).
struct Placed {
  int left, top, width;
  std::vector<Bar> bars;
};

Placed Place(const Letter& letter, int left, int top) {
  Placed p{left, top, letter.width, letter.bars};
  for (Bar& bar : p.bars) {
    for (Edge& e : bar) e.c += DirA[e.m] * left + DirB[e.m] * top;
  }
  return p;
}

// The caption: a line of letters centred across the screen with its top at
// `top`.
void SetLine(std::vector<Placed>& caption, const std::vector<Letter>& letters, int top) {
  const auto gap = [&](size_t i) { return LetterGap + letters[i - 1].bearing + letters[i].bearing; };
  int width = letters[0].width;
  for (size_t i = 1; i < letters.size(); ++i) width += gap(i) + letters[i].width;
  int x = (Width - width) / 2;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) x += letters[i - 1].width + gap(i);
    caption.push_back(Place(letters[i], x, top));
  }
}

std::vector<Placed> Caption() {
  std::vector<Placed> caption;
  SetLine(caption, {LetterZ(), LetterE(), LetterN(), LetterO(), LetterF(), LetterL(), LetterU(), LetterX()},
          (Height - H) / 2);
  return caption;
}

// The face under point (x, y), -1 for the background: of the bars there, the
// one whose roof stands highest, and of its edges the nearest.
int FaceAt(const std::vector<Placed>& caption, double x, double y) {
  double best = -1.0;
  int face = -1;
  for (const Placed& letter : caption) {
    if (x < letter.left || x > letter.left + letter.width || y < letter.top || y > letter.top + H) continue;
    for (const Bar& bar : letter.bars) {
      double height = 1e9;
      int nearest = -1;
      bool inside = true;
      for (const Edge& e : bar) {
        const double d = (e.c - (DirA[e.m] * x + DirB[e.m] * y)) * InverseLength[e.m];
        inside = inside && d >= 0;
        if (e.roof && d < height) height = d, nearest = e.m;
      }
      if (inside && height > best) best = height, face = nearest;
    }
  }
  return face;
}

// The seam index of two faces, 0 where the pair has none (faces that meet
// only along lines across or down, or never meet in these letters).
uint8_t SeamIndex(int m1, int m2) {
  const int lo = std::min(m1, m2), hi = std::max(m1, m2);
  if (hi - lo == 1) return static_cast<uint8_t>(10 + lo);  // neighbours: 10..16
  if (lo == 0 && hi == 7) return 17;
  if (lo == 0 && hi == 2) return 18;
  if (lo == 2 && hi == 4) return 19;
  if (lo == 4 && hi == 6) return 20;
  if (lo == 0 && hi == 6) return 21;
  if (lo == 1 && hi == 5) return 22;
  if (lo == 3 && hi == 7) return 23;
  return 0;
}

bool Slanted(int m) { return m % 2 == 1; }
uint8_t HalfBright(int m) { return static_cast<uint8_t>(24 + m / 2); }  // 24 up-right .. 27 down-right

// The index of one pixel from how its samples fall.
uint8_t Classify(const std::array<int, 9>& count) {
  constexpr int All = Samples * Samples;
  const int background = count[8];
  int m1 = -1, m2 = -1;
  for (int m = 0; m < 8; ++m) {
    if (count[size_t(m)] == 0) continue;
    if (m1 < 0 || count[size_t(m)] > count[size_t(m1)]) {
      m2 = m1;
      m1 = m;
    } else if (m2 < 0 || count[size_t(m)] > count[size_t(m2)]) {
      m2 = m;
    }
  }
  if (4 * background > 3 * All || m1 < 0) return Background;
  if (4 * background >= All) {
    // An outline pixel: half bright beside a slanted face; beside a face
    // across or down (only where edges meet) whichever covers more.
    if (Slanted(m1)) return HalfBright(m1);
    return 2 * background >= All ? Background : static_cast<uint8_t>(FirstFace + m1);
  }
  const int faces = All - background;
  if (m2 >= 0 && 4 * count[size_t(m2)] >= faces && SeamIndex(m1, m2) != 0) return SeamIndex(m1, m2);
  return static_cast<uint8_t>(FirstFace + m1);
}

}  // namespace

void GenerateBevelCaption(const Output& out) {
  const std::vector<Placed> caption = Caption();
  std::vector<uint8_t> picture(size_t(Width) * Height, Background);
  for (const Placed& letter : caption) {
    if (letter.left < 8 || letter.left + letter.width > Width - 8 || letter.top < 8 ||
        letter.top + H > Height - 8)
      throw std::runtime_error("the bevel caption does not fit the screen");
    for (int py = letter.top; py < letter.top + H; ++py) {
      for (int px = letter.left; px < letter.left + letter.width; ++px) {
        std::array<int, 9> count{};
        for (int sy = 0; sy < Samples; ++sy) {
          for (int sx = 0; sx < Samples; ++sx) {
            // Sample points off every pixel line and every 45-degree line
            // through pixel corners: no sample lies on an edge.
            const double x = px + (sx + 0.75) / Samples, y = py + (sy + 0.5) / Samples;
            const int face = FaceAt(caption, x, y);
            ++count[size_t(face < 0 ? 8 : face)];
          }
        }
        picture[size_t(py) * Width + px] = Classify(count);
      }
    }
  }
  out.WriteBinary("chunk10-bevel-caption.bin", picture);

  // For people: the caption lit from the upper left.
  std::vector<uint8_t> lit(picture.size());
  const auto level = [](int m) {
    return 32.0 + 31.0 * std::cos((m * 45.0 - 135.0) * std::numbers::pi / 180.0);
  };
  for (size_t i = 0; i < picture.size(); ++i) {
    const int c = picture[i];
    double v = 0;
    if (c >= 2 && c <= 9) v = level(c - 2);
    if (c >= 24) v = level(2 * (c - 24) + 1) / 2;
    if (c >= 10 && c <= 23) {
      for (int a = 0; a < 8; ++a) {
        for (int b = a + 1; b < 8; ++b) {
          if (SeamIndex(a, b) == c) v = (level(a) + level(b)) / 2;
        }
      }
    }
    lit[i] = static_cast<uint8_t>(std::lround(v));
  }
  out.Preview("bevel-caption.pgm", Width, Height, lit, 63);
}

}  // namespace content
