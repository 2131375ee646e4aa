// zenoflux.exe: the show on its emulated PC, watched in a window or a
// terminal, or stored as a video, PNG frames or a trace.
#include <unistd.h>

#include <cstdio>
#include <ctime>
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

using namespace zenoflux;

namespace {

uint32_t HostTimeOfDay() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100);
}

// The live view: the window, or the terminal when asked for or when no
// display can be opened. Nothing, with `error` set, when neither can be had.
std::unique_ptr<LiveView> OpenLiveView(const Options& options, std::string& error) {
  if (options.terminal) {
    auto terminal = TerminalView::Open(STDOUT_FILENO, STDIN_FILENO, error);
    if (!terminal) error = "--terminal: " + error;
    return terminal;
  }
  std::string windowError;
  if (auto window = Window::Open(options.windowSize, windowError)) return window;
  if (!options.windowSize && isatty(STDOUT_FILENO)) {
    std::string terminalError;
    if (auto terminal = TerminalView::Open(STDOUT_FILENO, STDIN_FILENO, terminalError)) return terminal;
  }
  error = "cannot open a window (" + windowError +
          ") and standard output is not a terminal; record the show with --record FILE.mp4, write its "
          "frames with --frames DIR, or trace it with --headless --trace FILE";
  return nullptr;
}

}  // namespace

// In a build with the leak checker: the desktop's message bus library, which
// the window's library starts, keeps its connection until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Options> options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "zenoflux.exe: " << error << "\n";
    return 2;
  }
  if (options->help) {
    std::cout << UsageText();
    return 0;
  }

  MachineConfig config;
  config.adapter = options->adapter;
  config.freeMemory = options->memory;
  config.clockHundredths = options->clockHundredths.value_or(HostTimeOfDay());
  Pc pc(config);
  for (const KeyPress& k : options->keys) pc.ScheduleKey(k.frame, k.make, k.brk);

  TraceWriter trace;
  if (options->tracePath && !trace.Open(*options->tracePath)) {
    std::cerr << "zenoflux.exe: cannot write the trace file " << *options->tracePath << "\n";
    return 2;
  }

  SignalWatch signals;
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<LiveView> view;
  try {
    if (options->recordPath) recorder = std::make_unique<Recorder>(*options->recordPath, options->recordSize);
  } catch (const OutputError& e) {
    std::cerr << "zenoflux.exe: " << e.what() << "\n";
    return 2;
  }
  if (!options->Unpaced()) {
    view = OpenLiveView(*options, error);
    if (!view) {
      std::cerr << "zenoflux.exe: " << error << "\n";
      return 2;
    }
  }
  // While the terminal shows the show, the program's console text waits.
  std::string console;
  const bool inTerminal = dynamic_cast<TerminalView*>(view.get()) != nullptr;
  if (inTerminal) pc.SetConsole([&](std::string_view text) { console += text; });
  Player::Outputs outputs;
  outputs.trace = &trace;
  outputs.view = view.get();
  outputs.recorder = recorder.get();
  outputs.signals = &signals;
  outputs.progress = recorder != nullptr && isatty(STDERR_FILENO);
  outputs.workers = FramePipeline::DefaultWorkers();
  Player player(*options, pc, outputs);
  pc.SetFrameSink([&](const Frame& frame) { player.OnFrame(frame); });

  int code = 0;
  int signal = 0;
  std::string failure;
  auto finishRecording = [&] {
    if (recorder == nullptr) return;
    try {
      recorder->Finish();
    } catch (const OutputError& e) {
      if (failure.empty()) failure = e.what();
      code = 2;
    }
    recorder.reset();
  };
  try {
    code = pc.Run(ZenofluxMain);
  } catch (const StopRun& stop) {
    code = stop.code;
    signal = stop.signal;
  } catch (const MachineFault& fault) {
    failure = std::string("the emulated PC stopped: ") + fault.what();
    code = 3;
  } catch (const OutputError& output) {
    failure = output.what();
    code = 2;
    player.Abandon();
    recorder.reset();
  }
  try {
    player.Flush();
  } catch (const OutputError& output) {
    if (failure.empty()) failure = output.what();
    code = 2;
    recorder.reset();
  }
  player.EndProgress();
  finishRecording();
  view.reset();
  if (!trace.Close() && failure.empty()) {
    failure = "the trace file could not be written completely";
    code = 2;
  }
  std::cout << console << std::flush;
  if (signal != 0) DieBySignal(signal);
  if (!failure.empty()) {
    std::cerr << "zenoflux.exe: " << failure << "\n";
    return code;
  }
  if (player.skipped() != 0) {
    const uint64_t n = player.skipped();
    std::cerr << "zenoflux.exe: " << n << (n == 1 ? " frame came" : " frames came") << " too late and "
              << (n == 1 ? "was" : "were") << " not shown\n";
  }
  if (options->fromFrame > 1 && options->fromFrame > player.lastFrame()) {
    std::cerr << "zenoflux.exe: the show ended at frame " << player.lastFrame() << ", before --from "
              << options->fromFrame << "\n";
    return 2;
  }
  if (options->screenshotFrame && !player.screenshotWritten()) {
    std::cerr << "zenoflux.exe: the show ended at frame " << player.lastFrame() << ", before frame "
              << *options->screenshotFrame << " of --screenshot\n";
    return 2;
  }
  return code;
}
