// The BIOS's fonts, as the content generator draws them (data/fonts.inc):
// the 256 characters of code page 437 in cells 8 pixels wide and 8, 14 or
// 16 rows tall, one byte a row, bit 7 the leftmost pixel. They lie in the
// video BIOS's ROM at C000h, where interrupt 10h, AX = 1130h, points at
// them.
#pragma once

#include <cstdint>

#include "machine/types.h"

namespace zenoflux {

struct RomFont {
  const uint8_t* bytes;
  int height;  // rows a character
  FarPtr at;   // where the ROM holds it
};

// The video BIOS's ROM: its header (55h AAh and its size in 512-byte blocks)
// at C000:0000, then the fonts, and the two tables of the characters that a
// 9-dot cell shows otherwise, which are empty (each its end mark alone).
inline constexpr uint16_t VideoRomSegment = 0xC000;
extern const RomFont Font8x8Rom, Font8x14Rom, Font8x16Rom;
inline constexpr FarPtr Alternate9x14{VideoRomSegment, 0x2800};
inline constexpr FarPtr Alternate9x16{VideoRomSegment, 0x2802};
inline constexpr uint8_t VideoRomBlocks = 0x40;  // 32 KiB

}  // namespace zenoflux
