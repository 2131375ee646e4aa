/*
 * Blocks the calling thread until a steady-clock deadline.
 */
#include "host/clock.h"

#include <time.h>

#include <cerrno>

namespace zenoflux {

void SleepUntil(int64_t ns) {
  // The steady clock is CLOCK_MONOTONIC.
  static_assert(HostClock::is_steady);
  if (ns <= 0) return;
  timespec at{};
  at.tv_sec = time_t(ns / 1000000000);
  at.tv_nsec = long(ns % 1000000000);
  // A signal cuts the wait short; `at` is absolute, so the same call resumes it without
  // lengthening it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace zenoflux
