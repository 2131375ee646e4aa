// The emulated adapter: frame timing, the retrace wait, the latched start
// address and its wrap in both modes, planar writes through the graphics
// controller, and the mode-13h primitives.
#include <gtest/gtest.h>

#include "display/display.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

void SetMode(Runtime& rt, uint16_t mode) {
  Registers r;
  r.ax = mode;
  rt.Intr(0x10, r);
}

void SetGraphics(Runtime& rt, uint8_t index, uint8_t value) {
  rt.OutPort(GraphicsIndexPort, index);
  rt.OutPort(GraphicsDataPort, value);
}

TEST(VgaTiming, FramePeriodsAreTheAdaptersInBothModes) {
  struct Case {
    uint16_t mode;
    uint64_t lines;
    double hertz;
  };
  for (const Case c : {Case{0x13, 449, 70.086}, Case{0x12, 525, 59.940}}) {
    Machine m;
    uint64_t modeSetAt = 0;
    m.RunProgram(
        [&](Runtime& rt) {
          SetMode(rt, c.mode);
          modeSetAt = PcOf(rt).now();
          for (int i = 0; i < 5; ++i) WaitRetrace(rt);
        },
        false);
    ASSERT_EQ(m.frames.size(), 5u) << "mode " << c.mode;
    for (size_t i = 1; i < m.frames.size(); ++i) {
      EXPECT_EQ(m.frames[i].beganAt - m.frames[i - 1].beganAt, c.lines * 800);
    }
    EXPECT_EQ(m.frames[0].period, c.lines * 800);
    EXPECT_EQ(m.frames[0].mode, c.mode);
    EXPECT_NEAR(double(TicksPerSecond) / double(m.frames[0].period), c.hertz, 0.001);
    // A mode set restarts the frame at the top: the first retrace comes after
    // the lines above it (412 in mode 13h, 490 in mode 12h).
    EXPECT_EQ(m.frames[0].beganAt - modeSetAt, (c.mode == 0x13 ? 412u : 490u) * 800);
  }
}

// WaitRetrace returns at the start of a retrace, and a second call made
// during that retrace waits for the next one, a whole frame later.
TEST(VgaTiming, WaitRetraceNeverReturnsWithinTheRetraceItWasCalledIn) {
  Machine m;
  std::vector<uint64_t> returns;
  m.RunProgram([&](Runtime& rt) {
    WaitRetrace(rt);
    returns.push_back(PcOf(rt).now());
    EXPECT_TRUE(PcOf(rt).vga.timing.InRetrace(PcOf(rt).now()));
    WaitRetrace(rt);
    returns.push_back(PcOf(rt).now());
    PcOf(rt).AdvanceBy(800);  // one line into the retrace
    ASSERT_TRUE(PcOf(rt).vga.timing.InRetrace(PcOf(rt).now()));
    WaitRetrace(rt);
    returns.push_back(PcOf(rt).now());
  });
  ASSERT_EQ(m.frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(returns[i], m.frames[i].beganAt);
    EXPECT_LT(returns[i] - m.frames[i].beganAt, 800u) << "returns right at the start of the retrace";
  }
}

// An interrupt that comes while WaitRetrace holds interrupts back is served
// when they are enabled again.
TEST(VgaTiming, KeyboardInterruptWaitsForTheMaskToLift) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    rt.Cli();
    PcOf(rt).PressKey({0x1E}, {});
    EXPECT_EQ(rt.pc.Read16(FarPtr{0x40, 0x1A}), rt.pc.Read16(FarPtr{0x40, 0x1C})) << "held back";
    EXPECT_TRUE(PcOf(rt).pic.irr & 0x02);
    rt.Sti();
    EXPECT_EQ(rt.pc.Read16(FarPtr{0x40, 0x1E}), 0x1E61) << "served as soon as the mask lifted";
  });
}

