// Frames as PNG files: RGB at the frame's own size, with the pixel aspect that
// makes a viewer show the picture in the 4:3 shape of the monitor.
#pragma once

#include <cstdint>
#include <string>

#include "host/options.h"

namespace zenoflux {

// The width and height of one pixel, in lowest terms, when a picture of
// `width` x `height` pixels fills a 4:3 screen: 5:6 for 320x200, 1:1 for 640x480.
struct PixelAspect {
  uint32_t across = 1;
  uint32_t down = 1;
};
PixelAspect AspectOf(int width, int height);

// Writes `rgb` (width * height RGB24 pixels, rows top to bottom) with a pHYs
// chunk of the picture's pixel aspect. On failure returns false and sets
// `error` to a short reason.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error);
// The same with square pixels (a picture already drawn in the monitor's shape).
bool WriteSquarePixelPng(const std::string& path, int width, int height, const uint8_t* rgb,
                         std::string& error);

// How --frames and --screenshot store a frame: with the sharp look, at the
// frame's own size with its pixel aspect; with crt or auto, drawn at `size`
// in its 4:3 box with square pixels (auto drawing the monitor where PlanLook
// says the size has room for the scan lines, else the sharp picture
// enlarged as the video enlarges it).
struct FramePngStyle {
  Look look{LookName::Sharp};
  Size size;
};
FramePngStyle FramePngStyleOf(const Options& options);
// Writes the frame's picture (`width` x `height` RGB24) as the style says.
bool WriteFramePng(const std::string& path, const uint8_t* rgb, int width, int height,
                   const FramePngStyle& style, std::string& error);

// "DIR/frame-00042.png".
std::string FramePngPath(const std::string& folder, uint64_t frame);

}  // namespace zenoflux
