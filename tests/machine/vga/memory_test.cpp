// The adapter's display memory as four planes behind the graphics
// controller: where chain 4 puts the bytes of mode 13h, odd/even addressing,
// the write modes with the rotator, logical function, Set/Reset, bit mask and
// map mask, read mode 1, and the 256-colour picture read from the planes with
// chain 4 off.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

uint8_t ReadPlane(Runtime& rt, int plane, uint16_t offset) {
  SetRegister(rt, GraphicsIndex, 0x04, static_cast<uint8_t>(plane));
  return rt.pc.Read8(FarPtr{Screen, offset});
}

// In mode 13h the two low address bits choose the plane and the byte lands at
// the address with those bits cleared; read back with chain 4 off, each plane
// holds every fourth byte of the picture and nothing in between.
TEST(VgaPlanes, Mode13ChainsFourPlanes) {
  struct Case {
    uint16_t address;
    int plane;
    uint16_t offset;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0},     {3, 3, 0},
                        {4, 0, 4}, {7, 3, 4}, {321, 1, 320}, {65535, 3, 65532}};
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    uint8_t value = 0x11;
    for (const Case& c : cases) rt.pc.Write8(FarPtr{Screen, c.address}, value++);
    SetRegister(rt, SequencerIndex, 0x04, 0x06);  // chain 4 off, odd/even off
    value = 0x11;
    for (const Case& c : cases) {
      EXPECT_EQ(ReadPlane(rt, c.plane, c.offset), value++) << "address " << c.address;
    }
    for (int plane = 0; plane < 4; ++plane) {
      EXPECT_EQ(ReadPlane(rt, plane, 1), 0) << "plane " << plane << " offset 1 is not part of the chain";
    }
  });
}

// Odd/even addressing has three switches, each as the VGA hardware reference
// gives it. The sequencer's (memory mode bit 2 clear) sends a write at an
// even address to planes 0 and 2, at an odd one to planes 1 and 3, as the map
// mask allows. The graphics controller's chain odd/even (miscellaneous bit 1)
// takes address bit 0 out of the plane offset (bit 16, which only the 128K
// window at A0000h has, takes its place); its odd/even reads (graphics mode
// bit 4) read the plane whose bit 0 is address bit 0 and bit 1 the read map
// select's bit 1. Each case starts from mode 12h with the planes of offsets
// 40h and 41h cleared, sets the three switches, writes 5Ah at the address,
// and looks at the planes with all three off.
TEST(VgaPlanes, OddEvenAddressingTakesEachSwitchOnItsOwn) {
  struct Case {
    const char* what;
    uint8_t memoryMode, graphicsMode, miscellaneous, mapMask;
    uint16_t segment, offset;
    uint16_t landsAt;            // the plane offset written
    std::array<bool, 4> planes;  // the planes that took the byte
  };
  const Case cases[] = {
      {"odd/even writes, even address",
       0x02,
       0x00,
       0x05,
       0x0F,
       Screen,
       0x40,
       0x40,
       {true, false, true, false}},
      {"odd/even writes, odd address",
       0x02,
       0x00,
       0x05,
       0x0F,
       Screen,
       0x41,
       0x41,
       {false, true, false, true}},
      {"odd/even writes within the map mask",
       0x02,
       0x00,
       0x05,
       0x0B,
       Screen,
       0x41,
       0x41,
       {false, true, false, true}},
      {"and the map mask within them",
       0x02,
       0x00,
       0x05,
       0x0C,
       Screen,
       0x40,
       0x40,
       {false, false, true, false}},
      {"chain odd/even alone: all planes, bit 0 gone",
       0x06,
       0x00,
       0x07,
       0x0F,
       Screen,
       0x41,
       0x40,
       {true, true, true, true}},
      {"both, as text modes set them",
       0x02,
       0x10,
       0x07,
       0x0F,
       Screen,
       0x41,
       0x40,
       {false, true, false, true}},
      {"the 128K window's upper half: bit 16 in bit 0",
       0x02,
       0x10,
       0x03,
       0x0F,
       0xB000,
       0x40,
       0x41,
       {true, false, true, false}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram(
        [&](Runtime& rt) {
          SetVideoMode(rt, 0x12);
          rt.pc.Write8(FarPtr{Screen, 0x40}, 0);
          rt.pc.Write8(FarPtr{Screen, 0x41}, 0);
          SetRegister(rt, SequencerIndex, 0x04, c.memoryMode);
          SetRegister(rt, GraphicsIndex, 0x05, c.graphicsMode);
          SetRegister(rt, GraphicsIndex, 0x06, c.miscellaneous);
          SetRegister(rt, SequencerIndex, 0x02, c.mapMask);
          rt.pc.Write8(FarPtr{c.segment, c.offset}, 0x5A);
          SetRegister(rt, SequencerIndex, 0x04, 0x06);
          SetRegister(rt, GraphicsIndex, 0x05, 0x00);
          SetRegister(rt, GraphicsIndex, 0x06, 0x05);
          for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(ReadPlane(rt, p, c.landsAt), c.planes[p] ? 0x5A : 0x00) << c.what << ", plane " << p;
            const uint16_t other = c.landsAt ^ 1;
            EXPECT_EQ(ReadPlane(rt, p, other), 0x00) << c.what << ", plane " << p << " at the other offset";
          }
        },
        false);
  }
}