TEST(Display, PutPixelWrapsModulo65536) {
  struct Case {
    int16_t x, y;
    uint16_t offset;
  };
  const Case cases[] = {{320, 0, 320},  {0, 205, 64},      {-1, 0, 65535},
                        {0, -1, 65216}, {319, 199, 63999}, {5, 204, 65285}};
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    uint8_t colour = 1;
    for (const Case& c : cases) {
      PutPixel(rt, c.x, c.y, colour);
      EXPECT_EQ(rt.pc.Read8(FarPtr{VideoMemory, c.offset}), colour) << c.x << "," << c.y;
      ++colour;
    }
  });
}

TEST(Display, ClearAndCopyWorkOnWholeSegments) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    const FarPtr buffer = rt.GetMem(64000);
    for (uint16_t i = 0; i < 64000; ++i) rt.pc.Write8(buffer + i, static_cast<uint8_t>(i % 251));
    rt.pc.Write8(FarPtr{VideoMemory, 64000}, 0x77);  // hidden memory behind the picture
    CopyBuffer(rt, buffer.segment, VideoMemory);
    EXPECT_EQ(rt.pc.Read8(FarPtr{VideoMemory, 63999}), 63999 % 251);
    EXPECT_EQ(rt.pc.Read8(FarPtr{VideoMemory, 12345}), 12345 % 251);
    EXPECT_EQ(rt.pc.Read8(FarPtr{VideoMemory, 64000}), 0x77) << "64000 bytes, no more";
    ClearBuffer(rt, buffer.segment);
    EXPECT_EQ(rt.pc.Read8(buffer + 63999), 0);
    EXPECT_EQ(rt.pc.Read8(buffer + 0), 0);
  });
}

// The start address is latched when a retrace begins: a change made during a
// frame shows from the next frame on. A step is 4 pixels, and the shown
// memory wraps from offset 65535 to 0.
TEST(VgaDisplay, Mode13StartAddressIsLatchedAndWraps) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    for (uint32_t i = 0; i < 65536; ++i)
      rt.pc.Write8(FarPtr{VideoMemory, static_cast<uint16_t>(i)}, uint8_t(i % 253));
    WaitRetrace(rt);
    SetStartAddress(rt, 1);
    WaitRetrace(rt);
    SetStartAddress(rt, 16383);  // 4 * 16383 = 65532
    WaitRetrace(rt);
  });
  ASSERT_EQ(m.frames.size(), 3u);  // one frame a wait; the last ends with the program
  EXPECT_EQ(m.frames[0].startAddress, 0);
  EXPECT_EQ(m.frames[0].Index(0, 0), 0);
  EXPECT_EQ(m.frames[1].startAddress, 1) << "the change made in frame 1 shows in frame 2";
  EXPECT_EQ(m.frames[1].Index(0, 0), 4);
  EXPECT_EQ(m.frames[1].Index(0, 1), 324 % 253);
  const ShownFrame& wrapped = m.frames[2];
  EXPECT_EQ(wrapped.Index(3, 0), 65535 % 253);
  EXPECT_EQ(wrapped.Index(4, 0), 0) << "after offset 65535 comes offset 0";
  EXPECT_EQ(wrapped.Index(0, 1), (65532 + 320 - 65536) % 253);
}

