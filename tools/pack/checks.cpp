#include "tools/pack/checks.h"

#include <algorithm>
#include <cstdlib>

namespace pack {

namespace {

// Chunk 1, the scroll strip: 1400 rows of 29 bytes. Rows 0..160 hold the
// stored groups exactly (the fade bands start from them); from row 161 on
// every byte is group 4 (64..79); the border columns 0 and 28 are black;
// rows 1040..1399 are blank. So no byte the strip shows lies outside 0..79.
// The letters keep the window lit but for a few frames at a time.
void CheckScrollStrip(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  constexpr size_t Width = 29, Rows = 1400;
  if (bytes.size() != Width * Rows) {
    problems.push_back("the scroll strip holds " + std::to_string(bytes.size()) +
                       " bytes, not 1400 rows of 29");
    return;
  }
  struct Rule {
    const char* what;
    size_t broken = 0;
    std::string first;
  };
  Rule stored{"rows 0..160 hold the stored groups of the fade bands", 0, {}};
  Rule group{"rows 161..1399 hold 64 + level (64..79)", 0, {}};
  Rule border{"columns 0 and 28 are black (64) in rows 161..1399", 0, {}};
  Rule tail{"rows 1040..1399 are blank (64)", 0, {}};
  const auto breaks = [&](Rule& rule, size_t row, size_t column, int wanted) {
    if (rule.broken++ == 0) {
      rule.first = "row " + std::to_string(row) + " byte " + std::to_string(column) + " is " +
                   std::to_string(bytes[row * Width + column]) +
                   (wanted >= 0 ? ", not " + std::to_string(wanted) : std::string());
    }
  };
  for (size_t row = 0; row < Rows; ++row) {
    for (size_t column = 0; column < Width; ++column) {
      const int b = bytes[row * Width + column];
      if (row <= 160) {
        // Row 157 + k: group k + 1, its first byte group k; rows above: 0.
        int wanted = 0;
        if (row >= 157) wanted = 16 * static_cast<int>(row - 156 - (column == 0 ? 1 : 0));
        if (b != wanted) breaks(stored, row, column, wanted);
        continue;
      }
      if (b < 64 || b > 79) breaks(group, row, column, -1);
      if ((column == 0 || column == Width - 1) && b != 64) breaks(border, row, column, 64);
      if (row >= 1040 && b != 64) breaks(tail, row, column, 64);
    }
  }
  for (const Rule* rule : {&stored, &group, &border, &tail}) {
    if (rule->broken == 0) continue;
    std::string problem = std::string(rule->what) + ": " + rule->first;
    if (rule->broken > 1) problem += " (and " + std::to_string(rule->broken - 1) + " more bytes)";
    problems.push_back(problem);
  }
  // In frame n (1..1040) the window shows strip rows n + 1 .. n + 160; the
  // text must keep it lit, with no more than a few frames of black between
  // the first letters coming in and the last ones going out.
  constexpr int WindowRows = 160, Frames = 1040, LongestDark = 4;
  std::vector<bool> lit(Rows, false);
  for (size_t row = 161; row < Rows; ++row) {
    for (size_t column = 0; column < Width; ++column)
      lit[row] = lit[row] || (bytes[row * Width + column] & 15) != 0;
  }
  int dark = 0, longest = 0, longestEnd = 0;
  for (int n = 1; n <= Frames; ++n) {
    bool shows = false;
    for (int row = n + 1; row <= n + WindowRows && !shows; ++row) shows = lit[size_t(row)];
    dark = shows ? 0 : dark + 1;
    if (dark > longest) longest = dark, longestEnd = n;
  }
  if (longest > LongestDark) {
    problems.push_back("the strip's window is never dark for more than " + std::to_string(LongestDark) +
                       " frames: it is dark for " + std::to_string(longest) + ", frames " +
                       std::to_string(longestEnd - longest + 1) + ".." + std::to_string(longestEnd));
  }
}

// Chunk 2, the grid floor: 320 x 100 cell numbers 1..221 (colours driven by
// the 13 x 17 glow table; cell v is table row (v - 1) / 17, column
// (v - 1) % 17). The floor moves only through rotations of that table, so
// every picture row must use one table row; in the lower half, where a band
// of one table row is at least a row tall, the table row falls by one per
// band going down and the bands grow (in whole rows, no band is more than a
// row shorter than the one above it); along those rows the table
// column rises by one per cell; and the cells of the bottom row are about
// five pixels wide, the lowest whole band about five rows tall.
void CheckFloorPicture(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  constexpr int Width = 320, Rows = 100, Columns = 17, TableRows = 13;
  if (bytes.size() != size_t(Width) * Rows) {
    problems.push_back("the floor picture holds " + std::to_string(bytes.size()) +
                       " bytes, not 100 rows of 320");
    return;
  }
  const auto at = [&](int row, int x) { return int(bytes[size_t(row) * Width + x]); };
  const auto where = [](int row, int x) { return "row " + std::to_string(row) + " x " + std::to_string(x); };
  size_t outside = 0;
  std::string first;
  for (int row = 0; row < Rows; ++row) {
    for (int x = 0; x < Width; ++x) {
      if (at(row, x) >= 1 && at(row, x) <= 221) continue;
      if (outside++ == 0) first = where(row, x) + " is " + std::to_string(at(row, x));
    }
  }
  if (outside > 0) {
    problems.push_back("every byte is a glow cell 1..221: " + first +
                       (outside > 1 ? " (and " + std::to_string(outside - 1) + " more bytes)" : ""));
    return;
  }
  std::vector<int> tableRow(Rows);
  for (int row = 0; row < Rows; ++row) {
    tableRow[row] = (at(row, 0) - 1) / Columns;
    for (int x = 1; x < Width; ++x) {
      if ((at(row, x) - 1) / Columns != tableRow[row]) {
        problems.push_back("every picture row uses one table row: " + where(row, x) + " is in table row " +
                           std::to_string((at(row, x) - 1) / Columns) + ", x 0 in " +
                           std::to_string(tableRow[row]));
        return;
      }
    }
  }
  // The lower half: bands a row or more tall, cells wider than a pixel.
  int bandStart = Rows / 2, previousBand = 0;
  for (int row = Rows / 2 + 1; row < Rows; ++row) {
    const int fall = ((tableRow[row - 1] - tableRow[row]) % TableRows + TableRows) % TableRows;
    if (fall > 1) {
      problems.push_back("in the lower half the table row falls by one per band: row " + std::to_string(row) +
                         " is " + std::to_string(fall) + " table rows below row " + std::to_string(row - 1));
      return;
    }
    if (fall == 0) continue;
    const int band = row - bandStart;
    if (bandStart > Rows / 2 && band < previousBand - 1) {
      problems.push_back("the bands grow toward the bottom: the band of rows " + std::to_string(bandStart) +
                         ".." + std::to_string(row - 1) +
                         " is more than a row shorter than the one above it");
      return;
    }
    if (bandStart > Rows / 2) previousBand = band;
    bandStart = row;
  }
  if (previousBand < 4 || previousBand > 6) {
    problems.push_back("the lowest whole band is about five rows tall: it is " +
                       std::to_string(previousBand));
  }
  for (int row = Rows / 2; row < Rows; ++row) {
    int cellStart = 0;
    for (int x = 1; x < Width; ++x) {
      const int rise = ((at(row, x) - at(row, x - 1)) % Columns + Columns) % Columns;
      if (rise > 1) {
        problems.push_back("along a row the table column rises by one per cell: " + where(row, x) + " is " +
                           std::to_string(rise) + " columns on from x " + std::to_string(x - 1));
        return;
      }
      if (rise == 0) continue;
      const int cell = x - cellStart;
      if (row == Rows - 1 && cellStart > 0 && (cell < 4 || cell > 6)) {
        problems.push_back("the cells of the bottom row are about five pixels wide: the one from x " +
                           std::to_string(cellStart) + " is " + std::to_string(cell));
        return;
      }
      cellStart = x;
    }
  }
}

// Chunk 3, the title banner: 99 x 17 bytes of colours 0, 227 (the outline)
// and 228..239 (the red ramp), with columns 97 and 98 black: the scene writes
// floor pixels into them while the banner moves. The lettering is centred in
// the banner and filled from the ramp's bright end down.
void CheckTitleBanner(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  constexpr int Width = 99, Rows = 17;
  if (bytes.size() != size_t(Width) * Rows) {
    problems.push_back("the title banner holds " + std::to_string(bytes.size()) +
                       " bytes, not 17 rows of 99");
    return;
  }
  size_t foreign = 0, margin = 0, outline = 0;
  std::string firstForeign, firstMargin;
  for (int row = 0; row < Rows; ++row) {
    for (int x = 0; x < Width; ++x) {
      const int b = bytes[size_t(row) * Width + x];
      const std::string here =
          "row " + std::to_string(row) + " column " + std::to_string(x) + " is " + std::to_string(b);
      if (b != 0 && (b < 227 || b > 239) && foreign++ == 0) firstForeign = here;
      if (x >= 97 && b != 0 && margin++ == 0) firstMargin = here;
      if (b == 227) ++outline;
    }
  }
  const auto more = [](size_t n) { return n > 1 ? " (and " + std::to_string(n - 1) + " more bytes)" : ""; };
  if (foreign > 0) problems.push_back("banner colours are 0 and 227..239: " + firstForeign + more(foreign));
  if (margin > 0) problems.push_back("columns 97 and 98 are 0: " + firstMargin + more(margin));
  if (outline == 0) {
    problems.push_back("the banner has no outline (colour 227): it shows no lettering");
    return;
  }
  // The lettering stands in the middle of the banner's 17 rows and 97 usable
  // columns, its margins alike to a pixel.
  int top = Rows, bottom = -1, left = Width, right = -1;
  for (int row = 0; row < Rows; ++row) {
    for (int x = 0; x < 97; ++x) {
      if (bytes[size_t(row) * Width + x] == 0) continue;
      top = std::min(top, row), bottom = std::max(bottom, row);
      left = std::min(left, x), right = std::max(right, x);
    }
  }
  if (std::abs(top - (Rows - 1 - bottom)) > 1) {
    problems.push_back("the lettering is centred in the banner's rows: it has " + std::to_string(top) +
                       " rows above it and " + std::to_string(Rows - 1 - bottom) + " below");
  }
  if (std::abs(left - (96 - right)) > 1) {
    problems.push_back("the lettering is centred in columns 0..96: it has " + std::to_string(left) +
                       " columns left of it and " + std::to_string(96 - right) + " right of it");
  }
  // Its fill starts at the bright end of the ramp (228, level 55) on its top
  // row and grows no brighter downward.
  int above = 0;
  for (int row = 0; row < Rows; ++row) {
    int brightest = 0;
    for (int x = 0; x < 97; ++x) {
      const int b = bytes[size_t(row) * Width + x];
      if (b >= 228 && (brightest == 0 || b < brightest)) brightest = b;
    }
    if (brightest == 0) continue;
    if (above == 0 && brightest != 228) {
      problems.push_back("the lettering's top fill row is the brightest red, 228: row " +
                         std::to_string(row) + " is filled from " + std::to_string(brightest));
      return;
    }
    if (above != 0 && brightest < above) {
      problems.push_back("the lettering's fill grows no brighter downward: row " + std::to_string(row) +
                         " is filled from " + std::to_string(brightest) + ", the row above from " +
                         std::to_string(above));
      return;
    }
    above = brightest;
  }
}

// Aggregates the breaks of one rule: the first one in words and a count.
struct Breaks {
  std::string rule;
  size_t count = 0;
  std::string first;
  void Add(const std::string& what) {
    if (count++ == 0) first = what;
  }
  void Report(std::vector<std::string>& problems) const {
    if (count == 0) return;
    std::string problem = rule + ": " + first;
    if (count > 1) problem += " (and " + std::to_string(count - 1) + " more)";
    problems.push_back(problem);
  }
};

constexpr size_t ScreenWidth = 320;
constexpr size_t ScreenBytes = 64000;

std::string Place(size_t offset) {
  return "offset " + std::to_string(offset) + " (x " + std::to_string(offset % ScreenWidth) + ", y " +
         std::to_string(offset / ScreenWidth) + ")";
}

// Chunk 4, the star picture: a 320x200 picture in the black sky 0, the glow
// colours 222..226 and the star greys 240..254; rows 94..98 are the glow band
// 226 down to 222 across the whole width, but for faint stars (240..245) in
// it, and the glow colours lie nowhere else; exactly 50 stars of colour 254,
// where the sparkle paths start.
void CheckStarPicture(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  if (bytes.size() != ScreenBytes) {
    problems.push_back("the star picture holds " + std::to_string(bytes.size()) + " bytes, not 64000");
    return;
  }
  Breaks colours{"every pixel is 0, 222..226 or 240..254", 0, {}};
  Breaks band{
      "rows 94..98 are the glow band 226, 225, 224, 223, 222 across the whole width, but for faint stars "
      "(240..245)",
      0,
      {}};
  Breaks glowElsewhere{"the glow colours 222..226 lie in rows 94..98 only", 0, {}};
  size_t sparkleStars = 0;
  for (size_t i = 0; i < ScreenBytes; ++i) {
    const int c = bytes[i];
    if (!(c == 0 || (c >= 222 && c <= 226) || c >= 240) || c == 255) {
      colours.Add(Place(i) + " is " + std::to_string(c));
    }
    const size_t row = i / ScreenWidth;
    const bool glow = c >= 222 && c <= 226;
    if (row >= 94 && row <= 98 && c != int(226 - (row - 94)) && !(c >= 240 && c <= 245)) {
      band.Add(Place(i) + " is " + std::to_string(c) + ", not " + std::to_string(226 - (row - 94)));
    }
    if ((row < 94 || row > 98) && glow) glowElsewhere.Add(Place(i) + " is " + std::to_string(c));
    if (c == 254) ++sparkleStars;
  }
  colours.Report(problems);
  band.Report(problems);
  glowElsewhere.Report(problems);
  // Every star of colour 254 is a sparkle: one more would stay lit while the
  // other stars fade.
  if (sparkleStars != 50) {
    problems.push_back("the sparkle paths need exactly 50 stars of colour 254; the star picture has " +
                       std::to_string(sparkleStars));
  }
}

// Chunk 5, the sparkle paths: 50 paths of 100 little-endian screen offsets.
constexpr size_t PathCount = 50;
constexpr size_t StepCount = 100;

size_t PathStep(const std::vector<uint8_t>& bytes, size_t path, size_t step) {
  const size_t at = 2 * (StepCount * path + step);
  return size_t(bytes[at]) | (size_t(bytes[at + 1]) << 8);
}

std::string PathPlace(size_t path, size_t step) {
  return "path " + std::to_string(path) + " step " + std::to_string(step);
}

// Every offset lies on the screen; a step moves at most 2 pixels across and 1
// row; the paths start on distinct places in screen order and end on 50
// distinct pixels of the figure, which fills columns 157..163 and rows
// 87..112.
void CheckSparklePaths(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  if (bytes.size() != 2 * PathCount * StepCount) {
    problems.push_back("the sparkle paths hold " + std::to_string(bytes.size()) +
                       " bytes, not 50 paths of 100 steps");
    return;
  }
  Breaks screen{"every offset lies on the screen (0..63999)", 0, {}};
  Breaks moves{"a step moves at most 2 pixels across and 1 row up or down", 0, {}};
  Breaks order{"the paths start on distinct places in screen order", 0, {}};
  Breaks figure{"the paths end inside columns 157..163 and rows 87..112", 0, {}};
  Breaks distinct{"the paths end on 50 distinct pixels", 0, {}};
  std::vector<size_t> ends;
  size_t left = ScreenWidth, right = 0, top = ScreenBytes, bottom = 0;
  for (size_t p = 0; p < PathCount; ++p) {
    bool onScreen = true;
    for (size_t s = 0; s < StepCount; ++s) {
      const size_t at = PathStep(bytes, p, s);
      if (at >= ScreenBytes) {
        screen.Add(PathPlace(p, s) + " is offset " + std::to_string(at));
        onScreen = false;
        continue;
      }
      if (s == 0) continue;
      const size_t before = PathStep(bytes, p, s - 1);
      if (before >= ScreenBytes) continue;
      const long dx = long(at % ScreenWidth) - long(before % ScreenWidth);
      const long dy = long(at / ScreenWidth) - long(before / ScreenWidth);
      if (dx < -2 || dx > 2 || dy < -1 || dy > 1) {
        moves.Add(PathPlace(p, s) + " moves from " + Place(before) + " to " + Place(at));
      }
    }
    if (p > 0 && PathStep(bytes, p, 0) <= PathStep(bytes, p - 1, 0)) {
      order.Add("path " + std::to_string(p) + " starts at offset " + std::to_string(PathStep(bytes, p, 0)) +
                ", path " + std::to_string(p - 1) + " at " + std::to_string(PathStep(bytes, p - 1, 0)));
    }
    if (!onScreen) continue;
    const size_t end = PathStep(bytes, p, StepCount - 1);
    const size_t x = end % ScreenWidth, y = end / ScreenWidth;
    if (x < 157 || x > 163 || y < 87 || y > 112)
      figure.Add("path " + std::to_string(p) + " ends at " + Place(end));
    for (size_t q = 0; q < ends.size(); ++q) {
      if (ends[q] == end)
        distinct.Add("path " + std::to_string(p) + " ends where another does, at " + Place(end));
    }
    ends.push_back(end);
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
    bottom = std::max(bottom, y);
  }
  for (const Breaks* b : {&screen, &moves, &order, &figure, &distinct}) b->Report(problems);
  if (figure.count == 0 && ends.size() == PathCount &&
      (left != 157 || right != 163 || top != 87 || bottom != 112)) {
    problems.push_back("the figure the paths end on spans columns " + std::to_string(left) + ".." +
                       std::to_string(right) + " and rows " + std::to_string(top) + ".." +
                       std::to_string(bottom) + ", not 157..163 and 87..112");
  }
}

// The sparkle paths start on stars of colour 254 of the star picture.
void CheckSparkleStarts(const std::vector<uint8_t>& paths, const std::vector<uint8_t>& stars,
                        std::vector<std::string>& problems) {
  if (paths.size() != 2 * PathCount * StepCount || stars.size() != ScreenBytes) return;
  Breaks starts{"every sparkle path starts on a star of colour 254 of the star picture (chunk 4)", 0, {}};
  for (size_t p = 0; p < PathCount; ++p) {
    const size_t at = PathStep(paths, p, 0);
    if (at >= ScreenBytes) continue;
    if (stars[at] != 254) {
      starts.Add("path " + std::to_string(p) + " starts at " + Place(at) + ", which is colour " +
                 std::to_string(stars[at]));
    }
  }
  starts.Report(problems);
}

// Chunks 11, 12 and 13, the end scroller's text pages: 200 rows of 320
// bytes, two pixels a byte (the low nibble the left one), grey levels 0..5
// and 7. Value 6 would show colour-table entry 20, which the scene never
// sets, and 8..15 entries 56..63; the third page's last line (rows 180..199)
// is what stands alone on the screen at the end, so it must show something.
void CheckTextPage(int number, const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  constexpr size_t RowBytes = 320, Rows = 200, ClosingRow = 180;
  if (bytes.size() != RowBytes * Rows) {
    problems.push_back("the text page holds " + std::to_string(bytes.size()) + " bytes, not 200 rows of 320");
    return;
  }
  Breaks six{"no pixel uses the value 6 (it shows colour-table entry 20, not a grey)", 0, {}};
  Breaks grey{"every pixel is a grey level 0..7", 0, {}};
  bool closingInk = false;
  for (size_t k = 0; k < bytes.size(); ++k) {
    for (int half = 0; half < 2; ++half) {
      const int v = (bytes[k] >> (4 * half)) & 0x0F;
      const size_t row = k / RowBytes;
      if (row >= ClosingRow && v != 0) closingInk = true;
      if (v < 6 || v == 7) continue;
      const std::string where =
          "row " + std::to_string(row) + " x " + std::to_string(2 * (k % RowBytes) + size_t(half));
      if (v == 6) six.Add(where + " is 6");
      if (v > 7) grey.Add(where + " is " + std::to_string(v));
    }
  }
  six.Report(problems);
  grey.Report(problems);
  if (number == 13 && !closingInk) {
    problems.push_back(
        "the last line of the third page (rows 180..199), which stands alone at the end, is blank");
  }
}

// Chunk 6, the dot picture: 31 x 19 colours 1..19, 19 the background. The
// dot grid sets only those colours; the explosion makes one particle of each
// of exactly 312 figure pixels (colours 1..18), all of them shades 1..13;
// the top-left pixel is background.
void CheckDotPicture(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  constexpr size_t Columns = 31, Rows = 19, FigurePixels = 312;
  constexpr uint8_t Background = 19;
  if (bytes.size() != Columns * Rows) {
    problems.push_back("the dot picture holds " + std::to_string(bytes.size()) + " bytes, not 19 rows of 31");
    return;
  }
  Breaks colours{"every pixel is a colour 1..19", 0, {}};
  // Shade j shows level 3.5 * (19 - j): shades 14..18 (18 down to 4) would
  // read as holes beside the background's red 63 at ten pixels a dot.
  Breaks dim{"every figure shade is at level 21 or more (colours 1..13)", 0, {}};
  constexpr uint8_t DimmestShade = 13;
  size_t figure = 0;
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::string pixel = "pixel " + std::to_string(n) + " (column " + std::to_string(n % Columns) +
                              ", row " + std::to_string(n / Columns) + ") is " + std::to_string(bytes[n]);
    if (bytes[n] < 1 || bytes[n] > Background)
      colours.Add(pixel);
    else if (bytes[n] > DimmestShade && bytes[n] != Background)
      dim.Add(pixel);
    if (bytes[n] != Background) ++figure;
  }
  colours.Report(problems);
  dim.Report(problems);
  if (bytes[0] != Background) {
    problems.push_back("the top-left pixel is background (19): it is " + std::to_string(bytes[0]));
  }
  if (figure != FigurePixels) {
    problems.push_back(
        "the explosion needs exactly 312 figure pixels (colours other than 19); the dot picture has " +
        std::to_string(figure));
  }
}

// Chunk 10, the bevel caption: a 320x200 picture whose colours the palette
// waves drive only in entries 1..27, entry 1 never black. So every pixel is
// the background 0, a face 2..9, a seam 10..23 or a half-bright pixel
// 24..27; a seam lies beside a face of its pair, and a half-bright pixel
// beside its slanted face and beside the background.
constexpr int SeamFaces[14][2] = {{2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9},
                                  {2, 9}, {2, 4}, {4, 6}, {6, 8}, {2, 8}, {3, 7}, {5, 9}};

void CheckBevelCaption(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  if (bytes.size() != ScreenBytes) {
    problems.push_back("the bevel caption holds " + std::to_string(bytes.size()) + " bytes, not 64000");
    return;
  }
  Breaks colours{"every pixel is 0 or 2..27 (entry 1 and entries 28..255 are not driven)", 0, {}};
  Breaks seams{"a seam pixel (10..23) lies beside one of the two faces it joins", 0, {}};
  Breaks halves{"a half-bright pixel (24..27) lies beside its slanted face and beside the background", 0, {}};
  // Whether one of the eight pixels around `i` is `colour`.
  const auto beside = [&](size_t i, int colour) {
    const long x = long(i % ScreenWidth), y = long(i / ScreenWidth);
    for (long dy = -1; dy <= 1; ++dy) {
      for (long dx = -1; dx <= 1; ++dx) {
        const long nx = x + dx, ny = y + dy;
        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= long(ScreenWidth) ||
            ny >= long(ScreenBytes / ScreenWidth))
          continue;
        if (bytes[size_t(ny) * ScreenWidth + size_t(nx)] == colour) return true;
      }
    }
    return false;
  };
  for (size_t i = 0; i < ScreenBytes; ++i) {
    const int c = bytes[i];
    if (c == 1 || c > 27) {
      colours.Add(Place(i) + " is " + std::to_string(c));
    } else if (c >= 10 && c <= 23) {
      const int* faces = SeamFaces[c - 10];
      if (!beside(i, faces[0]) && !beside(i, faces[1])) {
        seams.Add(Place(i) + " is seam " + std::to_string(c) + " of faces " + std::to_string(faces[0]) +
                  " and " + std::to_string(faces[1]) + ", and neither lies beside it");
      }
    } else if (c >= 24) {
      const int face = 3 + 2 * (c - 24);
      if (!beside(i, face) || !beside(i, 0)) {
        halves.Add(Place(i) + " is " + std::to_string(c) + ", half of face " + std::to_string(face) + ", " +
                   (beside(i, face) ? "with no background" : "with no pixel of that face") + " beside it");
      }
    }
  }
  colours.Report(problems);
  seams.Report(problems);
  halves.Report(problems);
}
// Chunk 7, the lens scene's caption: a picture of two colour layers, the
// background in 1..61 and the text in 65..125; the scene drives entries 0..63
// and 64..127 as two ramps, so no other index may occur; each line of text is
// centred on the screen.
void CheckLensCaption(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  if (bytes.size() != ScreenBytes) {
    problems.push_back("the caption picture holds " + std::to_string(bytes.size()) + " bytes, not 64000");
    return;
  }
  Breaks layers{"every pixel is a background colour 1..61 or a text colour 65..125", 0, {}};
  size_t text = 0;
  for (size_t i = 0; i < ScreenBytes; ++i) {
    const int c = bytes[i];
    if (c >= 65 && c <= 125) ++text;
    if (!(c >= 1 && c <= 61) && !(c >= 65 && c <= 125)) layers.Add(Place(i) + " is " + std::to_string(c));
  }
  layers.Report(problems);
  if (text == 0) {
    problems.push_back("the caption picture has no text layer (colours 65..125)");
    return;
  }
  // Each line of text (rows of text parted by rows without) stands in the
  // middle of the screen: as many columns left of its ink as right of it, to
  // a pixel.
  constexpr int Rows = int(ScreenBytes / ScreenWidth), LastColumn = int(ScreenWidth) - 1;
  int line = 0, first = -1, left = LastColumn, right = 0;
  for (int row = 0; row <= Rows; ++row) {
    int rowLeft = LastColumn + 1, rowRight = -1;
    for (int x = 0; row < Rows && x <= LastColumn; ++x) {
      if (bytes[size_t(row) * ScreenWidth + size_t(x)] < 65) continue;
      rowLeft = std::min(rowLeft, x), rowRight = std::max(rowRight, x);
    }
    if (rowRight >= 0) {
      if (first < 0) first = row, left = rowLeft, right = rowRight;
      left = std::min(left, rowLeft), right = std::max(right, rowRight);
      continue;
    }
    if (first < 0) continue;
    ++line;
    if (std::abs(left - (LastColumn - right)) > 1) {
      problems.push_back("every line of the caption is centred: line " + std::to_string(line) + " (rows " +
                         std::to_string(first) + ".." + std::to_string(row - 1) + ") has " +
                         std::to_string(left) + " columns left of its ink and " +
                         std::to_string(LastColumn - right) + " right of it");
    }
    first = -1;
  }
}

