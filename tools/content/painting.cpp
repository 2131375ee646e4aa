// The painting under the lens (chunk 8) and its palette (chunk 9): glass,
// chrome and glazed spheres on a polished chequered floor under an evening
// sky, ray-traced in full colour and reduced to colours 0..228 by a
// quantiser, with dithering. Colour 0 is black: the scene shows it to the
// left of the sliding painting and where the lens looks past its edges.
//
// The light: a low sun in the west-south-west of the frame, a deep violet
// sky above a band of gold at the horizon, a layer of thin clouds lit from
// below. Every sphere reflects or refracts the others, the floor and the sky;
// the floor mirrors the sunset at grazing angles and carries soft shadows.
// Each pixel averages 16 rays; the chequer is filtered over each ray's
// footprint, so its squares stay clean out to the horizon.
#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/content/output.h"

namespace content {

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr int PaintingColours = 229;  // colours 0..228
constexpr int SamplesPerSide = 4;     // 16 rays a pixel
constexpr int MaxDepth = 6;
constexpr double Pi = 3.14159265358979323846;
constexpr double TileSize = 0.8;

struct Vec {
  double x = 0, y = 0, z = 0;
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
  Vec operator*(const Vec& o) const { return {x * o.x, y * o.y, z * o.z}; }
  Vec& operator+=(const Vec& o) { return *this = *this + o; }
};
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }
Vec Normalise(const Vec& a) { return a * (1.0 / Length(a)); }
Vec Mix(const Vec& a, const Vec& b, double t) { return a * (1 - t) + b * t; }
Vec Reflect(const Vec& d, const Vec& n) { return d - n * (2 * Dot(d, n)); }
double Pow5(double x) {
  const double x2 = x * x;
  return x2 * x2 * x;
}
double Smooth(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// --- the sky ------------------------------------------------------------------

const Vec SunDirection = Normalise({0.40, 0.085, 1.0});
const Vec SunLight = Vec{1.0, 0.55, 0.26} * 5.0;
constexpr double SunRadius = 0.016;  // radians; the shadows are softened a little more

// Value noise on a lattice, smoothly interpolated, and a sum of octaves.
double Lattice(int x, int y) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return double(h & 0xFFFFFF) / double(0x1000000);
}
double Noise(double x, double y) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  const double tx = x - fx, ty = y - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double a = Lattice(ix, iy), b = Lattice(ix + 1, iy), c = Lattice(ix, iy + 1),
               d = Lattice(ix + 1, iy + 1);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}
double Octaves(double x, double y, int count) {
  double sum = 0, amplitude = 0.5, total = 0;
  for (int i = 0; i < count; ++i) {
    sum += amplitude * Noise(x, y);
    total += amplitude;
    // Each octave turned a little, so the lattice never shows.
    const double nx = 1.9 * (0.8 * x - 0.6 * y) + 17.3, ny = 1.9 * (0.6 * x + 0.8 * y) - 5.1;
    x = nx;
    y = ny;
    amplitude *= 0.5;
  }
  return sum / total;
}

// The sky without clouds: gold at the horizon, rose and violet above, deep
// blue at the zenith, and the sun's glow.
Vec ClearSky(const Vec& d) {
  const double h = std::max(d.y, 0.0);
  const Vec horizon{1.25, 0.58, 0.20}, rose{0.62, 0.24, 0.30}, violet{0.16, 0.09, 0.27},
      zenith{0.02, 0.03, 0.12};
  Vec c = Mix(horizon, rose, Smooth(0.0, 0.07, h));
  c = Mix(c, violet, Smooth(0.04, 0.18, h));
  c = Mix(c, zenith, Smooth(0.10, 0.34, h));
  const double g = std::max(0.0, Dot(d, SunDirection));
  const double g2 = g * g, g4 = g2 * g2, g8 = g4 * g4, g16 = g8 * g8, g64 = g16 * g16 * g16 * g16;
  const double g80 = g64 * g16;
  const double core = g > 0.99 ? std::pow(g, 1200) : 0.0;  // below that it is under 1e-5
  c += Vec{1.0, 0.50, 0.18} * (0.45 * g8 + 0.9 * g80 + 3.0 * core);
  if (g > std::cos(SunRadius)) c = Vec{40.0, 26.0, 12.0};
  return c;
}

const Vec MoonDirection = Normalise({-0.40, 0.175, 1.0});
constexpr double MoonRadius = 0.021;

