// Recording speed: the scaling and colour conversion of a frame, a range of
// the show recorded to .mp4 (emulation, scaling and encoding together), and
// the ffmpeg program encoding the same 1280x960 frames alone from a raw file
// with the same encoder settings, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "control/show.h"
#include "host/player.h"
#include "host/recorder.h"
#include "host/scale.h"
#include "machine/pc.h"

namespace zenoflux {
namespace {

// Frames of the show recorded: 10 s at 70 Hz.
constexpr uint64_t RecordedFrames = 700;

// Fills w * h * 3 bytes with a fixed pattern, so that each run scales the same pixels. The product
// i * 37 alone repeats every 256 bytes; i / 1000 shifts it by one every 1000 bytes: byte 1000 is
// 37001 modulo 256, which is 137 instead of 136.
std::vector<uint8_t> Pattern(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 + i / 1000);
  return rgb;
}

// Argument 0x13 picks a 320x200 source and any other value 640x480. The buffers and the scaler are
// made before the loop, so their construction is not timed.
void BM_ScaleToYuv420(benchmark::State& state) {
  const int w = state.range(0) == 0x13 ? 320 : 640, h = state.range(0) == 0x13 ? 200 : 480;
  const auto src = Pattern(w, h);
  std::vector<uint8_t> y(1280 * 960), u(640 * 480), v(640 * 480);
  SharpScaler scaler;
  for (auto _ : state) {
    scaler.ScaleToYuv420(src.data(), w, h, 1280, 960,
                         YuvPlanes{y.data(), 1280, u.data(), 640, v.data(), 640});
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScaleToYuv420)->Arg(0x13)->Arg(0x12)->Unit(benchmark::kMillisecond);

// Runs the show's frames 1..RecordedFrames through `sink`.
template <typename Sink>
void PlayFrames(Sink&& sink) {
  // Thrown out of the frame sink to leave pc.Run early. Being local to this function, it cannot be
  // confused with another exception, which still reaches the caller.
  struct Done {};
  MachineConfig config;
  config.directory = ZENOFLUX_BINARY_DIR;
  Pc pc(config);
  pc.SetConsole([](std::string_view) {});
  std::vector<uint8_t> rgb;
  pc.SetFrameSink([&](const Frame& f) {
    rgb.resize(size_t(f.width) * size_t(f.height) * 3);
    f.ToRgb(rgb.data());
    sink(f, rgb.data());
    // Checked after the sink call, so frame RecordedFrames itself is still delivered.
    if (f.number >= RecordedFrames) throw Done{};
  });
  try {
    pc.Run(ZenofluxMain);
  } catch (const Done&) {
  }
}

// Prefers /dev/shm, which Linux keeps in memory, so that disk speed weighs less on the measured
// times.
std::string Scratch(const std::string& name) {
  const std::string shm = "/dev/shm";
  return (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path().string()) +
         "/zenoflux-bench-" + name;
}

// As --record does it: the pictures scaled and converted on worker threads
// while the encoder works.
void BM_RecordShowRange(benchmark::State& state) {
  const std::string path = Scratch("record.mp4");
  uint64_t frames = 0, lines = 0;
  for (auto _ : state) {
    Recorder recorder(path, Size{1280, 960});
    MachineConfig config;
    config.directory = ZENOFLUX_BINARY_DIR;
    Pc pc(config);
    pc.SetConsole([](std::string_view) {});
    Options options;
    options.toFrame = RecordedFrames;
    Player::Outputs outputs;
    outputs.recorder = &recorder;
    outputs.workers = FramePipeline::DefaultWorkers();
    Player player(options, pc, outputs);
    pc.SetFrameSink([&](const Frame& f) { player.OnFrame(f); });
    try {
      pc.Run(ZenofluxMain);
    } catch (const StopRun&) {
    }
    // Pictures may still be with the workers when the run ends, so the player is flushed before
    // the recorder finishes, and the counts are read after both.
    player.Flush();
    recorder.Finish();
    frames += recorder.frames();
    lines += recorder.lines();
  }
  std::filesystem::remove(path);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  // Lines times the line time give seconds of show; the rate divides them by elapsed time, so 10 s
  // of show recorded in 2 s reads as 5.
  state.counters["x real time"] =
      benchmark::Counter(double(lines) * LineTimeNum / LineTimeDen, benchmark::Counter::kIsRate);
}
// Wall-clock time is used because the main thread's processor time would leave out the work of the
// other threads.
BENCHMARK(BM_RecordShowRange)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_FfmpegAloneEncodesTheSameFrames(benchmark::State& state) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  // The frames as the recorder hands them to the encoder, in a raw file.
  const std::string raw = Scratch("frames.yuv"), out = Scratch("ffmpeg.mp4");
  {
    // The enclosing block closes the file, which writes out its buffered bytes before ffmpeg opens
    // it.
    std::ofstream file(raw, std::ios::binary);
    SharpScaler scaler;
    // One 4:2:0 picture takes 1843200 bytes: 1228800 of Y, then 307200 of U, then 307200 of V from
    // offset 1536000.
    std::vector<uint8_t> yuv(1280 * 960 * 3 / 2);
    PlayFrames([&](const Frame& f, const uint8_t* rgb) {
      scaler.ScaleToYuv420(rgb, f.width, f.height, 1280, 960,
                           YuvPlanes{yuv.data(), 1280, yuv.data() + 1280 * 960, 640,
                                     yuv.data() + 1280 * 960 + 640 * 480, 640});
      file.write(reinterpret_cast<const char*>(yuv.data()), std::streamsize(yuv.size()));
    });
  }
  // A raw file has no header, so pixel format, size and rate must match what was written above.
  // The rate 125875/1796 is about 70.086 Hz. With -y the second iteration overwrites the first
  // one's output without asking.
  const std::string command =
      "ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 1280x960 -framerate 125875/1796 -i '" + raw +
      "' -c:v libx264 -preset veryfast -crf 16 -bf 0 -y '" + out + "'";
  uint64_t frames = 0;
  for (auto _ : state) {
    // Timed by hand around std::system, which waits for the child process; the child's work does
    // not appear in this process's own processor time.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    frames += RecordedFrames;
  }
  // Reached after a failed encode too, since the loop breaks instead of returning; removing an
  // absent file is no error.
  std::filesystem::remove(raw);
  std::filesystem::remove(out);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["x real time"] =
      benchmark::Counter(double(frames) * 449 * LineTimeNum / LineTimeDen, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegAloneEncodesTheSameFrames)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace
}  // namespace zenoflux
