// The BIOS's text services and fonts as programs use them: teletype output
// and its glyphs in display memory in modes 13h and 12h, the text mode's
// memory as the mode set leaves it, the cursor and pages, writing, reading
// and scrolling characters, strings, the fonts' addresses (1130h), loading
// them (11h), and grey summing. The fonts themselves are the generated
// tables of data/fonts.inc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

#include "data/fonts.inc"

constexpr uint16_t Text = 0xB800;

Registers VideoAt(Runtime& rt, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, FarPtr table) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.es = table.segment;
  r.bp = table.offset;
  rt.Intr(0x10, r);
  return r;
}

uint8_t PlaneByte(Runtime& rt, int plane, uint16_t offset) {
  SetRegister(rt, GraphicsIndex, 0x04, static_cast<uint8_t>(plane));
  const uint8_t v = rt.pc.Read8(FarPtr{Screen, offset});
  SetRegister(rt, GraphicsIndex, 0x04, 0);
  return v;
}

// Plane 2 read alone, as the character generator reads it in text modes.
uint8_t FontPlaneByte(Runtime& rt, uint16_t offset) {
  SetRegister(rt, SequencerIndex, 0x04, 0x06);
  SetRegister(rt, GraphicsIndex, 0x05, 0x00);
  SetRegister(rt, GraphicsIndex, 0x06, 0x05);
  const uint8_t v = PlaneByte(rt, 2, offset);
  SetRegister(rt, SequencerIndex, 0x04, 0x02);
  SetRegister(rt, GraphicsIndex, 0x05, 0x10);
  SetRegister(rt, GraphicsIndex, 0x06, 0x0E);
  return v;
}

uint16_t Cursor(Runtime& rt, uint8_t page = 0) { return Video(rt, 0x0300, uint16_t(page << 8)).dx; }

// Teletype output in mode 13h: the 8 x 8 glyph in the colour BL at its cell
// (row r, column c: pixels from 320 * 8 r + 8 c), 0 around it, and the
// cursor one column on; CR and LF go to the start of the next line; the
// last cell of the screen wraps and scrolls the screen up a row.
TEST(BiosText, TeletypeInMode13hDrawsTheGlyphInDisplayMemory) {
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    Video(rt, 0x0E41, 0x000F);  // 'A' in colour 15
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool on = (Font8x8['A' * 8 + y] >> (7 - x)) & 1;
        EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, uint16_t(y * 320 + x)}), on ? 15 : 0) << x << "," << y;
      }
    }
    EXPECT_EQ(Cursor(rt), 0x0001);
    Video(rt, 0x0E0D);
    Video(rt, 0x0E0A);
    EXPECT_EQ(Cursor(rt), 0x0100) << "row 1, column 0";
    Video(rt, 0x0E08);
    EXPECT_EQ(Cursor(rt), 0x0100) << "backspace stops at the line's start";

    Video(rt, 0x0200, 0x0000, 0, 0x1827);  // row 24, column 39: the last cell
    Video(rt, 0x0E58, 0x0009);             // 'X' in colour 9
    EXPECT_EQ(Cursor(rt), 0x1800) << "wrapped to the start of the last row";
    for (int y = 0; y < 8; ++y) {
      const uint8_t row = Font8x8['X' * 8 + y];
      for (int x = 0; x < 8; ++x) {
        const uint16_t scrolled = uint16_t((23 * 8 + y) * 320 + 39 * 8 + x);
        EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, scrolled}), ((row >> (7 - x)) & 1) ? 9 : 0) << "a row up";
        EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, uint16_t(scrolled + 8 * 320)}), 0) << "the new row is blank";
      }
    }
    EXPECT_EQ(rt.pc.Read8(FarPtr{Screen, 0}), 0) << "the first row scrolled away";
  });
}