// A young moon high in the left of the frame: a crescent lit on the side
// that faces the sun, the rest of its disc faintly in earthshine.
Vec WithMoon(const Vec& d, const Vec& sky) {
  const double off = std::acos(std::min(1.0, Dot(d, MoonDirection)));
  if (off > MoonRadius) return sky;
  // The crescent: the disc less a disc moved away from the sun.
  const Vec away = Normalise(MoonDirection - SunDirection * Dot(MoonDirection, SunDirection));
  const Vec shadowCentre = Normalise(MoonDirection + away * (0.45 * MoonRadius));
  const double shadowOff = std::acos(std::min(1.0, Dot(d, shadowCentre)));
  const double lit = Smooth(0.92 * MoonRadius, 1.02 * MoonRadius, shadowOff);
  return Mix(sky + Vec{0.03, 0.03, 0.05}, Vec{1.25, 1.05, 0.80}, lit);
}

// The sky with two layers of cloud lit from below: long streaks low along
// the horizon and, higher up, bands of small cloudlets with crisp edges.
Vec Sky(const Vec& d) {
  Vec c = WithMoon(d, ClearSky(d));
  if (d.y <= 0.004) return c;
  const double t = 9.0 / d.y;  // the cloud layer lies 9 units above the eye
  const double u = d.x * t, v = d.z * t;
  // Each layer is worked out only where it can show.
  const double streaks = d.y < 0.22 ? Octaves(u * 0.035, v * 0.16, 6) : 0.0;
  const double bands = d.y > 0.04 ? Smooth(0.46, 0.62, Octaves(u * 0.02 + 3.1, v * 0.012 - 1.7, 3)) : 0.0;
  const double lets = d.y > 0.04 ? Octaves(u * 0.13, v * 0.05, 5) : 0.0;
  const double streakCover = Smooth(0.56, 0.68, streaks) * (1 - Smooth(0.10, 0.22, d.y));
  const double letCover = Smooth(0.52, 0.57, lets * (0.55 + 0.5 * bands)) * Smooth(0.04, 0.10, d.y);
  const double cover = std::max(streakCover, letCover) * Smooth(0.01, 0.05, d.y);
  if (cover <= 0) return c;
  const double g = std::max(0.0, Dot(d, SunDirection));
  // Gold near the sun, rose and lavender away from it, the thick parts a
  // little darker than their sunlit rims.
  const double lift = 0.75 * Pow5(g) + 0.25 * (1 - Smooth(0.02, 0.25, d.y));
  const Vec lit = Mix(Vec{0.62, 0.26, 0.34}, Vec{1.50, 0.66, 0.30}, lift);
  const double thick = std::max(Smooth(0.62, 0.82, streaks), Smooth(0.58, 0.72, lets));
  const Vec cloud = lit * (1.25 - 0.8 * thick);
  return Mix(c, cloud, cover * 0.92);
}

// --- the objects ------------------------------------------------------------------

enum class Finish { Chrome, Gold, Glass, Glazed };

struct Sphere {
  Vec centre;
  double radius;
  Finish finish;
  Vec colour;  // the glaze under a glazed sphere's clear coat
};

// Three large spheres, a ring of small chrome ones in front, and a few more
// further back on the floor.
std::vector<Sphere> MakeSpheres() {
  std::vector<Sphere> s = {
      {{-1.30, 1.00, 1.70}, 1.00, Finish::Chrome, {}},
      {{1.25, 0.82, 0.30}, 0.82, Finish::Glass, {}},
      {{-3.05, 0.55, -0.10}, 0.55, Finish::Gold, {}},
      {{0.10, 0.36, -1.55}, 0.36, Finish::Glazed, {0.62, 0.05, 0.04}},
      {{3.30, 0.62, 3.20}, 0.62, Finish::Glazed, {0.04, 0.10, 0.55}},
      {{-4.60, 1.10, 7.50}, 1.10, Finish::Chrome, {}},
      {{5.40, 0.90, 9.50}, 0.90, Finish::Glass, {}},
      {{1.10, 0.55, 6.50}, 0.55, Finish::Glazed, {0.05, 0.40, 0.12}},
      {{-0.70, 0.30, 4.70}, 0.30, Finish::Gold, {}},
  };
  // The ring: nine small chrome spheres around the glazed red one.
  for (int i = 0; i < 9; ++i) {
    const double a = 2 * Pi * i / 9 + 0.3;
    s.push_back({{0.10 + 0.95 * std::cos(a), 0.14, -1.55 + 0.95 * std::sin(a)}, 0.14, Finish::Chrome, {}});
  }
  // Marbles strewn over the front of the floor.
  const Vec marbles[] = {{0.55, 0.05, 0.10}, {0.05, 0.30, 0.50}, {0.60, 0.42, 0.04}, {0.35, 0.06, 0.45},
                         {0.04, 0.40, 0.36}, {0.62, 0.28, 0.05}, {0.50, 0.50, 0.52}};
  const double places[][2] = {{-2.05, -2.45}, {-1.35, -2.70}, {1.85, -2.60}, {2.45, -1.40},
                              {-0.75, -2.95}, {1.05, -2.90},  {2.90, -2.90}};
  for (int i = 0; i < 7; ++i) {
    s.push_back({{places[i][0], 0.085, places[i][1]}, 0.085, Finish::Glazed, marbles[i]});
  }
  return s;
}
const std::vector<Sphere> Spheres = MakeSpheres();

