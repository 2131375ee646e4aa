#include "host/pacer.h"

#include <time.h>

#include <cerrno>

namespace zenoflux {

bool Pacer::Late(Clock::time_point due, const Frame& frame) {
  return Clock::now() - due >= std::chrono::nanoseconds(frame.period * 1000000000ull / TicksPerSecond);
}

void Pacer::SleepUntil(Clock::time_point due) {
  // The steady clock is CLOCK_MONOTONIC; waiting for an absolute time on it
  // keeps a wake-up that comes early or late from moving later deadlines.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
  if (ns <= 0) return;
  timespec at{};
  at.tv_sec = time_t(ns / 1000000000);
  at.tv_nsec = long(ns % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

bool Pacer::WaitFor(const Frame& frame) {
  const Clock::time_point due = Deadline(frame);
  if (Late(due, frame)) return false;
  SleepUntil(due);
  return true;
}

}  // namespace zenoflux
