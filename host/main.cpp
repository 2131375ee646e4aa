// zenoflux.exe: the show on its emulated PC.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "control/show.h"
#include "host/options.h"
#include "host/pacer.h"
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
  Pacer pacer;
  const bool paced = !options->headless;
  pc.SetFrameSink([&](const Frame& frame) {
    trace.Add(frame);
    if (paced) pacer.WaitFor(frame);
  });

  int code = 0;
  try {
    code = pc.Run(ZenofluxMain);
  } catch (const MachineFault& fault) {
    std::cerr << "zenoflux.exe: the emulated PC stopped: " << fault.what() << "\n";
    return 3;
  }
  if (!trace.Close()) {
    std::cerr << "zenoflux.exe: the trace file could not be written completely\n";
    return 2;
  }
  return code;
}
