// Frames as PNG files: RGB at the frame's own size, with the pixel aspect that
// makes a viewer show the picture in the 4:3 shape of the monitor.
#pragma once

#include <cstdint>
#include <string>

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
// The same with the pixel aspect given: 1:1 for a picture already in the
// monitor's shape.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error,
              PixelAspect aspect);

// "DIR/frame-00042.png".
std::string FramePngPath(const std::string& folder, uint64_t frame);

}  // namespace zenoflux