// Mode 12h: a pixel is written through Set/Reset and Bit Mask after a read
// that loads the latches; the other pixels of the byte keep what the latches
// hold. A start-address step is 8 pixels and the address counter wraps at
// 65536.
TEST(VgaDisplay, Mode12PlanarWritesAndWrap) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetMode(rt, 0x12);
        SetGraphics(rt, 0x01, 0x0F);  // Enable Set/Reset
        auto plot = [&](uint16_t address, uint8_t mask, uint8_t colour) {
          SetGraphics(rt, 0x00, colour);
          SetGraphics(rt, 0x08, mask);
          const FarPtr at{VideoMemory, address};
          rt.pc.Write8(at, rt.pc.Read8(at));
        };
        plot(0, 0x80, 0x3A);  // only the low four bits count: colour 10
        plot(0, 0x01, 0x07);  // rightmost pixel of the same byte
        plot(0, 0x40, 0x05);
        plot(0, 0x40, 0x03);  // overwrites the pixel, keeps its neighbours
        plot(65520, 0x80, 0x0C);
        plot(15, 0x01, 0x09);
        WaitRetrace(rt);
        SetStartAddress(rt, 65520);
        WaitRetrace(rt);
      },
      false);
  ASSERT_EQ(m.frames.size(), 2u);
  const ShownFrame& f = m.frames[0];
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  // Pixel values 0..5 and 7 show colour-table entries of the same number, 8..15
  // entries 56..63 (and 6 entry 20), as the BIOS sets the attribute palette.
  EXPECT_EQ(f.Index(0, 0), 58);
  EXPECT_EQ(f.Index(1, 0), 3);
  EXPECT_EQ(f.Index(2, 0), 0);
  EXPECT_EQ(f.Index(7, 0), 7);
  EXPECT_EQ(m.pc.vga.memory.planeByte(0, 0), 0x40 | 0x01);
  EXPECT_EQ(m.pc.vga.memory.planeByte(1, 0), 0x80 | 0x40 | 0x01);
  EXPECT_EQ(m.pc.vga.memory.planeByte(3, 0), 0x80);
  const ShownFrame& wrapped = m.frames[1];
  EXPECT_EQ(wrapped.startAddress, 65520);
  EXPECT_EQ(wrapped.Index(0, 0), 60) << "address 65520 comes first";
  EXPECT_EQ(wrapped.Index(16 * 8, 0), 58) << "the 17th byte of the row is address 0";
  EXPECT_EQ(wrapped.Index(16 * 8 + 15 * 8 + 7, 0), 57);
}

TEST(VgaDisplay, ColourTableStepsItsIndexAfterEveryThirdWrite) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    rt.OutPort(0x3C8, 254);
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 70}) rt.OutPort(0x3C9, v);
    EXPECT_EQ(PcOf(rt).vga.dac.entry[254], (Rgb6Entry{1, 2, 3}));
    EXPECT_EQ(PcOf(rt).vga.dac.entry[255], (Rgb6Entry{4, 5, 6}));
    EXPECT_EQ(PcOf(rt).vga.dac.entry[0], (Rgb6Entry{0, 0, 0}))
        << "a colour takes effect with its third level";
    rt.OutPort(0x3C7, 254);
    EXPECT_EQ(rt.InPort(0x3C9), 1);
    EXPECT_EQ(rt.InPort(0x3C9), 2);
    EXPECT_EQ(rt.InPort(0x3C9), 3);
    EXPECT_EQ(rt.InPort(0x3C9), 4);
  });
}

TEST(VgaDisplay, ModeSetLoadsTheDefaultColoursAndClearsMemory) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    rt.pc.Write8(FarPtr{VideoMemory, 100}, 9);
    SetMode13(rt);
    EXPECT_EQ(rt.pc.Read8(FarPtr{VideoMemory, 100}), 0);
    const auto& dac = PcOf(rt).vga.dac.entry;
    EXPECT_EQ(dac[1], (Rgb6Entry{0, 0, 42}));
    EXPECT_EQ(dac[6], (Rgb6Entry{42, 21, 0}));
    EXPECT_EQ(dac[15], (Rgb6Entry{63, 63, 63}));
    EXPECT_EQ(dac[31], (Rgb6Entry{63, 63, 63}));
    EXPECT_EQ(dac[40], (Rgb6Entry{63, 0, 0}));
    EXPECT_EQ(dac[255], (Rgb6Entry{0, 0, 0}));
    Registers r;
    r.ax = 0x0F00;
    rt.Intr(0x10, r);
    EXPECT_EQ(r.al(), 0x13);
    SetMode(rt, 0x12);
    EXPECT_EQ(PcOf(rt).vga.dac.entry[20], (Rgb6Entry{42, 21, 0})) << "what pixel value 6 shows in mode 12h";
  });
}

}  // namespace
}  // namespace zenoflux::testing