struct Hit {
  double t = 1e30;
  int sphere = -1;  // -1: the floor, -2: nothing
};

Hit Nearest(const Vec& o, const Vec& d) {
  Hit hit;
  hit.sphere = -2;
  if (d.y < 0) {
    hit.t = -o.y / d.y;
    hit.sphere = -1;
  }
  for (size_t i = 0; i < Spheres.size(); ++i) {
    const Vec oc = o - Spheres[i].centre;
    const double b = Dot(oc, d), c = Dot(oc, oc) - Spheres[i].radius * Spheres[i].radius;
    const double disc = b * b - c;
    if (disc <= 0) continue;
    const double root = std::sqrt(disc);
    double t = -b - root;
    if (t < 1e-6) t = -b + root;
    if (t > 1e-6 && t < hit.t) {
      hit.t = t;
      hit.sphere = int(i);
    }
  }
  return hit;
}

// How much of the sun a point sees past the spheres, in soft edges; glass
// lets some of it through.
double Sunlight(const Vec& p, int self) {
  double light = 1;
  for (size_t i = 0; i < Spheres.size(); ++i) {
    if (int(i) == self) continue;
    const Vec v = Spheres[i].centre - p;
    const double along = Dot(v, SunDirection);
    if (along <= 0) continue;
    const double miss = std::sqrt(std::max(0.0, Dot(v, v) - along * along)) - Spheres[i].radius;
    const double seen = Smooth(-2.5 * SunRadius, 2.5 * SunRadius, miss / along);
    light *= Spheres[i].finish == Finish::Glass ? 0.45 + 0.55 * seen : seen;
  }
  return light;
}

// The light of the sky and the floor that reaches a surface with normal n,
// less what the spheres near it hide.
Vec Ambient(const Vec& p, const Vec& n, int self) {
  const Vec fromSky = Mix(Vec{0.06, 0.04, 0.04}, Vec{0.15, 0.12, 0.30}, 0.5 + 0.5 * n.y);
  const Vec towardSun = Normalise({SunDirection.x, 0, SunDirection.z});
  const Vec glow = Vec{0.40, 0.20, 0.08} * std::max(0.0, Dot(n, towardSun));
  double open = 1;
  for (size_t i = 0; i < Spheres.size(); ++i) {
    if (int(i) == self) continue;
    const Vec v = Spheres[i].centre - p;
    const double d2 = Dot(v, v), r = Spheres[i].radius;
    const double facing = std::max(0.0, Dot(n, v) / std::sqrt(d2));
    open *= 1 - std::min(0.95, facing * r * r / d2);
  }
  return (fromSky + glow) * open;
}

// The chequer of squares `TileSize` wide, filtered over a square of side w:
// 0 on a dark square, 1 on a light one.
double Chequer(double x, double z, double w) {
  const auto integral = [](double s) {
    // Integral of the square wave that is 1 on even units.
    const double f = std::floor(s / 2);
    return f + std::clamp(s - 2 * f, 0.0, 1.0);
  };
  const double w2 = std::max(w, 1e-4);
  const double ix = (integral(x + w2 / 2) - integral(x - w2 / 2)) / w2;
  const double iz = (integral(z + w2 / 2) - integral(z - w2 / 2)) / w2;
  // Light where exactly one of the two waves is 1.
  return ix * (1 - iz) + iz * (1 - ix);
}

