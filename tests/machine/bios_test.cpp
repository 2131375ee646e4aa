// The BIOS services that programs of the period call beside setting and
// reading the mode: attribute registers and colour-table entries and blocks,
// pixels, the adapter information, the mode byte and data area after a mode
// set with the equipment word and memory size, the adapter's input status 0
// and feature control, and the BIOS wait.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

constexpr uint16_t Bda = 0x40;

Registers VideoWithBuffer(Runtime& rt, uint16_t ax, uint16_t bx, uint16_t cx, FarPtr buffer) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.es = buffer.segment;
  r.dx = buffer.offset;
  rt.Intr(0x10, r);
  return r;
}

TEST(BiosVideo, AttributeRegistersAndColourPages) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x12);
        Video(rt, 0x1000, 0x3F06);  // palette register 6 := 3Fh
        EXPECT_EQ(Video(rt, 0x1007, 0x0006).bh(), 0x3F);
        EXPECT_EQ(Video(rt, 0x1007, 0x0007).bh(), 0x07) << "the others keep the mode's values";
        Video(rt, 0x1001, 0x0500);  // overscan
        EXPECT_EQ(Video(rt, 0x1008).bh(), 0x05);
        const Registers page = Video(rt, 0x101A);
        EXPECT_EQ(page.bl(), 0) << "four pages of 64 colours";
        EXPECT_EQ(page.bh(), 0);
        Video(rt, 0x1013, 0x0100);  // sixteen pages of 16
        Video(rt, 0x1013, 0x0501);  // page 5
        const Registers page5 = Video(rt, 0x101A);
        EXPECT_EQ(page5.bl(), 1);
        EXPECT_EQ(page5.bh(), 5);
        Video(rt, 0x1013, 0x0000);
        Video(rt, 0x1013, 0x0001);
        rt.pc.Write8(FarPtr{Screen, 0}, 0x80);  // pixel (0, 0): value 15
        SetRegister(rt, SequencerIndex, 0x02, 0x06);
        rt.pc.Write8(FarPtr{Screen, 1}, 0x80);  // pixel (8, 0): value 6
        WaitRetrace(rt);
      },
      false);
  ASSERT_EQ(m.frames.size(), 1u);
  EXPECT_EQ(m.frames[0].Index(0, 0), 63);
  EXPECT_EQ(m.frames[0].Index(8, 0), 0x3F) << "value 6 through the palette register set to 3Fh";
}

TEST(BiosVideo, ColourTableEntriesAndBlocks) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    Video(rt, 0x1010, 20, 0x141E, 0x0A00);  // entry 20: red DH 10, green CH 20, blue CL 30
    const Registers one = Video(rt, 0x1015, 20);
    EXPECT_EQ(one.dh(), 10);
    EXPECT_EQ(one.ch(), 20);
    EXPECT_EQ(one.cl(), 30);
    rt.OutPort(0x3C7, 20);
    EXPECT_EQ(rt.InPort(0x3C9), 10);

    const FarPtr block = rt.GetMem(16), back = rt.GetMem(16);
    const uint8_t levels[6] = {1, 2, 3, 61, 62, 63};
    for (uint16_t i = 0; i < 6; ++i) rt.pc.Write8(block + i, levels[i]);
    VideoWithBuffer(rt, 0x1012, 100, 2, block);
    VideoWithBuffer(rt, 0x1017, 100, 2, back);
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(rt.pc.Read8(back + i), levels[i]) << i;
    rt.OutPort(0x3C7, 101);
    EXPECT_EQ(rt.InPort(0x3C9), 61);
    EXPECT_EQ(rt.InPort(0x3C9), 62);
    EXPECT_EQ(rt.InPort(0x3C9), 63);
  });
}

// Write a pixel (0Ch), and in mode 12h a second one with bit 7 set, which
// XORs; read it back (0Dh) and from memory. The graphics controller is left
// as the mode set left it: a plain CPU write afterwards reaches all planes.
TEST(BiosVideo, PixelsWrittenAndRead) {
  struct Case {
    uint8_t mode;
    uint16_t x, y;
    uint8_t first, second, result;
  };
  const Case cases[] = {{0x13, 5, 3, 0x9A, 0, 0x9A},    {0x13, 319, 199, 1, 0, 1},
                        {0x12, 0, 0, 0x0C, 0, 0x0C},    {0x12, 639, 479, 7, 0, 7},
                        {0x12, 9, 2, 0x0F, 0x8A, 0x05}, {0x12, 100, 50, 0x06, 0x06, 0x06}};
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram(
        [&](Runtime& rt) {
          SetVideoMode(rt, c.mode);
          Video(rt, static_cast<uint16_t>(0x0C00 | c.first), 0, c.x, c.y);
          if (c.second != 0) Video(rt, static_cast<uint16_t>(0x0C00 | c.second), 0, c.x, c.y);
          EXPECT_EQ(Video(rt, 0x0D00, 0, c.x, c.y).al(), c.result) << int(c.mode) << " " << c.x << "," << c.y;
          if (c.mode == 0x13) {
            EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, static_cast<uint16_t>(c.y * 320 + c.x)}), c.result);
            return;
          }
          const uint16_t offset = static_cast<uint16_t>(c.y * 80 + c.x / 8);
          const uint8_t bit = static_cast<uint8_t>(0x80 >> (c.x & 7));
          for (int p = 0; p < 4; ++p) {
            SetRegister(rt, GraphicsIndex, 0x04, static_cast<uint8_t>(p));
            EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, offset}), ((c.result >> p) & 1) ? bit : 0) << "plane " << p;
          }
          SetRegister(rt, GraphicsIndex, 0x04, 0);
          rt.pc.Write8(FarPtr{Screen, 1000}, 0xFF);
          for (int p = 0; p < 4; ++p) {
            SetRegister(rt, GraphicsIndex, 0x04, static_cast<uint8_t>(p));
            EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, 1000}), 0xFF) << "plane " << p;
          }
        },
        false);
  }
}

