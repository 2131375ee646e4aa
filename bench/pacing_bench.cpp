// Real-time pacing in the window: over 20 s of the show, when each frame
// reached the screen against its deadline (the sum of the VGA frame periods
// before it), the spread of the frame periods, the frames skipped and the
// processor time the whole process used, from the first frame on the
// screen. Needs a display: run it through bench/pacing_xvfb.sh, which starts
// a virtual one. ZENOFLUX_BENCH_WINDOW=WxH sets the window's size (1440x1080
// by default), ZENOFLUX_BENCH_FROM=K the first frame shown (1 by default),
// ZENOFLUX_BENCH_LOOK=LOOK the look (as --look takes it; sharp by default).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/show.h"
#include "host/player.h"
#include "host/window.h"
#include "machine/pc.h"

namespace zenoflux {
namespace {

// 1450 frames: 20.7 s at 70.086 Hz, 24.2 s at 59.94 Hz.
constexpr uint64_t PacedFrames = 1450;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The window, with the moment each frame was presented.
class TimedView : public LiveView {
 public:
  explicit TimedView(LiveView& inner) : inner_(inner) {}
  void Poll(Pc& pc, std::vector<Request>& requests) override { inner_.Poll(pc, requests); }
  void WaitForInput(std::chrono::milliseconds limit) override { inner_.WaitForInput(limit); }
  void Draw(const ViewPicture& picture, const Overlay* overlay) override {
    drawing_ = picture.frame;
    inner_.Draw(picture, overlay);
  }
  void Present() override {
    inner_.Present();
    presented.push_back({drawing_, std::chrono::steady_clock::now()});
    if (presented.size() == 1) cpuAtFirst = CpuSeconds();
  }
  double cpuAtFirst = 0;
  struct Shown {
    uint64_t frame;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Shown> presented;