// Veins in the marble: threads that wander across the squares, in two
// families, a bold one and a fine one that branches off it, 0 (none) to 1
// (the middle of a thread).
double Veins(double x, double z) {
  const double warp = Octaves(x * 0.9, z * 0.9, 4);
  const double s = std::abs(std::sin((x * 0.7 + z * 1.3) * 2.1 + warp * 7.0));
  const double t = 1 - s, t4 = t * t * t * t;
  const double fineWarp = Octaves(x * 2.3 + 7.1, z * 2.3 - 3.4, 3);
  const double f = std::abs(std::sin((x * -1.6 + z * 0.9) * 3.3 + fineWarp * 9.0 + warp * 3.0));
  const double u = 1 - f, u4 = u * u * u * u;
  return std::min(1.0, t4 * t4 * t4 + 0.7 * u4 * u4 * u4 * u4);
}

// Clouding in the stone: a soft mottle of a few per cent either way.
double Mottle(double x, double z) { return 0.92 + 0.16 * Octaves(x * 3.1 + 11.0, z * 3.1 + 5.0, 4); }

// The joints between the squares: 0 in a joint, 1 on the stone, filtered
// over a square of side w (in squares) so that far joints grey out evenly.
double Joints(double x, double z, double w) {
  constexpr double Joint = 0.03;  // of a square's width
  const auto along = [&](double s) {
    const double f = s - std::floor(s);
    const double edge = std::min(f, 1 - f);  // distance to the nearest joint line
    const double reach = std::max(w, Joint) / 2;
    if (edge >= reach) return 1.0;
    return 1.0 - std::min(1.0, Joint / std::max(w, Joint)) * (1.0 - edge / reach);
  };
  return along(x) * along(z);
}

Vec Trace(const Vec& o, const Vec& d, int depth, double footprint);

// The polished floor: squares of ivory marble with dark veins and of
// near-black marble with pale gold veins, parted by thin brass joints, lit by the
// sun and the sky, with a clear mirror sheen that grows toward grazing
// angles, fading into the haze toward the horizon. The veins, the clouding
// and the joints give every part of the floor fine detail for the lens.
Vec ShadeFloor(const Vec& o, const Vec& d, double t, int depth, double footprint) {
  const Vec p = o + d * t;
  const Vec n{0, 1, 0};
  const double w = footprint * t / std::max(std::abs(d.y), 0.02);
  const double light = Chequer(p.x / TileSize, p.z / TileSize, w / TileSize);
  // The veins and the clouding fade out where a ray's footprint is wider
  // than they are.
  const double fade = 1 / (1 + 6 * w);
  const double vein = Veins(p.x, p.z) * fade;
  const double mottle = 1 + (Mottle(p.x, p.z) - 1) * fade;
  const Vec ivory = Vec{0.80, 0.74, 0.66} * ((1 - 0.7 * vein) * mottle);
  const Vec onyx =
      Mix(Vec{0.035, 0.035, 0.045} * mottle, Vec{0.30, 0.24, 0.15}, 0.8 * Veins(p.x + 3.7, p.z - 1.9) * fade);
  // The joints are thin inlays of brass, a mid tone on both kinds of square.
  const Vec albedo = Mix(Vec{0.42, 0.32, 0.16}, Mix(onyx, ivory, light),
                         Joints(p.x / TileSize, p.z / TileSize, w / TileSize));
  const Vec lit = SunLight * (std::max(0.0, SunDirection.y) * Sunlight(p, -1)) + Ambient(p, n, -1);
  const double cosine = std::max(0.0, -d.y);
  // Polished, not a mirror: the sheen takes about half of what a mirror would.
  const double fresnel = 0.55 * (0.06 + 0.94 * Pow5(1 - cosine));
  const Vec mirrored =
      depth < MaxDepth ? Trace(p + n * 1e-6, Reflect(d, n), depth + 1, footprint) : Sky(Reflect(d, n));
  const Vec c = albedo * lit * (1 - fresnel) + mirrored * fresnel;
  const double haze = 1 - std::exp(-t * 0.012);
  return Mix(c, ClearSky(Normalise({d.x, 0.002, d.z})), haze);
}