// Odd/even reads: the planes at offset 40h hold 11h, 22h, 33h, 44h (planes 0
// to 3). With chain odd/even, address 40h reads the even plane and 41h the
// odd one, of the pair that read map select bit 1 picks; without odd/even
// reads, the read map select alone picks the plane.
TEST(VgaPlanes, OddEvenReadsPickThePlaneByAddressBit0) {
  struct Case {
    uint8_t graphicsMode, readMap;
    uint16_t offset;
    uint8_t read;
  };
  const Case cases[] = {{0x10, 0, 0x40, 0x11}, {0x10, 0, 0x41, 0x22}, {0x10, 1, 0x40, 0x11},
                        {0x10, 2, 0x40, 0x33}, {0x10, 3, 0x41, 0x44}, {0x00, 3, 0x40, 0x44},
                        {0x00, 1, 0x41, 0x22}};
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x12);
        for (int p = 0; p < 4; ++p) {
          SetRegister(rt, SequencerIndex, 0x02, static_cast<uint8_t>(1 << p));
          rt.pc.Write8(FarPtr{Screen, 0x40}, static_cast<uint8_t>(0x11 * (p + 1)));
        }
        SetRegister(rt, GraphicsIndex, 0x06, 0x07);  // chain odd/even, A0000h 64K
        for (const Case& c : cases) {
          SetRegister(rt, GraphicsIndex, 0x05, c.graphicsMode);
          SetRegister(rt, GraphicsIndex, 0x04, c.readMap);
          EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, c.offset}), c.read)
              << "mode " << int(c.graphicsMode) << ", read map " << int(c.readMap) << ", offset " << c.offset;
        }
      },
      false);
}

// Text mode 03h as the BIOS sets it: a character at an even address of
// B8000h and its attribute at the odd one after it lie in planes 0 and 1 at
// the same offset, where the CRT controller's word addressing fetches both.
TEST(VgaPlanes, TextModeKeepsCharacterAndAttributeSideBySide) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x03);
        const uint8_t text[] = {'Z', 0x1E, 'F', 0x4F};
        for (uint16_t i = 0; i < 4; ++i) rt.pc.Write8(FarPtr{0xB800, uint16_t(160 + i)}, text[i]);
        for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rt.pc.Read8(FarPtr{0xB800, uint16_t(160 + i)}), text[i]);
        SetRegister(rt, SequencerIndex, 0x04, 0x06);
        SetRegister(rt, GraphicsIndex, 0x05, 0x00);
        SetRegister(rt, GraphicsIndex, 0x06, 0x05);
        EXPECT_EQ(ReadPlane(rt, 0, 160), 'Z');
        EXPECT_EQ(ReadPlane(rt, 1, 160), 0x1E);
        EXPECT_EQ(ReadPlane(rt, 0, 162), 'F');
        EXPECT_EQ(ReadPlane(rt, 1, 162), 0x4F);
        EXPECT_EQ(ReadPlane(rt, 0, 161), 0) << "no address of B8000h reaches an odd offset here";
      },
      false);
}

