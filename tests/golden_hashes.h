// The golden trace's picture hashes, for tests that check a frame shown or
// saved against the frame of an uninterrupted run (--clock 21:30:00.00).
#pragma once

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace zenoflux::testing {

// One line of a trace file: the frame's number, its mode and the hash of
// its picture, as the trace writes them.
struct TraceRecord {
  uint64_t number = 0;
  std::string mode, hash;
};

// The lines of the trace file at `path`, in order (none if it cannot be read).
inline std::vector<TraceRecord> ReadTraceFile(const std::string& path) {
  std::vector<TraceRecord> records;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    TraceRecord r;
    words >> r.number >> r.mode >> r.hash;
    records.push_back(r);
  }
  return records;
}

// The hash of frame K at index K (index 0 empty), as the trace writes it.
inline const std::vector<std::string>& GoldenHashes() {
  static const std::vector<std::string> hashes = [] {
    std::vector<std::string> h(1);
    for (const TraceRecord& r : ReadTraceFile(SourceDir() + "/tests/golden/show-trace.txt"))
      h.push_back(r.hash);
    return h;
  }();
  return hashes;
}

// Success when the trace file at `path` holds frames `first` to `last`, a
// line each, in order, each with the golden trace's hash of its picture.
inline ::testing::AssertionResult TracesGoldenFrames(const std::string& path, uint64_t first, uint64_t last) {
  const std::vector<std::string>& golden = GoldenHashes();
  uint64_t k = first;
  for (const TraceRecord& r : ReadTraceFile(path)) {
    if (k > last)
      return ::testing::AssertionFailure() << "a line after frame " << last << ": frame " << r.number;
    if (r.number != k)
      return ::testing::AssertionFailure() << "frame " << r.number << " where " << k << " was due";
    if (k >= golden.size() || r.hash != golden[k])
      return ::testing::AssertionFailure() << "frame " << k << " has the hash " << r.hash;
    ++k;
  }
  if (k != last + 1) return ::testing::AssertionFailure() << "the trace ends before frame " << k;
  return ::testing::AssertionSuccess();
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

// The machine of the golden trace's run: the show's files served from
// `directory`, the clock at GoldenClock.
inline MachineConfig GoldenRunConfig(const std::string& directory) {
  MachineConfig config;
  config.directory = directory;
  config.clockHundredths = GoldenClock;
  return config;
}

}  // namespace zenoflux::testing
