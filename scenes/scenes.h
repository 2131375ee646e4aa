// The scenes of the show, in running order. Each is one procedure that runs a
// fixed number of frames and returns; those that need the data block receive
// references to the work-buffer pointers that hold it.
#pragma once

#include <array>

#include "machine/runtime.h"

namespace zenoflux {

// Two captions fade in and out through eleven greys (362 frames).
void OpeningCaptionsScene(Runtime& rt);
// Draws the first or the second caption into VideoMemory.
void DrawCaption(Runtime& rt, bool first);
// Decodes a caption stream into rows 70 on: a byte is a pixel, except the
// escape 64h, whose count byte leaves that many pixels as they are; codes are
// read while fewer than `limit` bytes are consumed.
void DrawSkipCoded(Runtime& rt, const uint8_t* stream, uint16_t limit, uint16_t start);

// The wobbling strip: a strip of letters scrolls up through a window whose
// rows a travelling sine wave shifts sideways (1040 frames).
void WobblingStripScene(Runtime& rt, FarPtr& strip);
// The sideways offsets of the strip's window rows, -12..12 pixels:
// [i - 1][j - 1] for window row i (1..160) at wave step j (1..80).
inline constexpr int WobbleRows = 160;
inline constexpr int WobbleSteps = 80;
using WobbleOffsets = std::array<std::array<int8_t, WobbleSteps>, WobbleRows>;
void FillWobbleTable(WobbleOffsets& table);

// The star sky and the grid floor: a line splits and unrolls the sky and the
// floor, which then moves only through rotations of its colour table; a
// banner crosses it and the sky drops over it (1539 frames).
void GridFloorScene(Runtime& rt, FarPtr& floor, FarPtr& banner, FarPtr& stars);
// The blue levels of the floor's cells: [row][column] drives colour
// 1 + 17 * row + column.
inline constexpr int GlowRows = 13;
inline constexpr int GlowColumns = 17;
using GlowLevels = std::array<std::array<uint8_t, GlowColumns>, GlowRows>;
// The table the floor starts with: a bright cross on row 7 and column 8 with
// soft edges on a dim ground.
GlowLevels InitialGlowTable();
// Cell j takes cell j + 1 in every row, cell 16 the old cell 0: the grid moves left.
void RotateGlowLeft(GlowLevels& GlowTable);
// Cell j + 1 takes cell j in every row, cell 0 the old cell 16: the grid moves right.
void RotateGlowRight(GlowLevels& GlowTable);
// Row r takes row r + 1, row 12 the old row 0: the grid moves toward the viewer.
void RotateGlowRows(GlowLevels& GlowTable);
// Sends the table to colours 1..221 as (0, 0, level), in increasing order.
void LoadGlowPalette(Runtime& rt, const GlowLevels& GlowTable);

// Fifty stars of the sky in `picture` fly along the `paths` into a small
// figure while the other stars fade; then the figure fades (264 frames).
void SparkleScene(Runtime& rt, FarPtr& picture, FarPtr& paths);

}  // namespace zenoflux