// Mode 12h: 8 x 16 glyphs in the planes, a bit a pixel: colour 0Eh sets the
// glyph's bits in planes 1 to 3 and clears them in plane 0; with bit 7 the
// colour is XORed, so the same character twice leaves the cell as it was.
// 08h finds the character from the cell's pixels.
TEST(BiosText, CharactersInMode12hLieInThePlanes) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x12);
        Video(rt, 0x0200, 0x0000, 0, 0x0203);  // row 2, column 3
        Video(rt, 0x095A, 0x000E, 1);          // 'Z' in colour 14
        for (int y = 0; y < 16; ++y) {
          const uint16_t offset = uint16_t((2 * 16 + y) * 80 + 3);
          const uint8_t glyph = Font8x16['Z' * 16 + y];
          EXPECT_EQ(PlaneByte(rt, 0, offset), 0) << y;
          for (int p = 1; p < 4; ++p)
            EXPECT_EQ(PlaneByte(rt, p, offset), glyph) << "plane " << p << " row " << y;
        }
        EXPECT_EQ(Video(rt, 0x0800).al(), 'Z');
        EXPECT_EQ(Cursor(rt), 0x0203) << "09h leaves the cursor";
        Video(rt, 0x0941, 0x008B, 1);  // 'A' XORed in colour 11
        Video(rt, 0x0941, 0x008B, 1);
        EXPECT_EQ(Video(rt, 0x0800).al(), 'Z') << "XORed twice: as it was";
        Video(rt, 0x0200, 0x0000, 0, 0x0A0A);
        EXPECT_EQ(Video(rt, 0x0800).al(), 0) << "a blank cell is character 0";
      },
      false);
}

// Text mode 03h as the mode set leaves it: all eight pages of B8000h
// spaces in attribute 07h, and the 8 x 16 font in plane 2, each character's
// 16 rows at the start of its 32 bytes.
TEST(BiosText, TextModeMemoryAndFontAsTheModeSetLeavesThem) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        rt.pc.Write8(FarPtr{Text, 100}, 'x');
        SetVideoMode(rt, 0x03);
        for (uint16_t offset : {0, 100, 3998, 4000, 0x7FFE}) {
          EXPECT_EQ(rt.pc.Read16(FarPtr{Text, offset}), 0x0720) << offset;
        }
        for (const int c : {0x41, 0x67, 0xC9, 0xFF}) {  // A, g, a corner of double lines, the last
          for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(FontPlaneByte(rt, uint16_t(c * 32 + y)), Font8x16[c * 16 + y]) << c << " row " << y;
          }
          EXPECT_EQ(FontPlaneByte(rt, uint16_t(c * 32 + 16)), 0);
        }
        EXPECT_EQ(rt.pc.Read16(FarPtr{Text, 0}), 0x0720) << "the text mode's registers are back";
      },
      false);
}

// The cursor of each page (02h, 03h) and the CRT controller's cursor of the
// active one: page start / 2 + 80 row + column; page 2 starts at 2 * 1000h
// bytes, 1000h words.
TEST(BiosText, CursorAndActivePage) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x03);
        Video(rt, 0x0200, 0x0000, 0, 0x050A);
        EXPECT_EQ(rt.pc.Read16(FarPtr{0x40, 0x50}), 0x050A);
        EXPECT_EQ(GetRegister(rt, CrtcIndex, 0x0E) << 8 | GetRegister(rt, CrtcIndex, 0x0F), 5 * 80 + 10);
        const Registers r = Video(rt, 0x0300, 0x0000);
        EXPECT_EQ(r.dx, 0x050A);
        EXPECT_EQ(r.cx, 0x0607) << "the cursor type";
        Video(rt, 0x0200, 0x0200, 0, 0x0102);  // page 2: not shown, the CRT controller's cursor stays
        EXPECT_EQ(GetRegister(rt, CrtcIndex, 0x0F), (5 * 80 + 10) & 0xFF);
        Video(rt, 0x0502);
        EXPECT_EQ(rt.Mem(0x40, 0x62), 2);
        EXPECT_EQ(rt.pc.Read16(FarPtr{0x40, 0x4E}), 0x2000);
        EXPECT_EQ(GetRegister(rt, CrtcIndex, 0x0C) << 8 | GetRegister(rt, CrtcIndex, 0x0D), 0x1000);
        EXPECT_EQ(GetRegister(rt, CrtcIndex, 0x0E) << 8 | GetRegister(rt, CrtcIndex, 0x0F), 0x1000 + 80 + 2);
        EXPECT_EQ(Video(rt, 0x0F00).bh(), 2) << "0Fh reports the page";
        Video(rt, 0x0E41);  // teletype writes on the active page
        EXPECT_EQ(rt.pc.Read8(FarPtr{Text, uint16_t(0x2000 + (80 + 2) * 2)}), 'A');
        EXPECT_EQ(Cursor(rt, 2), 0x0103);
        Video(rt, 0x0508);
        EXPECT_EQ(rt.Mem(0x40, 0x62), 2) << "there are eight pages";
      },
      false);
}

