#include "host/trace.h"

#include <xxh_x86dispatch.h>

namespace zenoflux {

uint64_t FrameHash(const Frame& frame, std::vector<uint8_t>& scratch) {
  scratch.resize(size_t(frame.width) * frame.height * 3);
  frame.ToRgb(scratch.data());
  return XXH3_64bits_dispatch(scratch.data(), scratch.size());
}

std::string TraceLine(const Frame& frame, uint64_t hash) {
  char line[64];
  std::snprintf(line, sizeof line, "%llu %02Xh %016llx", static_cast<unsigned long long>(frame.number),
                frame.mode, static_cast<unsigned long long>(hash));
  return line;
}

bool TraceWriter::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void TraceWriter::Add(const Frame& frame) {
  if (file_ == nullptr) return;
  const std::string line = TraceLine(frame, FrameHash(frame, rgb_));
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
}

void TraceWriter::Add(const Frame& frame, const uint8_t* rgb) {
  if (file_ == nullptr) return;
  AddHash(frame, XXH3_64bits_dispatch(rgb, size_t(frame.width) * frame.height * 3));
}

void TraceWriter::AddHash(const Frame& frame, uint64_t hash) {
  if (file_ == nullptr) return;
  const std::string line = TraceLine(frame, hash);
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
}

bool TraceWriter::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

TraceWriter::~TraceWriter() { Close(); }

}  // namespace zenoflux
