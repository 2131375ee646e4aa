// The whole show, headless, on one machine: every frame against the golden
// trace, the twelve scenes starting where their frame counts put them, the
// modes of the frames and the end of the program.
//
// The golden trace is tests/golden/show-trace.txt; after a deliberate change
// of content, scripts/golden-trace writes it again.
#include "control/show.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/fire_palette.inc"
#include "host/trace.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// The scenes in running order with the number of frames each lasts.
struct Scene {
  const char* name;
  uint64_t frames;
};
constexpr std::array<Scene, 12> Scenes = {{{"opening captions", 362},
                                           {"logo reveal", 716},
                                           {"line-vector caption", 317},
                                           {"wobbling strip", 1040},
                                           {"star sky and grid floor", 1539},
                                           {"sparkles", 264},
                                           {"dot grid", 561},
                                           {"dot zoom and explosion", 509},
                                           {"lens, red fade and caption", 2141},
                                           {"dot tunnel", 628},
                                           {"palette waves", 1712},
                                           {"end scroller", 1544}}};

// The first frame of each scene, worked out from the counts above.
constexpr std::array<uint64_t, 12> SceneStart = {1,    363,  1079, 1396, 2436, 3975,
                                                 4239, 4800, 5309, 7450, 8078, 9790};
constexpr uint64_t ShowFrames = 11333;
constexpr uint64_t FramesIn12h = 1544;

// Where the chunks lie within the data block, and which scene each is read
// for (numbered from 1).
constexpr std::array<uint32_t, 13> ChunkOffset = {0,      40600,  72600,  74283,  138283, 148283, 148872,
                                                  212872, 276872, 277640, 341640, 405640, 469640};
constexpr std::array<int, 13> ChunkScene = {4, 5, 5, 5, 6, 7, 9, 9, 9, 11, 12, 12, 12};

int SceneOf(uint64_t frame) {
  int scene = 0;
  while (scene + 1 < int(SceneStart.size()) && SceneStart[size_t(scene) + 1] <= frame) ++scene;
  return scene;
}

std::string Describe(uint64_t frame) {
  const int s = SceneOf(frame);
  return "frame " + std::to_string(frame) + " (scene " + std::to_string(s + 1) + ", " +
         Scenes[size_t(s)].name + ", its frame " + std::to_string(frame - SceneStart[size_t(s)] + 1) + ")";
}

// What the program asked of DOS and the video BIOS, with the frame in
// progress at the time (0 before the first retrace).
struct Event {
  uint64_t frame;
  std::string what;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Event& e) { return o << e.what << " in frame " << e.frame; }

std::string SeekTo(uint32_t position) { return "seek to " + std::to_string(position); }
std::string ModeSet(int mode) {
  char text[16];
  std::snprintf(text, sizeof text, "mode %02Xh", mode);
  return text;
}

// One headless run of the show at 21:30:00.00 from a file with the built data
// block at DataOffset.
struct ShowRun {
  int exitCode = -1;
  std::string console;
  std::vector<std::string> trace;  // line k - 1 for frame k
  std::vector<Event> events;
  std::map<uint64_t, ShownFrame> kept;  // frames with their colour tables and pixels
};

ShowRun RunWholeShow(const std::vector<uint64_t>& keep) {
  const ShowFolder folder;
  MachineConfig config;
  config.directory = folder.path();
  config.clockHundredths = ((21 * 60 + 30) * 60) * 100;
  Pc pc(config);
  ShowRun run;
  pc.SetConsole([&](std::string_view text) { run.console += text; });
  std::vector<uint8_t> scratch;
  pc.SetFrameSink([&](const Frame& f) {
    run.trace.push_back(TraceLine(f, FrameHash(f, scratch)));
    if (std::find(keep.begin(), keep.end(), f.number) == keep.end()) return;
    ShownFrame s;
    s.number = f.number;
    s.mode = f.mode;
    s.width = f.width;
    s.height = f.height;
    s.palette = pc.vga.dac.entry;
    s.pixels.resize(size_t(f.width) * size_t(f.height));
    f.ToIndexed(s.pixels.data());
    run.kept[f.number] = std::move(s);
  });
  run.exitCode = pc.Run([&](Pc& machine) {
    // Listen in on DOS and the video BIOS, then run the show.
    const FarPtr dos = machine.Vector(0x21), video = machine.Vector(0x10);
    const FarPtr dosProbe{0xE000, 0x0000}, videoProbe{0xE000, 0x0010};
    machine.DefineRoutine(dosProbe, [&run, dos](Pc& m) {
      if (m.regs.ah() == 0x42) {
        run.events.push_back({m.vga.framesShown(), SeekTo(uint32_t(m.regs.cx) << 16 | m.regs.dx)});
      }
      m.Call(dos);
    });
    machine.DefineRoutine(videoProbe, [&run, video](Pc& m) {
      if (m.regs.ah() == 0x00) run.events.push_back({m.vga.framesShown(), ModeSet(m.regs.al())});
      m.Call(video);
    });
    machine.SetVector(0x21, dosProbe);
    machine.SetVector(0x10, videoProbe);
    ZenofluxMain(machine);
  });
  return run;
}

