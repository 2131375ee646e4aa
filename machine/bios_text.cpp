// The BIOS's text services, as the IBM PC/AT technical reference's BIOS
// listing and the VGA BIOS's documentation give them: the cursor of each of
// the eight pages (40:50) and its place in the CRT controller, the active
// page, scrolling a window, reading and writing characters and attributes,
// teletype output and strings, in text mode 03h (characters and attributes
// at B8000h, a page 40:4C bytes long) and in the graphics modes 12h and 13h
// (characters drawn from the font interrupt 43h points at, 40:85 rows tall);
// and the fonts: loaded into plane 2 for text modes, pointed at for
// graphics modes, and reported (AX = 1130h).
#include <algorithm>

#include "machine/bios.h"
#include "machine/bios_modes.h"
#include "machine/fonts.h"
#include "machine/pc.h"

namespace zenoflux {

namespace {

constexpr uint16_t TextSegment = 0xB800;
constexpr uint16_t GraphicsSegment = 0xA000;

FarPtr Bda(uint16_t offset) { return FarPtr{bda::Segment, offset}; }

// What the data area says of the screen.
struct Screen {
  uint8_t mode;
  bool text;
  uint8_t columns, rows;
  uint8_t charHeight;
  uint16_t pageSize;
  uint8_t activePage;
  uint16_t crtc;
};

Screen ScreenOf(Pc& pc) {
  Screen s;
  s.mode = pc.Read8(Bda(bda::VideoMode));
  s.text = s.mode <= 0x03 || s.mode == 0x07;
  s.columns = static_cast<uint8_t>(pc.Read16(Bda(bda::ScreenColumns)));
  s.rows = static_cast<uint8_t>(pc.Read8(Bda(bda::ScreenRows)) + 1);
  s.charHeight = static_cast<uint8_t>(pc.Read16(Bda(bda::CharacterHeight)));
  s.pageSize = pc.Read16(Bda(bda::PageSize));
  s.activePage = pc.Read8(Bda(bda::ActivePage));
  s.crtc = pc.Read16(Bda(bda::CrtcPort));
  return s;
}

// Graphics modes have one page; text mode 03h eight.
uint8_t Pages(const Screen& s) { return s.text ? 8 : 1; }

// The cell of a text page.
FarPtr CellAt(const Screen& s, uint8_t page, uint8_t row, uint8_t column) {
  return FarPtr{TextSegment, static_cast<uint16_t>(page * s.pageSize + (row * s.columns + column) * 2)};
}

uint16_t CursorOf(Pc& pc, uint8_t page) {
  return pc.Read16(Bda(static_cast<uint16_t>(bda::CursorPositions + 2 * (page & 7))));
}

void SetRegister(Pc& pc, uint16_t index, uint8_t reg, uint8_t value) {
  pc.Out(index, reg);
  pc.Out(static_cast<uint16_t>(index + 1), value);
}

uint8_t GetRegister(Pc& pc, uint16_t index, uint8_t reg) {
  pc.Out(index, reg);
  return pc.In(static_cast<uint16_t>(index + 1));
}

// Mode 12h's planes: the graphics controller set for writes of a colour
// through the bit mask, and put back as the mode set left it.
void PlanarColour(Pc& pc, uint8_t colour, bool xorWithScreen) {
  pc.Out(0x3C4, VgaSequencer::MapMask);
  pc.Out(0x3C5, 0x0F);
  SetRegister(pc, 0x3CE, VgaGraphics::Mode, 0x00);
  SetRegister(pc, 0x3CE, VgaGraphics::SetReset, colour & 0x0F);
  SetRegister(pc, 0x3CE, VgaGraphics::EnableSetReset, 0x0F);
  SetRegister(pc, 0x3CE, VgaGraphics::DataRotate, xorWithScreen ? 0x18 : 0x00);
}

void PlanarBits(Pc& pc, FarPtr at, uint8_t mask) {
  SetRegister(pc, 0x3CE, VgaGraphics::BitMask, mask);
  pc.Read8(at);  // the latches keep the pixels the mask leaves out
  pc.Write8(at, 0xFF);
}

void PlanarRestore(Pc& pc) {
  const bios_modes::ModeTable* table = bios_modes::FindMode(0x12);
  for (uint8_t index : {VgaGraphics::SetReset, VgaGraphics::EnableSetReset, VgaGraphics::DataRotate,
                        VgaGraphics::Mode, VgaGraphics::BitMask, VgaGraphics::ReadMapSelect}) {
    SetRegister(pc, 0x3CE, index, table->graphics[index]);
  }
}

// The byte offset in display memory of a graphics cell's pixel row `line`,
// and the bytes a pixel row holds: mode 13h a byte a pixel, 12h a bit.
uint16_t LineBytes(const Screen& s) { return s.mode == 0x13 ? 320 : 80; }
uint16_t CellBytes(const Screen& s) { return s.mode == 0x13 ? 8 : 1; }
uint16_t GraphicsOffset(const Screen& s, uint8_t row, uint8_t column, int line) {
  return static_cast<uint16_t>((row * s.charHeight + line) * LineBytes(s) + column * CellBytes(s));
}

}  // namespace

// --- the cursor and the page -------------------------------------------------------

// Interrupt 10h, AH = 02h. The CRT controller's cursor follows the cursor of
// the active page in text modes.
void Bios::SetCursor(Pc& pc, uint8_t page, uint8_t row, uint8_t column) {
  page &= 7;
  pc.Write16(Bda(static_cast<uint16_t>(bda::CursorPositions + 2 * page)),
             static_cast<uint16_t>(row << 8 | column));
  const Screen s = ScreenOf(pc);
  if (!s.text || page != s.activePage) return;
  const uint16_t at = static_cast<uint16_t>(pc.Read16(Bda(bda::PageStart)) / 2 + row * s.columns + column);
  SetRegister(pc, s.crtc, 0x0E, static_cast<uint8_t>(at >> 8));
  SetRegister(pc, s.crtc, 0x0F, static_cast<uint8_t>(at));
}

// Interrupt 10h, AH = 05h: the page shown, from the start of its memory; a
// graphics mode with one page keeps it.
void Bios::SelectPage(Pc& pc, uint8_t page) {
  const Screen s = ScreenOf(pc);
  if (page >= Pages(s)) return;
  const uint16_t start = static_cast<uint16_t>(page * s.pageSize);
  pc.Write8(Bda(bda::ActivePage), page);
  pc.Write16(Bda(bda::PageStart), start);
  SetRegister(pc, s.crtc, 0x0C, static_cast<uint8_t>(start / 2 >> 8));
  SetRegister(pc, s.crtc, 0x0D, static_cast<uint8_t>(start / 2));
  const uint16_t cursor = CursorOf(pc, page);
  SetCursor(pc, page, static_cast<uint8_t>(cursor >> 8), static_cast<uint8_t>(cursor));
}

// --- scrolling ------------------------------------------------------------------------

// Interrupt 10h, AH = 06h (up) and 07h (down): the window's rows move by
// `lines` (0, or more than the window holds: all of them), and the rows
// they leave take blanks in the fill attribute (text) or the fill colour
// (graphics). A window that reaches past the screen stops at its edge.
void Bios::Scroll(Pc& pc, uint8_t page, bool up, uint8_t lines, uint8_t fill, uint8_t top, uint8_t left,
                  uint8_t bottom, uint8_t right) {
  const Screen s = ScreenOf(pc);
  bottom = std::min<uint8_t>(bottom, static_cast<uint8_t>(s.rows - 1));
  right = std::min<uint8_t>(right, static_cast<uint8_t>(s.columns - 1));
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
  const int width = right - left + 1;
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + lines : row - lines;
    const bool moves = up ? from <= bottom : from >= top;
    if (s.text) {
      for (int c = 0; c < width; ++c) {
        const FarPtr to = CellAt(s, page, uint8_t(row), uint8_t(left + c));
        if (moves) {
          const FarPtr source = CellAt(s, page, uint8_t(from), uint8_t(left + c));
          pc.Write8(to, pc.Read8(source));
          pc.Write8(to + 1, pc.Read8(source + 1));
        } else {
          pc.Write8(to, ' ');
          pc.Write8(to + 1, fill);
        }
      }
      continue;
    }
    const uint16_t bytes = static_cast<uint16_t>(width * CellBytes(s));
    if (s.mode == 0x12) {
      // Whole bytes of all four planes: through the latches (write mode 1),
      // or in the fill colour.
      pc.Out(0x3C4, VgaSequencer::MapMask);
      pc.Out(0x3C5, 0x0F);
      if (moves) {
        SetRegister(pc, 0x3CE, VgaGraphics::Mode, 0x01);
      } else {
        PlanarColour(pc, fill, false);
        SetRegister(pc, 0x3CE, VgaGraphics::BitMask, 0xFF);
      }
    }
    for (int line = 0; line < s.charHeight; ++line) {
      const FarPtr to{GraphicsSegment, GraphicsOffset(s, uint8_t(row), left, line)};
      const FarPtr source{GraphicsSegment,
                          moves ? GraphicsOffset(s, uint8_t(from), left, line) : uint16_t(0)};
      for (uint16_t b = 0; b < bytes; ++b) {
        if (moves) {
          pc.Write8(to + b, pc.Read8(source + b));
        } else {
          pc.Write8(to + b, fill);
        }
      }
    }
    if (s.mode == 0x12) PlanarRestore(pc);
  }
}

