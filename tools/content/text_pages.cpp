// The end scroller's three text pages: 640 x 200 pixels at 4 bits (the low
// nibble of a byte the left pixel), ten text lines of 20 rows each, set in the
// show's typeface and anti-aliased in the greys 0..5 and 7. Value 6 is never
// used: in the 16-colour mode it shows colour-table entry 20, which the scene
// leaves at the colour the BIOS gave it.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "tools/content/lettering.h"
#include "tools/content/output.h"

namespace content {

namespace {

constexpr int PageWidth = 640;
constexpr int LineRows = 20;
constexpr int LinesPerPage = 10;
constexpr int PageCount = 3;
constexpr int Margin = 32;  // no ink this close to the left or right edge
constexpr int Oversample = 8;

enum class Style { Blank, Heading, Body, Closing };

struct Line {
  Style style;
  const char* text;
};

// The closing text, read from the top down: ten lines a page. The last line
// of the third page comes up alone and stays on the screen while it fades.
constexpr std::array<Line, PageCount* LinesPerPage> Text = {{
    {Style::Heading, "TWELVE SCENES, ONE THREAD"},
    {Style::Body, "The show runs from top to bottom with no main loop:"},
    {Style::Body, "each scene counts its own frames, and one frame is"},
    {Style::Body, "one wait for the vertical retrace of the display."},
    {Style::Blank, ""},
    {Style::Heading, "A FLOOR DRAWN ONCE"},
    {Style::Body, "The grid floor was drawn once. From then on only"},
    {Style::Body, "its 221 colours moved, turning through a small table,"},
    {Style::Body, "and the eye saw a floor gliding on under the stars."},
    {Style::Blank, ""},

    {Style::Heading, "A LENS MADE OF NUMBERS"},
    {Style::Body, "Each frame the lens was built anew from the painting:"},
    {Style::Body, "2475 pixels fetched through a table of offsets that"},
    {Style::Body, "doubles what lies under the centre of the glass."},
    {Style::Blank, ""},
    {Style::Heading, "LIGHT IN THE COLOUR TABLE"},
    {Style::Body, "The bevelled letters were copied to the screen once."},
    {Style::Body, "In every frame after that, 27 colours were computed"},
    {Style::Body, "to carry a circling light across the letters\u2019 faces."},
    {Style::Blank, ""},

    {Style::Heading, "PAGES ON A RING"},
    {Style::Body, "These lines never move in display memory. As they"},
    {Style::Body, "scroll, each frame moves the start address down a row"},
    {Style::Body, "and writes one new row just below the screen, in six"},
    {Style::Body, "greys on black: a seventh would show as brown."},
    {Style::Blank, ""},
    {Style::Body, "Every picture you saw was made by a program."},
    {Style::Body, "Thank you for watching."},
    {Style::Blank, ""},
    {Style::Closing, "THE END"},
}};

// How a style is set: face, size, spacing, baseline row and the grey of its
// full ink.
struct Setting {
  const char* face;
  double capHeight;
  double tracking;
  int baseline;
  uint8_t ink;
};

Setting SettingOf(Style style) {
  switch (style) {
    case Style::Heading: return {HeavyFace, 12.0, 1.8, 15, 7};
    case Style::Closing: return {TitleFace, 16.0, 3.0, 18, 7};
    default: return {TextFace, 12.0, 0.2, 15, 5};
  }
}

// The grey a pixel value shows: entry i is (9i, 9i, 9i).
constexpr int Grey(int value) { return 9 * value; }

// Coverage to a pixel value: the ink's grey scaled by the coverage (lifted a
// little, since the colour table is linear in level and the edges would
// otherwise look thin), taken to the nearest grey the pages may use.
uint8_t Level(float coverage, uint8_t ink) {
  const double lifted = std::pow(std::clamp(double(coverage), 0.0, 1.0), 1.0 / 1.3);
  const double grey = lifted * Grey(ink);
  uint8_t best = 0;
  for (uint8_t v : {0, 1, 2, 3, 4, 5, 7}) {
    if (std::abs(Grey(v) - grey) < std::abs(Grey(best) - grey)) best = v;
  }
  return best;
}

// The columns [left, right) that hold ink, or left > right when none do.
void InkColumns(const Coverage& c, int& left, int& right) {
  left = c.width;
  right = -1;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      if (c.at(x, y) > 0.0f) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
    }
  }
}

// One text line as pixel values, its ink centred on the page.
std::vector<uint8_t> SetLine(const Line& line) {
  std::vector<uint8_t> values(size_t(PageWidth) * LineRows, 0);
  if (line.style == Style::Blank) return values;
  const Setting s = SettingOf(line.style);
  const Typeface face(s.face);
  const std::string text = line.text;
  // First set where the advance puts it, then moved so that the ink itself
  // stands in the middle, on a whole pixel.
  const double x = std::round((PageWidth - face.Measure(text, s.capHeight, s.tracking)) / 2.0);
  Coverage trial(PageWidth, LineRows);
  face.Draw(trial, text, x, s.baseline, s.capHeight, s.tracking, Oversample);
  int left = 0, right = 0;
  InkColumns(trial, left, right);
  if (right < left) throw std::runtime_error("no ink in the line \"" + text + "\"");
  const double shift = std::round((PageWidth - left - right) / 2.0);
  Coverage band(PageWidth, LineRows);
  face.Draw(band, text, x + shift, s.baseline, s.capHeight, s.tracking, Oversample);

  InkColumns(band, left, right);
  if (left < Margin || right > PageWidth - Margin) {
    throw std::runtime_error("the line \"" + text + "\" is " + std::to_string(right - left) +
                             " pixels wide; it runs into the page's margin");
  }
  for (int y = 0; y < LineRows; ++y) {
    for (int px = 0; px < PageWidth; ++px) {
      const uint8_t v = Level(band.at(px, y), s.ink);
      if (v != 0 && (y == 0 || y == LineRows - 1)) {
        throw std::runtime_error("the line \"" + text + "\" touches the edge of its band");
      }
      values[size_t(y) * PageWidth + px] = v;
    }
  }
  return values;
}

}  // namespace

void GenerateTextPages(const Output& out) {
  static const char* const Names[PageCount] = {"chunk11-text-page-1.bin", "chunk12-text-page-2.bin",
                                               "chunk13-text-page-3.bin"};
  for (int p = 0; p < PageCount; ++p) {
    std::vector<uint8_t> values;
    for (int l = 0; l < LinesPerPage; ++l) {
      const std::vector<uint8_t> line = SetLine(Text[size_t(p * LinesPerPage + l)]);
      values.insert(values.end(), line.begin(), line.end());
    }
    out.Preview("text_page_" + std::to_string(p + 1) + ".pgm", PageWidth, LinesPerPage * LineRows, values, 7);
    std::vector<uint8_t> page(values.size() / 2);
    for (size_t k = 0; k < page.size(); ++k) {
      page[k] = static_cast<uint8_t>(values[2 * k] | (values[2 * k + 1] << 4));
    }
    out.WriteBinary(Names[p], page);
  }
}

}  // namespace content