// A CPU write in mode 12h to address 1, after a read of address 0 loaded the
// latches with 0Fh, 33h, 55h, FFh (planes 0 to 3). Each case sets the graphics
// controller and the map mask as given; the result is worked out by hand.
TEST(VgaPlanes, WriteModesThroughTheGraphicsController) {
  struct Case {
    const char* what;
    uint8_t mode, rotate, setReset, enable, bitMask, mapMask, data;
    std::array<uint8_t, 4> planes;
  };
  const Case cases[] = {
      {"write mode 0 replaces", 0, 0x00, 0, 0, 0xFF, 0x0F, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5}},
      {"the map mask picks the planes", 0, 0x00, 0, 0, 0xFF, 0x05, 0xA5, {0xA5, 0x00, 0xA5, 0x00}},
      {"the bit mask keeps latched bits", 0, 0x00, 0, 0, 0x0F, 0x0F, 0xA5, {0x05, 0x35, 0x55, 0xF5}},
      {"the rotator turns the byte right", 0, 0x03, 0, 0, 0xFF, 0x0F, 0x81, {0x30, 0x30, 0x30, 0x30}},
      {"AND with the latches", 0, 0x08, 0, 0, 0xFF, 0x0F, 0xA5, {0x05, 0x21, 0x05, 0xA5}},
      {"OR with the latches", 0, 0x10, 0, 0, 0xFF, 0x0F, 0xA5, {0xAF, 0xB7, 0xF5, 0xFF}},
      {"XOR with the latches", 0, 0x18, 0, 0, 0xFF, 0x0F, 0xA5, {0xAA, 0x96, 0xF0, 0x5A}},
      {"rotate by one, then OR", 0, 0x11, 0, 0, 0xFF, 0x0F, 0x80, {0x4F, 0x73, 0x55, 0xFF}},
      {"Set/Reset on the enabled planes", 0, 0x00, 0x05, 0x03, 0xFF, 0x0F, 0xA5, {0xFF, 0x00, 0xA5, 0xA5}},
      {"write mode 1 copies the latches", 1, 0x00, 0, 0, 0x0F, 0x0F, 0x00, {0x0F, 0x33, 0x55, 0xFF}},
      {"write mode 2 spreads the colour", 2, 0x00, 0, 0, 0xF0, 0x0F, 0x0A, {0x0F, 0xF3, 0x05, 0xFF}},
      {"write mode 3 masks with the data", 3, 0x00, 0x06, 0, 0xF0, 0x0F, 0x3C, {0x0F, 0x33, 0x75, 0xCF}},
  };
  constexpr uint8_t Latches[4] = {0x0F, 0x33, 0x55, 0xFF};
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x12);
        const FarPtr source{Screen, 0}, target{Screen, 1};
        for (const Case& c : cases) {
          for (int p = 0; p < 4; ++p) {
            SetRegister(rt, SequencerIndex, 0x02, static_cast<uint8_t>(1 << p));
            rt.pc.Write8(source, Latches[p]);
          }
          SetRegister(rt, SequencerIndex, 0x02, 0x0F);
          rt.pc.Write8(target, 0);
          rt.pc.Read8(source);
          SetRegister(rt, GraphicsIndex, 0x05, c.mode);
          SetRegister(rt, GraphicsIndex, 0x03, c.rotate);
          SetRegister(rt, GraphicsIndex, 0x00, c.setReset);
          SetRegister(rt, GraphicsIndex, 0x01, c.enable);
          SetRegister(rt, GraphicsIndex, 0x08, c.bitMask);
          SetRegister(rt, SequencerIndex, 0x02, c.mapMask);
          rt.pc.Write8(target, c.data);
          for (uint8_t index : {0x05, 0x03, 0x00, 0x01}) SetRegister(rt, GraphicsIndex, index, 0);
          SetRegister(rt, GraphicsIndex, 0x08, 0xFF);
          SetRegister(rt, SequencerIndex, 0x02, 0x0F);
          std::array<uint8_t, 4> planes{};
          for (int p = 0; p < 4; ++p) planes[p] = ReadPlane(rt, p, 1);
          EXPECT_EQ(planes, c.planes) << c.what;
        }
      },
      false);
}