// --- characters -----------------------------------------------------------------------

// A character cell of a graphics mode: the font's pixels in the colour, the
// others 0; in mode 12h a colour with bit 7 set is XORed onto the screen
// where the font has pixels.
void Bios::DrawGlyph(Pc& pc, uint8_t row, uint8_t column, uint8_t code, uint8_t colour) {
  const Screen s = ScreenOf(pc);
  const FarPtr font = pc.Vector(0x43);
  const bool xorWithScreen = s.mode == 0x12 && (colour & 0x80);
  for (int line = 0; line < s.charHeight; ++line) {
    const uint8_t bits = pc.Read8(font + static_cast<uint16_t>(code * s.charHeight + line));
    const FarPtr at{GraphicsSegment, GraphicsOffset(s, row, column, line)};
    if (s.mode == 0x13) {
      for (uint16_t x = 0; x < 8; ++x) pc.Write8(at + x, ((bits >> (7 - x)) & 1) ? colour : 0);
      continue;
    }
    PlanarColour(pc, colour, xorWithScreen);
    PlanarBits(pc, at, bits);
    if (!xorWithScreen) {
      PlanarColour(pc, 0, false);
      PlanarBits(pc, at, static_cast<uint8_t>(~bits));
    }
  }
  if (s.mode == 0x12) PlanarRestore(pc);
}

