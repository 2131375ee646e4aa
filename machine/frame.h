// A frame: the picture the display shows from one vertical retrace to the next.
#pragma once

#include <cstdint>

namespace zenoflux {

class Vga;
struct Picture;

// The picture of one frame, valid while the frame callback runs: it reads the
// adapter's display memory and colour table as they stand at that moment,
// through the start address that was latched when the frame began.
struct Frame {
  uint64_t number = 0;        // 1 for the frame after the first retrace
  uint8_t mode = 0;           // the BIOS video mode (13h or 12h)
  int width = 0;              // pixels
  int height = 0;             // rows
  uint64_t beganAt = 0;       // clock tick at which its retrace began
  uint64_t period = 0;        // clock ticks one frame lasts in this mode
  int linesPerFrame = 0;      // scan lines one frame lasts (period / line)
  uint16_t startAddress = 0;  // the latched display start address
  // Changes whenever anything but the start address that the picture is made
  // of may have changed (Vga::PictureVersion): a frame with the same version,
  // start address and size as the one before it shows the same picture.
  uint64_t pictureVersion = 0;
  // The same for display memory alone: frames with the same number read the
  // same bytes of it, whatever colours they show them in.
  uint64_t memoryVersion = 0;
  const Vga* vga = nullptr;

  // Writes width * height RGB24 pixels, rows top to bottom; each 6-bit level
  // v becomes (v << 2) | (v >> 4).
  void ToRgb(uint8_t* out) const;
  // Writes width * height colour-table indices.
  void ToIndexed(uint8_t* out) const;
  // The frame's picture, looking at display memory as it stands (take a
  // copy to keep it beyond the callback).
  void GetPicture(Picture& picture) const;
};

}  // namespace zenoflux
