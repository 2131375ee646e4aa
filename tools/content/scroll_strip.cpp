// The scroll strip: 1400 rows of 29 bytes, a message in upright capitals one
// under the other, levels 0..15 in the darkest brightness group, behind the
// stored groups of rows 157 to 160 that the strip's fade bands start from.
// The sixteen levels are light: each letter is a raised shape with a bevel
// round its face, lit from the upper left, so that its lit edges shine, its
// face is a steady mid level and its far edges fall into shade.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "tools/content/lettering.h"
#include "tools/content/output.h"

namespace content {

namespace {

constexpr int StripWidth = 29;
constexpr int StripRows = 1400;
constexpr int FirstLetterRow = 161;
constexpr int LastLetterRow = 1039;
constexpr int FirstColumn = 1;
constexpr int LastColumn = 27;
constexpr uint8_t DarkestGroup = 64;

// The message, read from the top down; '/' ends a phrase.
constexpr const char* Message = "RISING ONE ROW EACH FRAME/SWAYING TO A TABLE OF SINES";
constexpr double CapHeight = 16.0;
constexpr int LetterGap = 1;   // blank rows between the letters of a word
constexpr int WordGap = 8;     // between words
constexpr int PhraseGap = 16;  // between phrases
constexpr int Oversample = 8;

// The bevel and the light, in pixels of the strip.
constexpr double BevelWidth = 1.5;
constexpr double LightX = -0.55, LightY = -0.62, LightZ = 0.56;  // toward the light; y grows downward
constexpr double Ambient = 0.12;
constexpr double Diffuse = 1.02;

// Distance in fine cells from every inked cell to the nearest empty one
// (two passes of a chamfer with steps 1 and the square root of 2).
std::vector<float> InsideDistance(const std::vector<uint8_t>& ink, int width, int height) {
  constexpr float Far = 1e6f, Diagonal = 1.41421356f;
  std::vector<float> d(ink.size());
  for (size_t i = 0; i < ink.size(); ++i) d[i] = ink[i] ? Far : 0.0f;
  auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : d[size_t(y) * width + x];
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float& v = d[size_t(y) * width + x];
      if (v == 0.0f) continue;
      v = std::min(
          {v, at(x - 1, y) + 1, at(x, y - 1) + 1, at(x - 1, y - 1) + Diagonal, at(x + 1, y - 1) + Diagonal});
    }
  }
  for (int y = height - 1; y >= 0; --y) {
    for (int x = width - 1; x >= 0; --x) {
      float& v = d[size_t(y) * width + x];
      if (v == 0.0f) continue;
      v = std::min(
          {v, at(x + 1, y) + 1, at(x, y + 1) + 1, at(x + 1, y + 1) + Diagonal, at(x - 1, y + 1) + Diagonal});
    }
  }
  return d;
}

// The light a letter's fine cells send back: the face is a plateau, the bevel
// a slope from the edge up to it, shaded by the angle to the light.
std::vector<float> Shade(const Coverage& fine, int oversample) {
  const int w = fine.width, h = fine.height;
  std::vector<uint8_t> ink(fine.value.size());
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = fine.value[i] >= 0.5f ? 1 : 0;
  const std::vector<float> distance = InsideDistance(ink, w, h);
  const double bevel = BevelWidth * oversample;
  std::vector<float> height(distance.size());
  for (size_t i = 0; i < height.size(); ++i) {
    const double t = std::min(1.0, distance[i] / bevel);
    height[i] = static_cast<float>(t * (2.0 - t));  // a rounded bevel: steep at the edge, level at the face
  }
  const double norm = std::sqrt(LightX * LightX + LightY * LightY + LightZ * LightZ);
  std::vector<float> light(height.size(), 0.0f);
  auto hAt = [&](int x, int y) {
    return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : height[size_t(y) * w + x];
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (fine.value[size_t(y) * w + x] <= 0.0f) continue;
      // The slope across the bevel, in heights per pixel: a bevel rises by a
      // bevel's width over its width, so it leans at 45 degrees at the edge.
      const double sx = (hAt(x + 1, y) - hAt(x - 1, y)) / 2.0 * bevel;
      const double sy = (hAt(x, y + 1) - hAt(x, y - 1)) / 2.0 * bevel;
      const double nx = -sx, ny = -sy, nz = 1.0;
      const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
      const double lambert = std::max(0.0, (nx * LightX + ny * LightY + nz * LightZ) / (n * norm));
      light[size_t(y) * w + x] = static_cast<float>(Ambient + Diffuse * lambert);
    }
  }
  return light;
}

// Light to a level; the groups' ramps are linear in the colour table.
uint8_t Level(double light) { return static_cast<uint8_t>(std::lround(std::clamp(light, 0.0, 1.0) * 15.0)); }

