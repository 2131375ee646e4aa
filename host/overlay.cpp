/*
 * Draws captions, a key help panel and a seek bar into 32-bit pictures with alpha in the top byte,
 * then mixes them over a frame. Text passes from UTF-8 to code points, from there to glyphs of a
 * built-in pixel font decoded on first use, and ends up as square blocks of pixels. Layout is
 * worked out in font pixels and multiplied by a whole-number scale when pixels are written.
 * Measuring and drawing advance by the same rules, so a panel sized from the measured text fits
 * what is drawn into it. Later shapes replace the pixels of earlier ones within a picture, so
 * backgrounds come first; real blending happens only in BlendOverlay.
 */
#include "host/overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "player/scene_table.h"

namespace zenoflux {

namespace {

// The pixel font: capitals and digits 7 pixels tall, lower case with
// descenders below them, 9 rows in all. Each glyph is drawn row by row, '#'
// for a pixel; rows left out are empty. Letters are as wide as their pixels
// (proportional), digits all 5 wide so that numbers do not jitter.
struct GlyphSource {
  char32_t code;
  const char* rows;  // rows separated by '/'
};

// A new glyph may have at most 9 rows and 8 columns, since each row is decoded into one byte of a
// fixed array with no check. The question mark has to stay, because Shape falls back on it. The
// space is not here; the code that measures and draws text handles it apart.
constexpr GlyphSource Glyphs[] = {
    {U'A', ".###./#...#/#...#/#####/#...#/#...#/#...#"},
    {U'B', "####./#...#/#...#/####./#...#/#...#/####."},
    {U'C', ".###./#...#/#..../#..../#..../#...#/.###."},
    {U'D', "####./#...#/#...#/#...#/#...#/#...#/####."},
    {U'E', "#####/#..../#..../####./#..../#..../#####"},
    {U'F', "#####/#..../#..../####./#..../#..../#...."},
    {U'G', ".###./#...#/#..../#.###/#...#/#...#/.####"},
    {U'H', "#...#/#...#/#...#/#####/#...#/#...#/#...#"},
    {U'I', "###/.#./.#./.#./.#./.#./###"},
    {U'J', "..###/...#./...#./...#./...#./#..#./.##.."},
    {U'K', "#...#/#..#./#.#../##.../#.#../#..#./#...#"},
    {U'L', "#..../#..../#..../#..../#..../#..../#####"},
    {U'M', "#...#/##.##/#.#.#/#.#.#/#...#/#...#/#...#"},
    {U'N', "#...#/#...#/##..#/#.#.#/#..##/#...#/#...#"},
    {U'O', ".###./#...#/#...#/#...#/#...#/#...#/.###."},
    {U'P', "####./#...#/#...#/####./#..../#..../#...."},
    {U'Q', ".###./#...#/#...#/#...#/#.#.#/#..#./.##.#"},
    {U'R', "####./#...#/#...#/####./#.#../#..#./#...#"},
    {U'S', ".####/#..../#..../.###./....#/....#/####."},
    {U'T', "#####/..#../..#../..#../..#../..#../..#.."},
    {U'U', "#...#/#...#/#...#/#...#/#...#/#...#/.###."},
    {U'V', "#...#/#...#/#...#/#...#/#...#/.#.#./..#.."},
    {U'W', "#...#/#...#/#...#/#.#.#/#.#.#/#.#.#/.#.#."},
    {U'X', "#...#/#...#/.#.#./..#../.#.#./#...#/#...#"},
    {U'Y', "#...#/#...#/.#.#./..#../..#../..#../..#.."},
    {U'Z', "#####/....#/...#./..#../.#.../#..../#####"},
    {U'a', "...../...../.###./....#/.####/#...#/.####"},
    {U'b', "#..../#..../####./#...#/#...#/#...#/####."},
    {U'c', "...../...../.####/#..../#..../#..../.####"},
    {U'd', "....#/....#/.####/#...#/#...#/#...#/.####"},
    {U'e', "...../...../.###./#...#/#####/#..../.####"},
    {U'f', "..##/.#../####/.#../.#../.#../.#.."},
    {U'g', "...../...../.####/#...#/#...#/#...#/.####/....#/.###."},
    {U'h', "#..../#..../####./#...#/#...#/#...#/#...#"},
    {U'i', "#/./#/#/#/#/#"},
    {U'j', "..#/.../..#/..#/..#/..#/..#/..#/##."},
    {U'k', "#.../#.../#..#/#.#./##../#.#./#..#"},
    {U'l', "#./#./#./#./#./#./.#"},
    {U'm', "...../...../##.#./#.#.#/#.#.#/#.#.#/#.#.#"},
    {U'n', "...../...../####./#...#/#...#/#...#/#...#"},
    {U'o', "...../...../.###./#...#/#...#/#...#/.###."},
    {U'p', "...../...../####./#...#/#...#/#...#/####./#..../#...."},
    {U'q', "...../...../.####/#...#/#...#/#...#/.####/....#/....#"},
    {U'r', "..../..../#.##/##../#.../#.../#..."},
    {U's', "...../...../.####/#..../.###./....#/####."},
    {U't', ".#../.#../####/.#../.#../.#../..##"},
    {U'u', "...../...../#...#/#...#/#...#/#...#/.####"},
    {U'v', "...../...../#...#/#...#/#...#/.#.#./..#.."},
    {U'w', "...../...../#...#/#...#/#.#.#/#.#.#/.#.#."},
    {U'x', "...../...../#...#/.#.#./..#../.#.#./#...#"},
    {U'y', "...../...../#...#/#...#/#...#/#...#/.####/....#/.###."},
    {U'z', "...../...../#####/...#./..#../.#.../#####"},
    {U'0', ".###./#...#/#..##/#.#.#/##..#/#...#/.###."},
    {U'1', "..#../.##../..#../..#../..#../..#../.###."},
    {U'2', ".###./#...#/....#/...#./..#../.#.../#####"},
    {U'3', "#####/...#./..#../...#./....#/#...#/.###."},
    {U'4', "...#./..##./.#.#./#..#./#####/...#./...#."},
    {U'5', "#####/#..../####./....#/....#/#...#/.###."},
    {U'6', "..##./.#.../#..../####./#...#/#...#/.###."},
    {U'7', "#####/....#/...#./..#../.#.../.#.../.#..."},
    {U'8', ".###./#...#/#...#/.###./#...#/#...#/.###."},
    {U'9', ".###./#...#/#...#/.####/....#/...#./.##.."},
    {U'!', "#/#/#/#/#/./#"},
    {U'"', "#.#/#.#"},
    {U'#', ".#.#./.#.#./#####/.#.#./#####/.#.#./.#.#."},
    {U'$', "..#../.####/#.#../.###./..#.#/####./..#.."},
    {U'%', "##.../##..#/...#./..#../.#.../#..##/...##"},
    {U'&', ".##../#..#./#.#../.#.../#.#.#/#..#./.##.#"},
    {U'\'', "#/#"},
    {U'(', "..#/.#./#../#../#../.#./..#"},
    {U')', "#../.#./..#/..#/..#/.#./#.."},
    {U'*', "...../..#../#.#.#/.###./#.#.#/..#.."},
    {U'+', "...../..#../..#../#####/..#../..#.."},
    {U',', "../../../../../.#/.#/#."},
    {U'-', "..../..../..../####"},
    {U'.', "././././././#"},
    {U'/', "....#/....#/...#./..#../.#.../#..../#...."},
    {U':', "././#/./././#"},
    {U';', "../../.#/../../.#/.#/#."},
    {U'<', "...#/..#./.#../#.../.#../..#./...#"},
    {U'=', "...../...../#####/...../#####"},
    {U'>', "#.../.#../..#./...#/..#./.#../#..."},
    {U'?', ".###./#...#/....#/...#./..#../...../..#.."},
    {U'@', ".###./#...#/#.###/#.#.#/#.###/#..../.####"},
    {U'[', "###/#../#../#../#../#../###"},
    {U'\\', "#..../#..../.#.../..#../...#./....#/....#"},
    {U']', "###/..#/..#/..#/..#/..#/###"},
    {U'^', "..#../.#.#./#...#"},
    {U'_', "...../...../...../...../...../...../...../#####"},
    {U'`', "#./.#"},
    {U'{', "..#/.#./.#./#../.#./.#./..#"},
    {U'|', "#/#/#/#/#/#/#/#/#"},
    {U'}', "#../.#./.#./..#/.#./.#./#.."},
    {U'~', "...../...../.#.../#.#.#/...#."},
    {U'\u00B7', "././././#"},
    {U'\u00D7', "...../...../#...#/.#.#./..#../.#.#./#...#"},
    {U'\u00BC', "#....#./#...#../#..#.../..#..#./.#..##./#..####/.....#."},
    {U'\u00BD', "#....#./#...#../#..#.../..#.##./.#....#/#....#./....###"},
};

// Also the height that layouts reserve for a line of text, whether or not it has descenders.
constexpr int GlyphRows = 9;
// A space adds only SpaceWidth - LetterSpacing = 2 itself, as the usual spacing is added before it
// and before the next letter. The gap between the letters of "A B" is thus 1 + 2 + 1 = 4 font
// pixels, and the whole text is 5 + 4 + 5 = 14 wide.
constexpr int SpaceWidth = 3;
constexpr int LetterSpacing = 1;

// A glyph as bits: bit x of rows[y] is column x, from the left.
struct Glyph {
  char32_t code = 0;
  int width = 0;
  std::array<uint8_t, GlyphRows> rows{};
};

// The glyphs decoded once; letters trimmed to their pixels, digits kept 5 wide.
const std::vector<Glyph>& Font() {
  // A local static is built by the first call and not changed afterwards, so the glyph pointers
  // handed out by GlyphOf stay valid between calls.
  static const std::vector<Glyph> font = [] {
    std::vector<Glyph> glyphs;
    for (const GlyphSource& source : Glyphs) {
      Glyph g;
      g.code = source.code;
      int y = 0, x = 0, width = 0;
      for (const char* p = source.rows; *p != '\0'; ++p) {
        if (*p == '/') {
          ++y;
          x = 0;
          continue;
        }
        // The leftmost column goes to the lowest bit, so a row of "#.." is stored as 1 and "..#"
        // as 4.
        if (*p == '#') g.rows[size_t(y)] |= uint8_t(1u << x);
        ++x;
        // Dots count towards the width as well as pixels, so the longest row of the source decides
        // it, even if that row is blank.
        width = std::max(width, x);
      }
      g.width = width;
      glyphs.push_back(g);
    }
    return glyphs;
  }();
  return font;
}

// A linear search; null when the font has no such character, which includes the space.
const Glyph* GlyphOf(char32_t code) {
  for (const Glyph& g : Font()) {
    if (g.code == code) return &g;
  }
  return nullptr;
}

// The code points of UTF-8 text; a byte that starts no character is taken
// as one of Latin-1.
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> codes;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int more = 0;
    // Bytes below 0xC0 keep this value: ASCII as it is, and a stray continuation byte as the
    // Latin-1 character of the same number.
    char32_t code = c;
    if (c >= 0xF0) {
      more = 3, code = c & 0x07;
    } else if (c >= 0xE0) {
      more = 2, code = c & 0x0F;
    } else if (c >= 0xC0) {
      more = 1, code = c & 0x1F;
    }
    // A sequence cut off by the end of the text would be read past it, so its first byte is taken
    // alone as Latin-1. A lone 0xE9 at the end therefore gives U+00E9.
    if (more > 0 && i + size_t(more) >= text.size()) more = 0, code = c;
    for (int k = 1; k <= more; ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
    // For example the bytes C3 97 give (3 << 6) | 0x17 = 0xD7, the multiplication sign, which the
    // font has.
    codes.push_back(code);
    i += size_t(more) + 1;
  }
  return codes;
}

// The width and bits of a character; a character the font lacks shows as a
// question mark.
const Glyph* Shape(char32_t code) {
  // The result is not null as long as the font has a question mark, so callers use it without a
  // check. They must deal with a space first, or it would show as a question mark.
  const Glyph* g = GlyphOf(code);
  return g != nullptr ? g : GlyphOf(U'?');
}

// Text colours and the panel's.
constexpr uint32_t TitleColour = 0xEEF1F6;
// These colours are 0xRRGGBB with the top byte zero, because the drawing code ORs the alpha into
// it.
constexpr uint32_t DetailColour = 0xAEB6C2;
constexpr uint32_t NoteColour = 0x9CC7FF;
constexpr uint32_t PanelColour = 0x06080C;
constexpr int PanelAlpha = 184;  // of 255

// The panel's background with its corners rounded (a radius of 3 font
// pixels), the corner pixels taking the share of them the circle covers.
void FillPanel(OverlayPicture& p, int s, double opacity) {
  // The fill sets every pixel of the picture, so it has to run before any text is drawn.
  const double radius = 3.0 * s;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // The distances from the pixel's centre to the nearest side and to the nearer of top and
      // bottom, which lets one test serve all four corners.
      const double cx = std::min(double(x) + 0.5, double(p.width) - double(x) - 0.5);
      const double cy = std::min(double(y) + 0.5, double(p.height) - double(y) - 0.5);
      double cover = 1.0;
      if (cx < radius && cy < radius) {
        const double d = std::hypot(radius - cx, radius - cy);
        // A ramp one pixel wide smooths the edge. With s = 1 the radius is 3: the corner pixel
        // lies 3.54 from the circle's centre and gets 0, its neighbour lies 2.92 away and gets
        // 0.58, an alpha of 108 at full opacity.
        cover = std::clamp(radius - d + 0.5, 0.0, 1.0);
      }
      const auto alpha = static_cast<uint32_t>(std::lround(PanelAlpha * cover * opacity));
      p.argb[size_t(y) * size_t(p.width) + size_t(x)] = (alpha << 24) | PanelColour;
    }
  }
}