Vec ShadeSphere(const Sphere& s, int index, const Vec& o, const Vec& d, double t, int depth,
                double footprint) {
  const Vec p = o + d * t;
  Vec n = (p - s.centre) * (1.0 / s.radius);
  const double cosine = -Dot(d, n);
  const auto reflected = [&](const Vec& from) {
    return depth < MaxDepth ? Trace(from, Reflect(d, n), depth + 1, footprint) : Sky(Reflect(d, n));
  };
  switch (s.finish) {
    case Finish::Chrome:
    case Finish::Gold: {
      const Vec tint = s.finish == Finish::Chrome ? Vec{0.86, 0.87, 0.90} : Vec{1.0, 0.74, 0.33};
      const double edge = Pow5(1 - std::max(0.0, cosine));
      return reflected(p + n * 1e-6) * (tint + (Vec{1, 1, 1} - tint) * edge);
    }
    case Finish::Glazed: {
      const double fresnel = 0.04 + 0.96 * Pow5(1 - std::max(0.0, cosine));
      const double sun = std::max(0.0, Dot(n, SunDirection)) * Sunlight(p, index);
      const Vec body = s.colour * (SunLight * sun + Ambient(p, n, index));
      return body * (1 - fresnel) + reflected(p + n * 1e-6) * fresnel;
    }
    case Finish::Glass: {
      const bool entering = cosine > 0;
      const double eta = entering ? 1 / 1.5 : 1.5;
      if (!entering) n = n * -1;
      const double c = std::abs(cosine);
      const double k = 1 - eta * eta * (1 - c * c);
      const double r0 = 0.04;
      const double fresnel = k < 0 ? 1 : r0 + (1 - r0) * Pow5(1 - (entering ? c : std::sqrt(k)));
      Vec result = Vec{0, 0, 0};
      if (fresnel > 0.001) {
        result += (depth < MaxDepth ? Trace(p + n * 1e-6, Reflect(d, n), depth + 1, footprint)
                                    : Sky(Reflect(d, n))) *
                  fresnel;
      }
      if (k >= 0) {
        const Vec refracted = Normalise(d * eta + n * (eta * c - std::sqrt(k)));
        const Vec through =
            depth < MaxDepth ? Trace(p - n * 1e-6, refracted, depth + 1, footprint * 1.6) : Sky(refracted);
        // A faint blue-green body, seen over the path inside the glass.
        const Vec absorbed = entering ? Vec{1, 1, 1} : Vec{0.93, 0.98, 0.99};
        result += through * absorbed * (1 - fresnel);
      }
      return result;
    }
  }
  return {};
}

Vec Trace(const Vec& o, const Vec& d, int depth, double footprint) {
  const Hit hit = Nearest(o, d);
  if (hit.sphere == -2) return Sky(d);
  if (hit.sphere == -1) return ShadeFloor(o, d, hit.t, depth, footprint);
  return ShadeSphere(Spheres[size_t(hit.sphere)], hit.sphere, o, d, hit.t, depth, footprint);
}

// Display level 0..1 of a colour channel: a filmic curve with a toe for the
// shadows and a soft shoulder for the sun and the sky around it, then the
// display's gamma.
double Display(double v) {
  const double x = 0.95 * std::max(v, 0.0);
  const double film = std::min(1.0, x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14));
  return std::pow(film, 1 / 2.2);
}

// The full-colour painting, RGB 0..255 per channel (three bytes a pixel).
std::vector<uint8_t> Render() {
  const Vec eye{0.0, 2.05, -5.9};
  const Vec forward = Normalise(Vec{0.0, 0.55, 1.5} - eye);
  const Vec right = Normalise(Cross(Vec{0, 1, 0}, forward));
  const Vec up = Cross(forward, right);
  // A 4:3 display: the view is 62 degrees wide and three quarters as tall.
  const double halfWidth = std::tan(31.0 * Pi / 180.0), halfHeight = halfWidth * 0.75;
  const double footprint = 2 * halfWidth / Width / SamplesPerSide;
  std::vector<uint8_t> rgb(size_t(Width) * Height * 3);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      Vec sum;
      for (int sy = 0; sy < SamplesPerSide; ++sy) {
        for (int sx = 0; sx < SamplesPerSide; ++sx) {
          // Stratified: one ray in each cell of a 4 x 4 grid, jittered.
          const int cell = (y * Width + x) * 16 + sy * 4 + sx;
          const double jx = Lattice(cell, 7), jy = Lattice(cell, 11);
          const double u = ((x + (sx + jx) / SamplesPerSide) / Width * 2 - 1) * halfWidth;
          const double v = (1 - (y + (sy + jy) / SamplesPerSide) / Height * 2) * halfHeight;
          const Vec d = Normalise(forward + right * u + up * v);
          const Vec c = Trace(eye, d, 0, footprint);
          sum += Vec{Display(c.x), Display(c.y), Display(c.z)};
        }
      }
      const Vec mean = sum * (1.0 / (SamplesPerSide * SamplesPerSide));
      uint8_t* px = &rgb[(size_t(y) * Width + x) * 3];
      px[0] = uint8_t(std::lround(std::clamp(mean.x, 0.0, 1.0) * 255));
      px[1] = uint8_t(std::lround(std::clamp(mean.y, 0.0, 1.0) * 255));
      px[2] = uint8_t(std::lround(std::clamp(mean.z, 0.0, 1.0) * 255));
    }
  }
  return rgb;
}