// Read mode 1: a bit is set where its pixel's colour matches Color Compare in
// the planes Color Don't Care selects. The eight pixels of the byte have the
// colours 7, 3, 5, 1, 6, 2, 4, 0 from the left.
TEST(VgaPlanes, ReadMode1ComparesColours) {
  struct Case {
    uint8_t compare, care, result;
  };
  const Case cases[] = {{3, 0x0F, 0x40}, {3, 0x03, 0xC0}, {7, 0x0F, 0x80}, {0, 0x0F, 0x01}, {5, 0x00, 0xFF}};
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x12);
        constexpr uint8_t Planes[4] = {0xF0, 0xCC, 0xAA, 0x00};
        for (int p = 0; p < 4; ++p) {
          SetRegister(rt, SequencerIndex, 0x02, static_cast<uint8_t>(1 << p));
          rt.pc.Write8(FarPtr{Screen, 0}, Planes[p]);
        }
        SetRegister(rt, GraphicsIndex, 0x05, 0x08);
        for (const Case& c : cases) {
          SetRegister(rt, GraphicsIndex, 0x02, c.compare);
          SetRegister(rt, GraphicsIndex, 0x07, c.care);
          EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, 0}), c.result)
              << "compare " << int(c.compare) << ", care " << int(c.care);
        }
      },
      false);
}

// 256 colours with chain 4 off and the CRT controller in byte mode: pixel x of
// row y is plane x mod 4 at offset 80 y + x / 4, so one address holds four
// pixels side by side, one in each plane.
TEST(VgaPlanes, UnchainedTwoHundredFiftySixColoursShowFourPixelsPerAddress) {
  struct Case {
    int x, y;
    uint8_t colour;
  };
  const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3},     {3, 0, 4},
                        {4, 0, 5}, {5, 1, 6}, {319, 199, 7}, {160, 100, 8}};
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    SetRegister(rt, SequencerIndex, 0x04, 0x06);  // chain 4 off
    SetRegister(rt, CrtcIndex, 0x14, 0x00);       // double-word addressing off
    SetRegister(rt, CrtcIndex, 0x17, 0xE3);       // byte addressing
    for (const Case& c : cases) {
      SetRegister(rt, SequencerIndex, 0x02, static_cast<uint8_t>(1 << (c.x & 3)));
      rt.pc.Write8(FarPtr{Screen, static_cast<uint16_t>(c.y * 80 + c.x / 4)}, c.colour);
    }
    SetRegister(rt, SequencerIndex, 0x02, 0x0F);
    rt.pc.Write8(FarPtr{Screen, 10 * 80 + 20}, 9);
    WaitRetrace(rt);
  });
  ASSERT_EQ(m.frames.size(), 1u);
  const ShownFrame& f = m.frames[0];
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  for (const Case& c : cases) EXPECT_EQ(f.Index(c.x, c.y), c.colour) << c.x << "," << c.y;
  for (int x = 80; x < 84; ++x) EXPECT_EQ(f.Index(x, 10), 9) << x;
  EXPECT_EQ(f.Index(84, 10), 0);
  EXPECT_EQ(f.Index(80, 11), 0);
  EXPECT_EQ(f.Index(1, 1), 0);
}

