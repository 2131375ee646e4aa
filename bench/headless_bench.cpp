// The headless run: frames per second of the whole show with and without the
// trace, and the cost of turning a frame into RGB against a plain copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "control/show.h"
#include "display/display.h"
#include "host/trace.h"
#include "machine/pc.h"

namespace zenoflux {
namespace {

// A folder with a program file laid out for this process's DataOffset,
// holding the data block of the built zenoflux.exe.
std::string ShowFolder() {
  static const std::string folder = [] {
    const std::string built = std::string(ZENOFLUX_BINARY_DIR) + "/zenoflux.exe";
    std::ifstream in(built, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string dir = std::filesystem::temp_directory_path().string() + "/zenoflux-bench";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir + "/zenoflux.exe", std::ios::binary | std::ios::trunc);
    const std::vector<char> image(size_t(DataOffset()), 0);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (bytes.size() >= size_t(DataBlockSize)) {
      out.write(bytes.data() + bytes.size() - DataBlockSize, DataBlockSize);
    }
    return dir;
  }();
  return folder;
}

// The whole show; with `keys`, that many presses of A spread evenly over its
// frames (as --keys gives them; the show's keyboard lock-out swallows them),
// given last frame first when `reversed`.
void RunShow(benchmark::State& state, bool trace, int keys = 0, bool reversed = false) {
  const std::string folder = ShowFolder();
  uint64_t frames = 0;
  for (auto _ : state) {
    MachineConfig config;
    config.directory = folder;
    Pc pc(config);
    pc.SetConsole([](std::string_view) {});
    for (int i = 0; i < keys; ++i) {
      const int k = reversed ? keys - 1 - i : i;
      pc.ScheduleKey(1 + uint64_t(k) * 11333 / uint64_t(keys), {0x1E}, {0x9E});
    }
    std::vector<uint8_t> scratch;
    uint64_t hashes = 0;
    pc.SetFrameSink(
        [&](const Frame& f) {
          ++frames;
          if (trace) hashes ^= FrameHash(f, scratch);
        },
        FrameContents{.picture = trace});
    pc.Run(ZenofluxMain);
    benchmark::DoNotOptimize(hashes);
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_HeadlessShow(benchmark::State& state) { RunShow(state, false); }
void BM_HeadlessShowWithTrace(benchmark::State& state) { RunShow(state, true); }
BENCHMARK(BM_HeadlessShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessShowWithTrace)->Unit(benchmark::kMillisecond);

// Against BM_HeadlessShow: what 16000 scheduled keys cost a whole run.
void BM_HeadlessShowWith16000Keys(benchmark::State& state) { RunShow(state, false, 16000); }
BENCHMARK(BM_HeadlessShowWith16000Keys)->Unit(benchmark::kMillisecond);
// The same keys given in reverse order: sorted once, not moved one by one.
void BM_HeadlessShowWith16000KeysReversed(benchmark::State& state) { RunShow(state, false, 16000, true); }
BENCHMARK(BM_HeadlessShowWith16000KeysReversed)->Unit(benchmark::kMillisecond);

// A frame of varied pixels in a mode, kept as the frame pipeline keeps it.
struct FrameFixture {
  Pc pc;
  PictureCopies copies;
  Frame frame;
  explicit FrameFixture(uint16_t mode) {
    Registers r;
    r.ax = mode;
    pc.Intr(0x10, r);
    for (uint32_t i = 0; i < 65536; ++i)
      pc.Write8(FarPtr{VideoMemory, static_cast<uint16_t>(i)}, uint8_t(i * 7));
    pc.SetFrameSink([this](const Frame& f) {
      frame = f;
      frame.Keep(copies);
    });
    // Two frames' time: the frame in progress ends at the second retrace.
    pc.AdvanceBy(2 * 525 * 800 + 1);
  }
};

void BM_FrameToRgb(benchmark::State& state) {
  FrameFixture f(static_cast<uint16_t>(state.range(0)));
  std::vector<uint8_t> rgb(size_t(f.frame.width) * f.frame.height * 3);
  for (auto _ : state) {
    f.frame.ToRgb(rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgb.size()));
}
BENCHMARK(BM_FrameToRgb)->Arg(0x13)->Arg(0x12);

// The same number of output bytes moved by a plain copy.
void BM_PlainCopy(benchmark::State& state) {
  const size_t size = state.range(0) == 0x13 ? 320 * 200 * 3 : 640 * 480 * 3;
  std::vector<uint8_t> from(size, 1), to(size);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_PlainCopy)->Arg(0x13)->Arg(0x12);

}  // namespace
}  // namespace zenoflux

BENCHMARK_MAIN();