// Interrupt 10h AH = 12h, BL = 10h: a program learns that an EGA or VGA is
// there when BL comes back changed: colour addressing, 256 KiB.
TEST(BiosVideo, AdapterInformation) {
  for (const AdapterKind kind : {AdapterKind::Vga, AdapterKind::Ega}) {
    MachineConfig config;
    config.adapter = kind;
    Machine m(config);
    m.RunProgram(
        [&](Runtime& rt) {
          const Registers r = Video(rt, 0x1200, 0x0010);
          EXPECT_EQ(r.bh(), 0x00) << "colour";
          EXPECT_EQ(r.bl(), 0x03) << "256 KiB";
        },
        false);
  }
}

// After a mode set the BIOS reports the mode with bit 7 when the set kept
// memory, and its data area holds the columns, the rows less one and the
// character height of the mode.
TEST(BiosVideo, ModeByteAndDataAreaAfterAModeSet) {
  struct Case {
    uint8_t request, reported;
    uint16_t columns;
    uint8_t lastRow;
    uint16_t charHeight;
  };
  const Case cases[] = {
      {0x13, 0x13, 40, 24, 8}, {0x93, 0x93, 40, 24, 8}, {0x12, 0x12, 80, 29, 16}, {0x03, 0x03, 80, 24, 16}};
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram([&](Runtime& rt) {
      rt.pc.Write8(FarPtr{Screen, 0}, 0x77);
      SetVideoMode(rt, c.request);
      const Registers r = Video(rt, 0x0F00);
      EXPECT_EQ(r.al(), c.reported) << int(c.request);
      EXPECT_EQ(r.ah(), c.columns) << int(c.request);
      EXPECT_EQ(rt.pc.Read16(FarPtr{Bda, 0x4A}), c.columns) << int(c.request);
      EXPECT_EQ(rt.Mem(Bda, 0x84), c.lastRow) << int(c.request);
      EXPECT_EQ(rt.pc.Read16(FarPtr{Bda, 0x85}), c.charHeight) << int(c.request);
      if (c.request & 0x80) {
        EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, 0}), 0x77) << "memory kept";
      } else if (c.request == 0x13) {
        EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, 0}), 0x00) << "memory cleared";
      }
    });
  }
}

// The data area's fields of the display after each mode set, with the
// fields dirtied first: the equipment word's display bits (80-column colour)
// and the word interrupt 11h returns, the mode and its geometry, the cursors
// at the top left with the cursor type 0607h, page 0, the CRT controller at
// 3D4h, the CGA's mode and palette registers (mode 03h only: 29h and 30h;
// the VGA's own modes leave them), and 40:87-89 (256 KiB, no memory kept; a
// colour display; a VGA with 400-line text). Interrupt 12h: 640 KiB.
TEST(BiosVideo, DataAreaAfterEveryModeSet) {
  struct Case {
    uint8_t mode;
    uint16_t columns, pageSize;
    uint8_t lastRow;
    uint16_t charHeight;
    uint8_t modeSelect, palette;
  };
  const Case cases[] = {{0x03, 80, 0x1000, 24, 16, 0x29, 0x30},
                        {0x12, 80, 0xA000, 29, 16, 0x5A, 0x3F},
                        {0x13, 40, 0xFA00, 24, 8, 0x5A, 0x3F}};
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram(
        [&](Runtime& rt) {
          const auto word = [&](uint16_t offset) { return rt.pc.Read16(FarPtr{Bda, offset}); };
          rt.pc.Write16(FarPtr{Bda, 0x10}, 0x0032);
          rt.pc.Write16(FarPtr{Bda, 0x4E}, 0x2000);
          rt.pc.Write16(FarPtr{Bda, 0x50}, 0x1234);
          rt.pc.Write16(FarPtr{Bda, 0x5E}, 0x0101);
          rt.pc.Write16(FarPtr{Bda, 0x60}, 0x0D0E);
          rt.SetMem(Bda, 0x62, 3);
          rt.pc.Write16(FarPtr{Bda, 0x63}, 0x3B4);
          rt.SetMem(Bda, 0x65, 0x5A);
          rt.SetMem(Bda, 0x66, 0x3F);
          SetVideoMode(rt, c.mode);
          const int mode = int(c.mode);
          EXPECT_EQ(word(0x10), 0x0022) << mode;
          Registers r;
          rt.Intr(0x11, r);
          EXPECT_EQ(r.ax, 0x0022) << mode << ": interrupt 11h";
          r = Registers{};
          rt.Intr(0x12, r);
          EXPECT_EQ(r.ax, 640) << mode << ": interrupt 12h";
          EXPECT_EQ(rt.Mem(Bda, 0x49), c.mode) << mode;
          EXPECT_EQ(word(0x4A), c.columns) << mode;
          EXPECT_EQ(word(0x4C), c.pageSize) << mode;
          EXPECT_EQ(word(0x4E), 0) << mode;
          for (uint16_t page = 0; page < 8; ++page)
            EXPECT_EQ(word(uint16_t(0x50 + 2 * page)), 0) << mode << " page " << page;
          EXPECT_EQ(word(0x60), 0x0607) << mode;
          EXPECT_EQ(rt.Mem(Bda, 0x62), 0) << mode;
          EXPECT_EQ(word(0x63), 0x3D4) << mode;
          EXPECT_EQ(rt.Mem(Bda, 0x65), c.modeSelect) << mode;
          EXPECT_EQ(rt.Mem(Bda, 0x66), c.palette) << mode;
          EXPECT_EQ(rt.Mem(Bda, 0x84), c.lastRow) << mode;
          EXPECT_EQ(word(0x85), c.charHeight) << mode;
          EXPECT_EQ(rt.Mem(Bda, 0x87), 0x60) << mode;
          EXPECT_EQ(rt.Mem(Bda, 0x88), 0x09) << mode;
          EXPECT_EQ(rt.Mem(Bda, 0x89), 0x11) << mode;
        },
        false);
  }
}

