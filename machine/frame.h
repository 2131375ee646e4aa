// A frame: the picture the display shows from one vertical retrace to the next.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/vga/picture.h"
#include "machine/vga/record.h"

namespace zenoflux {

// The clock that drives every time in the machine: the 25.175 MHz dot clock.
inline constexpr uint64_t TicksPerSecond = 25175000;

// What a frame sink asks each frame to carry besides its numbers. A run that
// asks for nothing pays for nothing: a frame that carries no picture costs
// the adapter no work. Records of what the program did during a frame (the
// bytes of display memory written, the colour entries and registers written,
// the counts of port writes and status reads) are asked for here in the same
// way, and travel with the frame in a block it shares, held only when asked.
struct FrameContents {
  bool picture = true;
  bool record = false;  // a FrameRecord (machine/vga/record.h)
};

// One frame as the adapter hands it over when it ends: a value that needs
// nothing of the machine to be converted. Its picture looks at display
// memory as it stands while the sink runs; Keep gives it a copy of its own.
struct Frame {
  uint64_t number = 0;        // 1 for the frame after the first retrace
  uint8_t mode = 0;           // the BIOS video mode, as its data area holds it
  int width = 0;              // pixels, of the picture as the frame ends
  int height = 0;             // rows, likewise
  uint64_t beganAt = 0;       // clock tick at which its retrace began
  uint64_t period = 0;        // clock ticks one frame lasts in this mode
  int linesPerFrame = 0;      // scan lines one frame lasts (period / line)
  uint16_t startAddress = 0;  // the latched display start address
  // Changes whenever anything but the start address that the picture is made
  // of may have changed: a frame with the same version, start address and
  // size as the one before it shows the same picture.
  uint64_t pictureVersion = 0;
  // The same for display memory alone: frames with the same number read the
  // same bytes of it, whatever colours they show them in.
  uint64_t memoryVersion = 0;
  // Display memory, geometry and colours, through the start address latched
  // when the frame began; empty unless the sink asked for it.
  Picture picture;
  // What the program did during the frame; null unless the sink asked for it.
  std::shared_ptr<const FrameRecord> record;

  // Writes width * height RGB24 pixels, rows top to bottom; each 6-bit level
  // v becomes (v << 2) | (v >> 4).
  void ToRgb(uint8_t* out) const { picture.ToRgb(out); }
  // Writes width * height pixel values, as the attribute palette takes them.
  void ToIndexed(uint8_t* out) const { picture.ToIndexed(out); }
  // Keeps the picture beyond the sink: a copy of the memory it reads, shared
  // with the frames kept before that read the same memory.
  void Keep(PictureCopies& copies) { copies.Keep(picture, memoryVersion); }
};

}  // namespace zenoflux