std::vector<std::string> GoldenTrace() {
  std::ifstream in(SourceDir() + "/tests/golden/show-trace.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Show, PlaysEveryFrameOfTheGoldenTraceWithTheScenesInTheirPlaces) {
  // Frames around the boundaries that no call to DOS or the BIOS marks.
  std::vector<uint64_t> keep = {362, 363, 1078, 1079, 4850};
  for (uint64_t k = 4799; k <= 4849; ++k) keep.push_back(k);
  const ShowRun run = RunWholeShow(keep);

  ASSERT_EQ(run.exitCode, 0) << run.console;
  EXPECT_EQ(run.console, "");
  ASSERT_EQ(run.trace.size(), ShowFrames);
  uint64_t frames12h = 0;
  for (uint64_t k = 1; k <= ShowFrames; ++k) {
    const std::string& line = run.trace[k - 1];
    ASSERT_EQ(line.substr(0, line.find(' ')), std::to_string(k));
    const bool is12h = line.find(" 12h ") != std::string::npos;
    frames12h += is12h;
    ASSERT_EQ(is12h, k > ShowFrames - FramesIn12h) << Describe(k) << ": " << line;
  }
  EXPECT_EQ(frames12h, FramesIn12h);

  // Every chunk is read just before the scene it serves, and the mode is set
  // at the start-up and by the grid floor, the dot tunnel and the end scroller.
  std::vector<Event> expected = {{0, ModeSet(0x13)}};
  for (size_t c = 0; c < ChunkOffset.size(); ++c) {
    const uint64_t frame = SceneStart[size_t(ChunkScene[c] - 1)] - 1;
    expected.push_back({frame, SeekTo(uint32_t(DataOffset()) + ChunkOffset[c])});
    if (c == 3) expected.push_back({SceneStart[4] - 1, ModeSet(0x13)});
    if (c == 8) expected.push_back({SceneStart[9] - 1, ModeSet(0x13)});
  }
  expected.push_back({SceneStart[11] - 1, ModeSet(0x12)});
  EXPECT_EQ(run.events, expected);

  // The logo reveal starts on a black colour table whose entry 1 holds the
  // last colour of the fire palette, which slides in from there.
  const ShownFrame& captionsEnd = run.kept.at(SceneStart[1] - 1);
  const ShownFrame& logoStart = run.kept.at(SceneStart[1]);
  EXPECT_NE(captionsEnd.palette[1], (Rgb6Entry{FirePalette[93], FirePalette[94], FirePalette[95]}));
  EXPECT_EQ(logoStart.palette[1], (Rgb6Entry{FirePalette[93], FirePalette[94], FirePalette[95]}));
  for (int c = 2; c < 256; ++c) EXPECT_EQ(logoStart.palette[size_t(c)], (Rgb6Entry{0, 0, 0})) << c;
  // The line-vector scene starts white: its background colour 0 is white
  // before it fades.
  EXPECT_EQ(run.kept.at(SceneStart[2] - 1).palette[0], (Rgb6Entry{0, 0, 0}));
  EXPECT_EQ(run.kept.at(SceneStart[2]).palette[0], (Rgb6Entry{63, 63, 63}));
  // The explosion takes over the still grid without a jump and holds it for
  // its 50 frames before the zoom.
  const ShownFrame& still = run.kept.at(SceneStart[7] - 1);
  for (uint64_t k = SceneStart[7]; k < SceneStart[7] + 50; ++k) {
    EXPECT_EQ(run.kept.at(k).pixels, still.pixels) << Describe(k);
    EXPECT_EQ(run.kept.at(k).palette, still.palette) << Describe(k);
  }
  EXPECT_NE(run.kept.at(SceneStart[7] + 50).pixels, still.pixels) << "the zoom's first frame";

  // Frame for frame the golden trace.
  const std::vector<std::string> golden = GoldenTrace();
  ASSERT_EQ(golden.size(), ShowFrames) << "tests/golden/show-trace.txt: write it with scripts/golden-trace";
  std::map<int, uint64_t> differing;  // scene -> frames that differ
  uint64_t first = 0;
  for (uint64_t k = 1; k <= ShowFrames; ++k) {
    if (run.trace[k - 1] == golden[k - 1]) continue;
    if (first == 0) first = k;
    ++differing[SceneOf(k)];
  }
  if (first != 0) {
    std::string summary;
    for (const auto& [scene, count] : differing)
      summary += "\n  scene " + std::to_string(scene + 1) + " (" + Scenes[size_t(scene)].name +
                 "): " + std::to_string(count) + " frames";
    ADD_FAILURE() << "the show differs from the golden trace from " << Describe(first) << ": "
                  << run.trace[first - 1] << " instead of " << golden[first - 1] << summary;
  }
}

}  // namespace
}  // namespace zenoflux::testing
