// The player's overlay as a picture: a small dark panel with rounded corners
// and two or three lines of text in the player's own pixel font, drawn by
// whole-number enlargement so that its edges stay crisp. The views lay it
// over the show's picture; it never enters the emulated display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/overlay_text.h"

namespace zenoflux {

// A picture of straight-alpha words 0xAARRGGBB, rows top to bottom.
struct OverlayPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

// The font's pixel size (1 or more) for a picture box `boxHeight` tall.
int OverlayScale(int boxHeight);
// The width of a line of text (UTF-8) in the font's own pixels, at scale 1.
int TextWidth(const std::string& text);

// The overlay's panel at `scale`.
OverlayPicture RenderOverlay(const Overlay& overlay, int scale);
// Where the panel's top left corner goes, from the top left corner of the
// picture box, at `scale`.
int OverlayMargin(int scale);

// The panel of the keys at `scale`: a title, then each line's keys and what
// they do, the words of what they do wrapped so that the panel is no wider
// than `maxWidth` pixels where it can be.
OverlayPicture RenderHelp(const std::vector<HelpLine>& lines, int scale, int maxWidth);
// The largest scale, up to `scale`, at which the panel of the keys fits a
// box `width` x `height` (1 when none does).
int HelpScale(const std::vector<HelpLine>& lines, int scale, int width, int height);

// The seek bar across a picture box `width` wide, at `scale`: a strip with a
// track, the scenes' marks and a knob at `frame`.
OverlayPicture RenderSeekBar(int width, uint64_t frame, int scale);
int SeekBarHeight(int scale);
// The pixels its track keeps clear at each end, at `scale` (for
// SeekBarFrameAt, which maps a place on it to a frame).
int SeekBarPad(int scale);

// Writes a line of text (UTF-8) into `picture` with its top left corner at
// (x, y) in the picture's pixels, each font pixel a block of `scale`, in
// the opaque colour 0xRRGGBB; clipped to the picture. Returns its width.
int DrawText(OverlayPicture& picture, int x, int y, const std::string& text, uint32_t rgb, int scale);
// The rows of a line of text in the font's own pixels.
inline constexpr int TextRows = 9;

// Lays `picture` over 0x00RRGGBB words (rows `pitch` words apart, `width` x
// `height`) with its top left corner at (x, y), clipped to them.
void BlendOverlay(const OverlayPicture& picture, uint32_t* pixels, int pitch, int width, int height, int x,
                  int y);

}  // namespace zenoflux
