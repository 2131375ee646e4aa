// What the frames' records say of the show, against what each scene's routine
// does in such a frame, counted by hand: the palette waves only turn colours,
// the dot tunnel copies its whole back buffer, the painting slides in by the
// start address and one new column a frame, the end scroller writes one row
// below the picture pixel by pixel through the graphics controller. A run that
// records every frame shows the frames of the golden trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/show.h"
#include "host/trace.h"
#include "player/trace_line.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

struct Recorded {
  std::shared_ptr<const FrameRecord> record;
  uint16_t start = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> written;  // the written layer: 1 where a pixel's byte was written
};

// Runs the whole show at 21:30:00.00 and keeps the records of `frames`
// (recording only them); `everyFrame` records all the others too.
std::map<uint64_t, Recorded> RecordShow(const std::set<uint64_t>& frames, bool everyFrame = false,
                                        std::vector<std::string>* trace = nullptr) {
  const ShowFolder folder;
  const MachineConfig config = GoldenRunConfig(folder.path());
  Pc pc(config);
  pc.SetConsole([](std::string_view) {});
  std::map<uint64_t, Recorded> kept;
  std::vector<uint8_t> scratch;
  const auto wanted = [&](uint64_t n) { return everyFrame || frames.count(n) != 0; };
  pc.SetFrameSink(
      [&](const Frame& f) {
        if (trace != nullptr) trace->push_back(TraceLine(f, FrameHash(f, scratch)));
        if (frames.count(f.number) != 0) {
          EXPECT_NE(f.record, nullptr) << "frame " << f.number;
          if (f.record != nullptr) {
            Recorded r{f.record, f.startAddress, f.width, f.height, {}};
            r.written.resize(size_t(f.width) * size_t(f.height));
            f.picture.ToWritten(*f.record, r.written.data());
            kept[f.number] = std::move(r);
          }
        }
        // The record of the next frame begins now.
        pc.SetFrameContents(FrameContents{.picture = true, .record = wanted(f.number + 1)});
      },
      FrameContents{.picture = true, .record = wanted(1)});
  EXPECT_EQ(pc.Run(ZenofluxMain), 0);
  return kept;
}

int WrittenPixels(const Recorded& r) { return int(std::count(r.written.begin(), r.written.end(), 1)); }

// The registers written, by name, with their counts.
std::map<std::string, uint32_t> RegistersWritten(const FrameRecord& r) {
  std::map<std::string, uint32_t> names;
  for (int id = 0; id < vga_register::Count; ++id) {
    if (r.registerWrites[size_t(id)] != 0) names[VgaRegisterName(id)] = r.registerWrites[size_t(id)];
  }
  return names;
}

constexpr uint64_t Lens = 5309, Tunnel = 7450, Waves = 8078, Scroller = 9790;

