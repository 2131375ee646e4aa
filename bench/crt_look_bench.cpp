// The monitor's look drawn by processor: one frame of each mode at the
// video's default size, the 1440x1080 window and a 4K picture, against the
// sharp enlargement of the same frame; and one frame drawn and converted for
// the encoder as --record --look crt does it on a worker.
#include <benchmark/benchmark.h>

#include <vector>

#include "control/show.h"
#include "host/scale.h"
#include "machine/pc.h"
#include "player/crt_look.h"

namespace zenoflux {
namespace {

// Frame K of the show as RGB24, with its size.
struct ShowPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

ShowPicture PictureOf(uint64_t k) {
  struct Done {};
  MachineConfig config;
  config.directory = ZENOFLUX_BINARY_DIR;
  config.clockHundredths = ((21 * 60 + 30) * 60) * 100;
  Pc pc(config);
  pc.SetConsole([](std::string_view) {});
  ShowPicture picture;
  pc.SetFrameSink([&](const Frame& f) {
    if (f.number < k) return;
    picture.width = f.width;
    picture.height = f.height;
    picture.rgb.resize(size_t(f.width) * size_t(f.height) * 3);
    f.ToRgb(picture.rgb.data());
    throw Done{};
  });
  try {
    pc.Run(ZenofluxMain);
  } catch (const Done&) {
  }
  return picture;
}

// Frame 5809 (13h, the painting) or 10100 (12h, the end scroller).
const ShowPicture& Frame13hOr12h(int64_t mode) {
  static const ShowPicture painting = PictureOf(5809), scroller = PictureOf(10100);
  return mode == 0x13 ? painting : scroller;
}

void BM_CrtLook(benchmark::State& state) {
  const ShowPicture& p = Frame13hOr12h(state.range(0));
  const int W = int(state.range(1)), H = int(state.range(2));
  std::vector<uint8_t> out(size_t(W) * size_t(H) * 3);
  CrtLook look;
  for (auto _ : state) {
    look.Draw(p.rgb.data(), p.width, p.height, out.data(), W, H);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SharpLook(benchmark::State& state) {
  const ShowPicture& p = Frame13hOr12h(state.range(0));
  const int W = int(state.range(1)), H = int(state.range(2));
  std::vector<uint8_t> out(size_t(W) * size_t(H) * 3);
  SharpScaler scaler;
  for (auto _ : state) {
    scaler.Scale(p.rgb.data(), p.width, p.height, out.data(), W, H);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int mode : {0x13, 0x12}) {
    b->Args({mode, 1280, 960});
    b->Args({mode, 1440, 1080});
    b->Args({mode, 3840, 2880});
  }
}
BENCHMARK(BM_CrtLook)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharpLook)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// What a worker does for each frame of --record --look crt at 1280x960: the
// look, then the conversion to Y'CbCr 4:2:0.
void BM_CrtLookToYuv420(benchmark::State& state) {
  const ShowPicture& p = Frame13hOr12h(state.range(0));
  constexpr int W = 1280, H = 960;
  std::vector<uint8_t> rgb(size_t(W) * H * 3), y(size_t(W) * H), u(size_t(W) * H / 4), v(size_t(W) * H / 4);
  CrtLook look;
  for (auto _ : state) {
    look.Draw(p.rgb.data(), p.width, p.height, rgb.data(), W, H);
    RgbToYuv420(rgb.data(), W, H, YuvPlanes{y.data(), W, u.data(), W / 2, v.data(), W / 2});
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_CrtLookToYuv420)->Arg(0x13)->Arg(0x12)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zenoflux