// Writes a line of text (UTF-8) into `picture` at (x, y), each font pixel a
// block of s x s pixels of the word `argb`, clipped to the picture; returns
// its width.
int DrawGlyphs(OverlayPicture& picture, int x, int y, const std::string& text, uint32_t argb, int s) {
  int left = x;
  bool first = true;
  for (const char32_t c : CodePoints(text)) {
    // Spacing goes before each character but the first, so no blank column trails the text.
    // TextWidth must follow the same rule.
    if (!first) left += LetterSpacing * s;
    first = false;
    if (c == U' ') {
      left += (SpaceWidth - LetterSpacing) * s;
      continue;
    }
    const Glyph* g = Shape(c);
    for (int gy = 0; gy < GlyphRows; ++gy) {
      for (int gx = 0; gx < g->width; ++gx) {
        // Unset font pixels are skipped, so the background shows between the strokes. Set ones
        // replace the word beneath, alpha included, and are not mixed with it.
        if ((g->rows[size_t(gy)] >> gx & 1) == 0) continue;
        for (int dy = 0; dy < s; ++dy) {
          const int py = y + gy * s + dy;
          if (py < 0 || py >= picture.height) continue;
          for (int dx = 0; dx < s; ++dx) {
            const int px = left + gx * s + dx;
            if (px >= 0 && px < picture.width)
              picture.argb[size_t(py) * size_t(picture.width) + size_t(px)] = argb;
          }
        }
      }
    }
    left += g->width * s;
  }
  // Clipping does not shorten this: it is the full advance, equal to TextWidth(text) * s.
  return left - x;
}

}  // namespace

