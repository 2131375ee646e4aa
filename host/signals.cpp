#include "host/signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
// How long a Stop waits for its continue's SIGCONT to reach the watch.
constexpr auto ContinueTakenWithin = std::chrono::milliseconds(500);

// Stops the process as Ctrl+Z does: SIGTSTP, held in every thread, is sent
// to this thread and let through here alone; a stop signal's own action
// stops every thread, until SIGCONT. (The system discards it, and nothing
// stops, when no shell could continue the process.)
void StopByCtrlZ() {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  pthread_kill(pthread_self(), SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
}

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
  sigaddset(&blocked, SIGTSTP);
  sigaddset(&blocked, SIGCONT);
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
  sigaddset(&waited, SIGTSTP);
  sigaddset(&waited, SIGCONT);
  while (true) {
    int s = 0;
    sigwait(&waited, &s);
    if (s == WakeSignal()) return;
    if (Suspension(s)) continue;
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
        if (!Suspension(again)) Abandon(again);
      }
      waited_ms += next;
      next = NudgeEveryMs;
      if (!taken_.load()) pthread_kill(main_, NudgeSignal());
    }
    if (!taken_.load()) Abandon(s);
  }
}

bool SignalWatch::Suspension(int signal) {
  if (signal == SIGCONT) {
    {
      std::lock_guard<std::mutex> lock(stops_);
      ++continued_;
    }
    continuedNow_.notify_all();
    return true;
  }
  if (signal != SIGTSTP) return false;
  {
    std::lock_guard<std::mutex> lock(stops_);
    if (holdsStops_) {
      // The run stops once it has given the terminal back: at its next look
      // at its input, a frame or a paused moment away.
      stopAsked_ = true;
      return true;
    }
  }
  StopByCtrlZ();
  return true;
}

void SignalWatch::HoldStops() {
  std::lock_guard<std::mutex> lock(stops_);
  holdsStops_ = true;
}

void SignalWatch::ReleaseStops() {
  bool asked = false;
  {
    std::lock_guard<std::mutex> lock(stops_);
    holdsStops_ = false;
    asked = stopAsked_;
  }
  if (asked) Stop();
}

bool SignalWatch::StopAsked() const {
  std::lock_guard<std::mutex> lock(stops_);
  return stopAsked_;
}

void SignalWatch::Stop() {
  uint64_t before = 0;
  {
    std::lock_guard<std::mutex> lock(stops_);
    before = continued_;
  }
  StopByCtrlZ();
  // Continued: the SIGCONT that did it reaches the watch's thread a moment
  // later, and is this stop's. A Ctrl+Z typed again before the stop is part
  // of it.
  std::unique_lock<std::mutex> lock(stops_);
  continuedNow_.wait_for(lock, ContinueTakenWithin, [&] { return continued_ != before; });
  continuedSeen_ = continued_;
  stopAsked_ = false;
}

bool SignalWatch::Continued() {
  std::lock_guard<std::mutex> lock(stops_);
  if (continued_ == continuedSeen_) return false;
  continuedSeen_ = continued_;
  return true;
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