// One letter: its rows of levels, 29 wide, from its first inked row to its
// last, the ink centred on columns 1..27.
std::vector<std::vector<uint8_t>> DrawLetter(const Typeface& face, char letter) {
  const std::string text(1, letter);
  // Where the ink lies, measured on a fine canvas at the oversampled size.
  constexpr int FinePen = 8 * Oversample;
  Coverage fine(StripWidth * 2 * Oversample, 32 * Oversample);
  face.Draw(fine, text, FinePen, 24 * Oversample, CapHeight * Oversample, 0.0, 1);
  int inkLeft = fine.width, inkRight = -1;
  for (int y = 0; y < fine.height; ++y) {
    for (int x = 0; x < fine.width; ++x) {
      if (fine.at(x, y) > 0.0f) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x + 1);
      }
    }
  }
  if (inkRight < 0) throw std::runtime_error(std::string("no ink in the letter ") + letter);
  const double middle = (FirstColumn + LastColumn + 1) / 2.0;
  const double centred = middle - (inkLeft + inkRight - 2.0 * FinePen) / (2.0 * Oversample);
  // The left edge of the ink on a pixel boundary, so that upright stems are
  // sharp; the letter stays within half a pixel of the middle.
  const double left = centred + (inkLeft - FinePen) / double(Oversample);
  const double x = centred + (std::round(left) - left);

  // The letter itself, its baseline on a row boundary so that flat tops and
  // feet are sharp, set large on a fine canvas, shaded, and each pixel given
  // the mean light of its cells.
  constexpr int Baseline = 28;
  constexpr int CellRows = 40;
  Coverage fineCell(StripWidth * Oversample, CellRows * Oversample);
  face.Draw(fineCell, text, x * Oversample, Baseline * Oversample, CapHeight * Oversample, 0.0, 1);
  const std::vector<float> light = Shade(fineCell, Oversample);
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < CellRows; ++y) {
    std::vector<uint8_t> row(StripWidth, 0);
    bool inked = false;
    for (int c = 0; c < StripWidth; ++c) {
      double sum = 0;
      for (int dy = 0; dy < Oversample; ++dy) {
        for (int dx = 0; dx < Oversample; ++dx) {
          const size_t i = size_t(y * Oversample + dy) * fineCell.width + size_t(c * Oversample + dx);
          sum += fineCell.value[i] * light[i];
        }
      }
      row[c] = Level(sum / (Oversample * Oversample));
      inked = inked || row[c] != 0;
    }
    if (inked && (y == 0 || y + 1 == CellRows)) throw std::runtime_error("a letter outgrows its cell");
    if (inked && (row[0] != 0 || row[StripWidth - 1] != 0)) {
      throw std::runtime_error(std::string("the letter ") + letter + " reaches the strip's border");
    }
    if (inked || !rows.empty()) rows.push_back(row);
  }
  while (!rows.empty() &&
         std::all_of(rows.back().begin(), rows.back().end(), [](uint8_t v) { return v == 0; }))
    rows.pop_back();
  return rows;
}

}  // namespace

void GenerateScrollStrip(const Output& out) {
  const Typeface face(TitleFace);

  // The message's letters, and the gap of blank rows before each.
  std::vector<std::vector<std::vector<uint8_t>>> letters;
  std::vector<int> gaps;
  std::vector<char> gapKind;
  char previous = 0;
  for (const char* p = Message; *p != 0; ++p) {
    if (*p == ' ' || *p == '/') {
      previous = *p;
      continue;
    }
    gapKind.push_back(previous);
    gaps.push_back(previous == 0 ? 0 : previous == '/' ? PhraseGap : previous == ' ' ? WordGap : LetterGap);
    letters.push_back(DrawLetter(face, *p));
    previous = *p;
  }
  // The message fills the rows the letters may take, from the first to the
  // last, so that a letter comes into the window in the scene's first frame
  // and the last one leaves it in the last frames: the rows to spare widen
  // the gaps between words, twice as much between phrases.
  const int room = LastLetterRow - FirstLetterRow + 1;
  int used = 0, shares = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    used += gaps[i] + static_cast<int>(letters[i].size());
    shares += gapKind[i] == ' ' ? 1 : gapKind[i] == '/' ? 2 : 0;
  }
  if (used > room) {
    throw std::runtime_error("the strip's message takes " + std::to_string(used) + " rows; " +
                             std::to_string(room) + " are free");
  }
  const int spare = room - used;
  int given = 0, sharesSoFar = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    sharesSoFar += gapKind[i] == ' ' ? 1 : gapKind[i] == '/' ? 2 : 0;
    const int upTo = shares == 0 ? 0 : spare * sharesSoFar / shares;
    gaps[i] += upTo - given;
    given = upTo;
  }
  std::vector<std::vector<uint8_t>> lines;
  const std::vector<uint8_t> blank(StripWidth, 0);
  for (size_t i = 0; i < letters.size(); ++i) {
    lines.insert(lines.end(), size_t(gaps[i]), blank);
    lines.insert(lines.end(), letters[i].begin(), letters[i].end());
  }
  const int top = FirstLetterRow;

  std::vector<uint8_t> levels(size_t(StripWidth) * StripRows, 0);
  for (size_t r = 0; r < lines.size(); ++r) {
    std::copy(lines[r].begin(), lines[r].end(), levels.begin() + (top + static_cast<long>(r)) * StripWidth);
  }
  out.Preview("scroll_strip.pgm", StripWidth, StripRows, levels, 15);

  // The stored groups: rows 0..156 are 0; rows 157..160 step from group 1 to
  // group 4, their first byte one group behind; from row 161 on, group 4.
  std::vector<uint8_t> strip(size_t(StripWidth) * StripRows, 0);
  for (int g = 1; g <= 4; ++g) {
    const int row = 156 + g;
    strip[size_t(row) * StripWidth] = static_cast<uint8_t>(16 * (g - 1));
    for (int c = 1; c < StripWidth; ++c) strip[size_t(row) * StripWidth + c] = static_cast<uint8_t>(16 * g);
  }
  for (size_t i = size_t(FirstLetterRow) * StripWidth; i < strip.size(); ++i) {
    strip[i] = static_cast<uint8_t>(DarkestGroup + levels[i]);
  }
  out.WriteBinary("chunk01-scroll-strip.bin", strip);
}

}  // namespace content