// Interrupt 10h, AH = 09h (character and attribute) and 0Ah (character
// only), `count` times from the cursor of the page on, which stays where it
// is. In graphics modes the attribute is the colour.
void Bios::WriteCharacters(Pc& pc, uint8_t page, uint8_t code, uint8_t attribute, uint16_t count,
                           bool keepAttribute) {
  const Screen s = ScreenOf(pc);
  const uint16_t cursor = CursorOf(pc, page);
  uint8_t row = static_cast<uint8_t>(cursor >> 8), column = static_cast<uint8_t>(cursor);
  for (uint16_t i = 0; i < count && row < s.rows; ++i) {
    WriteCell(pc, page, code, attribute, keepAttribute, row, column);
  }
}

void Bios::WriteCell(Pc& pc, uint8_t page, uint8_t code, uint8_t attribute, bool keepAttribute, uint8_t& row,
                     uint8_t& column) {
  const Screen s = ScreenOf(pc);
  if (s.text) {
    const FarPtr at = CellAt(s, page, row, column);
    pc.Write8(at, code);
    if (!keepAttribute) pc.Write8(at + 1, attribute);
  } else {
    DrawGlyph(pc, row, column, code, attribute);
  }
  if (++column >= s.columns) {
    column = 0;
    ++row;
  }
}

