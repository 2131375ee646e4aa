/*
 * Gives the file-local glyph tables external descriptors, placed end to end in ROM.
 */
#include "machine/fonts.h"

namespace zenoflux {

namespace {

#include "data/fonts.inc"

}  // namespace

const RomFont Font8x8Rom{Font8x8, 8, FarPtr{VideoRomSegment, 0x0100}};
const RomFont Font8x14Rom{Font8x14, 14, FarPtr{VideoRomSegment, 0x0900}};
// Starts where the 14-row font ends: 0900h + 256 * 14 = 1700h.
const RomFont Font8x16Rom{Font8x16, 16, FarPtr{VideoRomSegment, 0x1700}};

}  // namespace zenoflux