// The string instructions with the direction flag clear, worked out by hand:
// the offset wraps within the segment, a move onto the words just ahead of
// its source copies its first word along, and in the chained window the
// string lands in the planes and makes a new picture.
TEST(StringInstructions, StoreAndMoveWordsAsTheProcessorDoes) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    Pc& pc = PcOf(rt);
    pc.Write8(FarPtr{0x5000, 0x0004}, 0x77);
    pc.StoreWords(FarPtr{0x5000, 0xFFFC}, 0xABCD, 4);
    const uint8_t wrapped[] = {0xCD, 0xAB, 0xCD, 0xAB};
    for (uint16_t i = 0; i < 4; ++i) {
      EXPECT_EQ(pc.Read8(FarPtr{0x5000, uint16_t(0xFFFC + i)}), wrapped[i]) << "before the wrap, " << i;
      EXPECT_EQ(pc.Read8(FarPtr{0x5000, i}), wrapped[i]) << "after the wrap, " << i;
    }
    EXPECT_EQ(pc.Read8(FarPtr{0x5000, 0x0004}), 0x77) << "four words, no more";
    EXPECT_EQ(pc.Read8(FarPtr{0x6000, 0xFFFF}), 0) << "the next segment is not reached";

    for (uint8_t i = 0; i < 8; ++i) pc.Write8(FarPtr{0x6000, i}, uint8_t(i + 1));
    pc.MoveWords(FarPtr{0x6000, 0}, FarPtr{0x6000, 2}, 3);
    const uint8_t spread[] = {1, 2, 1, 2, 1, 2, 1, 2};
    for (uint16_t i = 0; i < 8; ++i)
      EXPECT_EQ(pc.Read8(FarPtr{0x6000, i}), spread[i]) << "overlapping, " << i;

    // Mode 13h: a frame shown blank (a frame's picture is what memory holds
    // when it ends), then a whole buffer moved into the window.
    for (uint16_t i = 0; i < 32000; ++i) pc.Write16(FarPtr{0x7000, uint16_t(2 * i)}, uint16_t(0x0201 + i));
    WaitRetrace(rt);
    WaitRetrace(rt);
    pc.MoveWords(FarPtr{0x7000, 0}, FarPtr{Screen, 0}, 32000);
    WaitRetrace(rt);
    pc.StoreWords(FarPtr{Screen, 320}, 0x0909, 2);
    WaitRetrace(rt);
  });
  ASSERT_EQ(m.frames.size(), 4u);
  const ShownFrame &before = m.frames[0], &moved = m.frames[1], &stored = m.frames[2];
  EXPECT_EQ(before.Index(0, 0), 0);
  EXPECT_NE(moved.pictureVersion, before.pictureVersion) << "the move made a new picture";
  EXPECT_EQ(moved.Index(0, 0), 0x01);
  EXPECT_EQ(moved.Index(1, 0), 0x02);
  EXPECT_EQ(moved.Index(2, 0), 0x02);  // the word 0202h
  EXPECT_EQ(moved.Index(319, 199), 0x7F) << "the last word is 0201h + 31999 = 7F00h";
  EXPECT_EQ(moved.Index(318, 199), 0x00);
  EXPECT_NE(stored.pictureVersion, moved.pictureVersion);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(stored.Index(x, 1), 9) << x;
  EXPECT_EQ(stored.Index(4, 1), moved.Index(4, 1));
}

// With chain 4 off every word of a string goes through the sequencer's map
// mask, as a single store does.
TEST(StringInstructions, PlanarStoresGoThroughTheMapMask) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    SetVideoMode(rt, 0x12);
    SetRegister(rt, SequencerIndex, 0x02, 0x02);  // plane 1 only
    rt.pc.StoreWords(FarPtr{Screen, 100}, 0xFFFF, 3);
    SetRegister(rt, SequencerIndex, 0x02, 0x0F);
    for (int plane = 0; plane < 4; ++plane) {
      for (uint16_t offset = 99; offset < 107; ++offset) {
        const bool inside = plane == 1 && offset >= 100 && offset < 106;
        EXPECT_EQ(ReadPlane(rt, plane, offset), inside ? 0xFF : 0x00)
            << "plane " << plane << " offset " << offset;
      }
    }
  });
}

}  // namespace
}  // namespace zenoflux::testing
