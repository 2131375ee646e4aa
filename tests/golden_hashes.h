// The golden trace's picture hashes, for tests that check a frame shown or
// saved against the frame of an uninterrupted run (--clock 21:30:00.00).
#pragma once

#include <xxhash.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace zenoflux::testing {

// The hash of frame K at index K (index 0 empty), as the trace writes it.
inline const std::vector<std::string>& GoldenHashes() {
  static const std::vector<std::string> hashes = [] {
    std::vector<std::string> h(1);
    std::ifstream in(SourceDir() + "/tests/golden/show-trace.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string number, mode, hash;
      words >> number >> mode >> hash;
      h.push_back(hash);
    }
    return h;
  }();
  return hashes;
}

// XXH3-64 of an RGB24 picture, as the trace writes it.
inline std::string HashText(const std::vector<uint8_t>& rgb) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(rgb.data(), rgb.size())));
  return text;
}

// The clock of the golden trace's run, in hundredths after midnight.
inline constexpr uint32_t GoldenClock = ((21 * 60 + 30) * 60) * 100;

}  // namespace zenoflux::testing
