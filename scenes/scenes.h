// The scenes of the show, in running order. Each is one procedure that runs a
// fixed number of frames and returns; those that need the data block receive
// references to the work-buffer pointers that hold it.
#pragma once

#include <array>

#include "runtime/runtime.h"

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

// The end scroller: three text pages (640 x 200 pixels at 4 bits, the low
// nibble of a byte the left pixel) scroll up in the 16-colour mode through the
// display start address, then the last line fades out (1544 frames at 60 Hz).
void EndScrollerScene(Runtime& rt, FarPtr& first, FarPtr& second, FarPtr& third);
// One screen row of 640 pixels in the text pages' layout.
using TextRow = std::array<uint8_t, 320>;
// Writes the row pixel by pixel through Set/Reset and Bit Mask into screen
// row y, at address 80 * y modulo 65536.
void WritePlanarRow(Runtime& rt, const TextRow& RowBuffer, uint16_t y);
// The dot picture: 31 x 19 pixels, row by row, the figure in greys 1..18
// and the background 19.
inline constexpr int DotPictureColumns = 31;
inline constexpr int DotPictureRows = 19;
inline constexpr uint8_t DotPictureBackground = 19;
// The dot grid: the 31 x 19 dot picture as a grid of dots ten pixels apart,
// each circling its grid point on a circle of radius 7 while the colours fade
// in, until the dots stop one by one at the top of their circles (561 frames).
void DotGridScene(Runtime& rt, FarPtr& picture);
// One place on a dot's circle, in pixels from its grid point.
struct CircleOffset {
  int16_t dx = 0;
  int16_t dy = 0;
};
// Entry e lies 9e degrees counter-clockwise from the top of the circle,
// (-7 sin(2 pi e / 40), -7 cos(2 pi e / 40)) to the nearest pixel; entries
// 40..80 repeat entries 0..40.
inline constexpr int CircleEntries = 81;
using CircleOffsets = std::array<CircleOffset, CircleEntries>;
extern const CircleOffsets CircleTable;

// The still dot grid pulls together into the solid picture, which bursts
// into 312 particles falling off the screen (509 frames).
void DotExplosionScene(Runtime& rt, FarPtr& picture);
// One particle of the burst; positions in hundredths of a pixel, velocities
// in hundredths of a pixel per frame (y and vy grow downward).
struct Particle {
  int16_t x = 0;
  int16_t y = 0;
  int16_t prevX = 0;
  int16_t prevY = 0;
  int16_t vx = 0;
  int16_t vy = 0;
  uint8_t colour = 0;
  uint8_t wasAlive = 0;
  uint8_t alive = 0;
};
// One frame's move: gravity, then the step; a particle that leaves x 1..31900
// or y 1..19900 dies for good. Every field wraps in 16 bits.
void MoveParticle(Particle& p);
// Erases the particle's previous pixel if it was alive and draws the current
// one if it is alive (positions divided by 100, truncated toward zero).
void DrawParticle(Runtime& rt, const Particle& p);
// The dot tunnel: 64 rings of 36 dots drawn far to near into the back buffer
// `work` and copied to the screen whole each frame, the far end swinging on
// two sine paths while the nearest ring stays centred (628 frames).
void DotTunnelScene(Runtime& rt, FarPtr& work);
inline constexpr int TunnelRings = 64;
// The tunnel's tables and ring centres; rings are numbered 1..64 (entry 0 is
// not used), ring 1 the nearest.
struct TunnelState {
  std::array<int16_t, 450> SinTable128{};  // 128 sin(a degrees), a = 0..449
  std::array<int16_t, 450> SinTable200{};  // 200 sin(a degrees); a + 90 gives the cosine
  std::array<int16_t, 256> PathSin40{};    // 40 sin(n pi / 128)
  std::array<int16_t, 256> PathCos30{};    // 30 cos(n pi / 128)
  std::array<int16_t, TunnelRings + 1> RingDepth{};
  std::array<int16_t, TunnelRings + 1> RingCentreX{};  // offsets from the screen centre (160, 100)
  std::array<int16_t, TunnelRings + 1> RingCentreY{};
  uint8_t PathIndexX = 0;
  uint8_t PathIndexY = 0;
};
// The tunnel's drift accumulators, signed 32-bit, live in the program's data
// segment: they are zero when the program is loaded and carry on from one
// tunnel to the next for as long as the program runs.
inline constexpr FarPtr DriftX{ProgramDataSegment, 0x0400};
inline constexpr FarPtr DriftY{ProgramDataSegment, 0x0404};
int32_t ReadDrift(Runtime& rt, FarPtr drift);
// Fills the four sine tables and the ring depths (rounded halves away from zero).
void FillTunnelTables(TunnelState& t);
// Plots the dot at `angle` degrees of a ring into the 64000-byte buffer at
// `segment`; a dot off the screen is skipped.
void PlotRingDot(Runtime& rt, const TunnelState& t, int16_t centreX, int16_t centreY, int16_t depth,
                 int16_t angle, uint8_t colour, uint16_t segment);
// Moves every ring centre one ring nearer, corrected so that ring 1 stays put,
// and puts the new far ring at (newX, newY) plus the drift.
void ShiftRingCentres(Runtime& rt, TunnelState& t, int16_t newX, int16_t newY);

// The picture with palette waves: a bevelled caption whose faces are
// coloured by the direction they face is lit, only through colour entries
// 1..27, by a green light and a red light that circles (1712 frames).
void PaletteWaveScene(Runtime& rt, FarPtr& picture);
// sin(i pi / 128), i = 0..255.
using WaveTable = std::array<double, 256>;
void FillWaveSineTable(WaveTable& WaveSineTable);
// One channel's levels of colour entries 1..27 (entry 0 is not used).
using ChannelRow = std::array<uint8_t, 28>;
// Fills a row from phase p, spread s and gain a: entry 1 is 63 - s, the
// faces 2..9 sample the sine 32 steps apart from p, each level rounded
// halves away from zero and kept in its low 8 bits, and the seams and
// half-bright entries 10..27 average the faces they lie between.
void ComputeChannelRow(ChannelRow& row, uint8_t phase, uint8_t spread, double gain,
                       const WaveTable& WaveSineTable);
// The painting slides in by the display start address, a magnifying lens
// bounces over it, the painting fades to red and a two-layer caption runs
// through palette ramps (2141 frames). The palette is changed in place.
void LensScene(Runtime& rt, FarPtr& caption, FarPtr& background, FarPtr& palette);

}  // namespace zenoflux