struct Reduced {
  std::vector<uint8_t> picture;  // 64000 colour indices, 0..228
  std::vector<uint8_t> palette;  // 768 levels 0..63, colour 0 black
};

// The quantiser's palette keeps six bits a channel, so each colour is one
// the colour table shows exactly; black is held as a fixed colour and moved
// to index 0.
Reduced Quantise(const std::vector<uint8_t>& rgb) {
  // The quantiser's result must not hang on the number of processors.
  omp_set_num_threads(1);
  std::vector<uint8_t> rgba(size_t(Width) * Height * 4);
  for (size_t i = 0; i < size_t(Width) * Height; ++i) {
    for (int c = 0; c < 3; ++c) rgba[4 * i + size_t(c)] = rgb[3 * i + size_t(c)];
    rgba[4 * i + 3] = 255;
  }
  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, PaintingColours);
  liq_set_speed(attr, 1);
  liq_set_min_posterization(attr, 2);
  liq_image* image = liq_image_create_rgba(attr, rgba.data(), Width, Height, 0);
  liq_image_add_fixed_color(image, liq_color{0, 0, 0, 255});
  liq_result* result = nullptr;
  if (liq_image_quantize(image, attr, &result) != LIQ_OK)
    throw std::runtime_error("the painting cannot be quantised");
  liq_set_dithering_level(result, 1.0f);
  Reduced r;
  r.picture.resize(size_t(Width) * Height);
  liq_write_remapped_image(result, image, r.picture.data(), r.picture.size());
  const liq_palette* palette = liq_get_palette(result);
  std::vector<std::array<uint8_t, 3>> colours(palette->count);
  int black = -1;
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color c = palette->entries[i];
    colours[i] = {uint8_t(c.r >> 2), uint8_t(c.g >> 2), uint8_t(c.b >> 2)};
    if (c.r == 0 && c.g == 0 && c.b == 0 && black < 0) black = int(i);
  }
  liq_result_destroy(result);
  liq_image_destroy(image);
  liq_attr_destroy(attr);
  if (black < 0) throw std::runtime_error("the painting's palette has no black");
  // Black to index 0, the colour there to black's place.
  std::swap(colours[0], colours[size_t(black)]);
  for (uint8_t& p : r.picture) {
    if (p == 0)
      p = uint8_t(black);
    else if (p == black)
      p = 0;
  }
  r.palette.assign(768, 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    for (int c = 0; c < 3; ++c) r.palette[3 * i + size_t(c)] = colours[i][size_t(c)];
  }
  return r;
}

void WritePpm(const std::string& path, const std::vector<uint8_t>& rgb) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << Width << " " << Height << "\n255\n";
  f.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

}  // namespace

void GeneratePainting(const Output& out) {
  const std::vector<uint8_t> rgb = Render();
  const Reduced r = Quantise(rgb);
  out.WriteBinary("chunk08-painting.bin", r.picture);
  out.WriteBinary("chunk09-painting-palette.bin", r.palette);
  if (!out.previewFolder.empty()) {
    WritePpm(out.previewFolder + "/painting-full-colour.ppm", rgb);
    std::vector<uint8_t> shown(rgb.size());
    for (size_t i = 0; i < r.picture.size(); ++i) {
      for (int c = 0; c < 3; ++c) {
        const uint8_t v = r.palette[3 * r.picture[i] + size_t(c)];
        shown[3 * i + size_t(c)] = uint8_t((v << 2) | (v >> 4));
      }
    }
    WritePpm(out.previewFolder + "/painting.ppm", shown);
  }
}

}  // namespace content
