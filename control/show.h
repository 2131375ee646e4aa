// The show's main body: start-up checks, keyboard lock-out, work buffers, the
// scene sequence with the loads of the appended data block, and the end.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace zenoflux {

// File offset of the appended data block inside the program's own
// executable. The build writes the real offset into the program file after
// linking; this is the value a file laid out by hand uses.
int32_t DataOffset();
inline constexpr int32_t DefaultDataOffset = 59952;
inline constexpr int32_t DataBlockSize = 533640;

// One chunk of the data block: where it lies relative to the block, its size.
struct Chunk {
  int32_t offset;
  uint16_t size;
};
inline constexpr Chunk Chunks[13] = {
    {0, 40600},      {40600, 32000},  {72600, 1683},   {74283, 64000}, {138283, 10000},
    {148283, 589},   {148872, 64000}, {212872, 64000}, {276872, 768},  {277640, 64000},
    {341640, 64000}, {405640, 64000}, {469640, 64000},
};

// The program: runs on the machine until it ends through DOS.
void ZenofluxMain(Cpu& pc);

}  // namespace zenoflux
