// The grid floor: a plane below the eye, seen in perspective, tiled with
// copies of the 13 x 17 table of glow cells. Each pixel holds the number of
// the cell it sees (1 + 17 * row + column); the picture is never redrawn, so
// everything that moves on the floor is a rotation of the table.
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

// The eye looks straight ahead over the plane; the horizon lies in the middle
// of screen row 99 (the horizon line), one row above the middle of floor row
// 0. A pixel row d rows below the horizon sees the plane at a distance
// proportional to 1/d.
constexpr double HorizonToFirstRow = 1.0;  // floor row r lies r + 1 rows below the horizon
// Distance of a floor row in table rows (cells deep): Depth / d. A band of one
// table row then covers d * d / Depth pixel rows: 5 at the bottom (d = 100).
constexpr double Depth = 2000.0;
// Width of a cell in pixels on a row d rows below the horizon: d / Spread, so
// 5 pixels at the bottom.
constexpr double Spread = 20.0;
// The vanishing point lies on the middle of screen column 159, and so does
// the middle of table column 8 (the bright one): that line runs straight down
// the screen, one pixel wide at the horizon.
constexpr double VanishingX = 159.5;
constexpr double CentreColumn = 8.5;
// Which table row lies where: with the starting table the bright row 7 lies
// on floor rows 76..79, the sixth band from the front edge.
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

std::vector<uint8_t> FloorPicture() {
  std::vector<uint8_t> picture(size_t(FloorWidth) * FloorHeight);
  for (int r = 0; r < FloorHeight; ++r) {
    const double d = r + HorizonToFirstRow;
    // Table rows grow with the distance, so they fall going down the picture.
    const int64_t band = static_cast<int64_t>(std::floor(Depth / d + RowPhase));
    const int row = FloorMod(band, TableRows);
    for (int x = 0; x < FloorWidth; ++x) {
      // Across the plane, in cells, at the middle of the pixel.
      const double across = (x + 0.5 - VanishingX) * Spread / d + CentreColumn;
      const int column = FloorMod(static_cast<int64_t>(std::floor(across)), TableColumns);
      picture[size_t(r) * FloorWidth + x] = static_cast<uint8_t>(1 + TableColumns * row + column);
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
