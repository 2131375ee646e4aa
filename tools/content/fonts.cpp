// The BIOS's three fonts: 256 characters of code page 437 in cells of 8 x 8,
// 8 x 14 and 8 x 16 pixels, one byte a row, bit 7 the leftmost pixel, as a
// VGA's character generator and the BIOS's text services take them.
//
// They are our own. Letters, digits and signs are the outlines of DejaVu
// Sans Mono, rendered by FreeType with the face's own hinting in one-pixel
// strokes, 7 pixels wide and with its capitals as tall as the cell allows,
// then each row widened by a pixel to the right, so that upright strokes are
// two pixels wide and a character fills its 8 columns. A few characters are
// then tuned by hand below. The box drawing characters, the shades and the
// blocks are drawn from their geometry, so that they meet their neighbours
// across the cells.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/content/output.h"

namespace content {

namespace {

constexpr const char* GlyphFace = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int Width = 8;

// Code page 437: the character of each code (0: a blank cell).
constexpr std::array<char32_t, 256> CodePage437 = [] {
  std::array<char32_t, 256> map{};
  constexpr char32_t Low[32] = {0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t High[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
      0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0};
  for (int c = 0; c < 32; ++c) map[size_t(c)] = Low[c];
  for (int c = 32; c < 127; ++c) map[size_t(c)] = char32_t(c);
  map[127] = 0x2302;
  for (int c = 0; c < 128; ++c) map[size_t(128 + c)] = High[c];
  return map;
}();

// How one size is set: the rows from the top to the baseline, the capitals'
// height in rows, and the rows of the line drawing.
struct Cell {
  int height;
  int baseline;     // the row below the capitals' bottom row
  double capitals;  // rows the capitals take
  int single;       // the row of a single horizontal line
  int doubleTop, doubleBottom;
};
constexpr Cell Cells[3] = {
    {8, 7, 7.0, 3, 2, 5},
    {14, 11, 9.0, 6, 5, 8},
    {16, 12, 10.0, 7, 6, 9},
};

using Glyph = std::vector<uint8_t>;  // one byte a row

// --- the outlines -----------------------------------------------------------------

class Rasteriser {
 public:
  Rasteriser() {
    if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType does not start");
    if (FT_New_Face(library_, GlyphFace, 0, &face_) != 0) {
      throw std::runtime_error(std::string("cannot open ") + GlyphFace);
    }
  }
  ~Rasteriser() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  Rasteriser(const Rasteriser&) = delete;
  Rasteriser& operator=(const Rasteriser&) = delete;

  bool Has(char32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }

  // The glyph of `c` in the cell, its origin at the left of the baseline.
  Glyph Render(char32_t c, const Cell& cell) {
    // DejaVu Sans Mono advances 1233 units of its 2048 and its capitals are
    // 1493 tall: 7 pixels across, the cell's capitals down.
    const double em = double(face_->units_per_EM);
    const double across = 7.0 * em / 1233.0, down = cell.capitals * em / 1493.0;
    FT_Set_Char_Size(face_, FT_F26Dot6(std::lround(across * 64)), FT_F26Dot6(std::lround(down * 64)), 72, 72);
    if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) {
      throw std::runtime_error("a glyph does not render");
    }
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Glyph g(size_t(cell.height), 0);
    for (int y = 0; y < cell.height; ++y) {
      const int by = y - (cell.baseline - slot->bitmap_top);
      if (by < 0 || by >= int(bitmap.rows)) continue;
      unsigned bits = 0;
      for (int x = 0; x < Width; ++x) {
        const int bx = x - slot->bitmap_left;
        if (bx < 0 || bx >= int(bitmap.width)) continue;
        if ((bitmap.buffer[by * bitmap.pitch + bx / 8] >> (7 - bx % 8)) & 1) bits |= 0x80u >> x;
      }
      g[size_t(y)] = static_cast<uint8_t>(bits | bits >> 1);
    }
    return g;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// --- lines and blocks -------------------------------------------------------------

enum Line : uint8_t { None, Single, Double };
struct Arms {
  Line up, down, left, right;
};

// The arms of each box-drawing character of code page 437, B3h to DAh.
constexpr Arms BoxArms[40] = {
    {Single, Single, None, None},     {Single, Single, Single, None},   {Single, Single, Double, None},
    {Double, Double, Single, None},   {None, Double, Single, None},     {None, Single, Double, None},
    {Double, Double, Double, None},   {Double, Double, None, None},     {None, Double, Double, None},
    {Double, None, Double, None},     {Double, None, Single, None},     {Single, None, Double, None},
    {None, Single, Single, None},     {Single, None, None, Single},     {Single, None, Single, Single},
    {None, Single, Single, Single},   {Single, Single, None, Single},   {None, None, Single, Single},
    {Single, Single, Single, Single}, {Single, Single, None, Double},   {Double, Double, None, Single},
    {Double, None, None, Double},     {None, Double, None, Double},     {Double, None, Double, Double},
    {None, Double, Double, Double},   {Double, Double, None, Double},   {None, None, Double, Double},
    {Double, Double, Double, Double}, {Single, None, Double, Double},   {Double, None, Single, Single},
    {None, Single, Double, Double},   {None, Double, Single, Single},   {Double, None, None, Single},
    {Single, None, None, Double},     {None, Single, None, Double},     {None, Double, None, Single},
    {Double, Double, Single, Single}, {Single, Single, Double, Double}, {Single, None, Single, None},
    {None, Single, None, Single},
};

// Single lines run through column 3 and the cell's single row; a double line
// is the outline of a band four pixels wide (columns 2 to 5, or the rows
// between the cell's two double rows), so that where bands meet their
// outlines turn and join. A single line stops at the outline of a band it
// meets.
Glyph BoxGlyph(const Arms& a, const Cell& cell) {
  const int h = cell.height;
  constexpr int SingleColumn = 3, DoubleLeft = 2, DoubleRight = 5;
  auto inBand = [&](int x, int y) {
    const bool column = x >= DoubleLeft && x <= DoubleRight,
               row = y >= cell.doubleTop && y <= cell.doubleBottom;
    return (a.up == Double && column && y <= cell.doubleBottom) ||
           (a.down == Double && column && y >= cell.doubleTop) ||
           (a.left == Double && row && x <= DoubleRight) || (a.right == Double && row && x >= DoubleLeft);
  };
  auto onOutline = [&](int x, int y) {
    if (!inBand(x, y)) return false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && nx < Width && ny >= 0 && ny < h && !inBand(nx, ny)) return true;
      }
    }
    return false;
  };
  auto inCore = [&](int x, int y) { return inBand(x, y) && !onOutline(x, y); };
  auto onSingle = [&](int x, int y) {
    const bool column = x == SingleColumn, row = y == cell.single;
    return (a.up == Single && column && y <= cell.single) ||
           (a.down == Single && column && y >= cell.single) ||
           (a.left == Single && row && x <= SingleColumn) || (a.right == Single && row && x >= SingleColumn);
  };
  Glyph g(size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < Width; ++x) {
      if (onOutline(x, y) || (onSingle(x, y) && !inCore(x, y))) g[size_t(y)] |= uint8_t(0x80 >> x);
    }
  }
  return g;
}

