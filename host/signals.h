// Ending a run from the host side: a signal, a closed window or the last
// frame asked for. The frame sink throws `StopRun`; the machine breaks the
// program off (its exit procedures run) and Pc::Run rethrows it to main.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zenoflux {

struct StopRun {
  int code = 0;    // the exit code of the run
  int signal = 0;  // the signal that ended it, or 0
};

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT back while it lives, so that they
// end the run between frames, where every output can close cleanly, rather
// than anywhere. A thread of its own waits for them. When the run has not
// taken a signal soon after it came, because it waits in a call that does not
// come back (a file that blocks on opening or reading, an output that takes
// nothing), that call is interrupted, again and again; the run then fails
// there and ends by the signal. If even that does not end it within two
// seconds, or a second signal comes, the outputs that cannot be finished are
// removed and the process ends by the signal at once.
//
// SIGPIPE and SIGXFSZ are ignored while it lives: a write into a pipe whose
// reader has gone, or beyond the limit of a file's size, then fails as any
// other write does (EPIPE, EFBIG), and the run ends with the message of the
// output that failed and its unfinished outputs removed, rather than at once
// with them broken.
//
// Ctrl+Z (SIGTSTP) and SIGCONT are held too, and taken by the same thread.
// Ctrl+Z stops the process there, as it would have stopped it anywhere, until
// a view that has the terminal to give back first holds stops: the run is then
// asked to stop (StopAsked), gives the terminal back and stops the process
// itself (Stop). Every SIGCONT, the one that continues the process after such
// a stop or after a stop of another's, is counted (Continued).
class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The signal that asks the run to end, 0 while none has; taking it tells
  // the watch that the run is ending by itself.
  int Take();
  // The signal that asks the run to end, without taking it.
  int Pending() const { return pending_.load(); }
  // Throws StopRun when a signal is waiting (exit code 128 + its number).
  void StopIfSignalled();
  // The outputs are being closed: a signal from now on ends the process only
  // when it is the second one (the first is Take's after the closing).
  void Closing();

  // A file being written that is broken unless it is finished: removed when
  // the process has to end without finishing it.
  void Unfinished(const std::string& path);
  void Finished(const std::string& path);
  // Something to put back when the process has to end at once (the terminal).
  void OnAbandon(std::function<void()> action);

  // From now on Ctrl+Z asks the run to stop rather than stopping the process.
  void HoldStops();
  // Ctrl+Z stops the process at once again; a stop asked for and not yet
  // carried out is carried out now.
  void ReleaseStops();
  // Whether Ctrl+Z asked the run to stop.
  bool StopAsked() const;
  // Stops the process as Ctrl+Z does and returns once it has been continued
  // (at once when the system does not stop it: a process that no shell could
  // continue). The Ctrl+Z's that asked for it are taken, and so is the
  // continue's SIGCONT.
  void Stop();
  // Whether a SIGCONT came since this was last asked (or since a Stop's).
  bool Continued();

 private:
  void Watch();
  // Ctrl+Z or SIGCONT: taken, and true; false for any other signal.
  bool Suspension(int signal);
  [[noreturn]] void Abandon(int signal);

  sigset_t held_{};
  sigset_t previous_{};
  struct sigaction previousPipe_ {};
  struct sigaction previousFileSize_ {};
  pthread_t main_{};
  std::atomic<int> pending_{0};
  std::atomic<bool> taken_{false};
  std::atomic<bool> closing_{false};
  std::mutex mutex_;  // guards unfinished_ and actions_
  std::vector<std::string> unfinished_;
  std::vector<std::function<void()>> actions_;
  // Guards what follows: whether stops are held and one was asked for, and
  // the SIGCONTs counted and those seen by Continued and Stop.
  mutable std::mutex stops_;
  std::condition_variable continuedNow_;
  bool holdsStops_ = false;
  bool stopAsked_ = false;
  uint64_t continued_ = 0;
  uint64_t continuedSeen_ = 0;
  std::thread watcher_;
};

// After the outputs have closed: ends the process by the signal that stopped
// the run, as a shell expects of a program interrupted by it.
[[noreturn]] void DieBySignal(int signal);

// Removes `path` when it is a regular file (never a device or a pipe named
// as an output).
void RemoveOutput(const std::string& path);

}  // namespace zenoflux