// 09h writes character and attribute CX times, 0Ah characters only, the
// cursor staying; 08h reads them back; teletype keeps a cell's attribute.
TEST(BiosText, CharactersAndAttributesInTextMode) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x03);
        Video(rt, 0x0200, 0x0000, 0, 0x050A);
        Video(rt, 0x0951, 0x001E, 3);  // 'Q' in yellow on blue, three times
        Video(rt, 0x0A52, 0x0000, 2);  // 'R', twice, the attributes kept
        const uint16_t at = (5 * 80 + 10) * 2;
        const uint8_t expected[] = {'R', 0x1E, 'R', 0x1E, 'Q', 0x1E, ' ', 0x07};
        for (uint16_t i = 0; i < 8; ++i)
          EXPECT_EQ(rt.pc.Read8(FarPtr{Text, uint16_t(at + i)}), expected[i]) << i;
        EXPECT_EQ(Cursor(rt), 0x050A);
        EXPECT_EQ(Video(rt, 0x0800).ax, 0x1E52);
        Video(rt, 0x0E53, 0x004F);  // teletype 'S': BL is no attribute in text modes
        EXPECT_EQ(rt.pc.Read16(FarPtr{Text, at}), 0x1E53);
        EXPECT_EQ(Cursor(rt), 0x050B);
      },
      false);
}

// Scrolling a window up (06h) and down (07h): rows 1 to 3, columns 1 to 4
// hold "abcd", "efgh", "ijkl"; moved a row, the row left takes spaces in
// the fill attribute (BH), and nothing outside the window moves. AL = 0
// clears the window.
TEST(BiosText, ScrollingAWindow) {
  struct Case {
    uint16_t ax;
    const char* rows[5];  // columns 0 to 5 of rows 0 to 4 afterwards
  };
  const Case cases[] = {
      {0x0601, {"......", ".efgh.", ".ijkl.", ".    .", "......"}},
      {0x0701, {"......", ".    .", ".abcd.", ".efgh.", "......"}},
      {0x0602, {"......", ".ijkl.", ".    .", ".    .", "......"}},
      {0x0600, {"......", ".    .", ".    .", ".    .", "......"}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram(
        [&](Runtime& rt) {
          SetVideoMode(rt, 0x03);
          for (uint16_t row = 0; row < 5; ++row) {
            for (uint16_t col = 0; col < 6; ++col) {
              const bool inside = row >= 1 && row <= 3 && col >= 1 && col <= 4;
              const char ch = inside ? char('a' + (row - 1) * 4 + (col - 1)) : '.';
              rt.pc.Write16(FarPtr{Text, uint16_t((row * 80 + col) * 2)}, uint16_t(0x0700 | uint8_t(ch)));
            }
          }
          Video(rt, c.ax, 0x7000, 0x0101, 0x0304);
          for (uint16_t row = 0; row < 5; ++row) {
            std::string got;
            for (uint16_t col = 0; col < 6; ++col)
              got.push_back(char(rt.pc.Read8(FarPtr{Text, uint16_t((row * 80 + col) * 2)})));
            EXPECT_EQ(got, c.rows[row]) << std::hex << c.ax << " row " << row;
          }
          const uint8_t blankAttribute = rt.pc.Read8(FarPtr{Text, uint16_t((3 * 80 + 1) * 2 + 1)});
          if (c.ax != 0x0701) {
            EXPECT_EQ(blankAttribute, 0x70) << "the fill attribute";
          }
        },
        false);
  }
}

// 13h writes a string at a place of a page: its control characters act as
// in teletype output; AL bit 1 takes an attribute after each character, bit
// 0 leaves the cursor after the string (otherwise it goes back).
TEST(BiosText, StringsWithAndWithoutAttributes) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x03);
        const FarPtr text = rt.GetMem(64);
        const char plain[] = "Hi\r\nyo";
        for (uint16_t i = 0; i < 6; ++i) rt.pc.Write8(text + i, uint8_t(plain[i]));
        VideoAt(rt, 0x1301, 0x002F, 6, 0x0A4D, text);  // row 10, column 77
        EXPECT_EQ(rt.pc.Read16(FarPtr{Text, uint16_t((10 * 80 + 77) * 2)}), 0x2F48);
        EXPECT_EQ(rt.pc.Read16(FarPtr{Text, uint16_t((10 * 80 + 78) * 2)}), 0x2F69);
        EXPECT_EQ(rt.pc.Read16(FarPtr{Text, uint16_t((11 * 80 + 0) * 2)}), 0x2F79);
        EXPECT_EQ(rt.pc.Read16(FarPtr{Text, uint16_t((11 * 80 + 1) * 2)}), 0x2F6F);
        EXPECT_EQ(Cursor(rt), 0x0B02);

        const uint8_t pairs[] = {'o', 0x4E, 'k', 0x1A};
        for (uint16_t i = 0; i < 4; ++i) rt.pc.Write8(text + i, pairs[i]);
        VideoAt(rt, 0x1302, 0x0000, 2, 0x0000, text);
        EXPECT_EQ(rt.pc.Read16(FarPtr{Text, 0}), 0x4E6F);
        EXPECT_EQ(rt.pc.Read16(FarPtr{Text, 2}), 0x1A6B);
        EXPECT_EQ(Cursor(rt), 0x0B02) << "the cursor went back";
      },
      false);
}

