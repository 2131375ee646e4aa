#include "host/signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

namespace zenoflux {

namespace {

// Sent by the watch to the main thread to interrupt a call that blocks; its
// handler does nothing, so the call comes back with EINTR.
int NudgeSignal() { return SIGRTMIN; }
// Wakes the watch when it is to end.
int WakeSignal() { return SIGRTMIN + 1; }

void Nothing(int) {}

// How long the run has to take a signal before the call it waits in is
// interrupted, how often that is repeated, and how long until the process
// ends without it.
constexpr long FirstNudgeMs = 50;
constexpr long NudgeEveryMs = 20;
constexpr long AbandonAfterMs = 2000;

// Waits up to `ms` for one of `set`; the signal, or 0.
int WaitFor(const sigset_t& set, long ms) {
  const timespec limit{ms / 1000, (ms % 1000) * 1000000};
  siginfo_t info;
  const int s = sigtimedwait(&set, &info, &limit);
  return s > 0 ? s : 0;
}

}  // namespace

SignalWatch::SignalWatch() : main_(pthread_self()) {
  sigemptyset(&held_);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held_, s);
  sigset_t blocked = held_;
  sigaddset(&blocked, WakeSignal());
  pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  struct sigaction nudge {};
  nudge.sa_handler = Nothing;
  sigemptyset(&nudge.sa_mask);
  nudge.sa_flags = 0;  // no SA_RESTART: a blocking call returns EINTR
  sigaction(NudgeSignal(), &nudge, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe_);
  sigaction(SIGXFSZ, &ignore, &previousFileSize_);
  // The watch's thread inherits the mask: only it takes the held signals.
  watcher_ = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
  pthread_kill(watcher_.native_handle(), WakeSignal());
  watcher_.join();
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  sigaction(SIGXFSZ, &previousFileSize_, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void SignalWatch::Watch() {
  sigset_t waited = held_;
  sigaddset(&waited, WakeSignal());
  while (true) {
    int s = 0;
    sigwait(&waited, &s);
    if (s == WakeSignal()) return;
    if (pending_.load() != 0) Abandon(s);  // a second signal
    pending_.store(s);
    if (closing_.load()) continue;
    // The run takes the signal at its next frame; a run that does not is
    // waiting somewhere and is interrupted there until it does.
    long waited_ms = 0;
    long next = FirstNudgeMs;
    while (!taken_.load() && waited_ms < AbandonAfterMs) {
      if (const int again = WaitFor(waited, next)) {
        if (again == WakeSignal()) return;
        Abandon(again);
      }
      waited_ms += next;
      next = NudgeEveryMs;
      if (!taken_.load()) pthread_kill(main_, NudgeSignal());
    }
    if (!taken_.load()) Abandon(s);
  }
}

void SignalWatch::Abandon(int signal) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& path : unfinished_) RemoveOutput(path);
    for (const auto& action : actions_) action();
  }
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

int SignalWatch::Take() {
  const int s = pending_.load();
  if (s != 0) taken_.store(true);
  return s;
}

void SignalWatch::StopIfSignalled() {
  if (const int s = Take()) throw StopRun{128 + s, s};
}

void SignalWatch::Closing() { closing_.store(true); }

void SignalWatch::Unfinished(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  unfinished_.push_back(path);
}

void SignalWatch::Finished(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = std::find(unfinished_.begin(), unfinished_.end(), path);
  if (it != unfinished_.end()) unfinished_.erase(it);
}

void SignalWatch::OnAbandon(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.push_back(std::move(action));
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

void RemoveOutput(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace zenoflux