// Rounds to the nearest multiple of 480, with a minimum of 1: a height of 719 gives 1, 720 gives 2
// and 1200 gives 3.
int OverlayScale(int boxHeight) { return std::max(1, (boxHeight + 240) / 480); }

// The result is in font pixels, to be multiplied by the scale. Testing for width > 0 finds the
// first character, since every character adds at least one.
int TextWidth(const std::string& text) {
  int width = 0;
  for (const char32_t c : CodePoints(text)) {
    if (width > 0) width += LetterSpacing;
    width += c == U' ' ? SpaceWidth - LetterSpacing : Shape(c)->width;
  }
  return width;
}

int OverlayMargin(int scale) { return 7 * scale; }

// An empty string takes no line and leaves no gap. With nothing to show, or an opacity of 0, the
// picture is returned without a size or pixels being set.
OverlayPicture RenderOverlay(const Overlay& overlay, int scale) {
  // In font pixels: a padding of 6 across and 4 down, lines 9 rows apart
  // with 3 between them.
  const int s = std::max(1, scale);
  // Holds pointers into `overlay`, which is enough because they are used only during this call.
  std::vector<std::pair<const std::string*, uint32_t>> lines;
  if (!overlay.title.empty()) lines.push_back({&overlay.title, TitleColour});
  if (!overlay.detail.empty()) lines.push_back({&overlay.detail, DetailColour});
  if (!overlay.note.empty()) lines.push_back({&overlay.note, NoteColour});
  OverlayPicture p;
  if (lines.empty() || overlay.opacity == 0) return p;
  int textWidth = 0;
  for (const auto& line : lines) textWidth = std::max(textWidth, TextWidth(*line.first));
  // Capitals fill 7 of a line's 9 rows, so a last line without descenders has 3 + 2 = 5 empty rows
  // below it, the same as the 5 above the first.
  constexpr int PadX = 6, PadTop = 5, PadBottom = 3, LineGap = 3;
  const int rows = int(lines.size()) * GlyphRows + (int(lines.size()) - 1) * LineGap;
  p.width = (textWidth + 2 * PadX) * s;
  // Two lines at scale 2 take 2 * 9 + 3 = 21 rows, so the picture is (21 + 5 + 3) * 2 = 58 pixels
  // high.
  p.height = (rows + PadTop + PadBottom) * s;
  p.argb.assign(size_t(p.width) * size_t(p.height), 0);
  const double opacity = overlay.opacity / 255.0;

  FillPanel(p, s, opacity);
  // The text over it.
  const auto textAlpha = static_cast<uint32_t>(std::lround(255 * opacity));
  int top = PadTop;
  for (const auto& [text, colour] : lines) {
    // The text fades with the panel, each from its own full alpha: at an opacity of 128 the text
    // has 128 and the panel 184 * 128 / 255, rounded to 92.
    DrawGlyphs(p, PadX * s, top * s, *text, (textAlpha << 24) | colour, s);
    top += GlyphRows + LineGap;
  }
  return p;
}

