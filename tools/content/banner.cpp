// The title banner that crosses the grid floor: the show's name in the heavy
// title face, each letter filled with a red ramp that brightens from its top
// (colour 239, black) to its foot (colour 228) and ringed by a one-pixel
// outline in colour 227. The last two columns stay empty: the scene writes
// floor pixels into them while the banner moves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tools/content/lettering.h"
#include "tools/content/output.h"

namespace content {

namespace {

constexpr int BannerWidth = 99;
constexpr int BannerHeight = 17;
constexpr int UsableWidth = 97;  // columns 97 and 98 are the scene's margin
constexpr const char* BannerText = "ZENOFLUX";
// Capitals stand on rows 4 to 15: the twelve rows of the red ramp.
constexpr double CapHeight = 12.0;
constexpr double Baseline = 16.0;
constexpr double Tracking = 0.0;
constexpr int Fine = 8;  // the letters are shaped on a grid eight times finer

constexpr uint8_t Background = 0;
constexpr uint8_t OutlineColour = 227;
constexpr uint8_t RampBottom = 228;  // brightest red, banner row 15
constexpr uint8_t RampTop = 239;     // black, banner row 4
constexpr int RampFirstRow = 4;

// The fill colour of a banner row: 239 on row 4, one step brighter per row,
// 228 on row 15.
uint8_t FillColour(int row) {
  const int c = RampTop - (row - RampFirstRow);
  return static_cast<uint8_t>(std::clamp(c, int(RampBottom), int(RampTop)));
}

// A fine-grid mask grown by a disc of `radius` fine cells.
std::vector<uint8_t> Grow(const std::vector<uint8_t>& mask, int width, int height, int radius) {
  std::vector<uint8_t> grown(mask.size(), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!mask[size_t(y) * width + x]) continue;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          if (dx * dx + dy * dy > radius * radius) continue;
          const int gx = x + dx, gy = y + dy;
          if (gx >= 0 && gy >= 0 && gx < width && gy < height) grown[size_t(gy) * width + gx] = 1;
        }
      }
    }
  }
  return grown;
}

// The share of the fine cells under banner pixel (x, y) that are set.
double Share(const std::vector<uint8_t>& mask, int fineWidth, int x, int y) {
  int set = 0;
  for (int dy = 0; dy < Fine; ++dy) {
    for (int dx = 0; dx < Fine; ++dx) set += mask[size_t(y * Fine + dy) * fineWidth + x * Fine + dx];
  }
  return double(set) / (Fine * Fine);
}

// The letters on the fine grid with their left end at `left` (banner pixels),
// cut at half coverage.
std::vector<uint8_t> Letters(const Typeface& face, double left) {
  Coverage fine(BannerWidth * Fine, BannerHeight * Fine);
  face.Draw(fine, BannerText, left * Fine, Baseline * Fine, CapHeight * Fine, Tracking * Fine, 1);
  std::vector<uint8_t> letters(fine.value.size());
  for (size_t i = 0; i < letters.size(); ++i) letters[i] = fine.value[i] >= 0.5f ? 1 : 0;
  return letters;
}

std::vector<uint8_t> DrawBanner() {
  const Typeface face(TitleFace);
  const int fineWidth = BannerWidth * Fine, fineHeight = BannerHeight * Fine;
  // Set once to find the ink, then again with the ink centred on the usable
  // columns.
  const std::vector<uint8_t> trial = Letters(face, 0.0);
  int inkLeft = fineWidth, inkRight = -1;
  for (int y = 0; y < fineHeight; ++y) {
    for (int x = 0; x < fineWidth; ++x) {
      if (trial[size_t(y) * fineWidth + x]) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
    }
  }
  if (inkRight < 0) throw std::runtime_error("the banner text has no ink");
  const double inkWidth = double(inkRight + 1 - inkLeft) / Fine;
  // Room for the outline and a clear pixel on either side.
  if (inkWidth + 4.0 > UsableWidth) throw std::runtime_error("the banner text is wider than the banner");
  const double left = (UsableWidth - inkWidth) / 2.0 - double(inkLeft) / Fine;
  const std::vector<uint8_t> letters = Letters(face, left);
  // The outline: the letters grown by one banner pixel.
  const std::vector<uint8_t> ring = Grow(letters, fineWidth, fineHeight, Fine);

  std::vector<uint8_t> banner(size_t(BannerWidth) * BannerHeight, Background);
  auto at = [&](int x, int y) -> uint8_t& { return banner[size_t(y) * BannerWidth + x]; };
  for (int y = 0; y < BannerHeight; ++y) {
    for (int x = 0; x < UsableWidth; ++x) {
      if (Share(letters, fineWidth, x, y) >= 0.5) at(x, y) = FillColour(y);
    }
  }
  // A filled pixel never borders the background directly: every empty pixel
  // beside a filled one, and every pixel mostly under the grown letters,
  // belongs to the outline.
  for (int y = 0; y < BannerHeight; ++y) {
    for (int x = 0; x < UsableWidth; ++x) {
      if (at(x, y) != Background) continue;
      bool besideFill = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((dx == 0) == (dy == 0)) continue;  // the four direct neighbours
          if (nx < 0 || ny < 0 || nx >= BannerWidth || ny >= BannerHeight) continue;
          const uint8_t n = at(nx, ny);
          if (n >= RampBottom && n <= RampTop) besideFill = true;
        }
      }
      if (besideFill || Share(ring, fineWidth, x, y) >= 0.5) at(x, y) = OutlineColour;
    }
  }
  for (int y = 0; y < BannerHeight; ++y) {
    if (at(0, y) != Background || at(UsableWidth - 1, y) != Background) {
      throw std::runtime_error("the banner lettering touches the banner's edge");
    }
  }
  return banner;
}

}  // namespace

void GenerateTitleBanner(const Output& out) {
  const std::vector<uint8_t> banner = DrawBanner();
  out.WriteBinary("chunk03-title-banner.bin", banner);
  // The preview shows the red level of the fill and full white for the outline.
  std::vector<uint8_t> levels(banner.size());
  for (size_t i = 0; i < banner.size(); ++i) {
    const uint8_t c = banner[i];
    levels[i] = c == OutlineColour ? 63 : c >= RampBottom ? static_cast<uint8_t>(5 * (RampTop - c)) : 0;
  }
  out.Preview("title-banner.pgm", BannerWidth, BannerHeight, levels, 63);
}

}  // namespace content
