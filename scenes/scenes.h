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

// The logo reveal: a glow runs along the logo's numbered outline, then the
// filled logo burns out of a white flash through two rotating flame ramps
// (716 frames).
void LogoRevealScene(Runtime& rt);
// A working palette of the logo reveal: 32 entries of red, green and blue
// levels, entry 1 first (entry i's red is byte 3 * (i - 1)).
using FlamePalette = std::array<uint8_t, 96>;
// Turns ramp A (entries 1..15) and ramp B (entries 16..30) one place up, each
// ramp's last entry to its first place; entries 31 and 32 stay.
void RotateFlameRamps(FlamePalette& palette);
// Decodes an outline stream from row 80, column 20 on: a byte is a pixel,
// except the escape 0FFh, whose count byte n leaves n + 1 pixels as they are;
// codes are read while fewer than `limit` bytes are consumed.
void DrawLogoOutline(Runtime& rt, const uint8_t* stream, uint16_t limit);

// The line-vector scene: the outline caption stands in white while the
// background fades to black, then flies away in perspective (317 frames).
void LineVectorScene(Runtime& rt);
// One line of the caption model: a horizontal span (left x, right x + 1, y),
// a vertical run or a slanted run (x of the upper end, lower y - 1, upper y);
// the projection sets the screen offset of its first pixel and its length.
struct LineSegment {
  int16_t modelA = 0;
  int16_t modelB = 0;
  int16_t modelC = 0;
  uint16_t start = 0;
  int16_t count = 0;
};
// The caption model: slanted runs S1..S5 (S1..S3 fall to the right), then
// vertical runs V1..V36, then horizontal spans H1..H35.
inline constexpr int SlantCount = 5;
inline constexpr int FallingRightSlants = 3;
inline constexpr int RunCount = 36;
inline constexpr int SpanCount = 35;
inline constexpr int FirstSlant = 0;
inline constexpr int FirstRun = FirstSlant + SlantCount;
inline constexpr int FirstSpan = FirstRun + RunCount;
using CaptionSegments = std::array<LineSegment, SlantCount + RunCount + SpanCount>;
// The model coordinates of the caption, not yet projected.
CaptionSegments CaptionModel();
// Set start and count of one segment at the viewing distance.
void ProjectSpan(LineSegment& segment, uint16_t Distance, uint16_t Travel);
void ProjectRun(LineSegment& segment, uint16_t Distance, uint16_t Travel);
// Draw one projected segment into VideoMemory; a slant steps 321 (falling to
// the right) or 319 (to the left) a pixel.
void DrawSpan(Runtime& rt, const LineSegment& segment, uint8_t DrawColour);
void DrawColumn(Runtime& rt, const LineSegment& segment, uint8_t DrawColour);
void DrawSlant(Runtime& rt, const LineSegment& segment, uint16_t step, uint8_t DrawColour);
// Project and draw the whole caption, always in the same order.
void ProjectAll(CaptionSegments& model, uint16_t Distance, uint16_t Travel);
void DrawAll(Runtime& rt, const CaptionSegments& model, uint8_t DrawColour);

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

// The painting slides in by the display start address, a magnifying lens
// bounces over it, the painting fades to red and a two-layer caption runs
// through palette ramps (2141 frames). The palette is changed in place.
void LensScene(Runtime& rt, FarPtr& caption, FarPtr& background, FarPtr& palette);

}  // namespace zenoflux
