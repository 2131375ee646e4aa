// zenoflux.exe: the show on its emulated PC, watched in a window or a
// terminal, or stored as a video, PNG frames or a trace.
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
#include "host/signals.h"
#include "host/trace.h"
#include "machine/pc.h"

using namespace zenoflux;

namespace {

uint32_t HostTimeOfDay() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100);
}

}  // namespace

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
  std::unique_ptr<LiveView> view;
  Player::Outputs outputs;
  outputs.trace = &trace;
  outputs.view = view.get();
  outputs.signals = &signals;
  Player player(*options, pc, outputs);
  pc.SetFrameSink([&](const Frame& frame) { player.OnFrame(frame); });

  int code = 0;
  int signal = 0;
  std::string failure;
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
  }
  player.EndProgress();
  view.reset();
  if (!trace.Close() && failure.empty()) {
    failure = "the trace file could not be written completely";
    code = 2;
  }
  if (signal != 0) DieBySignal(signal);
  if (!failure.empty()) {
    std::cerr << "zenoflux.exe: " << failure << "\n";
    return code;
  }
  if (player.skipped() != 0) {
    std::cerr << "zenoflux.exe: " << player.skipped() << " frames came too late and were not shown\n";
  }
  if (options->fromFrame > player.lastFrame()) {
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
