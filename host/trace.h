// The frame trace: one line per frame, "K MODE HASH", the hash being XXH3-64
// (seed 0) of the frame's RGB24 picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/frame.h"

namespace zenoflux {

uint64_t FrameHash(const Frame& frame, std::vector<uint8_t>& scratch);
std::string TraceLine(const Frame& frame, uint64_t hash);

class TraceWriter {
 public:
  // Opens the file for writing; false when it cannot be opened.
  bool Open(const std::string& path);
  void Add(const Frame& frame);
  // The same, with the frame's RGB24 picture already at hand.
  void Add(const Frame& frame, const uint8_t* rgb);
  // The same, with the picture's hash already at hand.
  void AddHash(const Frame& frame, uint64_t hash);
  bool active() const { return file_ != nullptr; }
  bool Close();
  ~TraceWriter();

 private:
  std::FILE* file_ = nullptr;
  std::vector<uint8_t> rgb_;
};

}  // namespace zenoflux
