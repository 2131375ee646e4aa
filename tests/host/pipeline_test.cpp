// The trace of an unwatched run, whose pictures are copied out of the adapter
// and made on worker threads, reused where a frame repeats the one before:
// the same, line for line, as frames hashed one by one as the display shows
// them. (Program.WholeHeadlessRunWritesOneTraceLinePerFrame holds the command
// line's whole show against the golden trace.)
#include <gtest/gtest.h>
#include <xxhash.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "host/frame_pipeline.h"
#include "host/player.h"
#include "host/trace.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

void SetStart(Runtime& rt, uint16_t start) {
  SetRegister(rt, CrtcIndex, 0x0D, static_cast<uint8_t>(start));
  SetRegister(rt, CrtcIndex, 0x0C, static_cast<uint8_t>(start >> 8));
}

// Frames that stand still, change only colours, only the start address
// (across the end of display memory) or only a few pixels, in both modes.
void Program(Runtime& rt) {
  for (int f = 0; f < 3; ++f) WaitRetrace(rt);  // still frames
  for (uint16_t i = 0; i < 64000; ++i) PutPixel(rt, int16_t(i % 320), int16_t(i / 320), uint8_t(i * 7));
  WaitRetrace(rt);
  for (int f = 0; f < 3; ++f) {
    SetColor(rt, 7, uint8_t(f * 20), 10, 63);
    WaitRetrace(rt);
    WaitRetrace(rt);  // the same again
  }
  for (uint16_t start : {80, 16000, 16383, 16383, 0}) {
    SetStart(rt, start);
    WaitRetrace(rt);
  }
  PutPixel(rt, 5, 5, 1);
  WaitRetrace(rt);
  // More frames than there are places in flight, most changing only the
  // colours of the memory the frame before showed: they share its copy,
  // and a copy is taken again after each pixel drawn.
  for (int f = 0; f < 40; ++f) {
    if (f % 3 == 0) PutPixel(rt, int16_t(f), 9, uint8_t(f));
    SetColor(rt, uint8_t(f), uint8_t(f), 0, 63);
    WaitRetrace(rt);
  }
  SetVideoMode(rt, 0x12);
  SetRegister(rt, GraphicsIndex, 0x01, 0x0F);  // Set/Reset on all planes
  for (uint16_t row = 0; row < 480; row += 7) {
    SetRegister(rt, GraphicsIndex, 0x00, uint8_t(row % 16));
    for (uint16_t b = 0; b < 80; b += 3) {
      const FarPtr at{Screen, uint16_t(row * 80 + b)};
      rt.pc.Write8(at, rt.pc.Read8(at));
    }
  }
  WaitRetrace(rt);
  for (uint16_t start : {80, 40000, 65000, 65535, 65535, 3}) {
    SetStart(rt, start);
    WaitRetrace(rt);
  }
  SetColor(rt, 3, 63, 0, 0);
  WaitRetrace(rt);
  WaitRetrace(rt);
}

TEST(FramePipeline, WorkersGiveTheTraceOfFramesHashedOneByOne) {
  TempFolder folder;
  Machine m;
  TraceWriter trace;
  ASSERT_TRUE(trace.Open(folder.File("trace.txt")));
  Options options;
  Player::Outputs outputs;
  outputs.trace = &trace;
  outputs.workers = 3;
  Player player(options, m.pc, outputs);
  std::vector<std::string> direct;
  std::vector<uint8_t> rgb;
  m.pc.SetFrameSink([&](const Frame& f) {
    rgb.resize(size_t(f.width) * size_t(f.height) * 3);
    f.ToRgb(rgb.data());
    direct.push_back(TraceLine(f, XXH3_64bits(rgb.data(), rgb.size())));
    player.OnFrame(f);
  });
  ASSERT_EQ(m.RunProgram(Program), 0);
  player.Flush();
  ASSERT_TRUE(trace.Close());
  ASSERT_GE(direct.size(), 65u);
  EXPECT_EQ(FileLines(folder.File("trace.txt")), direct);
}

TEST(FramePipeline, AFailedDeliveryStopsTheFramesAfterIt) {
  Machine m;
  std::vector<uint64_t> delivered;
  FramePipeline pipeline(2, true, nullptr, [&](const FramePipeline::Job& job) {
    if (job.frame.number == 4) throw std::runtime_error("no room");
    delivered.push_back(job.frame.number);
  });
  bool failed = false;
  m.pc.SetFrameSink([&](const Frame& f) {
    try {
      pipeline.Add(f);
    } catch (const std::runtime_error&) {
      failed = true;
    }
  });
  m.RunProgram([](Runtime& rt) {
    for (int f = 0; f < 40; ++f) {
      PutPixel(rt, int16_t(f), 0, uint8_t(f));
      WaitRetrace(rt);
    }
  });
  try {
    pipeline.Flush();
  } catch (const std::runtime_error&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(delivered, (std::vector<uint64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace zenoflux::testing
