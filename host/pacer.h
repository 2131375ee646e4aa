// Paces frames to the host's monotonic clock: frame k is due when the periods
// of the frames before it have passed since the first one, an absolute
// deadline, so errors never add up.
#pragma once

#include <chrono>
#include <cstdint>

#include "machine/frame.h"

namespace zenoflux {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  // The moment the frame should appear; the first frame fixes the origin.
  Clock::time_point Deadline(const Frame& frame) {
    if (!started_) {
      origin_ = Clock::now();
      started_ = true;
    }
    const auto due = origin_ + std::chrono::nanoseconds(elapsedTicks_ * 1000000000ull / TicksPerSecond);
    elapsedTicks_ += frame.period;
    return due;
  }
  // The frame appears now (the end of a seek, or play on after a pause):
  // the frames after it are due from here, one period after it.
  void Anchor(const Frame& frame) {
    origin_ = Clock::now();
    started_ = true;
    elapsedTicks_ = frame.period;
  }
  // Sleeps until the frame is due; false when it is already late by more
  // than its own period (the caller may skip showing it).
  bool WaitFor(const Frame& frame);

  // True when a frame due at `due` is late by its whole period or more.
  static bool Late(Clock::time_point due, const Frame& frame);
  // Sleeps until the moment on the monotonic clock (an absolute wait).
  static void SleepUntil(Clock::time_point due);

 private:
  bool started_ = false;
  Clock::time_point origin_{};
  uint64_t elapsedTicks_ = 0;
};

}  // namespace zenoflux