// Text drawn here is fully opaque, whatever the alpha of the pixels it replaces.
int DrawText(OverlayPicture& picture, int x, int y, const std::string& text, uint32_t rgb, int scale) {
  return DrawGlyphs(picture, x, y, text, 0xFF000000u | rgb, std::max(1, scale));
}

namespace {

constexpr const char* HelpTitle = "Keys";
constexpr int HelpPadX = 8, HelpPadTop = 6, HelpPadBottom = 5, HelpLineGap = 3, HelpColumnGap = 10,
              HelpTitleGap = 5;

// The panel's size in font pixels for a text column `doesWidth` wide.
struct HelpLayout {
  // `rows` counts the wrapped lines of text, not the keys, and does[i] holds the wrapped text of
  // the i-th help line.
  int keysWidth = 0, doesWidth = 0, rows = 0;
  std::vector<std::vector<std::string>> does;
  int width() const { return keysWidth + HelpColumnGap + doesWidth + 2 * HelpPadX; }
  // Each row brings a gap with it, and the one after the last row is taken off again. A single row
  // gives 6 + 9 + 5 + 12 - 3 + 5 = 34.
  int height() const {
    return HelpPadTop + GlyphRows + HelpTitleGap + rows * (GlyphRows + HelpLineGap) - HelpLineGap +
           HelpPadBottom;
  }
};

HelpLayout LayOutHelp(const std::vector<HelpLine>& lines, int maxWidth) {
  HelpLayout l;
  for (const HelpLine& h : lines) l.keysWidth = std::max(l.keysWidth, TextWidth(h.keys));
  // The text column is allowed at least 120 font pixels, so in a narrow space the panel can come
  // out wider than maxWidth. HelpScale checks the resulting width for this reason.
  const int wrapAt = std::max(120, maxWidth - l.keysWidth - HelpColumnGap - 2 * HelpPadX);
  for (const HelpLine& h : lines) {
    l.does.push_back(WrapWords(h.does, wrapAt, [](const std::string& t) { return TextWidth(t); }));
    for (const std::string& d : l.does.back()) l.doesWidth = std::max(l.doesWidth, TextWidth(d));
    // An entry with no text still takes a row for its keys; RenderHelp moves down by one row in
    // the same case, and the two must agree.
    l.rows += int(std::max<size_t>(1, l.does.back().size()));
  }
  // Widens the text column if the title would otherwise be wider than both columns together.
  l.doesWidth = std::max(l.doesWidth, TextWidth(HelpTitle) - l.keysWidth - HelpColumnGap);
  return l;
}

// Seek bar colours.
constexpr uint32_t TrackColour = 0x4A5260;
constexpr uint32_t PlayedColour = 0x9CC7FF;
constexpr uint32_t MarkColour = 0xD8DDE6;
constexpr int BarHeight = 16, BarPad = 8;

}  // namespace

