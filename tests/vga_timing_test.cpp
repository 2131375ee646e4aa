// Frame timing of the emulated adapter and the retrace wait.
#include <gtest/gtest.h>

#include "display/display.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

TEST(VgaTiming, FramePeriodsAreTheAdaptersInBothModes) {
  struct Case {
    uint16_t mode;
    uint64_t lines;
    double hertz;
  };
  for (const Case c : {Case{0x13, 449, 70.086}, Case{0x12, 525, 59.940}}) {
    Machine m;
    m.RunProgram(
        [&](Runtime& rt) {
          Registers r;
          r.ax = c.mode;
          rt.Intr(0x10, r);
          // Back-to-back calls never return within the same retrace, so five waits record five
          // frames.
          for (int i = 0; i < 5; ++i) WaitRetrace(rt);
        },
        false);
    // Fatal, because the checks below index the frames, frame 0 included.
    ASSERT_EQ(m.frames.size(), 5u) << "mode " << c.mode;
    // Starts at 1 since each gap needs a predecessor: five frames give four gaps.
    for (size_t i = 1; i < m.frames.size(); ++i) {
      EXPECT_EQ(m.frames[i].beganAt - m.frames[i - 1].beganAt, c.lines * 800);
    }
    EXPECT_EQ(m.frames[0].period, c.lines * 800);
    // Mode 13h: 25175000 / (449 * 800) = 70.086; mode 12h: 25175000 / 420000 = 59.940.
    EXPECT_NEAR(double(TicksPerSecond) / double(m.frames[0].period), c.hertz, 0.001);
  }
}

}  // namespace
}  // namespace zenoflux::testing
