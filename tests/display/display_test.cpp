// The display primitives the scenes share: byte fills and copies into the
// adapter's window, which wrap at its end, and the start address, which the
// display takes at the next retrace.
#include "display/display.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

uint8_t VideoByte(Runtime& rt, uint16_t offset) { return rt.pc.Read8(FarPtr{VideoMemory, offset}); }

TEST(Display, FillsAndCopiesReachTheBytesTheyNameAndWrapAtTheWindowsEnd) {
  struct Case {
    const char* what;
    uint16_t offset, count;
    std::vector<uint16_t> filled, untouched;
  };
  const Case cases[] = {
      {"inside the window", 100, 3, {100, 101, 102}, {99, 103}},
      {"across its end", 65534, 4, {65534, 65535, 0, 1}, {65533, 2}},
      {"nothing", 500, 0, {}, {500}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram([&](Runtime& rt) {
      FillVideo(rt, c.offset, c.count, 9);
      for (uint16_t at : c.filled) EXPECT_EQ(VideoByte(rt, at), 9) << c.what << " " << at;
      for (uint16_t at : c.untouched) EXPECT_EQ(VideoByte(rt, at), 0) << c.what << " " << at;
    });
  }

  Machine m;
  m.RunProgram([](Runtime& rt) {
    const FarPtr source{0x5000, 0x0010};
    for (uint16_t i = 0; i < 5; ++i) rt.pc.Write8(source + i, uint8_t(10 + i));
    CopyToVideo(rt, source, 65534, 4);
    EXPECT_EQ(VideoByte(rt, 65534), 10);
    EXPECT_EQ(VideoByte(rt, 65535), 11);
    EXPECT_EQ(VideoByte(rt, 0), 12);
    EXPECT_EQ(VideoByte(rt, 1), 13);
    EXPECT_EQ(VideoByte(rt, 2), 0) << "four bytes, no more";
    PutPixel(rt, 3, 2, 7);
    EXPECT_EQ(VideoByte(rt, 2 * 320 + 3), 7);
  });
}

TEST(Display, TheStartAddressIsTakenAtTheNextRetrace) {
  Machine m;
  m.keepPixels = [](uint64_t) { return false; };
  m.RunProgram([](Runtime& rt) {
    WaitRetrace(rt);  // frame 1 begins at 0
    SetStartAddress(rt, 0x1234);
    EXPECT_EQ(GetRegister(rt, CrtcIndex, StartAddressHigh), 0x12);
    EXPECT_EQ(GetRegister(rt, CrtcIndex, StartAddressLow), 0x34);
    WaitRetrace(rt);  // frame 2 begins at 1234h
    WaitRetrace(rt);
  });
  ASSERT_GE(m.frames.size(), 2u);
  EXPECT_EQ(m.frames[0].startAddress, 0);
  EXPECT_EQ(m.frames[1].startAddress, 0x1234);
}

}  // namespace
}  // namespace zenoflux::testing
