// The emulated PC's commonest steps, as the show's primitives take them: the
// wait for the retrace (about 1600 reads of input status 1 a frame in mode
// 13h, the timer ticking 18.2 times a second), and the 32000-word loops that
// clear a buffer in ordinary memory and copy it to the adapter's window; and
// the machine's power-on, apart (the BIOS sets text mode 03h: its memory
// and font), which the steps do not count.
#include <benchmark/benchmark.h>

#include "display/display.h"
#include "machine/pc.h"
#include "runtime/runtime.h"

namespace zenoflux {
namespace {

// Runs `body` as a program on the machine, in mode 13h, frames going
// nowhere.
template <typename Body>
void OnMachine(Pc& pc, Body body) {
  pc.Run([&](Pc& p) {
    Runtime rt(p);
    SetMode13(rt);
    body(rt);
    rt.Halt(0);
  });
}

Pc& QuietMachine() {
  static Pc pc;
  pc.SetConsole([](std::string_view) {});
  return pc;
}

void BM_PowerOn(benchmark::State& state) {
  for (auto _ : state) {
    Pc pc;
    benchmark::DoNotOptimize(pc.now());
  }
}
BENCHMARK(BM_PowerOn)->Unit(benchmark::kMicrosecond);

void BM_WaitRetrace(benchmark::State& state) {
  constexpr int Frames = 1000;
  for (auto _ : state) {
    OnMachine(QuietMachine(), [](Runtime& rt) {
      for (int i = 0; i < Frames; ++i) WaitRetrace(rt);
    });
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()) * Frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WaitRetrace)->Unit(benchmark::kMillisecond);

void BM_ClearAndCopyBuffer(benchmark::State& state) {
  constexpr int Frames = 200;
  for (auto _ : state) {
    OnMachine(QuietMachine(), [](Runtime& rt) {
      const FarPtr back = rt.GetMem(64000);
      for (int i = 0; i < Frames; ++i) {
        ClearBuffer(rt, back.segment);
        rt.pc.Write8(back + static_cast<uint16_t>(i * 97), 15);
        CopyBuffer(rt, back.segment, VideoMemory);
        WaitRetrace(rt);
      }
    });
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()) * Frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndCopyBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zenoflux
