// The frame trace: one line per frame, "K MODE HASH", the hash being XXH3-64
// (seed 0) of the frame's RGB24 picture. The same writer writes the lines of
// --stats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/frame.h"
#include "player/trace_line.h"

namespace zenoflux {

uint64_t FrameHash(const Frame& frame, std::vector<uint8_t>& scratch);

class TraceWriter {
 public:
  // Opens the file for writing; false, with error() saying why, when it
  // cannot be opened.
  bool Open(const std::string& path);
  // Adds the frame's line; false, with error() saying why, at the first
  // write that fails (a full device is found at the frame that fills it).
  bool Add(const Frame& frame);
  // The same, with the frame's RGB24 picture already at hand.
  bool Add(const Frame& frame, const uint8_t* rgb);
  // The same, with the picture's hash already at hand.
  bool AddHash(const Frame& frame, uint64_t hash);
  // A line of another kind (the figures of --stats).
  bool AddLine(const std::string& line) { return Put(line); }
  bool active() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // Writes what is left and closes the file; false, with error(), when that fails.
  bool Close();
  // Closes the file and removes it: it is not the trace of the run.
  void Discard();
  ~TraceWriter();

 private:
  bool Put(const std::string& line);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string error_;
  std::vector<uint8_t> rgb_;
};

}  // namespace zenoflux
