// The star sky (chunk 4): a 320x200 picture of stars in the fifteen greys
// 240..254 on the black sky 0, with a soft band of dense faint stars crossing
// it, the horizon glow 226..222 on rows 94..98 and colour 222 on row 99.
// Colour 254 is kept for the fifty brightest stars, which later fly off as
// sparkles: no other pixel of the picture takes it.
//
// The sky is lit in linear light: every star is a small Gaussian spot with a
// faint wide halo, the band adds an unresolved glow, and the sum is turned
// into display levels through a display gamma and rounded with a little
// noise, so that the faintest light breaks up into scattered faint pixels as
// it does on a real photograph of the night sky.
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
constexpr int GlowTop = 94;     // rows 94..98 hold the glow 226..222
constexpr int HorizonRow = 99;  // never shown by the grid floor scene
constexpr uint8_t Black = 0;
constexpr uint8_t FirstStar = 240;  // grey 4; colour 239 + q is grey 4q
constexpr uint8_t BrightestStar = 253;
constexpr uint8_t SparkleStar = 254;
constexpr int SparkleStarCount = 50;
constexpr double Pi = 3.14159265358979323846;
constexpr double DisplayGamma = 2.2;
// The display level of the band's glow where it is densest.
constexpr double BandGlowLevel = 2.4;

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
    const double width = 15.0 + 9.0 * Clouds(x, y, 90.0, 11);
    const double along = 0.55 + 0.45 * std::exp(-((x - 115.0) * (x - 115.0)) / (2 * 70.0 * 70.0));
    double density = along * std::exp(-(d * d) / (2 * width * width));
    // Knots and gaps in the band.
    const double knots = Clouds(x, y, 34.0, 21);
    density *= 0.25 + 1.6 * knots * knots;
    // The dark lane, ragged along its length.
    const double lane = d - 5.0 + 8.0 * (Clouds(x, y, 60.0, 31) - 0.5);
    const double laneWidth = 4.0 + 4.0 * Clouds(x, y, 40.0, 41);
    density *= 1.0 - 0.85 * std::exp(-(lane * lane) / (2 * laneWidth * laneWidth));
    return std::max(0.0, density);
  }
};

struct Star {
  double x, y;   // centre, pixels
  double flux;   // linear light of the whole star
  bool sparkle;  // one of the fifty that fly
};

// Star fluxes fall off as a power law: many faint, few bright.
double PowerLawFlux(Random& r, double faintest, double brightest, double slope) {
  const double a = std::pow(faintest, -slope), b = std::pow(brightest, -slope);
  return std::pow(a + (b - a) * r.Uniform(), -1.0 / slope);
}

bool InSky(double x, double y) {
  return x >= 0 && x < Width && y >= 0 && y < Height && !(y >= GlowTop - 0.5 && y < HorizonRow + 1.5);
}

// The fifty sparkle stars: spread over the sky, apart from each other, clear
// of the screen's edges, of the horizon and of the middle of the screen,
// where they gather, and near enough to the middle that a path can bring each
// one there in time.
std::vector<Star> PlaceSparkleStars(Random& r) {
  std::vector<Star> chosen;
  int tries = 0;
  while (int(chosen.size()) < SparkleStarCount) {
    if (++tries > 200000) throw std::runtime_error("star sky: no room for the sparkle stars");
    const double x = std::round(r.Between(18.0, 302.0));
    const double y = std::round(r.Between(16.0, 184.0));
    if (y >= 86 && y <= 106) continue;
    const double ex = (x - 160.0) / 58.0, ey = (y - 99.5) / 40.0;
    if (ex * ex + ey * ey < 1.0) continue;
    const double minimum = tries < 100000 ? 16.0 : 12.0;
    bool clear = true;
    for (const Star& s : chosen) {
      if (std::hypot(s.x - x, s.y - y) < minimum) clear = false;
    }
    if (!clear) continue;
    // Mostly modest, a few with wide glows.
    chosen.push_back(Star{x, y, PowerLawFlux(r, 0.25, 3.0, 1.3), true});
  }
  return chosen;
}

