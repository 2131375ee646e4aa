// zenoflux.exe: the show on its emulated PC, watched in a window or a
// terminal, or stored as a video, PNG frames or a trace.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "control/show.h"
#include "host/live_view.h"
#include "host/options.h"
#include "host/player.h"
#include "host/recorder.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/trace.h"
#include "host/window.h"
#include "machine/pc.h"
#include "player/study.h"

using namespace zenoflux;

namespace {

// Exit statuses of the process besides 0, 2 (a bad command line or an output
// that failed) and the show's own run-time error numbers (100, 203 ...).
constexpr int ExitCouldNotStart = 3;
constexpr int ExitMachineStopped = 4;

uint32_t HostTimeOfDay() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100);
}

// The running program's own file, which the emulated DOS serves as
// ZENOFLUX.EXE whatever the host file is called and wherever it lies.
std::string ProgramFile(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.string();
  const std::filesystem::path named = std::filesystem::absolute(argv0, ec);
  return ec ? std::string(argv0) : named.string();
}

// The name the program was started by, for its messages: "zenoflux".
std::string ProgramName(const char* argv0) {
  const std::string name = argv0 != nullptr ? std::filesystem::path(argv0).filename().string() : "";
  return name.empty() ? "zenoflux" : name;
}

// What a run that showed no frame did not write: "no video".
std::string Unwritten(const Options& options) {
  if (!options.recordPath) return "no PNG";
  return options.recordKind == RecordKind::Video ? "no video" : "no clip";
}

