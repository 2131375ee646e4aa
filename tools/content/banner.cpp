// The title banner that crosses the grid floor: the show's name in the heavy
// title face, each letter filled from the bright end of the red ramp, lit
// from above: colour 228 (the brightest red) on its top two rows, one step
// darker every two rows down to colour 232, and ringed by a one-pixel outline
// in colour 227. The letters stand on rows 4..13 and their outline on rows
// 3..14, in the middle of the banner's 17 rows; they are set with the font's kerning and then
// moved apart where needed, so that a black pixel always parts one letter's
// outline from the next. The last two columns stay empty: the scene writes
// floor pixels into them while the banner moves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/content/lettering.h"
#include "tools/content/output.h"

namespace content {

namespace {

constexpr int BannerWidth = 99;
constexpr int BannerHeight = 17;
constexpr int UsableWidth = 97;  // columns 97 and 98 are the scene's margin
constexpr const char* BannerText = "ZENOFLUX";
// Capitals stand on rows 4 to 13, in colours 228 (55, 0, 0) to 232 (35, 0, 0).
constexpr double CapHeight = 10.0;
constexpr double Baseline = 14.0;
constexpr double Tracking = 1.0;
constexpr int Fine = 8;  // the letters are shaped on a grid eight times finer

constexpr uint8_t Background = 0;
constexpr uint8_t OutlineColour = 227;
constexpr uint8_t Brightest = 228;  // (55, 0, 0); the ramp runs down to 239, black
constexpr uint8_t RampEnd = 239;
constexpr int FirstLetterRow = 4;

// The fill colour of a banner row: 228 on rows 4 and 5, one step darker
// every two rows, 232 on rows 12 and 13.
uint8_t FillColour(int row) {
  const int c = Brightest + std::max(0, row - FirstLetterRow) / 2;
  return static_cast<uint8_t>(std::min(c, int(RampEnd)));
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

// One letter as banner pixels: its fill (at least half covered) and its
// outline (the empty pixels beside the fill, and those mostly under the
// letter grown by one pixel), with its left end at x = Margin.
constexpr int Margin = 2;
constexpr int LetterWidth = 24;
struct Letter {
  std::vector<uint8_t> fill, outline;  // LetterWidth x BannerHeight
  bool Inked(int x, int y) const {
    if (x < 0 || y < 0 || x >= LetterWidth || y >= BannerHeight) return false;
    return fill[size_t(y) * LetterWidth + x] || outline[size_t(y) * LetterWidth + x];
  }
};

Letter DrawLetter(const Typeface& face, char c) {
  const int fineWidth = LetterWidth * Fine, fineHeight = BannerHeight * Fine;
  Coverage fine(fineWidth, fineHeight);
  face.Draw(fine, std::string(1, c), Margin * Fine, Baseline * Fine, CapHeight * Fine, 0.0, 1);
  std::vector<uint8_t> mask(fine.value.size());
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = fine.value[i] >= 0.5f ? 1 : 0;
  const std::vector<uint8_t> ring = Grow(mask, fineWidth, fineHeight, Fine);
  Letter l;
  l.fill.assign(size_t(LetterWidth) * BannerHeight, 0);
  l.outline.assign(l.fill.size(), 0);
  for (int y = 0; y < BannerHeight; ++y) {
    for (int x = 0; x < LetterWidth; ++x)
      l.fill[size_t(y) * LetterWidth + x] = Share(mask, fineWidth, x, y) >= 0.5;
  }
  auto filled = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < LetterWidth && y < BannerHeight && l.fill[size_t(y) * LetterWidth + x];
  };
  for (int y = 0; y < BannerHeight; ++y) {
    for (int x = 0; x < LetterWidth; ++x) {
      if (filled(x, y)) continue;
      const bool beside = filled(x - 1, y) || filled(x + 1, y) || filled(x, y - 1) || filled(x, y + 1);
      if (beside || Share(ring, fineWidth, x, y) >= 0.5) l.outline[size_t(y) * LetterWidth + x] = 1;
    }
  }
  if (std::any_of(l.outline.begin(), l.outline.begin() + LetterWidth, [](uint8_t v) { return v != 0; }))
    throw std::runtime_error("a banner letter reaches the banner's top");
  return l;
}

std::vector<uint8_t> DrawBanner() {
  const Typeface face(TitleFace);
  const std::string text = BannerText;
  const std::vector<double> pens = face.Pens(text, CapHeight, Tracking);
  if (pens.size() != text.size()) throw std::runtime_error("the banner's letters do not shape one by one");
  std::vector<Letter> letters;
  for (char c : text) letters.push_back(DrawLetter(face, c));
  // Each letter at its kerned place, moved right while it would come within
  // a pixel of the letters before it.
  std::vector<int> at;
  const auto clear = [&](size_t i, int x) {
    for (size_t j = 0; j < i; ++j) {
      const int shift = x - at[j];
      for (int y = 0; y < BannerHeight; ++y) {
        for (int u = 0; u < LetterWidth; ++u) {
          if (!letters[i].Inked(u, y)) continue;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int du = -1; du <= 1; ++du) {
              if (letters[j].Inked(u + shift + du, y + dy)) return false;
            }
          }
        }
      }
    }
    return true;
  };
  for (size_t i = 0; i < letters.size(); ++i) {
    int x = static_cast<int>(std::lround(pens[i]));
    if (i > 0) x = std::max(x, at[i - 1]);
    while (!clear(i, x)) ++x;
    at.push_back(x);
  }
  // The ink's extent, to centre it on the usable columns.
  int left = BannerWidth * 4, right = -BannerWidth * 4;
  for (size_t i = 0; i < letters.size(); ++i) {
    for (int y = 0; y < BannerHeight; ++y) {
      for (int u = 0; u < LetterWidth; ++u) {
        if (!letters[i].Inked(u, y)) continue;
        left = std::min(left, at[i] + u), right = std::max(right, at[i] + u);
      }
    }
  }
  // A black column on either side of the ink.
  if (right - left + 1 > UsableWidth - 2)
    throw std::runtime_error("the banner text is wider than the banner");
  const int shift = (UsableWidth - (right - left + 1)) / 2 - left;

  std::vector<uint8_t> banner(size_t(BannerWidth) * BannerHeight, Background);
  for (size_t i = 0; i < letters.size(); ++i) {
    for (int y = 0; y < BannerHeight; ++y) {
      for (int u = 0; u < LetterWidth; ++u) {
        const int x = at[i] + u + shift;
        const size_t k = size_t(y) * LetterWidth + u;
        if (letters[i].fill[k]) banner[size_t(y) * BannerWidth + x] = FillColour(y);
        if (letters[i].outline[k]) banner[size_t(y) * BannerWidth + x] = OutlineColour;
      }
    }
  }
  for (int y = 0; y < BannerHeight; ++y) {
    if (banner[size_t(y) * BannerWidth] != Background ||
        banner[size_t(y) * BannerWidth + UsableWidth - 1] != Background) {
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
    levels[i] = c == OutlineColour ? 63 : c >= Brightest ? static_cast<uint8_t>(5 * (RampEnd - c)) : 0;
  }
  out.Preview("title-banner.pgm", BannerWidth, BannerHeight, levels, 63);
}

}  // namespace content
