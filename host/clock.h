// The host's monotonic clock, on which the window and the terminal are
// paced (player/pacing.h counts the deadlines): nanoseconds of the steady
// clock, and a wait until such a moment.
#pragma once

#include <chrono>
#include <cstdint>

namespace zenoflux {

using HostClock = std::chrono::steady_clock;

inline int64_t HostNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now().time_since_epoch()).count();
}

// Sleeps until the moment on the monotonic clock (an absolute wait, so a
// wake-up that comes early or late moves no later deadline).
void SleepUntil(int64_t nanoseconds);

}  // namespace zenoflux
