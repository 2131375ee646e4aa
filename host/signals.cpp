#include "host/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>

namespace zenoflux {

SignalWatch::SignalWatch() {
  sigemptyset(&held_);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held_, s);
  pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

SignalWatch::~SignalWatch() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int SignalWatch::Take() {
  const timespec now{0, 0};
  siginfo_t info;
  const int s = sigtimedwait(&held_, &info, &now);
  return s > 0 ? s : 0;
}

void SignalWatch::StopIfSignalled() {
  if (const int s = Take()) throw StopRun{128 + s, s};
}

void DieBySignal(int signal) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace zenoflux
