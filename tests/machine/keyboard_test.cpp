// The keyboard controller and system control port B as polling programs see
// them: the refresh toggle of port 61h, key bytes that reach a loop on port
// 64h with interrupts off, and keys scheduled for given frames.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

// Bit 4 of port 61h toggles with every memory refresh request, every
// 15.085 us: 66 toggles take about a millisecond. The loop gives up after a
// number of reads, as a delay loop of the period would.
TEST(SystemPort, RefreshToggleChangesUnderPolling) {
  Machine m;
  int toggles = 0;
  uint64_t elapsed = 0;
  m.RunProgram([&](Runtime& rt) {
    const uint64_t start = PcOf(rt).now();
    uint8_t last = rt.InPort(0x61) & 0x10;
    for (long reads = 0; reads < 100000 && toggles < 66; ++reads) {
      const uint8_t bit = rt.InPort(0x61) & 0x10;
      if (bit != last) ++toggles;
      last = bit;
    }
    elapsed = PcOf(rt).now() - start;
  });
  EXPECT_EQ(toggles, 66);
  const double micros = double(elapsed) * 1e6 / double(TicksPerSecond);
  EXPECT_GT(micros, 65 * 15.085);
  EXPECT_LT(micros, 67 * 15.085);
}

// With interrupts off a program takes the key bytes itself: it waits for the
// output buffer (64h bit 0) and reads 60h. The keyboard sends its next byte
// once the buffer is free again, a byte time (about a millisecond) later; the
// interrupt request of a byte the program took is gone, so the BIOS handler
// sees nothing when interrupts come back on.
TEST(KeyboardController, BytesReachAPollingLoopWithInterruptsOff) {
  Machine m;
  std::vector<uint8_t> got;
  std::vector<uint64_t> at;
  bool bufferEmpty = false;
  m.RunProgram([&](Runtime& rt) {
    rt.Cli();
    PcOf(rt).PressKey({0x2A, 0x1E}, {});  // Shift, A
    for (int i = 0; i < 2; ++i) {
      for (long reads = 0; reads < 100000 && (rt.InPort(0x64) & 0x01) == 0; ++reads) {
      }
      at.push_back(PcOf(rt).now());
      got.push_back(rt.InPort(0x60));
    }
    const bool full = rt.InPort(0x64) & 0x01;
    EXPECT_FALSE(full);
    rt.Sti();
    bufferEmpty = rt.pc.Read16(FarPtr{0x40, 0x1A}) == rt.pc.Read16(FarPtr{0x40, 0x1C});
  });
  EXPECT_EQ(got, (std::vector<uint8_t>{0x2A, 0x1E}));
  ASSERT_EQ(at.size(), 2u);
  const double micros = double(at[1] - at[0]) * 1e6 / double(TicksPerSecond);
  EXPECT_GT(micros, 500);
  EXPECT_LT(micros, 2000);
  EXPECT_TRUE(bufferEmpty) << "no interrupt came for bytes the program had taken";
}

// Keys scheduled for frames come at the start of their frame, those of one
// frame in the order they were scheduled, whatever the order of the frames
// they were scheduled in; the break codes come at the start of the next
// frame. Each key comes once, and a key scheduled during the run for a frame
// already gone by never comes.
TEST(KeyboardController, ScheduledKeysComeInTheOrderOfTheirFramesOnceEach) {
  Machine m;
  m.pc.ScheduleKey(5, {0x1E}, {0x9E});            // A
  m.pc.ScheduleKey(3, {0x30}, {0xB0});            // B
  m.pc.ScheduleKey(5, {0x2E}, {0xAE});            // C
  m.pc.ScheduleKey(4, {0x20}, {});                // D, with no break code
  m.pc.ScheduleKey(3, {0x12}, {0x92});            // E
  m.pc.ScheduleKey(12, {0x13}, {0x93});           // R, after the program's last frame
  std::vector<std::pair<uint64_t, uint8_t>> got;  // (frame, byte)
  m.RunProgram([&](Runtime& rt) {
    const FarPtr saved = rt.GetIntVec(9);
    rt.SetIntVec(9, rt.ProcAddress("KeyHandler", [&rt, &got, &m] {
      got.emplace_back(m.pc.vga.framesShown(), rt.InPort(0x60));
      rt.OutPort(0x20, 0x20);
    }));
    for (int frame = 1; frame <= 10; ++frame) {
      // Waits for the next retrace with interrupts on all the while.
      while ((Status(rt) & Retrace) != 0) {
      }
      while ((Status(rt) & Retrace) == 0) {
      }
      if (m.pc.vga.framesShown() == 6) {
        m.pc.ScheduleKey(2, {0x1F}, {0x9F});  // S, for a frame gone by
        m.pc.ScheduleKey(8, {0x14}, {0x94});  // T
        m.pc.ScheduleKey(7, {0x15}, {0x95});  // Y
      }
    }
    rt.SetIntVec(9, saved);
  });
  const std::vector<std::pair<uint64_t, uint8_t>> expected = {
      {3, 0x30}, {3, 0x12},             // B, E
      {4, 0xB0}, {4, 0x92}, {4, 0x20},  // B and E released, D
      {5, 0x1E}, {5, 0x2E},             // A, C
      {6, 0x9E}, {6, 0xAE},             // A and C released
      {7, 0x15},                        // Y
      {8, 0x95}, {8, 0x14},             // Y released, T
      {9, 0x94},                        // T released
  };
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace zenoflux::testing
