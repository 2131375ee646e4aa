// The scroll strip: 1400 rows of 29 bytes, a message in upright capitals one
// under the other, levels 0..15 in the darkest brightness group, behind the
// stored groups of rows 157 to 160 that the strip's fade bands start from.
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
constexpr const char* Message = "THIS STRIP IS NEVER REDRAWN/IT SWAYS TO A TABLE OF SINES";
constexpr double CapHeight = 16.0;
constexpr int LetterGap = 1;   // blank rows between the letters of a word
constexpr int WordGap = 8;     // between words
constexpr int PhraseGap = 16;  // between phrases
constexpr int Oversample = 8;

// Coverage to a level. The groups' ramps are linear in the colour table, so
// the coverage is lifted a little to keep the strokes' edges full.
uint8_t Level(float coverage) {
  const double lifted = std::pow(std::clamp(coverage, 0.0f, 1.0f), 1.0 / 1.25);
  return static_cast<uint8_t>(std::lround(lifted * 15.0));
}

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
  // feet are sharp.
  constexpr int Baseline = 28;
  Coverage cell(StripWidth, 40);
  face.Draw(cell, text, x, Baseline, CapHeight, 0.0, Oversample);
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < cell.height; ++y) {
    std::vector<uint8_t> row(StripWidth, 0);
    bool inked = false;
    for (int c = 0; c < StripWidth; ++c) {
      row[c] = Level(cell.at(c, y));
      inked = inked || row[c] != 0;
    }
    if (inked && (y == 0 || y + 1 == cell.height)) throw std::runtime_error("a letter outgrows its cell");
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
  const Typeface face(HeavyFace);

  // The message as rows of levels, gaps included.
  std::vector<std::vector<uint8_t>> lines;
  const std::vector<uint8_t> blank(StripWidth, 0);
  char previous = 0;
  for (const char* p = Message; *p != 0; ++p) {
    if (*p == ' ' || *p == '/') {
      previous = *p;
      continue;
    }
    if (previous != 0) {
      const int gap = previous == '/' ? PhraseGap : previous == ' ' ? WordGap : LetterGap;
      lines.insert(lines.end(), size_t(gap), blank);
    }
    const auto letter = DrawLetter(face, *p);
    lines.insert(lines.end(), letter.begin(), letter.end());
    previous = *p;
  }
  const int room = LastLetterRow - FirstLetterRow + 1;
  if (static_cast<int>(lines.size()) > room) {
    throw std::runtime_error("the strip's message takes " + std::to_string(lines.size()) + " rows; " +
                             std::to_string(room) + " are free");
  }
  // Centred in the rows the letters may take.
  const int top = FirstLetterRow + (room - static_cast<int>(lines.size())) / 2;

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