// Chunk 8, the painting under the lens: colours 0..228 only.
void CheckPainting(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  if (bytes.size() != ScreenBytes) {
    problems.push_back("the painting holds " + std::to_string(bytes.size()) + " bytes, not 64000");
    return;
  }
  Breaks colours{"every pixel of the painting is a colour 0..228", 0, {}};
  for (size_t i = 0; i < ScreenBytes; ++i) {
    if (bytes[i] > 228) colours.Add(Place(i) + " is " + std::to_string(bytes[i]));
  }
  colours.Report(problems);
}

// Chunk 9, the painting's palette: 256 entries of levels 0..63; entry 0 is
// black, the colour the scene shows beside the sliding painting and where
// the lens looks past the painting's edges.
void CheckPaintingPalette(const std::vector<uint8_t>& bytes, std::vector<std::string>& problems) {
  if (bytes.size() != 768) {
    problems.push_back("the painting's palette holds " + std::to_string(bytes.size()) +
                       " bytes, not 256 entries of 3");
    return;
  }
  static constexpr const char* Channel[3] = {"red", "green", "blue"};
  Breaks levels{"every level is 0..63", 0, {}};
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] > 63) {
      levels.Add("entry " + std::to_string(i / 3) + " " + Channel[i % 3] + " is " + std::to_string(bytes[i]));
    }
  }
  levels.Report(problems);
  if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0) {
    problems.push_back("entry 0 is black: it is (" + std::to_string(bytes[0]) + ", " +
                       std::to_string(bytes[1]) + ", " + std::to_string(bytes[2]) + ")");
  }
}

}  // namespace

std::vector<std::string> CheckChunk(int number, const std::vector<uint8_t>& bytes) {
  std::vector<std::string> problems;
  (void)bytes;
  switch (number) {
    case 1: CheckScrollStrip(bytes, problems); break;
    case 4: CheckStarPicture(bytes, problems); break;
    case 5: CheckSparklePaths(bytes, problems); break;
    case 2: CheckFloorPicture(bytes, problems); break;
    case 3: CheckTitleBanner(bytes, problems); break;
    case 11:
    case 12:
    case 13: CheckTextPage(number, bytes, problems); break;
    case 6: CheckDotPicture(bytes, problems); break;
    case 10: CheckBevelCaption(bytes, problems); break;
    case 7: CheckLensCaption(bytes, problems); break;
    case 8: CheckPainting(bytes, problems); break;
    case 9: CheckPaintingPalette(bytes, problems); break;
    default: break;
  }
  return problems;
}

std::vector<std::string> CheckAcrossChunks(int number, const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<std::string> problems;
  if (chunks.size() != 13) return problems;
  switch (number) {
    case 5: CheckSparkleStarts(chunks[4], chunks[3], problems); break;
    default: break;
  }
  return problems;
}

}  // namespace pack
