// Crisp scaling of a frame to the host's picture size, in the 4:3 shape of a
// VGA monitor: each output pixel takes the colours of the source pixels it
// covers, weighted by the area it covers of each. Whole-number factors copy
// pixels exactly; other factors blend only the one row or column of output
// pixels that straddles two source pixels, so edges stay sharp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/box.h"

namespace zenoflux {

// The planes of a Y'CbCr 4:2:0 picture.
struct YuvPlanes {
  uint8_t* y;
  int yStride;
  uint8_t* cb;
  int cbStride;
  uint8_t* cr;
  int crStride;
};

// Converts W x H RGB24 (full range) to Y'CbCr 4:2:0 with the BT.709
// coefficients in limited range (Y' 16..235, Cb and Cr 16..240), each chroma
// sample from the mean of the 2x2 pixels it covers. W and H are even.
void RgbToYuv420(const uint8_t* rgb, int W, int H, const YuvPlanes& out);

class SharpScaler {
 public:
  // Scales `src` (w x h RGB24) into the 4:3 box of `dst` (W x H RGB24); the
  // rest of `dst` becomes black.
  void Scale(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H);
  // The same picture as Scale, as 0x00RRGGBB words (the window's pixels),
  // rows `pitch` words apart.
  void ScaleToXrgb(const uint8_t* src, int w, int h, uint32_t* dst, int pitch, int W, int H);
  // The same picture as Scale followed by RgbToYuv420 (up to rounding), made
  // faster: colours are converted once per source row, before the rows are
  // repeated down the picture. W and H are even.
  void ScaleToYuv420(const uint8_t* src, int w, int h, int W, int H, const YuvPlanes& out);

  // One axis: for each output pixel, the source pixels it covers and their
  // weights out of 256.
  struct Tap {
    int source;
    int weight;
  };
  struct Axis {
    std::vector<int> first;  // index into taps of each output pixel's first tap, plus one past the end
    std::vector<Tap> taps;
  };
  static Axis Weights(int sourceLength, int outputLength);

 private:
  void Prepare(int w, int h, int W, int H);
  void ScaleRowsAcross(const uint8_t* src);

  int w_ = 0, h_ = 0, W_ = 0, H_ = 0;
  Box box_;
  Axis across_, down_;
  std::vector<uint8_t> rows_;       // the source rows scaled across, W wide with the bars
  std::vector<uint32_t> words_;     // the same as words, the box's width wide
  std::vector<uint8_t> luma_;       // Y' of rows_
  std::vector<int32_t> chromaSum_;  // Cb then Cr of each pair of pixels of rows_, unrounded
  std::vector<uint8_t> chroma_;     // the same, rounded
  std::array<int, 4> yuvSizes_{};   // the sizes luma_ and chroma_ were laid out for
};

// A frame enlarged as SharpScaler::ScaleToXrgb enlarges it, into words that
// keep it from frame to frame (the window's pixels): only the part of the
// picture that changed since the last frame is scaled and written again,
// and the rectangles written are reported, so that only they need to reach
// the screen.
class SharpCanvas {
 public:
  // Draws `src` (w x h RGB24) into `dst` (W x H words 0x00RRGGBB, rows
  // `pitch` words apart), which holds what the last Draw left there unless
  // `whole` says it does not. Returns the rectangles of `dst` written.
  const std::vector<Box>& Draw(const uint8_t* src, int w, int h, uint32_t* dst, int pitch, int W, int H,
                               bool whole);
  // `area` of `dst` was drawn over (by an overlay): the next Draw writes it
  // again.
  void Invalidate(const Box& area) { invalid_.push_back(area); }
  // The picture's box in `dst` at the last Draw.
  const Box& box() const { return box_; }

 private:
  void Prepare(int w, int h, int W, int H);
  void ScaleRowAcross(const uint8_t* in, uint32_t* out);
  // Writes columns [x0, x1) of output row y (inside the box or a bar).
  void WriteRow(int y, int x0, int x1, uint32_t* dst, int pitch) const;

  int w_ = 0, h_ = 0, W_ = 0, H_ = 0;
  Box box_;
  SharpScaler::Axis across_, down_;
  // Enlarging across: each output pixel blends source pixel first_ with the
  // one after it, first_'s weight out of 256 in weight_.
  bool twoTaps_ = false;
  std::vector<int> first_, weight_;
  std::vector<int> blended_;  // the output columns of two source pixels
  // The words of a source row scaled across.
  const uint32_t* Words(int sourceRow) const {
    return words_.data() + std::size_t(slotOf_[std::size_t(sourceRow)]) * std::size_t(box_.width);
  }

  std::vector<uint32_t> source_;  // one source row as words
  // Source rows scaled across, the box's width wide, in twice as many slots
  // as there are rows: rows with the same pixels share a slot, so a picture
  // that scrolls, or repeats a row, scales each row of pixels once.
  std::vector<uint32_t> words_;
  std::vector<int> slotOf_;   // the slot of each source row
  std::vector<int> newSlot_;  // the same, being worked out
  std::vector<uint8_t> slotTaken_;
  std::vector<uint64_t> rowHash_;  // of each source row's pixels
  std::vector<uint8_t> previous_;  // the source picture of the last Draw
  std::vector<uint8_t> rowChanged_;
  std::vector<Box> invalid_;
  std::vector<Box> written_;
};

}  // namespace zenoflux