// Descriptors 0 to 2 that are closed when the program starts are taken by
// /dev/null before anything is opened; else the first output file would
// become standard output or error, and the show's console text or a message
// would land inside it.
void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Without /dev/null, the root folder: a write to it fails, harmlessly.
    if (held < 0) held = open("/", O_RDONLY | O_DIRECTORY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

// The name the messages begin with: the one the program was started by.
std::string Program = "zenoflux";

// A message on standard error: one line, whatever paths and values it
// quotes hold.
void Say(const std::string& message) { std::cerr << Program << ": " << Printable(message) << "\n"; }

// The last line of what the show wrote that holds something: what it said
// when it could not start.
std::string LastWords(const std::string& text) {
  size_t end = text.find_last_not_of("\r\n ");
  if (end == std::string::npos) return "";
  const size_t start = text.find_last_of("\r\n", end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// The live view: the window, or the terminal when asked for or when no
// display can be opened. Nothing, with `error` set, when neither can be had.
// The fall-back to the terminal is said in one line on standard error, which
// shows again when the terminal is given back.
std::unique_ptr<LiveView> OpenLiveView(const Options& options, std::string& error) {
  if (options.terminal) {
    auto terminal = TerminalView::Open(STDOUT_FILENO, STDIN_FILENO, error);
    if (!terminal) error = "--terminal: " + error;
    return terminal;
  }
  std::string windowError;
  if (auto window = Window::Open(options.windowSize, windowError, options.WatchedLook())) return window;
  std::string terminalError = "standard output is not a terminal to play it in";
  if (!options.windowSize && isatty(STDOUT_FILENO)) {
    if (auto terminal = TerminalView::Open(STDOUT_FILENO, STDIN_FILENO, terminalError)) {
      Say(windowError + "; playing in this terminal instead");
      return terminal;
    }
  }
  error =
      windowError + ", and " + terminalError +
      "; start it from a desktop or a terminal, or record the show with --record FILE.mp4 or --frames DIR";
  return nullptr;
}

}  // namespace

// In a build with the leak checker: the desktop's message bus library, which
// the window's library starts, keeps its connection until the process ends,
// and Mesa's OpenGL keeps what it made.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libX11.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  HoldStandardDescriptors();
  // Held from the start: a signal that comes while an output is opened or
  // while the data file blocks still ends the run, and cleanly.
  SignalWatch signals;
  const auto started = std::chrono::steady_clock::now();
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  Program = program;
  std::string error;
  const std::optional<Options> options =
      ParseOptions(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), error);
  if (!options) {
    Say(error);
    return 2;
  }
  if (options->help) {
    std::cout << UsageText(program) << std::flush;
    return std::cout ? 0 : 2;
  }
  if (options->version) {
    std::cout << "zenoflux " << VersionText() << "\n" << std::flush;
    return std::cout ? 0 : 2;
  }
  // A run that cannot start: ends by a signal that came meanwhile, or says why.
  const auto cannotStart = [&](const std::string& message) {
    if (const int s = signals.Take()) DieBySignal(s);
    Say(message);
    return 2;
  };

  MachineConfig config;
  if (options->dosFolder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(*options->dosFolder, ec)) {
      return cannotStart("--dos-folder takes a folder; " + *options->dosFolder + " is none");
    }
    config.directory = *options->dosFolder;
  } else {
    // A folder of its own, on read-only media, that holds this program's
    // file alone under the show's name.
    config.servedFiles = {ServedFile{"ZENOFLUX.EXE", ProgramFile(argc > 0 ? argv[0] : "zenoflux")}};
  }
  config.adapter = options->adapter;
  config.freeMemory = options->memory;
  config.clockHundredths = options->clockHundredths.value_or(HostTimeOfDay());
  // A fresh emulated PC for each run: the first, and one after each seek back.
  const auto makePc = [&] {
    auto pc = std::make_unique<Pc>(config);
    for (const KeyPress& k : options->keys) pc->ScheduleKey(k.frame, k.make, k.brk);
    return pc;
  };

  TraceWriter trace;
  if (options->tracePath) {
    if (!trace.Open(*options->tracePath)) {
      return cannotStart("cannot write the trace file " + *options->tracePath + ": " + trace.error());
    }
    signals.Unfinished(*options->tracePath);
  }

  TraceWriter stats;
  if (options->statsPath) {
    if (!stats.Open(*options->statsPath) || !stats.AddLine(StatsHeader())) {
      trace.Discard();
      return cannotStart("cannot write the figures file " + *options->statsPath + ": " + stats.error());
    }
    signals.Unfinished(*options->statsPath);
  }

  std::unique_ptr<Recording> recorder;
  std::unique_ptr<LiveView> view;
  try {
    if (options->recordPath) recorder = OpenRecording(*options);
  } catch (const OutputError& e) {
    trace.Discard();
    stats.Discard();
    return cannotStart(e.what());
  }
  if (recorder) signals.Unfinished(recorder->path());
  if (!options->Unpaced()) {
    view = OpenLiveView(*options, error);
    if (!view) {
      trace.Discard();
      stats.Discard();
      return cannotStart(error);
    }
  }
  // While the terminal shows the show, the program's console text waits.
  // After a signal the program's last words are not its own (a DOS call
  // that the signal interrupted failed), so they are not shown.
  std::string console;
  auto* terminal = dynamic_cast<TerminalView*>(view.get());
  if (terminal != nullptr) {
    signals.OnAbandon([terminal] { terminal->GiveBack(); });
    // Ctrl+Z gives the terminal back before the process stops.
    terminal->HoldStops(signals);
  }
  std::string said;  // everything the show wrote
  const auto toConsole = [&](std::string_view text) {
    if (signals.Pending() != 0) return;
    said += text;
    if (terminal != nullptr) {
      console += text;
    } else {
      std::cout << text << std::flush;
    }
  };
  Player::Outputs outputs;
  outputs.trace = &trace;
  outputs.stats = &stats;
  outputs.view = view.get();
  outputs.recorder = recorder.get();
  outputs.signals = &signals;
  outputs.progress = (recorder != nullptr || options->framesDir) && isatty(STDERR_FILENO);
  outputs.workers = FramePipeline::DefaultWorkers();
  Player player(*options, outputs);

  int code = 0;
  int signal = 0;
  bool ranOut = false;  // the program ended by itself
  std::string failure;
  const auto run = [&](Player& p, const std::function<void(std::string_view)>& writes) {
    try {
      code = p.Run(makePc, ZenofluxMain, writes);
      ranOut = true;
    } catch (const StopRun& stop) {
      code = stop.code;
      signal = stop.signal;
    } catch (const MachineFault& fault) {
      failure = std::string("the emulated PC stopped: ") + fault.what();
      code = ExitMachineStopped;
    } catch (const OutputError& output) {
      failure = output.what();
      code = 2;
      p.Abandon();
    }
    // The frames still being made go to the outputs (after a signal too: the
    // video then ends with the last frame shown).
    try {
      p.Flush();
    } catch (const OutputError& output) {
      if (failure.empty()) failure = output.what();
      code = 2;
    }
  };
  // A clip that makes a palette of its own takes the frames of its range
  // first in a pass of their own, which nothing else sees; the emulated PC,
  // being deterministic, then shows them again as they were.
  if (recorder != nullptr && recorder->passes() > 1) {
    Options first = *options;
    first.framesDir.reset();
    first.screenshotFrame.reset();
    TraceWriter none;
    Player::Outputs firstOutputs = outputs;
    firstOutputs.trace = &none;
    firstOutputs.stats = nullptr;
    firstOutputs.progressLabel = "making the clip's palette";
    Player palette(first, firstOutputs);
    run(palette, [](std::string_view) {});
    palette.EndProgress();
    if (signal == 0 && failure.empty() && palette.framesOut() > 0) {
      try {
        recorder->EndPass();
      } catch (const OutputError& e) {
        failure = e.what();
        code = 2;
      }
    }
    ranOut = false;
  }
  if (signal == 0 && failure.empty()) run(player, toConsole);
  if (signal == 0) signal = signals.Take();
  signals.Closing();
  player.EndProgress();

  // Every output is finished up to the last frame, or removed when it cannot
  // be; an output without a frame is none.
  const bool noFrames = player.framesOut() == 0;
  // The show could not start (too little memory, its file not found, no
  // VGA): it says so and ends before its first frame with its own exit code
  // 0, which the process does not pass on as a success.
  const bool couldNotStart = ranOut && code == 0 && player.lastFrame() == 0 && signal == 0;
  bool recorded = false;
  if (recorder != nullptr) {
    try {
      if (noFrames) {
        recorder->Discard();  // a video without a frame does not play
      } else {
        recorder->Finish();
        recorded = true;
      }
    } catch (const OutputError& e) {
      if (failure.empty()) failure = e.what();
      code = 2;
    }
    signals.Finished(recorder->path());
  }
  if (trace.active() || !trace.error().empty()) {
    if (!trace.error().empty() || noFrames) {
      trace.Discard();
    } else if (!trace.Close()) {
      if (failure.empty()) failure = "cannot write the trace file " + trace.path() + ": " + trace.error();
      code = 2;
      RemoveOutput(trace.path());
    }
    signals.Finished(trace.path());
  }
  if (stats.active() || !stats.error().empty()) {
    if (!stats.error().empty() || noFrames) {
      stats.Discard();
    } else if (!stats.Close()) {
      if (failure.empty()) failure = "cannot write the figures file " + stats.path() + ": " + stats.error();
      code = 2;
      RemoveOutput(stats.path());
    }
    signals.Finished(stats.path());
  }
  view.reset();
  std::cout << console << std::flush;
  if (signal == 0) signal = signals.Take();
  if (signal != 0) DieBySignal(signal);
  if (!failure.empty()) {
    Say(failure);
    return code;
  }
  if (couldNotStart) {
    const std::string words = LastWords(said);
    std::string unwritten;
    if (recorder != nullptr || options->framesDir || options->screenshotFrame)
      unwritten = ", so " + Unwritten(*options) + " was written";
    Say("the show could not start" + unwritten +
        (words.empty() ? std::string(": it ended before its first frame") : ": " + words));
    return ExitCouldNotStart;
  }
  if (recorded) {
    Say(recorder->Summary(std::chrono::steady_clock::now() - started));
  }
  if (player.skipped() != 0) {
    const uint64_t n = player.skipped();
    Say(std::to_string(n) + (n == 1 ? " frame came" : " frames came") + " too late and " +
        (n == 1 ? "was" : "were") + " not shown");
  }
  if (player.lastFrame() == 0 && (recorder != nullptr || options->framesDir || options->screenshotFrame)) {
    Say("the show ended before its first frame, so " + Unwritten(*options) + " was written");
    return 2;
  }
  // A show that ended by itself before the range began wrote none of it; a
  // viewer may leave anywhere, before it too (after a seek back, say).
  if (ranOut && options->fromFrame > 1 && options->fromFrame > player.lastFrame()) {
    Say("the show ended at frame " + std::to_string(player.lastFrame()) + ", before --from " +
        std::to_string(options->fromFrame));
    return 2;
  }
  if (options->screenshotFrame && !player.screenshotWritten()) {
    Say(std::string(ranOut ? "the show ended" : "the show was left") + " at frame " +
        std::to_string(player.lastFrame()) + ", before frame " + std::to_string(*options->screenshotFrame) +
        " of --screenshot");
    return 2;
  }
  return code;
}