std::vector<Star> Catalogue() {
  Random r(0x5EEDFACEu);
  std::vector<Star> stars;
  // Stars of the whole sky, evenly spread.
  for (int i = 0; i < 1000; ++i) {
    stars.push_back(
        Star{r.Between(0, Width), r.Between(0, Height), PowerLawFlux(r, 0.0045, 0.9, 1.1), false});
  }
  // Stars of the band, many and faint.
  for (int placed = 0; placed < 3200;) {
    const double x = r.Between(0, Width), y = r.Between(0, Height);
    if (r.Uniform() > Band::Density(x, y)) continue;
    stars.push_back(Star{x, y, PowerLawFlux(r, 0.0035, 0.25, 1.4), false});
    ++placed;
  }
  // Two small clusters of close stars.
  const std::array<std::array<double, 3>, 2> clusters = {{{238.0, 40.0, 5.0}, {58.0, 138.0, 4.0}}};
  for (const auto& c : clusters) {
    for (int i = 0; i < 16; ++i) {
      const double a = r.Between(0, 2 * Pi), d = c[2] * std::sqrt(-2.0 * std::log(1.0 - r.Uniform() * 0.95));
      stars.push_back(
          Star{c[0] + d * std::cos(a), c[1] + d * std::sin(a), PowerLawFlux(r, 0.01, 0.25, 1.0), false});
    }
  }
  // A few bright stars that stay.
  for (int i = 0; i < 12; ++i) {
    stars.push_back(Star{r.Between(6, Width - 6), r.Between(6, Height - 6), r.Between(0.6, 1.8), false});
  }
  for (const Star& s : PlaceSparkleStars(r)) stars.push_back(s);
  return stars;
}

// Adds a star's light: a tight Gaussian core and a faint wide halo.
void Expose(std::vector<double>& light, const Star& s) {
  const double core = 0.5, halo = 1.6, haloShare = 0.05;
  const double coreNorm = 1.0 / (2 * Pi * core * core), haloNorm = haloShare / (2 * Pi * halo * halo);
  const int cx = int(std::floor(s.x)), cy = int(std::floor(s.y));
  for (int y = cy - 5; y <= cy + 5; ++y) {
    for (int x = cx - 5; x <= cx + 5; ++x) {
      if (x < 0 || x >= Width || y < 0 || y >= Height) continue;
      const double dx = x + 0.5 - s.x, dy = y + 0.5 - s.y, d2 = dx * dx + dy * dy;
      const double e = (1.0 - haloShare) * coreNorm * std::exp(-d2 / (2 * core * core)) +
                       haloNorm * std::exp(-d2 / (2 * halo * halo));
      light[size_t(y) * Width + x] += s.flux * e;
    }
  }
}

}  // namespace

std::vector<uint8_t> GenerateStarSky(const Output& out) {
  const std::vector<Star> stars = Catalogue();
  std::vector<double> light(size_t(Width) * Height, 0.0);
  for (const Star& s : stars) {
    if (!s.sparkle) Expose(light, s);
  }
  // A sparkle star sits on one pixel: its light is centred there.
  for (const Star& s : stars) {
    if (s.sparkle) Expose(light, Star{s.x + 0.5, s.y + 0.5, s.flux, true});
  }

  std::vector<uint8_t> picture(size_t(Width) * Height, Black);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const size_t i = size_t(y) * Width + x;
      // Display level 0..63, in steps of 4 per colour. Starlight is rounded
      // to the nearest colour; the band's own glow is too faint for a colour
      // of its own, so its rounding is dithered with a hash and it breaks up
      // into scattered faint pixels, as unresolved stars do.
      const double level = 63.0 * std::pow(std::min(1.0, light[i]), 1.0 / DisplayGamma);
      const int star = int(std::lround(level / 4.0));
      const int glow =
          int(std::floor(BandGlowLevel * Band::Density(x + 0.5, y + 0.5) / 4.0 + Hash(x, y, 77)));
      const int q = std::max(star, glow);
      picture[i] = q <= 0 ? Black : uint8_t(std::min(int(BrightestStar), FirstStar - 1 + q));
    }
  }
  for (const Star& s : stars) {
    if (s.sparkle) picture[size_t(s.y) * Width + size_t(s.x)] = SparkleStar;
  }
  for (int k = 0; k <= 4; ++k) std::fill_n(picture.begin() + (GlowTop + k) * Width, Width, uint8_t(226 - k));
  std::fill_n(picture.begin() + HorizonRow * Width, Width, uint8_t(222));
  for (const Star& s : stars) {
    if (s.sparkle && !InSky(s.x, s.y)) throw std::runtime_error("star sky: a sparkle star off the sky");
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