OverlayPicture RenderHelp(const std::vector<HelpLine>& lines, int scale, int maxWidth) {
  const int s = std::max(1, scale);
  // The layout works in font pixels, so the limit is divided by the scale first.
  const HelpLayout l = LayOutHelp(lines, std::max(1, maxWidth / s));
  OverlayPicture p;
  if (lines.empty()) return p;
  p.width = l.width() * s;
  p.height = l.height() * s;
  p.argb.assign(size_t(p.width) * size_t(p.height), 0);
  FillPanel(p, s, 1.0);
  DrawText(p, (HelpPadX)*s, (HelpPadTop)*s, HelpTitle, NoteColour, s);
  int top = HelpPadTop + GlyphRows + HelpTitleGap;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The keys stand beside the first line of their text; `top` moves only as the lines of text
    // are written.
    DrawText(p, (HelpPadX)*s, (top)*s, lines[i].keys, TitleColour, s);
    const int left = HelpPadX + l.keysWidth + HelpColumnGap;
    if (l.does[i].empty()) top += GlyphRows + HelpLineGap;
    for (const std::string& d : l.does[i]) {
      DrawText(p, (left)*s, (top)*s, d, DetailColour, s);
      top += GlyphRows + HelpLineGap;
    }
  }
  return p;
}

