#include "host/pacer.h"

#include <thread>

namespace zenoflux {

bool Pacer::WaitFor(const Frame& frame) {
  const Clock::time_point due = Deadline(frame);
  const Clock::time_point now = Clock::now();
  if (now < due) {
    std::this_thread::sleep_until(due);
    return true;
  }
  return now - due < std::chrono::nanoseconds(frame.period * 1000000000ull / TicksPerSecond);
}

}  // namespace zenoflux
