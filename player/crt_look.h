// The look of a colour VGA monitor of the early 1990s (a 14-inch tube with a
// shadow mask of 0.28 mm dot pitch and short-persistence phosphors), drawn
// from the picture the adapter sends out. This is the reference: the shader
// (crt_look.glsl) runs the same model on a GPU, from the constants below.
//
// The model, in the tube's light (the signal turned into light with the
// tube's gamma, and back with the same gamma for the picture written):
// - Scan lines. A picture of 200 rows is double-scanned, each row drawn as
//   two scan lines (400 in the picture's height); 480 rows are 480 lines.
// - The beam spot. Down the picture each scan line is a soft spot whose
//   profile is a blend of a narrow and a wide Gaussian, the wide one's share
//   growing with the line's brightness there: dark lines leave gaps between
//   them, bright lines bloom together. Every profile holds the same light,
//   so the picture keeps the mean brightness of the sharp one.
// - Across the picture the beam softens each pixel edge by a fraction of a
//   pixel (a Gaussian of 0.25 of a 640-dot line's pixel), never enough to
//   smear two colours together.
// - A faint shadow mask where the output has at least three device pixels
//   for each triad of phosphor dots; a curvature of the glass and a vignette
//   on request.
// Each output pixel takes the light that falls on its area: the profiles are
// integrated over the pixel's extent, so that no size aliases them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/box.h"

namespace zenoflux {

// What a viewer chooses: the sharp picture, the monitor, or the monitor where
// the output has enough device pixels for its scan lines (auto).
enum class LookName { Sharp, Crt, Auto };

struct Look {
  LookName name = LookName::Auto;
  bool curvature = false;  // the glass bulges: the picture's edges curve in
  bool vignette = false;   // the picture darkens softly toward its corners
  bool operator==(const Look&) const = default;
};

// "sharp", "crt" or "auto", each optionally followed by "+curve" and
// "+vignette" (in any order, any case). False for anything else.
bool ParseLook(std::string_view text, Look& look);
std::string LookText(const Look& look);
// The look after `look` in the order a viewer's key steps through them:
// sharp, crt, auto and sharp again, the glass options kept.
Look NextLook(const Look& look);

// The model's constants, shared by the processor path and the shader.
struct CrtModel {
  // The tube's gamma, in and out.
  static constexpr double Gamma = 2.2;
  // The beam across: the standard deviation of its spot, in pixels of a line
  // of 640 (the dot clock's pixels; a 320-pixel mode's are two of them).
  static constexpr double SpotAcross = 0.25;
  // The beam down: the standard deviations of the narrow (dark) and wide
  // (bright) profiles, in scan-line pitches. The wide profile's share is the
  // square root of the line's brightness there (its brightest colour
  // component, as light from 0 to 1).
  static constexpr double SpotNarrow = 0.22;
  static constexpr double SpotWide = 0.5;
  // The shadow mask: a triad every 0.28 mm across a picture 240 mm wide and
  // 180 mm tall, its rows of dots 0.2425 mm apart, each row shifted by half
  // a triad; its light varies by this fraction of the mean.
  static constexpr double PictureWidthMm = 240.0;
  static constexpr double PictureHeightMm = 180.0;
  static constexpr double TriadPitchMm = 0.28;
  static constexpr double DotRowPitchMm = 0.2425;
  static constexpr double MaskDepth = 0.12;
  // The curvature: a point at distance r from the centre (the half-diagonal
  // being 1) shows the flat picture at r * (1 + Curvature * r * r).
  static constexpr double Curvature = 0.045;
  // The vignette: light multiplied by (1 - Vignette * u^4) (1 - Vignette * v^4)
  // at u, v from -1 to 1 across and down the picture.
  static constexpr double Vignette = 0.3;

  // Where auto draws the monitor: at least this many device pixels per scan
  // line of the picture's height (so 13h from 1000 lines of picture up,
  // 12h from 1200).
  static constexpr double AutoPixelsPerLine = 2.5;
  // The shadow mask shows from this many device pixels per triad (a picture
  // about 2572 pixels wide and up: the full screen of a 4K display).
  static constexpr double MaskPixelsPerTriad = 3.0;
};

// Scan lines a picture of `rows` rows is drawn with: 200-line modes (up to
// 300 rows) are double-scanned.
int ScanLinesOf(int rows);

// What the look draws at an output size for a picture of `rows` rows.
struct LookPlan {
  bool monitor = false;  // false: the sharp picture
  Box box;
  int scanLines = 0;
  double pixelsPerLine = 0;  // device pixels per scan line
  bool mask = false;
};
LookPlan PlanLook(const Look& look, int rows, int outputWidth, int outputHeight);

// Draws pictures with the monitor's look. Keeps the weights it worked out for
// the last sizes, so that frames of the same sizes cost only the drawing.
// One per thread.
class CrtLook {
 public:
  // Draws `src` (w x h RGB24, rows top to bottom) into `dst` (W x H RGB24)
  // with the monitor's look, whatever `look.name` says (PlanLook decides
  // whether a look draws the monitor): the picture fills the 4:3 box of
  // `dst`, the rest is black.
  void Draw(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H, const Look& look = {});

  // One source row that reaches an output row: its light and its weights.
  struct RowTap {
    const float* A;
    const float* B;
    float narrow, wideLess;
  };

 private:
  void Prepare(int w, int h, int W, int H, const Look& look);
  void BeamAcross(const uint8_t* src);
  void DrawFlat(uint8_t* out, int outStride, int outX, int outY);
  void Bend(uint8_t* dst, int W);

  // The sizes and options the tables below were made for.
  int w_ = -1, h_ = -1, W_ = -1, H_ = -1;
  Look look_;
  LookPlan plan_;
  size_t stride_ = 0;  // floats in a row of the box, 3 per pixel, padded
  // Across: for each output column, the first source pixel it takes and the
  // weights of that one and the ones after it.
  struct Across {
    int first;
    int count;
    int weights;  // index into acrossWeights_
  };
  std::vector<Across> across_;
  std::vector<float> acrossWeights_;
  // Down: for each output row, the source rows whose scan lines reach it,
  // with the narrow profile's weight and the wide one's minus it.
  struct Down {
    int row;
    float narrow;
    float wideLess;
  };
  std::vector<int> downFirst_;  // per output row, plus one past the end
  std::vector<Down> down_;
  // Per output row and column: what the mask and the vignette make of the
  // light (empty when neither applies).
  std::vector<float> rowMask_, rowShade_, columnMask_, columnShade_;
  // Each source row's light across the box (A) and A times the wide
  // profile's share (B), stride_ floats each.
  std::vector<float> lightA_, lightB_;
  std::vector<float> sourceRow_;  // one source row as light, a black pixel at each end
  std::vector<RowTap> rowTaps_;
  static void RowIndices(const RowTap* taps, int count, const float* mask, float maskRow, const float* shade,
                         float shadeRow, size_t n, float* light, uint32_t* index);
  std::vector<float> light_;     // one output row's light, in part
  std::vector<uint32_t> index_;  // its encoding table indices
  std::vector<uint8_t> flat_;    // the flat picture, when the glass bends it
  std::vector<int32_t> bend_;    // for each output pixel, the flat picture's point (16.16)
};

}  // namespace zenoflux