TEST(ShowRecords, EachSceneWritesWhatItsRoutineWrites) {
  // Palette waves: stage 2 (frames 101..200 of the scene) and stage 3.
  // Slide-in: frames 2..80 of the lens scene. Dot tunnel: its main run.
  // End scroller: scroll frames 5 and 6 (after 10 frames of waiting).
  std::set<uint64_t> frames = {Waves + 150,  Waves + 400,   Tunnel + 64,
                               Tunnel + 300, Scroller + 15, Scroller + 16};
  for (uint64_t i = 1; i < 80; ++i) frames.insert(Lens + i);
  const std::map<uint64_t, Recorded> kept = RecordShow(frames);
  ASSERT_EQ(kept.size(), frames.size());

  // Each frame of the waves: after the retrace, SetColor for entries 1..27,
  // the index and three levels each; not one byte of display memory.
  for (const uint64_t n : {Waves + 150, Waves + 400}) {
    const Recorded& f = kept.at(n);
    const FrameRecord& r = *f.record;
    EXPECT_EQ(r.memoryWrites, 0u) << n;
    EXPECT_EQ(WrittenPixels(f), 0) << n;
    EXPECT_EQ(r.portWrites, 27u * 4) << n;
    EXPECT_EQ(RegistersWritten(r),
              (std::map<std::string, uint32_t>{{"DAC write address", 27}, {"DAC data", 81}}))
        << n;
    EXPECT_EQ(r.coloursWrittenCount(), 27) << n;
    for (int e = 0; e < 256; ++e) EXPECT_EQ(r.ColourWritten(e), e >= 1 && e <= 27) << n << " entry " << e;
    // The light turns by 1/256 a frame: some faces change, entry 1 (63 - 31,
    // the spread's complement) never does.
    EXPECT_GT(r.coloursChangedCount(), 0) << n;
    EXPECT_FALSE(r.ColourChanged(1)) << n;
    EXPECT_EQ(f.start, r.previousStart) << n;
  }

  // The tunnel: ClearBuffer and the rings go to the back buffer, then the
  // whole buffer is copied to the screen, 32000 words.
  for (const uint64_t n : {Tunnel + 64, Tunnel + 300}) {
    const Recorded& f = kept.at(n);
    EXPECT_EQ(f.record->memoryWrites, 64000u) << n;
    EXPECT_EQ(WrittenPixels(f), 320 * 200) << n;
    EXPECT_EQ(f.record->portWrites, 0u) << n;
  }

  // The slide-in: frame i of the scene (from 0) starts at 65457 + i and
  // copies the painting's column of bytes 4i..4i+3 of every row, which stands
  // at the right edge, x = 316..319; before its wait, the next frame's start
  // address goes to CRTC 0Dh and 0Ch (the last frame sets none).
  for (uint64_t i = 1; i < 80; ++i) {
    const Recorded& f = kept.at(Lens + i);
    const FrameRecord& r = *f.record;
    EXPECT_EQ(f.start, uint16_t(65457 + i)) << i;
    EXPECT_EQ(uint16_t(f.start - r.previousStart), 1) << i;
    EXPECT_EQ(r.memoryWrites, 4u * 200) << i;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(f.written[size_t(y) * 320 + size_t(x)], x >= 316 ? 1 : 0) << i << ": " << x << "," << y;
      }
    }
    const uint32_t next = i < 79 ? 1 : 0;
    std::map<std::string, uint32_t> registers;
    if (next != 0) registers = {{"CRTC 0Ch start address high", 1}, {"CRTC 0Dh start address low", 1}};
    EXPECT_EQ(RegistersWritten(r), registers) << i;
    EXPECT_EQ(r.portWrites, 4 * next) << i;
  }

  // The end scroller's scroll frame n (from 0, after 10 frames of waiting):
  // the start address 80n (CRTC 0Dh, 0Ch), then WritePlanarRow(480 + n):
  // Enable Set/Reset once, and for each of the 640 pixels Set/Reset, Bit Mask
  // and a read and a write of its byte. The picture starts where the frame
  // before set it, 80(n - 1), and shows 480 rows: the row written lies below.
  for (const uint64_t frame : {Scroller + 15, Scroller + 16}) {
    const uint64_t n = frame - Scroller - 10;
    const Recorded& f = kept.at(frame);
    const FrameRecord& r = *f.record;
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.start, uint16_t(80 * (n - 1))) << frame;
    EXPECT_EQ(r.memoryWrites, 640u) << frame;
    EXPECT_EQ(r.memoryReads, 640u) << frame;
    EXPECT_EQ(r.portWrites, 2u * 2 + 2 + 640 * 4) << frame;
    EXPECT_EQ(RegistersWritten(r), (std::map<std::string, uint32_t>{{"CRTC 0Ch start address high", 1},
                                                                    {"CRTC 0Dh start address low", 1},
                                                                    {"graphics 00h set/reset", 640},
                                                                    {"graphics 01h enable set/reset", 1},
                                                                    {"graphics 08h bit mask", 640}}))
        << frame;
    EXPECT_EQ(WrittenPixels(f), 0) << frame;
    // Exactly the 80 bytes of row 480 + n, in all four planes.
    const uint32_t row = 80 * (480 + uint32_t(n));
    int bits = 0;
    for (uint32_t offset = 0; offset < 65536; ++offset) {
      const uint8_t planes = r.WrittenPlanes(VgaMemory::CellIndex(uint16_t(offset)));
      bits += std::popcount(planes);
      if (offset >= row && offset < row + 80) {
        EXPECT_EQ(planes, 0x0F) << frame << " offset " << offset;
      }
    }
    EXPECT_EQ(bits, 80 * 4) << frame;
    EXPECT_GE(row, uint32_t(f.start) + 480 * 80) << frame;
  }
}

TEST(ShowRecords, ARunRecordingEveryFrameShowsTheGoldenTrace) {
  std::vector<std::string> trace;
  RecordShow({}, true, &trace);
  std::ifstream in(SourceDir() + "/tests/golden/show-trace.txt");
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);) golden.push_back(line);
  ASSERT_EQ(trace.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) ASSERT_EQ(trace[i], golden[i]) << "frame " << i + 1;
}

}  // namespace
}  // namespace zenoflux::testing
