// The star sky (chunk 4): a 320x200 picture of stars in the fifteen greys
// 240..254 on the black sky 0, with the horizon glow 226..222 on rows 94..98.
// Colour 254 is kept for the fifty stars that later fly off as sparkles: no
// other pixel of the picture takes it.
//
// Every star is resolved: a single pixel, or for the brighter ones a core
// with a faint rim, and for the brightest few short rays. They are scattered
// by a density that gathers them into a soft band crossing the sky from the
// lower left to the upper right, broken into knots and split by a ragged
// dark lane, and that thins toward the horizon as a real sky does in the
// haze. The glow rows hold faint stars too, a few a row, so that with the
// glow switched off the sky runs on through them without a seam.
// Their brightness spreads over all the greys, many faint and few bright,
// and the fifty sparkle stars are bright stars of the same field, more of
// them where the band is dense.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tools/content/output.h"

namespace content {

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr int GlowTop = 94;  // rows 94..98 hold the glow 226..222
constexpr int GlowRows = 5;
constexpr double SeamMiddle = 96.5;  // the middle of the rows the glow takes, black in the sparkle scene
constexpr uint8_t Black = 0;
constexpr uint8_t FirstStar = 240;  // grey 4; colour 239 + q is grey 4q
constexpr int BrightestLevel = 14;  // colour 253, grey 56
constexpr uint8_t SparkleStar = 254;
constexpr int SparkleStarCount = 50;
constexpr double Pi = 3.14159265358979323846;

// A small deterministic generator (splitmix64): the same sky on every run.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Between(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

 private:
  uint64_t state_;
};

// A hash of a lattice point to [0, 1).
double Hash(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return double(h) / 4294967296.0;
}

// Smooth value noise in [0, 1), features about `scale` pixels across.
double ValueNoise(double x, double y, double scale, uint32_t seed) {
  const double fx = x / scale, fy = y / scale;
  const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
  const double tx = fx - ix, ty = fy - iy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Three octaves of value noise, in [0, 1).
double Clouds(double x, double y, double scale, uint32_t seed) {
  return (4 * ValueNoise(x, y, scale, seed) + 2 * ValueNoise(x, y, scale / 2, seed + 1) +
          ValueNoise(x, y, scale / 4, seed + 2)) /
         7.0;
}

// The band of the sky: a gentle arc from the lower left to the upper right.
// Across it the density falls off as a Gaussian whose width and strength
// drift along its length; a dark lane runs a little off its middle.
struct Band {
  // Signed distance of (x, y) from the band's middle line, in pixels.
  static double Across(double x, double y) {
    const double middle = 168.0 - 0.62 * x + 0.0011 * (x - 170.0) * (x - 170.0);
    return (y - middle) * 0.85;  // the line falls at about 32 degrees
  }
  // Relative density of stars and glow, 0 to about 1.
  static double Density(double x, double y) {
    const double d = Across(x, y);
    const double width = 18.0 + 12.0 * Clouds(x, y, 90.0, 11);
    const double along = 0.55 + 0.45 * std::exp(-((x - 115.0) * (x - 115.0)) / (2 * 70.0 * 70.0));
    double density = along * std::exp(-(d * d) / (2 * width * width));
    // Knots and gaps in the band.
    const double knots = Clouds(x, y, 34.0, 21);
    density *= 0.25 + 1.6 * knots * knots;
    // The dark lane, ragged along its length.
    const double lane = d - 3.0 + 10.0 * (Clouds(x, y, 60.0, 31) - 0.5);
    const double laneWidth = 6.0 + 4.0 * Clouds(x, y, 40.0, 41);
    density *= 1.0 - 0.95 * std::exp(-(lane * lane) / (2 * laneWidth * laneWidth));
    return std::max(0.0, density);
  }
};

// How densely stars stand at (x, y), 0 to about 1.3: a thin field over the
// whole sky, the band, and a thinning toward the horizon's seam.
double StarDensity(double x, double y) {
  const double seam = (y - SeamMiddle) / 9.0;
  const double horizon = 1.0 - 0.6 * std::exp(-seam * seam);
  return (0.045 + 1.25 * Band::Density(x, y)) * horizon;
}

// A star's level (1..BrightestLevel, colour 239 + level, grey 4 * level):
// many faint and few bright, but every grey in use, so that a fade that
// lowers the greys one step a frame thins the sky out over many frames.
int StarLevel(Random& r) {
  const double u = r.Uniform();
  // A geometric fall of 0.8 a level, from level 1 to 13.
  const double fall = 0.8;
  const double top = 1.0 - std::pow(fall, 13.0);
  return std::min(13, 1 + static_cast<int>(std::floor(std::log(1.0 - u * top) / std::log(fall))));
}

struct Sky {
  std::vector<int> level = std::vector<int>(size_t(Width) * Height, 0);
  std::vector<uint8_t> core = std::vector<uint8_t>(size_t(Width) * Height, 0);  // a star's own pixel
  bool Free(int x, int y, int clearance) const {
    for (int dy = -clearance; dy <= clearance; ++dy) {
      for (int dx = -clearance; dx <= clearance; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= Width || py >= Height) continue;
        if (level[size_t(py) * Width + px] != 0) return false;
      }
    }
    return true;
  }
  void Light(int x, int y, int q) {
    if (x < 0 || y < 0 || x >= Width || y >= Height || q <= 0) return;
    int& l = level[size_t(y) * Width + x];
    l = std::max(l, q);
  }
  // A star: its core, for a brighter star a rim on the four sides and the
  // corners, for the brightest short rays along the rows and columns.
  void Star(int x, int y, int q) {
    Light(x, y, q);
    core[size_t(y) * Width + x] = 1;
    if (q >= 9) {
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) Light(x + dx, y + dy, q / 4);
    }
    if (q >= 12) {
      for (const auto& [dx, dy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) Light(x + dx, y + dy, q / 6);
      for (const auto& [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) Light(x + dx, y + dy, q / 5);
    }
    if (q >= 13) {
      for (const auto& [dx, dy] : {std::pair{3, 0}, {-3, 0}, {0, 3}, {0, -3}}) Light(x + dx, y + dy, 1);
    }
  }
};

bool OnGlow(int y) { return y >= GlowTop && y < GlowTop + GlowRows; }

// The fifty sparkle stars: bright stars of the field, where the density puts
// them, apart from each other, clear of the screen's edges, of the horizon
// and of the middle of the screen, where they gather.
std::vector<std::pair<int, int>> PlaceSparkleStars(Random& r, const Sky& sky) {
  std::vector<std::pair<int, int>> chosen;
  for (int tries = 0; int(chosen.size()) < SparkleStarCount; ++tries) {
    if (tries > 400000) throw std::runtime_error("star sky: no room for the sparkle stars");
    const int x = static_cast<int>(r.Between(14.0, 306.0));
    const int y = static_cast<int>(r.Between(10.0, 190.0));
    if (y >= 88 && y <= 105) continue;
    const double ex = (x - 160.0) / 58.0, ey = (y - 99.5) / 40.0;
    if (ex * ex + ey * ey < 1.0) continue;
    if (r.Uniform() * 1.3 > StarDensity(x + 0.5, y + 0.5)) continue;
    const double minimum = tries < 200000 ? 11.0 : 8.0;
    bool clear = sky.Free(x, y, 3);
    for (const auto& [cx, cy] : chosen) {
      if (std::hypot(double(cx - x), double(cy - y)) < minimum) clear = false;
    }
    if (clear) chosen.push_back({x, y});
  }
  return chosen;
}

}  // namespace