// Finds the largest scale, from the given one down, at which the panel fits. The layout is made
// anew for each, since a larger scale leaves fewer font pixels and wraps the text into more rows.
// Scale 1 is returned untested, so the panel may still be too large then.
int HelpScale(const std::vector<HelpLine>& lines, int scale, int width, int height) {
  for (int s = std::max(1, scale); s > 1; --s) {
    const HelpLayout l = LayOutHelp(lines, width / s);
    if (l.width() * s <= width && l.height() * s <= height) return s;
  }
  return 1;
}

int SeekBarHeight(int scale) { return BarHeight * std::max(1, scale); }

OverlayPicture RenderSeekBar(int width, uint64_t frame, int scale) {
  const int s = std::max(1, scale);
  OverlayPicture p;
  // With no room left between the two pads there is no track to draw, and the picture is returned
  // without a size or pixels being set.
  if (width <= 2 * BarPad * s) return p;
  p.width = width;
  p.height = SeekBarHeight(s);
  p.argb.assign(size_t(p.width) * size_t(p.height), (uint32_t(PanelAlpha) << 24) | PanelColour);
  const int left = SeekBarPad(s), right = width - SeekBarPad(s);
  // The playhead and the scene marks share this mapping, so they line up when a scene's first
  // frame is shown.
  const auto xOf = [&](uint64_t k) { return SeekBarPlace(k, width, SeekBarPad(s)); };
  // Fills columns x0 to x1 - 1 and rows y0 to y1 - 1 with an opaque colour, cut to the picture, so
  // shapes near an end may reach outside it.
  const auto fill = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x)
        p.argb[size_t(y) * size_t(p.width) + size_t(x)] = 0xFF000000u | colour;
  };
  const int middle = p.height / 2;
  const int at = xOf(frame);
  // At scale 1 the extra row makes the track 3 rows high, 7 to 9, centred on the middle row 8. At
  // scale 2 it has 4 rows.
  fill(left, middle - s, right, middle + s + (s == 1 ? 1 : 0), TrackColour);
  fill(left, middle - s, at + 1, middle + s + (s == 1 ? 1 : 0), PlayedColour);
  // Starts at 1, so the table's first scene gets no mark.
  for (size_t i = 1; i < SceneTable.size(); ++i) {
    const int x = xOf(SceneTable[i].firstFrame);
    fill(x, middle - 4 * s, x + s, middle + 4 * s + 1, MarkColour);
  }
  // Drawn last so that the playhead, 6 * s + 1 pixels square, covers the track and any mark under
  // it.
  fill(at - 3 * s, middle - 3 * s, at + 3 * s + 1, middle + 3 * s + 1, TitleColour);
  return p;
}

int SeekBarPad(int scale) { return BarPad * std::max(1, scale); }

// `pitch` is the distance between rows counted in pixels, not bytes, as it is added to a uint32_t
// pointer. Only the part of the picture inside width x height is drawn, so x and y may be
// negative.
void BlendOverlay(const OverlayPicture& picture, uint32_t* pixels, int pitch, int width, int height, int x,
                  int y) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(width, x + picture.width), y1 = std::min(height, y + picture.height);
  for (int py = y0; py < y1; ++py) {
    const uint32_t* from = &picture.argb[size_t(py - y) * size_t(picture.width) + size_t(x0 - x)];
    uint32_t* to = pixels + size_t(py) * size_t(pitch) + size_t(x0);
    for (int px = x0; px < x1; ++px, ++from, ++to) {
      const uint32_t a = *from >> 24;
      // Fully transparent pixels leave the target word as it was; all others write it with a top
      // byte of zero.
      if (a == 0) continue;
      const uint32_t b = 255 - a, s = *from, d = *to;
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // Adding 127 rounds to the nearest value. A panel channel of 6 with alpha 184 over 200
        // gives (1104 + 14200 + 127) / 255 = 60, and an alpha of 255 gives the source value
        // exactly.
        const uint32_t v = (((s >> shift) & 255) * a + ((d >> shift) & 255) * b + 127) / 255;
        out |= v << shift;
      }
      *to = out;
    }
  }
}

}  // namespace zenoflux
