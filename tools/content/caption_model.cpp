// The caption model of the line-vector scene: the word FLUX as the outline of
// block letters on a grid of cells 10 units wide and 8 units tall (five rows
// between the levels 20, 12, 4, -4, -12 and -20), with a few corners cut at
// 45 degrees. Each letter is drawn as cells; its outline is traced, the cut
// corners are applied, and every edge becomes one line segment.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/content/output.h"

namespace content {

namespace {

constexpr int CellWidth = 10;
constexpr int Levels[6] = {20, 12, 4, -4, -12, -20};
constexpr int CutSize = 4;  // a slanted run covers 5 pixels: 4 steps

struct Letter {
  char name;
  int left;                        // model x of its left edge
  std::vector<std::string> cells;  // five rows, top first; 'X' is filled
};

// The word, set with even gaps of one cell between its letters and centred on
// x = 0, the point the flight shrinks toward. The strokes are plain; the U
// rounds its lower corners in a step and the L its inner corner, so that the
// joins of strokes have one shape; the X's arms step down one cell a bar.
constexpr int LetterGap = 1;  // cells
struct Glyph {
  char name;
  std::vector<std::string> cells;
};
const Glyph Glyphs[] = {
    {'F', {"XXXX", "X...", "XXX.", "X...", "X..."}},
    {'L', {"X...", "X...", "X...", "XX..", "XXXX"}},
    {'U', {"X....X", "X....X", "X....X", "XX..XX", ".XXXX."}},
    {'X', {"XX...XX", ".XX.XX.", "..XXX..", ".XX.XX.", "XX...XX"}},
};

std::vector<Letter> Word() {
  int cells = -LetterGap;
  for (const Glyph& g : Glyphs) cells += static_cast<int>(g.cells[0].size()) + LetterGap;
  if (cells % 2 != 0) throw std::runtime_error("the caption cannot be centred on whole cells");
  std::vector<Letter> word;
  int left = -CellWidth * cells / 2;
  for (const Glyph& g : Glyphs) {
    word.push_back(Letter{g.name, left, g.cells});
    left += CellWidth * (static_cast<int>(g.cells[0].size()) + LetterGap);
  }
  return word;
}

// The cut corners, each at a corner of the cell grid of its letter (column
// from the letter's left edge, level from the top). The bevels sit on one
// pair of corners, the top right and the bottom left: the F's top bar and the
// L's foot, cut a whole bar deep (two slanted runs joined by a run of one
// pixel, since a slanted run is 5 pixels long). In the X the inner corners
// of the rising stroke are cut where it crosses the falling one, so that the
// rising stroke runs through the crossing on a true diagonal.
struct Cut {
  char letter;
  int column;
  int level;
  bool deep;
};
const Cut Cuts[] = {{'F', 4, 0, false}, {'L', 0, 5, true}, {'X', 4, 2, false}, {'X', 3, 3, false}};

struct Point {
  int x = 0, y = 0;
  bool joint = false;  // the one-pixel run between the two slants of a deep cut
  friend bool operator<(const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
  friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
};
using Loop = std::vector<Point>;

// The outlines of a letter's cells, as closed loops of corners: the filled
// side lies to the left of the direction of travel (y grows upward).
std::vector<Loop> TraceCells(const Letter& letter) {
  const int rows = static_cast<int>(letter.cells.size());
  const int cols = static_cast<int>(letter.cells[0].size());
  auto filled = [&](int c, int r) {
    return r >= 0 && r < rows && c >= 0 && c < cols && letter.cells[size_t(r)][size_t(c)] == 'X';
  };
  std::multimap<Point, Point> edges;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (!filled(c, r)) continue;
      const int x0 = letter.left + CellWidth * c, x1 = x0 + CellWidth;
      const int top = Levels[r], bottom = Levels[r + 1];
      if (!filled(c, r - 1)) edges.insert({{x1, top}, {x0, top}});
      if (!filled(c - 1, r)) edges.insert({{x0, top}, {x0, bottom}});
      if (!filled(c, r + 1)) edges.insert({{x0, bottom}, {x1, bottom}});
      if (!filled(c + 1, r)) edges.insert({{x1, bottom}, {x1, top}});
    }
  }
  std::vector<Loop> loops;
  while (!edges.empty()) {
    const Point start = edges.begin()->first;
    Loop loop{start};
    Point p = start;
    for (;;) {
      const auto it = edges.find(p);
      if (it == edges.end()) throw std::runtime_error(std::string("an open outline in ") + letter.name);
      p = it->second;
      edges.erase(it);
      if (p == start) break;
      loop.push_back(p);
    }
    // Only the corners stay.
    Loop corners;
    for (size_t i = 0; i < loop.size(); ++i) {
      const Point& a = loop[(i + loop.size() - 1) % loop.size()];
      const Point& b = loop[i];
      const Point& c = loop[(i + 1) % loop.size()];
      if ((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) continue;
      corners.push_back(b);
    }
    loops.push_back(corners);
  }
  return loops;
}

int Sign(int v) { return (v > 0) - (v < 0); }

Point Toward(const Point& from, const Point& to, int d) {
  return Point{from.x + Sign(to.x - from.x) * d, from.y + Sign(to.y - from.y) * d, false};
}

// Cuts one corner of a loop at 45 degrees.
bool CutCorner(Loop& loop, int x, int y, bool deep) {
  for (size_t i = 0; i < loop.size(); ++i) {
    if (loop[i].x != x || loop[i].y != y) continue;
    const Point before = loop[(i + loop.size() - 1) % loop.size()];
    const Point after = loop[(i + 1) % loop.size()];
    const Point corner = loop[i];
    Loop replaced;
    if (!deep) {
      replaced = {Toward(corner, before, CutSize), Toward(corner, after, CutSize)};
    } else {
      const Point a = Toward(corner, before, 2 * CutSize);
      const Point b = Toward(corner, after, 2 * CutSize);
      const Point middle{(a.x + b.x) / 2, (a.y + b.y) / 2, false};
      Point joint = middle;
      joint.joint = true;
      replaced = {a, middle, joint, b};
    }
    loop.erase(loop.begin() + static_cast<long>(i));
    loop.insert(loop.begin() + static_cast<long>(i), replaced.begin(), replaced.end());
    return true;
  }
  return false;
}

struct Segment {
  int a, b, c;
};

struct Model {
  std::vector<Segment> fallingRight, fallingLeft, runs, spans;
};

void AddEdge(Model& m, const Point& from, const Point& to) {
  if (to.joint) {
    m.runs.push_back({to.x, to.y - 1, to.y});
  } else if (from.y == to.y) {
    m.spans.push_back({std::min(from.x, to.x), std::max(from.x, to.x) + 1, from.y});
  } else if (from.x == to.x) {
    m.runs.push_back({from.x, std::min(from.y, to.y) - 1, std::max(from.y, to.y)});
  } else {
    if (std::abs(from.x - to.x) != CutSize || std::abs(from.y - to.y) != CutSize)
      throw std::runtime_error("an edge that is neither straight nor at 45 degrees");
    const Point& upper = from.y > to.y ? from : to;
    const Point& lower = from.y > to.y ? to : from;
    (lower.x > upper.x ? m.fallingRight : m.fallingLeft).push_back({upper.x, upper.y - 5, upper.y});
  }
}

Model BuildModel(std::vector<std::vector<Loop>>& letters) {
  Model m;
  for (auto& loops : letters) {
    for (Loop& loop : loops) {
      for (size_t i = 0; i < loop.size(); ++i) AddEdge(m, loop[i], loop[(i + 1) % loop.size()]);
    }
  }
  if (m.fallingRight.size() != 3 || m.fallingLeft.size() != 2 || m.runs.size() != 36 ||
      m.spans.size() != 35) {
    throw std::runtime_error("the caption has " + std::to_string(m.fallingRight.size()) + "+" +
                             std::to_string(m.fallingLeft.size()) + " slanted runs, " +
                             std::to_string(m.runs.size()) + " vertical runs and " +
                             std::to_string(m.spans.size()) + " spans, not 3+2, 36 and 35");
  }
  return m;
}

// The caption as the scene draws it at the starting distance: a picture for
// people to look at.
std::vector<uint8_t> Draw(const Model& m, int width, int height) {
  std::vector<uint8_t> px(size_t(width) * height, 0);
  auto put = [&](int x, int y) {
    const int col = x + width / 2, row = height / 2 - y;
    if (col >= 0 && col < width && row >= 0 && row < height) px[size_t(row) * width + col] = 1;
  };
  for (const Segment& s : m.spans)
    for (int x = s.a; x < s.b; ++x) put(x, s.c);
  for (const Segment& s : m.runs)
    for (int y = s.c; y > s.b; --y) put(s.a, y);
  for (int k = 0; k < 5; ++k) {
    for (const Segment& s : m.fallingRight) put(s.a + k, s.c - k);
    for (const Segment& s : m.fallingLeft) put(s.a - k, s.c - k);
  }
  return px;
}

std::string Row(const char* group, size_t index, const Segment& s, const char* what) {
  return "    {" + std::to_string(s.a) + ", " + std::to_string(s.b) + ", " + std::to_string(s.c) + "},  // " +
         group + std::to_string(index) + what + "\n";
}

}  // namespace

void GenerateCaptionModel(const Output& out) {
  const std::vector<Letter> word = Word();
  std::vector<std::vector<Loop>> letters;
  for (const Letter& letter : word) letters.push_back(TraceCells(letter));
  for (const Cut& cut : Cuts) {
    bool done = false;
    for (size_t k = 0; k < word.size(); ++k) {
      if (word[k].name != cut.letter) continue;
      const int x = word[k].left + CellWidth * cut.column, y = Levels[cut.level];
      for (Loop& loop : letters[k]) done = done || CutCorner(loop, x, y, cut.deep);
    }
    if (!done) throw std::runtime_error(std::string("no such corner of the ") + cut.letter);
  }
  const Model m = BuildModel(letters);

  std::string text =
      "// Generated by zenoflux-content: the caption model, the word FLUX in block\n"
      "// letters. Rows are modelA, modelB, modelC: slanted runs S1..S5 (x of the\n"
      "// upper end, lower y - 1, upper y), vertical runs V1..V36 (x, lower y - 1,\n"
      "// upper y) and horizontal spans H1..H35 (left x, right x + 1, y).\n\n"
      "inline constexpr int16_t CaptionModelTable[76][3] = {\n";
  size_t n = 0;
  for (const Segment& s : m.fallingRight) text += Row("S", ++n, s, ", falls to the right");
  for (const Segment& s : m.fallingLeft) text += Row("S", ++n, s, ", falls to the left");
  n = 0;
  for (const Segment& s : m.runs) text += Row("V", ++n, s, "");
  n = 0;
  for (const Segment& s : m.spans) text += Row("H", ++n, s, "");
  text += "};\n";
  out.WriteText("caption_model.inc", text);
  out.Preview("caption_model.pgm", 300, 50, Draw(m, 300, 50), 1);
}

}  // namespace content