std::vector<uint8_t> GenerateStarSky(const Output& out) {
  Random r(0x5EEDFACEu);
  Sky sky;
  // The brightest stars that stay, placed first so that nothing crowds them.
  for (int placed = 0, tries = 0; placed < 14 && tries < 100000; ++tries) {
    const int x = static_cast<int>(r.Between(8, Width - 8)), y = static_cast<int>(r.Between(6, Height - 6));
    if (std::abs(y - SeamMiddle) < 12 || !sky.Free(x, y, 4)) continue;
    sky.Star(x, y, placed < 5 ? BrightestLevel : 11 + placed % 3);
    ++placed;
  }
  // The fifty sparkle stars, with rims of their own.
  const std::vector<std::pair<int, int>> sparkles = PlaceSparkleStars(r, sky);
  for (const auto& [x, y] : sparkles) {
    const int rim = 1 + static_cast<int>(r.Uniform() * 4.0);  // some glow more than others
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) sky.Light(x + dx, y + dy, rim);
    sky.core[size_t(y) * Width + x] = 1;
  }
  // The field and the band, scattered by the density, every star clear of
  // the others so that each stands resolved.
  for (int placed = 0, tries = 0; placed < 2600 && tries < 4000000; ++tries) {
    const int x = static_cast<int>(r.Between(0, Width)), y = static_cast<int>(r.Between(0, Height));
    if (OnGlow(y) || r.Uniform() * 1.3 > StarDensity(x + 0.5, y + 0.5)) continue;
    const int q = StarLevel(r);
    if (!sky.Free(x, y, q >= 9 ? 2 : 1)) continue;
    sky.Star(x, y, q);
    ++placed;
  }

  std::vector<uint8_t> picture(size_t(Width) * Height, Black);
  for (size_t i = 0; i < picture.size(); ++i) {
    const int q = std::min(sky.level[i], BrightestLevel);
    if (q > 0) picture[i] = static_cast<uint8_t>(FirstStar - 1 + q);
  }
  for (const auto& [x, y] : sparkles) picture[size_t(y) * Width + size_t(x)] = SparkleStar;
  for (int k = 0; k < GlowRows; ++k)
    std::fill_n(picture.begin() + (GlowTop + k) * Width, Width, uint8_t(226 - k));
  // Faint stars in the glow rows, fewer toward the horizon, each a single
  // pixel a little brighter than the glow around it (12 to 20 grey).
  for (int k = 0; k < GlowRows; ++k) {
    const int y = GlowTop + k;
    for (int placed = 0, tries = 0; placed < 14 - 2 * k && tries < 10000; ++tries) {
      const int x = static_cast<int>(r.Between(0, Width));
      if (r.Uniform() * 1.3 > 0.2 + StarDensity(x + 0.5, y + 0.5)) continue;
      if (!sky.Free(x, y, 2)) continue;
      sky.Light(x, y, 3 + static_cast<int>(r.Uniform() * 3.0));
      picture[size_t(y) * Width + size_t(x)] =
          static_cast<uint8_t>(FirstStar - 1 + sky.level[size_t(y) * Width + x]);
      ++placed;
    }
  }
  for (const auto& [x, y] : sparkles) {
    if (OnGlow(y)) throw std::runtime_error("star sky: a sparkle star on the glow");
  }

  out.WriteBinary("chunk04-star-picture.bin", picture);
  std::vector<uint8_t> levels(picture.size());
  for (size_t i = 0; i < picture.size(); ++i) {
    const uint8_t c = picture[i];
    levels[i] = c >= FirstStar ? uint8_t(4 * (c - 239)) : (c >= 222 && c <= 226) ? uint8_t(5 * (227 - c)) : 0;
  }
  out.Preview("star-picture.pgm", Width, Height, levels, 63);
  return picture;
}

}  // namespace content