// Feature control is written at 3DAh and read at 3CAh. Input status 0 (3C2h)
// reports in bit 7 the retrace interrupt latch, which CRTC register 11h bit 4
// lets run or holds clear, and in bit 4 the monitor sense, which sees the
// colour being sent: nothing during blanking, the pixels during the picture.
TEST(BiosVideo, InputStatus0AndFeatureControl) {
  Machine m;
  m.frameLimit = 8;
  m.RunProgram([&](Runtime& rt) {
    EXPECT_EQ(rt.InPort(0x3CA), 0x00);
    rt.OutPort(0x3DA, 0xFF);
    EXPECT_EQ(rt.InPort(0x3CA), 0x0B) << "bits 0, 1 and 3";
    rt.OutPort(0x3DA, 0x00);

    EXPECT_EQ(rt.InPort(0x3C2), 0x00) << "black screen, no interrupt latched";
    const uint8_t endRegister = GetRegister(rt, CrtcIndex, 0x11);
    SetRegister(rt, CrtcIndex, 0x11, static_cast<uint8_t>(endRegister | 0x10));
    WaitRetrace(rt);
    EXPECT_EQ(rt.InPort(0x3C2) & 0x80, 0x80) << "a retrace latched the interrupt";
    SetRegister(rt, CrtcIndex, 0x11, endRegister);
    EXPECT_EQ(rt.InPort(0x3C2) & 0x80, 0x00) << "cleared by bit 4 of 11h";

    SetColor(rt, 0, 63, 63, 63);
    WaitRetrace(rt);
    EXPECT_EQ(rt.InPort(0x3C2) & 0x10, 0x00) << "blanking sends no colour";
    while (Status(rt) & DisplayOff) {
    }
    EXPECT_EQ(rt.InPort(0x3C2) & 0x10, 0x10) << "a white picture trips the sense";
    SetColor(rt, 0, 0, 0, 0);
    EXPECT_EQ(rt.InPort(0x3C2) & 0x10, 0x00) << "a black one does not";
  });
}

// The BIOS wait (int 15h, AH = 86h) runs with interrupts enabled: a key that
// comes during the wait is served at once, and the caller's interrupt flag
// comes back with the return from the interrupt.
TEST(BiosWait, ServesInterruptsWhileItWaits) {
  Machine m;
  m.pc.ScheduleKey(2, {0x1E}, {});
  uint64_t handledAt = 0, waitEnded = 0;
  bool enabledAfter = true;
  m.RunProgram([&](Runtime& rt) {
    const FarPtr saved = rt.GetIntVec(9);
    rt.SetIntVec(9, rt.ProcAddress("KeyHandler", [&rt, &handledAt] {
      handledAt = PcOf(rt).now();
      rt.InPort(0x60);
      rt.OutPort(0x20, 0x20);
    }));
    WaitRetrace(rt);
    rt.Delay(20);  // frame 2 begins during the wait, with the key
    waitEnded = PcOf(rt).now();
    rt.Cli();
    rt.Delay(1);
    enabledAfter = rt.pc.interruptsEnabled();
    rt.Sti();
    rt.SetIntVec(9, saved);
  });
  ASSERT_GE(m.frames.size(), 2u);
  EXPECT_EQ(handledAt, m.frames[1].beganAt) << "served when the key came";
  EXPECT_LT(handledAt, waitEnded);
  EXPECT_FALSE(enabledAfter);
}

}  // namespace
}  // namespace zenoflux::testing