// Shades B0h-B2h (a quarter, a half and three quarters of the pixels, in
// rows that alternate), the full block DBh, the lower, left, right and
// upper halves DCh-DFh and the small square FEh.
Glyph BlockGlyph(int code, const Cell& cell) {
  const int h = cell.height;
  Glyph g(size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    uint8_t row = 0;
    switch (code) {
      case 0xB0: row = (y % 2) ? 0x88 : 0x22; break;
      case 0xB1: row = (y % 2) ? 0xAA : 0x55; break;
      case 0xB2: row = (y % 2) ? 0x77 : 0xDD; break;
      case 0xDB: row = 0xFF; break;
      case 0xDC: row = y >= h / 2 ? 0xFF : 0x00; break;
      case 0xDD: row = 0xF0; break;
      case 0xDE: row = 0x0F; break;
      case 0xDF: row = y < h / 2 ? 0xFF : 0x00; break;
      case 0xFE: {
        const int top = h / 4, bottom = h - h / 4 - 1;
        row = y >= top && y <= bottom - (h == 8 ? 0 : 1) ? 0x7E : 0x00;
        break;
      }
      default: break;
    }
    g[size_t(y)] = row;
  }
  return g;
}

bool IsBlock(int code) {
  return (code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF) || code == 0xFE;
}

// --- the tuning by hand -------------------------------------------------------------

// Rows of '#' and '.', bit 7 the leftmost.
uint8_t Row(const char* row) {
  uint8_t bits = 0;
  for (int x = 0; x < Width && row[x] != 0; ++x) {
    if (row[x] == '#') bits |= uint8_t(0x80 >> x);
  }
  return bits;
}

