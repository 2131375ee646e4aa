// A line of the frame trace, "K MODE HASH": the frame number, its BIOS mode
// in hex and the XXH3-64 (seed 0) of its RGB24 picture, as the native
// program's --trace writes it and the web page keeps it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/frame.h"

namespace zenoflux {

inline std::string TraceLine(const Frame& frame, uint64_t hash) {
  char line[64];
  std::snprintf(line, sizeof line, "%llu %02Xh %016llx", static_cast<unsigned long long>(frame.number),
                frame.mode, static_cast<unsigned long long>(hash));
  return line;
}

}  // namespace zenoflux