// 1130h: the fonts' addresses in ES:BP (BH = 2: 8 x 14, 3: 8 x 8, 4: its
// upper half, 6: 8 x 16; 1: interrupt 43h's font), with CX the character
// height and DL the rows less one; the ROM holds the generated fonts.
TEST(BiosFonts, TheRomsFontsAndWhereTheyAre) {
  struct Case {
    uint8_t bh;
    const uint8_t* font;
    int height;
    int first;
  };
  const Case cases[] = {{2, Font8x14, 14, 0}, {3, Font8x8, 8, 0}, {4, Font8x8, 8, 128}, {6, Font8x16, 16, 0}};
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    for (const Case& c : cases) {
      const Registers r = Video(rt, 0x1130, uint16_t(c.bh << 8));
      EXPECT_EQ(r.cx, 8) << "mode 13h's characters are 8 rows";
      EXPECT_EQ(r.dl(), 24);
      EXPECT_EQ(r.es, 0xC000);
      for (int i = 0; i < 256 * c.height - c.first * c.height; i += 37) {
        EXPECT_EQ(rt.pc.Read8(FarPtr{r.es, uint16_t(r.bp + i)}), c.font[c.first * c.height + i]) << int(c.bh);
      }
    }
    const Registers graphics = Video(rt, 0x1130, 0x0100);
    const Registers eight = Video(rt, 0x1130, 0x0300);
    EXPECT_EQ(graphics.es, eight.es) << "mode 13h draws from 8 x 8";
    EXPECT_EQ(graphics.bp, eight.bp);
    EXPECT_EQ(rt.pc.Read16(FarPtr{0xC000, 0}), 0xAA55) << "the ROM's signature";
  });
}

// 11h in text mode: the 8 x 8 and 8 x 14 fonts (12h, 11h) give 400 / 8 = 50
// and 400 / 14 = 28 rows, the CRT controller's cell (maximum scan line) and
// the data area's rows, height and page size (80 x rows x 2 bytes, to whole
// 256 bytes); a table of the program's own (10h) goes where DX and BL say,
// and 03h selects the block the characters are shown from.
TEST(BiosFonts, LoadingFontsInTextMode) {
  struct Case {
    uint16_t ax;
    const uint8_t* font;
    uint8_t height, lastRow;
    uint16_t pageSize;
  };
  const Case cases[] = {
      {0x1112, Font8x8, 8, 49, 8192}, {0x1111, Font8x14, 14, 27, 4608}, {0x1114, Font8x16, 16, 24, 4096}};
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram(
        [&](Runtime& rt) {
          SetVideoMode(rt, 0x03);
          Video(rt, c.ax, 0x0000);
          EXPECT_EQ(rt.Mem(0x40, 0x84), c.lastRow) << std::hex << c.ax;
          EXPECT_EQ(rt.pc.Read16(FarPtr{0x40, 0x85}), c.height);
          EXPECT_EQ(rt.pc.Read16(FarPtr{0x40, 0x4C}), c.pageSize);
          EXPECT_EQ(GetRegister(rt, CrtcIndex, 0x09) & 0x1F, c.height - 1);
          for (int y = 0; y < c.height; ++y) {
            EXPECT_EQ(FontPlaneByte(rt, uint16_t('W' * 32 + y)), c.font['W' * c.height + y])
                << std::hex << c.ax;
          }
        },
        false);
  }
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x03);
        const FarPtr table = rt.GetMem(32);
        for (uint16_t i = 0; i < 32; ++i) rt.pc.Write8(table + i, uint8_t(0xA0 + i));
        VideoAt(rt, 0x1100, 0x1005, 2, 0x0080, table);  // two characters of 16 rows, from 80h, block 5
        const uint16_t block5 = 0x4000 + 0x2000;        // blocks 4-7 lie 8K after blocks 0-3
        EXPECT_EQ(FontPlaneByte(rt, uint16_t(block5 + 0x80 * 32)), 0xA0);
        EXPECT_EQ(FontPlaneByte(rt, uint16_t(block5 + 0x81 * 32 + 15)), 0xBF);
        EXPECT_EQ(FontPlaneByte(rt, uint16_t(0x80 * 32)), Font8x16[0x80 * 16]) << "block 0 as it was";
        Video(rt, 0x1103, 0x0005);
        EXPECT_EQ(GetRegister(rt, SequencerIndex, 0x03), 0x05);
      },
      false);
}

