/*
 * Writes a text trace with one hashed line per frame. The Add variants differ in how much of the
 * hash is already worked out, and all end in Put; error_ outlives the closed file, so later calls
 * still report a failure.
 */
#include "host/trace.h"

#include <xxh_x86dispatch.h>

#include <cerrno>
#include <cstring>

#include "host/signals.h"

namespace zenoflux {

uint64_t FrameHash(const Frame& frame, std::vector<uint8_t>& scratch) {
  scratch.resize(size_t(frame.width) * frame.height * 3);
  frame.ToRgb(scratch.data());
  return XXH3_64bits_dispatch(scratch.data(), scratch.size());
}

bool TraceWriter::Open(const std::string& path) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) error_ = std::strerror(errno);
  return file_ != nullptr;
}

bool TraceWriter::Put(const std::string& line) {
  // With no file, a trace that was never opened counts as success, while a failed one keeps
  // returning false.
  if (file_ == nullptr) return error_.empty();
  errno = 0;
  if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::ferror(file_)) {
    error_ = errno != 0 ? std::strerror(errno) : "the write failed";
    return false;
  }
  return true;
}

bool TraceWriter::Add(const Frame& frame) { return Put(TraceLine(frame, FrameHash(frame, rgb_))); }

bool TraceWriter::Add(const Frame& frame, const uint8_t* rgb) {
  return AddHash(frame, XXH3_64bits_dispatch(rgb, size_t(frame.width) * frame.height * 3));
}

bool TraceWriter::AddHash(const Frame& frame, uint64_t hash) { return Put(TraceLine(frame, hash)); }

bool TraceWriter::Close() {
  if (file_ == nullptr) return error_.empty();
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  // The first error is kept, since a later one is often only its consequence.
  if (!flushed && error_.empty()) error_ = errno != 0 ? std::strerror(errno) : "the write failed";
  const bool closed = std::fclose(file_) == 0;
  if (!closed && error_.empty()) error_ = std::strerror(errno);
  file_ = nullptr;
  return error_.empty();
}

void TraceWriter::Discard() {
  // A file already closed is kept; only an open one is removed.
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  RemoveOutput(path_);
}

// The result is lost here, so a caller who needs it calls Close first.
TraceWriter::~TraceWriter() { Close(); }

}  // namespace zenoflux
