// The dot picture (chunk 6): a ringed planet, 31 x 19 pixels, for the dot
// grid and the explosion. Colours 1..18 are its greys (1 the brightest, shown
// as level 3.5 * (19 - c)); colour 19 is the background. Exactly 312 pixels
// belong to the figure: the explosion makes one particle of each.
//
// The planet is ray-traced with an orthographic camera: a sphere lit from
// the upper left, with a soft highlight, faint bands of latitude, the shadow
// of its ring across it and a rim of light from behind on its night side, so
// that its whole round edge reads beside the bright red background dots; the ring, tilted towards the viewer,
// passes in front of the sphere below its middle and behind it above, and carries the sphere's shadow on its
// far side. Each pixel averages 8 x 8 rays. A mode-13h pixel is 1.2 times as tall as it is wide, so the
// planet is traced with that aspect and looks round on the screen. The greys of the figure are colours 1..13
// (levels 63 down to 21): shown as dots ten pixels apart, a darker dot would read as a hole beside the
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
constexpr double Pi = 3.14159265358979323846;
constexpr double DisplayGamma = 2.2;

struct Vec {
  double x, y, z;
  Vec operator+(Vec o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(Vec o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(Vec o) const { return x * o.x + y * o.y + z * o.z; }
  double Length() const { return std::sqrt(Dot(*this)); }
  Vec Unit() const { return *this * (1.0 / Length()); }
};

// The scene, in units of one pixel's width; x to the right, y up, z toward
// the viewer; the planet's centre at the origin.
struct Planet {
  double radius;     // of the sphere
  double ringInner;  // radii of the ring
  double ringOuter;
  Vec ringNormal;  // the ring's plane passes through the centre
  Vec light;       // toward the light
};

// The sphere is 7.6 pixels in radius (it spans about 13 of the 19 rows); the
// ring reaches 15 pixels out, into the outermost columns but one, and its
// inner edge keeps a gap of 0.28 of the sphere's radius.
constexpr double SphereRadius = 7.6;
constexpr double RingReach = 15.0;

// The ring's plane is tipped `tilt` degrees towards the viewer and rolled 9
// degrees, so that it climbs from the lower left to the upper right.
Planet MakePlanet(double tilt) {
  const double t = tilt * Pi / 180, roll = 9.0 * Pi / 180;
  const Vec tipped{0, std::cos(t), std::sin(t)};
  const Vec normal{tipped.x * std::cos(roll) - tipped.y * std::sin(roll),
                   tipped.x * std::sin(roll) + tipped.y * std::cos(roll), tipped.z};
  return Planet{SphereRadius, 1.28 * SphereRadius, RingReach, normal.Unit(), Vec{-0.50, 0.55, 0.67}.Unit()};
}

// Toward the rim light: from behind the planet, to the lower right.
const Vec RimLight = Vec{0.62, -0.55, -0.2}.Unit();

// The nearest forward hit of a ray with the sphere, or a negative value.
double HitSphere(const Planet& p, Vec from, Vec dir) {
  const double b = from.Dot(dir);
  const double c = from.Dot(from) - p.radius * p.radius;
  const double disc = b * b - c;
  if (disc < 0) return -1;
  const double s = std::sqrt(disc);
  if (-b - s > 1e-9) return -b - s;
  if (-b + s > 1e-9) return -b + s;
  return -1;
}

// Where a ray meets the ring's plane inside the ring, or a negative value;
// `across` is then the place across the ring, 0 at its inner edge and 1 at
// its outer edge.
double HitRing(const Planet& p, Vec from, Vec dir, double& across) {
  const double d = p.ringNormal.Dot(dir);
  if (std::abs(d) < 1e-9) return -1;
  const double t = -p.ringNormal.Dot(from) / d;
  if (t <= 1e-9) return -1;
  const double r = (from + dir * t).Length();
  across = (r - p.ringInner) / (p.ringOuter - p.ringInner);
  return (across >= 0 && across <= 1) ? t : -1;
}

// How much light the ring's material reflects at `across`: a dark, thin
// band inside, then a bright broad band, a narrow dark division and a
// dimmer outer band.
double RingAlbedo(double across) {
  if (across < 0.28) return 0.07;
  if (across < 0.62) return 0.50;
  if (across < 0.72) return 0.08;
  return 0.34;
}

// The light that leaves the first surface a ray meets, in linear units, or
// a negative value where the ray misses the planet.
double Trace(const Planet& p, Vec from, Vec dir) {
  double across = 0;
  const double ts = HitSphere(p, from, dir);
  const double tr = HitRing(p, from, dir, across);
  const Vec toViewer = dir * -1.0;
  if (ts > 0 && (tr < 0 || ts < tr)) {
    const Vec at = from + dir * ts;
    const Vec normal = at.Unit();
    double lit = std::max(0.0, normal.Dot(p.light));
    double ringAcross = 0;
    if (lit > 0 && HitRing(p, at + normal * 1e-6, p.light, ringAcross) > 0) lit *= 0.18;
    // Faint bands of latitude, darker towards the poles.
    const double latitude = normal.Dot(p.ringNormal);
    const double albedo = 0.86 + 0.07 * std::cos(latitude * 9.0) - 0.12 * latitude * latitude;
    const Vec half = (p.light + toViewer).Unit();
    const double shine = lit > 0.05 ? 0.32 * std::pow(std::max(0.0, normal.Dot(half)), 24.0) : 0.0;
    // Light thrown back by the ring's lit face onto the night side.
    const double bounce = 0.012 * std::max(0.0, normal.Dot(p.ringNormal * -1.0)) + 0.008;
    // A rim of light from behind and to the lower right, along the edge of
    // the night side.
    const double edge = 1.0 - std::max(0.0, normal.Dot(toViewer));
    const double rim = 0.55 * std::pow(edge, 2.5) * std::max(0.0, normal.Dot(RimLight));
    return albedo * lit + shine + bounce + rim;
  }
  if (tr > 0) {
    const Vec at = from + dir * tr;
    double lit = std::abs(p.ringNormal.Dot(p.light));
    if (HitSphere(p, at, p.light) > 0) lit *= 0.10;
    return RingAlbedo(across) * (0.10 + 0.90 * lit) + 0.006;
  }
  return -1;
}

// Per pixel: the share of its rays that meet the planet and the mean light
// of those rays.
struct Coverage {
  std::array<double, PixelCount> share{};
  std::array<double, PixelCount> light{};
};

Coverage Render(const Planet& p) {
  Coverage c;
  const Vec dir{0, 0, -1};
  for (int row = 0; row < Rows; ++row) {
    for (int column = 0; column < Columns; ++column) {
      int hits = 0;
      double sum = 0;
      for (int sy = 0; sy < Samples; ++sy) {
        for (int sx = 0; sx < Samples; ++sx) {
          const double u = column + (sx + 0.5) / Samples - Columns / 2.0;
          const double v = (Rows / 2.0 - (row + (sy + 0.5) / Samples)) * PixelAspect;
          const double l = Trace(p, Vec{u, v, 100}, dir);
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

// The grey for a light: display levels follow the screen's gamma over the
// figure's range, level 21 for no light to 63; colour c shows level
// 3.5 * (19 - c), so the figure takes colours 13 (darkest) to 1.
constexpr double DarkestLevel = 21.0;
constexpr long DarkestColour = 13;
uint8_t Grey(double light) {
  const double level =
      DarkestLevel + (63.0 - DarkestLevel) * std::pow(std::clamp(light, 0.0, 1.0), 1.0 / DisplayGamma);
  return static_cast<uint8_t>(std::clamp<long>(std::lround(19.0 - level / 3.5), 1, DarkestColour));
}

std::vector<uint8_t> DotPicture() {
  // The tilt of the ring at which about 312 pixels are at least half
  // covered: the more it faces the viewer, the more it covers.
  double lo = 10.0, hi = 60.0, tilt = hi;
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2;
    const int count = CountHalfCovered(Render(MakePlanet(mid)));
    if (count == FigurePixels) {
      tilt = mid;
      break;
    }
    (count < FigurePixels ? lo : hi) = mid;
    tilt = hi;
  }
  const Coverage c = Render(MakePlanet(tilt));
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