// Grey summing (101Bh): each entry becomes the grey of 30 % red, 59 % green
// and 11 % blue, (77 R + 151 G + 28 B + 128) / 256 worked out by hand. With
// the mode-set flag on (1200h, BL = 33h, AL = 0) a mode set's colours and
// those set through 1010h come as greys; with default palette loading off
// (BL = 31h, AL = 1) a mode set keeps the colour table.
TEST(BiosColours, GreySumming) {
  struct Case {
    uint8_t red, green, blue, grey;
  };
  const Case cases[] = {{63, 0, 0, 19}, {0, 63, 0, 37}, {0, 0, 63, 7}, {63, 63, 63, 63}, {20, 40, 60, 36}};
  Machine m;
  m.RunProgram([&](Runtime& rt) {
    for (uint16_t i = 0; i < 5; ++i) {
      const Case& c = cases[i];
      Video(rt, 0x1010, uint16_t(10 + i), uint16_t(c.green << 8 | c.blue), uint16_t(c.red << 8));
    }
    Video(rt, 0x101B, 10, 5);
    for (uint16_t i = 0; i < 5; ++i) {
      const Registers r = Video(rt, 0x1015, uint16_t(10 + i));
      EXPECT_EQ(r.dh(), cases[i].grey) << i;
      EXPECT_EQ(r.ch(), cases[i].grey) << i;
      EXPECT_EQ(r.cl(), cases[i].grey) << i;
    }
    EXPECT_EQ(Video(rt, 0x1015, 9).dh(), 21)
        << "entry 9 is not in the range: mode 13h's light blue (21, 21, 63)";

    EXPECT_EQ(Video(rt, 0x1200, 0x0033).al(), 0x12);
    EXPECT_EQ(rt.Mem(0x40, 0x89) & 0x02, 0x02);
    SetVideoMode(rt, 0x13);
    EXPECT_EQ(Video(rt, 0x1015, 1).cl(), 5) << "blue (0, 0, 42): 28 x 42";
    EXPECT_EQ(Video(rt, 0x1015, 4).dh(), 13) << "red (42, 0, 0): 77 x 42";
    Video(rt, 0x1010, 20, 0x3F00, 0x0000);  // green 63
    EXPECT_EQ(Video(rt, 0x1015, 20).ch(), 37);
    Video(rt, 0x1201, 0x0033);
    SetVideoMode(rt, 0x13);
    EXPECT_EQ(Video(rt, 0x1015, 1).cl(), 42) << "summing off: the colours again";

    Video(rt, 0x1010, 1, 0x0203, 0x0100);
    Video(rt, 0x1201, 0x0031);
    SetVideoMode(rt, 0x13);
    const Registers kept = Video(rt, 0x1015, 1);
    EXPECT_EQ(kept.dh(), 1);
    EXPECT_EQ(kept.ch(), 2);
    EXPECT_EQ(kept.cl(), 3);
  });
}

}  // namespace
}  // namespace zenoflux::testing