// Interrupt 10h, AH = 08h: AL the character and AH the attribute at the
// cursor of the page. A graphics mode keeps no characters: its cell's
// pixels (those not 0) are matched against the font, AL 0 when none fits.
uint16_t Bios::ReadCharacter(Pc& pc, uint8_t page) {
  const Screen s = ScreenOf(pc);
  const uint16_t cursor = CursorOf(pc, page);
  const uint8_t row = static_cast<uint8_t>(cursor >> 8), column = static_cast<uint8_t>(cursor);
  if (s.text) {
    const FarPtr at = CellAt(s, page, row, column);
    return static_cast<uint16_t>(pc.Read8(at + 1) << 8 | pc.Read8(at));
  }
  uint8_t cell[16] = {};
  for (int line = 0; line < s.charHeight && line < 16; ++line) {
    const FarPtr at{GraphicsSegment, GraphicsOffset(s, row, column, line)};
    if (s.mode == 0x13) {
      for (uint16_t x = 0; x < 8; ++x) {
        if (pc.Read8(at + x) != 0) cell[line] |= static_cast<uint8_t>(0x80 >> x);
      }
    } else {
      for (uint8_t plane = 0; plane < 4; ++plane) {
        SetRegister(pc, 0x3CE, VgaGraphics::ReadMapSelect, plane);
        cell[line] |= pc.Read8(at);
      }
    }
  }
  if (s.mode == 0x12) PlanarRestore(pc);
  const FarPtr font = pc.Vector(0x43);
  for (int code = 0; code < 256; ++code) {
    bool same = true;
    for (int line = 0; line < s.charHeight && same; ++line) {
      same = pc.Read8(font + static_cast<uint16_t>(code * s.charHeight + line)) == cell[line];
    }
    if (same) return static_cast<uint16_t>(code);
  }
  return 0;
}

// The cursor's way on: past a character, to the next line at the end of
// one, and up a line (the screen scrolled, the new line blank in the
// attribute under the cursor, or colour 0) below the last. Bell does
// nothing (there is no speaker's sound), backspace moves back within the
// line, line feed down, carriage return to its start.
void Bios::Put(Pc& pc, uint8_t page, uint8_t code, uint8_t attribute, bool keepAttribute, uint8_t& row,
               uint8_t& column) {
  const Screen s = ScreenOf(pc);
  switch (code) {
    case 0x07: return;
    case 0x08:
      if (column > 0) --column;
      return;
    case 0x0A: ++row; break;
    case 0x0D: column = 0; return;
    default: WriteCell(pc, page, code, attribute, keepAttribute, row, column); break;
  }
  if (row < s.rows) return;
  row = static_cast<uint8_t>(s.rows - 1);
  const uint8_t fill = s.text ? pc.Read8(CellAt(s, page, row, column) + 1) : 0;
  Scroll(pc, page, true, 1, fill, 0, 0, row, static_cast<uint8_t>(s.columns - 1));
}

// Interrupt 10h, AH = 0Eh: teletype output on the active page, a character
// keeping the attribute of its cell (in graphics modes drawn in colour BL).
void Bios::Teletype(Pc& pc, uint8_t code, uint8_t colour) {
  const Screen s = ScreenOf(pc);
  const uint8_t page = s.activePage;
  const uint16_t cursor = CursorOf(pc, page);
  uint8_t row = static_cast<uint8_t>(cursor >> 8), column = static_cast<uint8_t>(cursor);
  Put(pc, page, code, colour, s.text, row, column);
  SetCursor(pc, page, row, column);
}

// Interrupt 10h, AH = 13h: CX characters from ES:BP at row DH, column DL of
// page BH; AL bit 1: each character followed by its attribute, else all in
// BL; bit 0: the cursor stays after the string, else it goes back.
void Bios::WriteString(Pc& pc) {
  const Registers r = pc.regs;
  const uint8_t page = r.bh() & 7;
  const bool attributes = (r.al() & 0x02) != 0;
  const uint16_t saved = CursorOf(pc, page);
  uint8_t row = r.dh(), column = r.dl();
  FarPtr at{r.es, r.bp};
  for (uint16_t i = 0; i < r.cx; ++i) {
    const uint8_t code = pc.Read8(at);
    uint8_t attribute = r.bl();
    at = at + 1;
    if (attributes) {
      attribute = pc.Read8(at);
      at = at + 1;
    }
    Put(pc, page, code, attribute, false, row, column);
  }
  if (r.al() & 0x01) {
    SetCursor(pc, page, row, column);
  } else {
    SetCursor(pc, page, static_cast<uint8_t>(saved >> 8), static_cast<uint8_t>(saved));
  }
}