int FirstInkRow(const Glyph& g) {
  for (size_t y = 0; y < g.size(); ++y) {
    if (g[y] != 0) return int(y);
  }
  return int(g.size());
}

// Accents drawn by hand, a row or two each, that stay apart when strokes are
// two pixels wide (the widened outlines run the two dots of a diaeresis
// together).
enum class Accent { None, Diaeresis, Acute, Grave, Circumflex, Ring, Tilde };
std::vector<uint8_t> AccentRows(Accent a) {
  switch (a) {
    case Accent::Diaeresis: return {Row(".##..##.")};
    case Accent::Acute: return {Row("....##.."), Row("...##...")};
    case Accent::Grave: return {Row("..##...."), Row("...##...")};
    case Accent::Circumflex: return {Row("...##..."), Row("..#..#..")};
    case Accent::Ring: return {Row("..##...."), Row(".#..#..."), Row("..##....")};
    case Accent::Tilde: return {Row(".##..#.."), Row("#..##...")};
    default: return {};
  }
}

// The accented letters of code page 437: the plain letter and its accent.
struct Composed {
  int code;
  char32_t base;
  Accent accent;
};
constexpr Composed ComposedLetters[] = {
    {0x81, 'u', Accent::Diaeresis},   {0x82, 'e', Accent::Acute},        {0x83, 'a', Accent::Circumflex},
    {0x84, 'a', Accent::Diaeresis},   {0x85, 'a', Accent::Grave},        {0x86, 'a', Accent::Ring},
    {0x88, 'e', Accent::Circumflex},  {0x89, 'e', Accent::Diaeresis},    {0x8A, 'e', Accent::Grave},
    {0x8B, 0x131, Accent::Diaeresis}, {0x8C, 0x131, Accent::Circumflex}, {0x8D, 0x131, Accent::Grave},
    {0x8E, 'A', Accent::Diaeresis},   {0x8F, 'A', Accent::Ring},         {0x90, 'E', Accent::Acute},
    {0x93, 'o', Accent::Circumflex},  {0x94, 'o', Accent::Diaeresis},    {0x95, 'o', Accent::Grave},
    {0x96, 'u', Accent::Circumflex},  {0x97, 'u', Accent::Grave},        {0x98, 'y', Accent::Diaeresis},
    {0x99, 'O', Accent::Diaeresis},   {0x9A, 'U', Accent::Diaeresis},    {0xA0, 'a', Accent::Acute},
    {0xA1, 0x131, Accent::Acute},     {0xA2, 'o', Accent::Acute},        {0xA3, 'u', Accent::Acute},
    {0xA4, 'n', Accent::Tilde},       {0xA5, 'N', Accent::Tilde},
};

// The letter with its accent a row above it, or right on it where the cell
// has no row to spare; a capital is set smaller when the cell has no room
// above it at all.
Glyph Compose(Rasteriser& r, const Composed& c, const Cell& cell) {
  const std::vector<uint8_t> accent = AccentRows(c.accent);
  const int rows = int(accent.size());
  Glyph g = r.Render(c.base, cell);
  if (FirstInkRow(g) < rows) {
    Cell smaller = cell;
    smaller.capitals = double(cell.baseline - rows - 1);
    g = r.Render(c.base, smaller);
  }
  const int first = FirstInkRow(g);
  const int top = first - rows - (first > rows ? 1 : 0);
  for (int i = 0; i < rows; ++i) {
    if (top + i >= 0) g[size_t(top + i)] |= accent[size_t(i)];
  }
  return g;
}

// m and w, whose three strokes the widened outlines fill in: two-pixel
// strokes at columns 0, 3 and 6, as tall as the x-height of n.
Glyph ThreeStrokes(Rasteriser& r, bool m, const Cell& cell) {
  const int top = FirstInkRow(r.Render('n', cell));
  Glyph g(size_t(cell.height), 0);
  for (int y = top; y < cell.baseline; ++y) g[size_t(y)] = Row("##.##.##");
  g[size_t(m ? top : cell.baseline - 1)] = Row(m ? "#######." : ".##.##..");
  return g;
}

