// The grid floor: a plane below the eye, seen in perspective, tiled with
// copies of the 13 x 17 table of glow cells. Each pixel holds the number of
// the cell it sees (1 + 17 * row + column); the picture is never redrawn, so
// everything that moves on the floor is a rotation of the table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/content/output.h"

namespace content {

namespace {

constexpr int FloorWidth = 320;
constexpr int FloorHeight = 100;
constexpr int TableRows = 13;
constexpr int TableColumns = 17;

// The eye looks straight ahead over the plane, which ends at a distance: its
// far edge lies on floor row 0, HorizonToFirstRow rows below the horizon
// (the vanishing point, on screen row 88, behind the sky's glow), where its
// cells are half a pixel wide, fine but not finer than the screen can show. A
// pixel row d rows below the horizon sees the plane at a distance
// proportional to 1/d.
constexpr double HorizonToFirstRow = 12.0;  // floor row r lies r + 12 rows below the horizon
constexpr double FrontRow = FloorHeight - 1 + HorizonToFirstRow;
// Distance of a floor row in table rows (cells deep): Depth / d. A band of one
// table row then covers d * d / Depth pixel rows: 5 at the bottom.
constexpr double Depth = FrontRow * FrontRow / 5.0;
// Width of a cell in pixels on a row d rows below the horizon: d / Spread, so
// 5 pixels at the bottom and about half a pixel at the far edge.
constexpr double Spread = FrontRow / 5.0;
// The vanishing point lies on the middle of screen column 159, and so does
// the middle of table column 8 (the bright one): that line runs straight down
// the screen, one pixel wide at the horizon.
constexpr double VanishingX = 159.5;
constexpr double CentreColumn = 8.5;
// Which table row lies where (the front band with the starting table).
constexpr double RowPhase = 8.0;

int FloorMod(int64_t v, int m) { return static_cast<int>(((v % m) + m) % m); }

// The glow of cell (row, column) in the table the scene starts with: the larger
// of f(|row - 7|) and f(|column - 8|).
int InitialGlow(int row, int column) {
  auto f = [](int d) { return d == 0 ? 63 : d == 1 ? 50 : d == 2 ? 35 : d == 3 ? 20 : 15; };
  const int a = f(std::abs(row - 7));
  const int b = f(std::abs(column - 8));
  return a > b ? a : b;
}

// Far away a pixel row spans many table rows: sampled at the row's middle, the
// table rows it shows would jump by uneven counts from row to row, and as the
// table turns the far floor would flash in a changing pattern. So where the
// plane falls by more than a table row across a pixel row, each pixel row
// moves on by the rounded number of table rows it spans, at most MaxRowStep:
// the far rows keep an even, fine pattern that crowds toward the far edge and
// turns with the table as one piece.
constexpr int MaxRowStep = 3;

std::vector<uint8_t> FloorPicture() {
  // The table row of each picture row, from the front edge up.
  std::vector<int64_t> band(FloorHeight);
  for (int r = FloorHeight - 1; r >= 0; --r) {
    const double d = r + HorizonToFirstRow;
    const int64_t sampled = static_cast<int64_t>(std::floor(Depth / d + RowPhase));
    if (r == FloorHeight - 1 || sampled - band[size_t(r + 1)] <= 1) {
      band[size_t(r)] = sampled;
      continue;
    }
    const double fall = Depth / d - Depth / (d + 1.0);
    band[size_t(r)] = band[size_t(r + 1)] + std::clamp<int64_t>(std::llround(fall), 1, MaxRowStep);
  }
  std::vector<uint8_t> picture(size_t(FloorWidth) * FloorHeight);
  for (int r = 0; r < FloorHeight; ++r) {
    const double d = r + HorizonToFirstRow;
    const int row = FloorMod(band[size_t(r)], TableRows);
    for (int x = 0; x < FloorWidth; ++x) {
      // Across the plane, in cells, at the middle of the pixel.
      const double across = (x + 0.5 - VanishingX) * Spread / d + CentreColumn;
      const int64_t column = static_cast<int64_t>(std::floor(across));
      picture[size_t(r) * FloorWidth + x] =
          static_cast<uint8_t>(1 + TableColumns * row + FloorMod(column, TableColumns));
    }
  }
  return picture;
}

}  // namespace

void GenerateFloorPicture(const Output& out) {
  const std::vector<uint8_t> picture = FloorPicture();
  out.WriteBinary("chunk02-floor-picture.bin", picture);
  std::vector<uint8_t> glow(picture.size());
  for (size_t i = 0; i < picture.size(); ++i) {
    const int cell = picture[i] - 1;
    glow[i] = static_cast<uint8_t>(InitialGlow(cell / TableColumns, cell % TableColumns));
  }
  out.Preview("floor-picture.pgm", FloorWidth, FloorHeight, glow, 63);
}

}  // namespace content