// --- fonts ----------------------------------------------------------------------------

// Characters `first` to `first + count - 1` of the table into font block
// `block` of plane 2, `height` bytes each at the start of their 32: plane 2
// alone, addressed as one sequence of bytes, then the text mode's registers
// again. Blocks 0-3 lie at 0, 16K, 32K, 48K, blocks 4-7 8K further each (the
// VGA hardware reference, sequencer character map select).
void Bios::LoadFont(Pc& pc, FarPtr table, uint16_t count, uint16_t first, uint8_t block, uint8_t height) {
  const uint16_t base = static_cast<uint16_t>(((block & 3) << 14) | ((block & 4) << 11));
  SetRegister(pc, 0x3C4, VgaSequencer::MapMask, 0x04);
  SetRegister(pc, 0x3C4, VgaSequencer::MemoryMode, 0x07);
  SetRegister(pc, 0x3CE, VgaGraphics::ReadMapSelect, 0x02);
  SetRegister(pc, 0x3CE, VgaGraphics::Mode, 0x00);
  SetRegister(pc, 0x3CE, VgaGraphics::Miscellaneous, 0x04);
  for (uint16_t i = 0; i < count && first + i < 256; ++i) {
    for (uint16_t line = 0; line < height && line < 32; ++line) {
      const uint8_t bits = pc.Read8(table + static_cast<uint16_t>(i * height + line));
      pc.Write8(FarPtr{GraphicsSegment, static_cast<uint16_t>(base + (first + i) * 32 + line)}, bits);
    }
  }
  const bios_modes::ModeTable* text = bios_modes::FindMode(0x03);
  SetRegister(pc, 0x3C4, VgaSequencer::MapMask, text->sequencer[VgaSequencer::MapMask - 1]);
  SetRegister(pc, 0x3C4, VgaSequencer::MemoryMode, text->sequencer[VgaSequencer::MemoryMode - 1]);
  for (uint8_t index : {VgaGraphics::ReadMapSelect, VgaGraphics::Mode, VgaGraphics::Miscellaneous}) {
    SetRegister(pc, 0x3CE, index, text->graphics[index]);
  }
}

// After a font of another height (AL = 10h-14h): as many rows as the 400
// scan lines hold, the cell's scan lines in the CRT controller (maximum scan
// line, the cursor's last two lines, the display's end at the last whole
// row) and the data area's rows, height and page size (whole 256 bytes).
void Bios::FitRowsToFont(Pc& pc, uint8_t height) {
  const Screen s = ScreenOf(pc);
  const uint8_t rows = static_cast<uint8_t>(400 / height);
  const uint8_t maximum = GetRegister(pc, s.crtc, VgaCrtc::MaximumScanLine);
  SetRegister(pc, s.crtc, VgaCrtc::MaximumScanLine, static_cast<uint8_t>((maximum & 0xE0) | (height - 1)));
  SetRegister(pc, s.crtc, 0x0A, static_cast<uint8_t>(height - 2));
  SetRegister(pc, s.crtc, 0x0B, static_cast<uint8_t>(height - 1));
  SetRegister(pc, s.crtc, VgaCrtc::VerticalDisplayEnd, static_cast<uint8_t>(rows * height - 1));
  pc.Write8(Bda(bda::ScreenRows), static_cast<uint8_t>(rows - 1));
  pc.Write16(Bda(bda::CharacterHeight), height);
  pc.Write16(Bda(bda::PageSize), static_cast<uint16_t>((rows * s.columns * 2 + 255) & ~255));
}