// In the 8 x 8 cell the capitals fill the rows above the baseline's row,
// which leaves one row below: letters that reach below the baseline are
// drawn shorter, their descenders in that row, and the underline lies there.
// The hinting at that size also takes the dot of i, the hook of f and the
// crossing of x, which are drawn here.
std::vector<std::pair<int, Glyph>> EightByEightDrawn() {
  auto drawn = [](std::initializer_list<const char*> rows) {
    Glyph g;
    for (const char* row : rows) g.push_back(Row(row));
    return g;
  };
  return {
      {'g', drawn({"........", "........", ".#####..", "##..##..", "##..##..", ".#####..", "....##..",
                   "#####..."})},
      {'j', drawn({"....##..", "........", "...###..", "....##..", "....##..", "....##..", "##..##..",
                   ".####..."})},
      {'p', drawn({"........", "........", "######..", "##..##..", "##..##..", "#####...", "##......",
                   "##......"})},
      {'q', drawn({"........", "........", ".######.", "##..##..", "##..##..", ".#####..", "....##..",
                   "....###."})},
      {'y', drawn({"........", "........", "##..##..", "##..##..", "##..##..", ".#####..", "....##..",
                   "#####..."})},
      {'_', drawn({"........", "........", "........", "........", "........", "........", "........",
                   "########"})},
      {'i', drawn({"...##...", "........", "..###...", "...##...", "...##...", "...##...", "..####..",
                   "........"})},
      {'f', drawn({"...###..", "..##....", ".#####..", "..##....", "..##....", "..##....", "..##....",
                   "........"})},
      {'x', drawn({"........", "........", ".##..##.", "..####..", "...##...", "..####..", ".##..##.",
                   "........"})},
  };
}

// --- the fonts ----------------------------------------------------------------------

std::vector<uint8_t> MakeFont(Rasteriser& r, int size) {
  const Cell& cell = Cells[size];
  std::vector<uint8_t> font;
  for (int code = 0; code < 256; ++code) {
    Glyph g;
    const char32_t c = CodePage437[size_t(code)];
    if (code >= 0xB3 && code <= 0xDA) {
      g = BoxGlyph(BoxArms[code - 0xB3], cell);
    } else if (IsBlock(code)) {
      g = BlockGlyph(code, cell);
    } else if (c != 0 && c != ' ' && r.Has(c)) {
      g = r.Render(c, cell);
    } else {
      g = Glyph(size_t(cell.height), 0);
    }
    for (const Composed& composed : ComposedLetters) {
      if (composed.code == code) g = Compose(r, composed, cell);
    }
    if (code == 'm' || code == 'w') g = ThreeStrokes(r, code == 'm', cell);
    if (cell.height == 8) {
      for (const auto& [drawnCode, glyph] : EightByEightDrawn()) {
        if (drawnCode == code) g = glyph;
      }
    }
    if (g.size() != size_t(cell.height)) throw std::runtime_error("a glyph of the wrong height");
    font.insert(font.end(), g.begin(), g.end());
  }
  return font;
}

// A sheet of the 256 cells, 16 a row, with a pixel of space between.
void PreviewFont(const Output& out, const std::string& name, const std::vector<uint8_t>& font, int height) {
  const int w = 16 * (Width + 1) + 1, h = 16 * (height + 1) + 1;
  std::vector<uint8_t> levels(size_t(w) * size_t(h), 1);
  for (int code = 0; code < 256; ++code) {
    const int cx = 1 + (code % 16) * (Width + 1), cy = 1 + (code / 16) * (height + 1);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const bool on = (font[size_t(code * height + y)] >> (7 - x)) & 1;
        levels[size_t(cy + y) * size_t(w) + size_t(cx + x)] = on ? 0 : 2;
      }
    }
  }
  out.Preview(name, w, h, levels, 2);
}

}  // namespace

void GenerateFonts(const Output& out) {
  Rasteriser r;
  std::string text =
      "// Generated by zenoflux-content (tools/content/fonts.cpp): the BIOS's fonts, the 256\n"
      "// characters of code page 437 in cells 8 pixels wide, one byte a row, bit 7 leftmost.\n\n";
  const char* names[3] = {"Font8x8", "Font8x14", "Font8x16"};
  for (int size = 0; size < 3; ++size) {
    const std::vector<uint8_t> font = MakeFont(r, size);
    text += ByteTable(names[size], font);
    if (size < 2) text += "\n";
    PreviewFont(out, std::string("font-8x") + std::to_string(Cells[size].height) + ".pgm", font,
                Cells[size].height);
  }
  out.WriteText("fonts.inc", text);
}

}  // namespace content
