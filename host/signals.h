// Ending a run from the host side: a signal, a closed window or the last
// frame asked for. The frame sink throws `StopRun`; the machine breaks the
// program off (its exit procedures run) and Pc::Run rethrows it to main.
#pragma once

#include <signal.h>

namespace zenoflux {

struct StopRun {
  int code = 0;    // the exit code of the run
  int signal = 0;  // the signal that ended it, or 0
};

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT back while it lives, so that they
// end the run between frames, where every output can close cleanly, rather
// than anywhere.
class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Takes a held signal and returns its number; 0 when none is waiting.
  int Take();
  // Throws StopRun when a signal is waiting (exit code 128 + its number).
  void StopIfSignalled();

 private:
  sigset_t held_{};
  sigset_t previous_{};
};

// After the outputs have closed: ends the process by the signal that stopped
// the run, as a shell expects of a program interrupted by it.
[[noreturn]] void DieBySignal(int signal);

}  // namespace zenoflux