// Interrupt 10h, AH = 11h.
void Bios::FontService(Pc& pc) {
  Registers& r = pc.regs;
  const Screen s = ScreenOf(pc);
  const RomFont* rom = nullptr;
  switch (r.al() & 0x0F) {
    case 0x01: rom = &Font8x14Rom; break;
    case 0x02: rom = &Font8x8Rom; break;
    case 0x04: rom = &Font8x16Rom; break;
    default: break;
  }
  switch (r.al()) {
    case 0x00:  // ES:BP, CX characters from DX, BH bytes each, into block BL
    case 0x10:
      if (!s.text) return;
      LoadFont(pc, FarPtr{r.es, r.bp}, r.cx, r.dx, r.bl(), r.bh());
      if (r.al() == 0x10) FitRowsToFont(pc, r.bh());
      return;
    case 0x01:  // the ROM's fonts, whole, into block BL
    case 0x02:
    case 0x04:
    case 0x11:
    case 0x12:
    case 0x14:
      if (!s.text) return;
      LoadFont(pc, rom->at, 256, 0, r.bl(), static_cast<uint8_t>(rom->height));
      if (r.al() & 0x10) FitRowsToFont(pc, static_cast<uint8_t>(rom->height));
      return;
    case 0x03: SetRegister(pc, 0x3C4, VgaSequencer::CharacterMap, r.bl()); return;
    case 0x20: pc.SetVector(0x1F, FarPtr{r.es, r.bp}); return;  // the upper 128 of 8 x 8
    case 0x21:  // a font for graphics modes: ES:BP, CX bytes a character
    case 0x22:
    case 0x23:
    case 0x24: {
      static constexpr const RomFont* Graphics[3] = {&Font8x14Rom, &Font8x8Rom, &Font8x16Rom};
      const RomFont* font = r.al() == 0x21 ? nullptr : Graphics[r.al() - 0x22];
      const uint8_t height = static_cast<uint8_t>(font ? font->height : r.cx);
      pc.SetVector(0x43, font ? font->at : FarPtr{r.es, r.bp});
      // BL: the rows (1: 14, 2: 25, 3: 43, 0: DL's).
      static constexpr uint8_t Rows[4] = {0, 14, 25, 43};
      const uint8_t rows = r.bl() == 0 ? r.dl() : Rows[r.bl() & 3];
      pc.Write8(Bda(bda::ScreenRows), static_cast<uint8_t>(rows - 1));
      pc.Write16(Bda(bda::CharacterHeight), height);
      return;
    }
    case 0x30: {  // BH: which font's address, into ES:BP; CX its height, DL the rows less one
      FarPtr at{};
      switch (r.bh()) {
        case 0x00: at = pc.Vector(0x1F); break;
        case 0x01: at = pc.Vector(0x43); break;
        case 0x02: at = Font8x14Rom.at; break;
        case 0x03: at = Font8x8Rom.at; break;
        case 0x04: at = Font8x8Rom.at + 128 * 8; break;
        case 0x05: at = Alternate9x14; break;
        case 0x06: at = Font8x16Rom.at; break;
        case 0x07: at = Alternate9x16; break;
        default: break;
      }
      r.es = at.segment;
      r.bp = at.offset;
      r.cx = pc.Read16(Bda(bda::CharacterHeight));
      r.set_dl(pc.Read8(Bda(bda::ScreenRows)));
      return;
    }
    default: return;
  }
}

// --- grey summing ---------------------------------------------------------------------

// Each entry's grey: 30 % of red, 59 % of green and 11 % of blue (the VGA
// BIOS's documentation, function 101Bh), in 256ths, rounded.
void Bios::SumToGreys(Pc& pc, uint16_t first, uint16_t count) {
  for (uint16_t i = 0; i < count && first + i < 256; ++i) {
    const uint8_t index = static_cast<uint8_t>(first + i);
    pc.Out(0x3C7, index);
    const uint8_t red = pc.In(0x3C9), green = pc.In(0x3C9), blue = pc.In(0x3C9);
    const uint8_t grey = static_cast<uint8_t>((77 * red + 151 * green + 28 * blue + 128) >> 8);
    pc.Out(0x3C8, index);
    for (int c = 0; c < 3; ++c) pc.Out(0x3C9, grey);
  }
}

}  // namespace zenoflux