 private:
  LiveView& inner_;
  uint64_t drawing_ = 0;
};

void BM_PacingInWindow(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display (run bench/pacing_xvfb.sh)");
    return;
  }
  for (auto _ : state) {
    // The window's size: ZENOFLUX_BENCH_WINDOW=WxH, 1440x1080 by default.
    Size size{1440, 1080};
    if (const char* wanted = std::getenv("ZENOFLUX_BENCH_WINDOW")) {
      if (std::sscanf(wanted, "%dx%d", &size.width, &size.height) != 2) {
        state.SkipWithError("ZENOFLUX_BENCH_WINDOW takes a size WxH");
        return;
      }
    }
    Look look{LookName::Sharp};
    if (const char* wanted = std::getenv("ZENOFLUX_BENCH_LOOK");
        wanted != nullptr && !ParseLook(wanted, look)) {
      state.SkipWithError("ZENOFLUX_BENCH_LOOK takes a look: sharp, crt or auto");
      return;
    }
    std::string error;
    auto window = Window::Open(size, error, look);
    if (!window) {
      state.SkipWithError(("no window: " + error).c_str());
      return;
    }
    TimedView view(*window);
    // The first frame shown: ZENOFLUX_BENCH_FROM=K, 1 by default (the frames
    // before it run unseen and are not measured).
    Options options;
    if (const char* from = std::getenv("ZENOFLUX_BENCH_FROM"))
      options.fromFrame = std::strtoull(from, nullptr, 10);
    options.fromFrame = std::max<uint64_t>(options.fromFrame, 1);
    options.toFrame = options.fromFrame + PacedFrames - 1;
    MachineConfig config;
    config.directory = ZENOFLUX_BINARY_DIR;
    Pc pc(config);
    pc.SetConsole([](std::string_view) {});
    Player::Outputs outputs;
    outputs.view = &view;
    Player player(options, pc, outputs);
    std::vector<uint64_t> periods(*options.toFrame + 2, 0);  // by frame number, in clock ticks
    pc.SetFrameSink([&](const Frame& f) {
      if (f.number < periods.size()) periods[f.number] = f.period;
      player.OnFrame(f);
    });
    try {
      pc.Run(ZenofluxMain);
    } catch (const StopRun&) {
    }
    // From the first frame on the screen to the end.
    const auto& shown = view.presented;
    if (shown.size() < 2) {
      state.SkipWithError("nothing was shown");
      return;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - shown.front().at).count();
    const double cpu = CpuSeconds() - view.cpuAtFirst;

    // Lateness of each present against its deadline from the first one.
    double latest = 0, sum = 0, sumSquares = 0;
    uint64_t ticks = 0, next = shown.front().frame;
    std::vector<double> intervals;
    for (size_t i = 0; i < shown.size(); ++i) {
      while (next < shown[i].frame) ticks += periods[next++];
      const double due = double(ticks) / double(TicksPerSecond);
      const double at = std::chrono::duration<double>(shown[i].at - shown.front().at).count();
      latest = std::max(latest, at - due);
      if (i > 0 && shown[i].frame == shown[i - 1].frame + 1) {
        const double interval = std::chrono::duration<double>(shown[i].at - shown[i - 1].at).count();
        intervals.push_back(interval);
        sum += interval;
        sumSquares += interval * interval;
      }
    }
    const double mean = sum / double(intervals.size());
    const double spread = std::sqrt(std::max(0.0, sumSquares / double(intervals.size()) - mean * mean));
    const double vga = double(periods[shown.front().frame]) / double(TicksPerSecond);
    state.SetIterationTime(wall);
    state.counters["frames"] = double(shown.size());
    state.counters["skipped"] = double(player.skipped());
    state.counters["mean period ms"] = mean * 1e3;
    state.counters["VGA period ms"] = vga * 1e3;
    state.counters["mean - VGA us"] = (mean - vga) * 1e6;
    state.counters["period sd us"] = spread * 1e6;
    state.counters["latest frame ms"] = latest * 1e3;
    state.counters["shown s"] = std::chrono::duration<double>(shown.back().at - shown.front().at).count();
    state.counters["CPU s"] = cpu;
    state.counters["CPU %"] = 100.0 * cpu / wall;
    state.counters["window w"] = double(size.width);
    state.counters["window h"] = double(size.height);
    state.counters["from"] = double(options.fromFrame);
    state.counters["look drawn"] = window->lastDrawing() == WindowDrawing::Sharp          ? 0
                                   : window->lastDrawing() == WindowDrawing::LookByShader ? 2
                                                                                          : 1;
  }
}
BENCHMARK(BM_PacingInWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A viewer's seeks, paused, without a display: from the first frame to the
// last (a seek forward, run on unseen), and one frame back from there (a
// fresh PC from power-on to the frame before the last): the time from the
// key to the picture of the frame it lands on.
class SeekingView : public LiveView {
 public:
  void Poll(Pc&, std::vector<Request>& requests) override {
    if (pending_.empty() || drawnFrame_ != waitFor_) return;
    requests.push_back(pending_.front().first);
    waitFor_ = pending_.front().second;
    pending_.erase(pending_.begin());
    asked_ = std::chrono::steady_clock::now();
  }
  void WaitForInput(std::chrono::milliseconds) override {
    if (pending_.empty() && drawnFrame_ == waitFor_) throw StopRun{0, 0};
  }
  void Draw(const ViewPicture& picture, const Overlay*) override {
    drawnFrame_ = picture.frame;
    if (picture.frame == waitFor_ && asked_ != std::chrono::steady_clock::time_point{}) {
      answers.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked_).count());
      asked_ = {};
    }
  }
  void Present() override {}
  std::vector<double> answers;

 private:
  std::vector<std::pair<Request, uint64_t>> pending_{
      {{Command::TogglePause}, 1}, {{Command::LastFrame}, 11333}, {{Command::StepBack}, 11332}};
  uint64_t drawnFrame_ = 0, waitFor_ = 1;
  std::chrono::steady_clock::time_point asked_{};
};

void BM_SeekAcrossTheShow(benchmark::State& state) {
  for (auto _ : state) {
    SeekingView view;
    Options options;
    Player::Outputs outputs;
    outputs.view = &view;
    Player player(options, outputs);
    MachineConfig config;
    config.directory = ZENOFLUX_BINARY_DIR;
    try {
      player.Run([&] { return std::make_unique<Pc>(config); }, ZenofluxMain, [](std::string_view) {});
    } catch (const StopRun&) {
    }
    if (view.answers.size() != 3) {
      state.SkipWithError("the seeks did not land");
      return;
    }
    state.SetIterationTime(view.answers[1] + view.answers[2]);
    state.counters["to the last frame s"] = view.answers[1];
    state.counters["one back from there s"] = view.answers[2];
  }
}
BENCHMARK(BM_SeekAcrossTheShow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zenoflux
