// The dot picture (chunk 6): a planet, 31 x 19 pixels, for the dot grid and
// the explosion. Colours 1..18 are its greys (1 the brightest, shown as level
// 3.5 * (19 - c)); colour 19 is the background. Exactly 312 pixels belong to
// the figure: the explosion makes one particle of each.
//
// Shown as a grid of single dots ten pixels apart, the figure must read by
// its outline and by the steps of its greys alone, so the planet is a plain
// disc, lit hard from the left: a soft highlight high on the left, a day side
// that falls off evenly to a terminator right of the middle, and a night side
// whose edge a rim of light from behind picks out again, so that the whole
// round edge stands beside the red background dots. Faint bands of latitude
// say it is a planet and not a ball. It is a little flattened at the poles,
// as a fast-turning planet is: a round disc of 312 pixels would just touch
// the top and bottom rows and stand on a single pixel there.
//
// The planet is ray-traced with an orthographic camera; each pixel averages
// 8 x 8 rays. A mode-13h pixel is 1.2 times as tall as it is wide, so the
// planet is traced with that aspect and keeps its shape on the screen. The
// greys of the figure are colours 1..13 (levels 63 down to 21): shown as dots
// ten pixels apart, a darker dot would read as a hole beside the
// background's red.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "tools/content/output.h"

namespace content {

namespace {

constexpr int Columns = 31;
constexpr int Rows = 19;
constexpr int PixelCount = Columns * Rows;
constexpr int FigurePixels = 312;
constexpr uint8_t Background = 19;
constexpr double PixelAspect = 1.2;  // a pixel's height over its width
constexpr int Samples = 8;           // rays per pixel along each axis
constexpr double Flattening = 0.9;   // the polar radius over the equatorial one
constexpr double Pi = 3.14159265358979323846;

struct Vec {
  double x, y, z;
  Vec operator+(Vec o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(Vec o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(Vec o) const { return x * o.x + y * o.y + z * o.z; }
  double Length() const { return std::sqrt(Dot(*this)); }
  Vec Unit() const { return *this * (1.0 / Length()); }
};

// In units of one pixel's width; x to the right, y up, z toward the viewer;
// the planet's centre at the origin. The light comes from the left, a little
// from above and from in front; the rim light from behind, to the right.
const Vec Light = Vec{-0.75, 0.50, 0.45}.Unit();
const Vec RimLight = Vec{0.70, -0.25, -0.45}.Unit();
// The axis of the planet, leaning a little to the right, so that the bands
// are not parallel to the rows of the grid.
const Vec Axis = Vec{std::sin(12 * Pi / 180), std::cos(12 * Pi / 180), 0};

// The light that leaves the planet along a ray toward the viewer through the
// point (u, v) of the picture plane, in linear units, or a negative value
// where the ray misses the planet. The flattened planet is a sphere of the
// given radius stretched along y; its normals are the sphere's, squeezed back.
double Trace(double radius, double u, double v) {
  const double vs = v / Flattening;
  const double zz = radius * radius - u * u - vs * vs;
  if (zz < 0) return -1;
  const Vec normal = Vec{u, vs * Flattening, std::sqrt(zz) * Flattening}.Unit();
  const Vec toViewer{0, 0, 1};
  const double lit = std::max(0.0, normal.Dot(Light));
  // Bands of latitude: broad, faint, darker towards the poles.
  const double latitude = normal.Dot(Axis);
  const double albedo = 0.88 + 0.07 * std::cos(latitude * 10.0) - 0.14 * latitude * latitude;
  const Vec half = (Light + toViewer).Unit();
  const double shine = 0.22 * std::pow(std::max(0.0, normal.Dot(half)), 16.0);
  // A faint fill, so that the night side is not flat; a rim of light from
  // behind along the edge of the night side.
  const double fill = 0.015 * (0.5 + 0.5 * normal.Dot(Vec{0.3, -0.6, 0.7}.Unit()));
  const double edge = 1.0 - std::max(0.0, normal.Dot(toViewer));
  const double rim = 0.60 * std::pow(edge, 2.2) * std::max(0.0, normal.Dot(RimLight));
  return albedo * lit + shine + fill + rim;
}

struct Coverage {
  std::array<double, PixelCount> share{};
  std::array<double, PixelCount> light{};
};

Coverage Render(double radius) {
  Coverage c;
  for (int row = 0; row < Rows; ++row) {
    for (int column = 0; column < Columns; ++column) {
      int hits = 0;
      double sum = 0;
      for (int sy = 0; sy < Samples; ++sy) {
        for (int sx = 0; sx < Samples; ++sx) {
          const double u = column + (sx + 0.5) / Samples - Columns / 2.0;
          const double v = (Rows / 2.0 - (row + (sy + 0.5) / Samples)) * PixelAspect;
          const double l = Trace(radius, u, v);
          if (l < 0) continue;
          ++hits;
          sum += l;
        }
      }
      const size_t n = size_t(row) * Columns + size_t(column);
      c.share[n] = double(hits) / (Samples * Samples);
      c.light[n] = hits > 0 ? sum / hits : 0;
    }
  }
  return c;
}

int CountHalfCovered(const Coverage& c) {
  return int(std::count_if(c.share.begin(), c.share.end(), [](double s) { return s >= 0.5; }));
}

// The grey for a light: display levels run over the figure's range, level 21
// for no light to 63, by a power that spreads the day side's light over the
// upper greys and keeps the terminator's fall visible; colour c shows level
// 3.5 * (19 - c), so the figure takes colours 13 (darkest) to 1.
constexpr double DarkestLevel = 21.0;
constexpr long DarkestColour = 13;
uint8_t Grey(double light) {
  const double level =
      DarkestLevel + (63.0 - DarkestLevel) * std::pow(std::clamp(light, 0.0, 1.0), 1.0 / 1.3);
  return static_cast<uint8_t>(std::clamp<long>(std::lround(19.0 - level / 3.5), 1, DarkestColour));
}

std::vector<uint8_t> DotPicture() {
  // The radius at which about 312 pixels are at least half covered.
  double lo = 6.0, hi = 14.0, radius = hi;
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2;
    const int count = CountHalfCovered(Render(mid));
    if (count == FigurePixels) {
      radius = mid;
      break;
    }
    (count < FigurePixels ? lo : hi) = mid;
    radius = hi;
  }
  const Coverage c = Render(radius);
  // The figure: the 312 best covered pixels (the earlier pixel first among
  // equals).
  std::array<int, PixelCount> order{};
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return c.share[size_t(a)] > c.share[size_t(b)]; });
  std::vector<uint8_t> picture(PixelCount, Background);
  for (int k = 0; k < FigurePixels; ++k) {
    const size_t n = size_t(order[size_t(k)]);
    if (c.share[n] <= 0) throw std::runtime_error("the dot picture's planet covers fewer than 312 pixels");
    picture[n] = Grey(c.light[n]);
  }
  if (picture[0] != Background) throw std::runtime_error("the dot picture's corner is not background");
  return picture;
}

}  // namespace

void GenerateDotPicture(const Output& out) {
  const std::vector<uint8_t> picture = DotPicture();
  out.WriteBinary("chunk06-dot-picture.bin", picture);
  std::vector<uint8_t> levels(picture.size());
  for (size_t i = 0; i < picture.size(); ++i) {
    levels[i] = picture[i] == Background ? 0 : static_cast<uint8_t>(std::lround(3.5 * (19 - picture[i])));
  }
  out.Preview("dot-picture.pgm", Columns, Rows, levels, 63);
}

}  // namespace content
