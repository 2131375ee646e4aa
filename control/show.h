// The show's main body: start-up checks, keyboard lock-out, work buffers, the
// scene sequence with the loads of the appended data block, and the end.
#pragma once

#include <cstdint>

#include "control/data_block.h"
#include "runtime/runtime.h"

namespace zenoflux {

// File offset of the appended data block inside the program's own
// executable: what its DataOffset record holds (control/data_block.h).
int32_t DataOffset();

// The program: runs on the machine until it ends through DOS.
void ZenofluxMain(Cpu& pc);

}  // namespace zenoflux
