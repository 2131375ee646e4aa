#include "machine/bios.h"

#include <algorithm>
#include <array>
#include <utility>

#include "machine/bios_modes.h"
#include "machine/fonts.h"
#include "machine/pc.h"

namespace zenoflux {

namespace {

using bios_modes::FindMode;
using bios_modes::ModeTable;

// Entry points in the BIOS segment.
constexpr FarPtr ReturnFromInterrupt{BiosSegment, 0xFF53};
constexpr FarPtr KeyboardEntry{BiosSegment, 0xE987};
constexpr FarPtr VideoEntry{BiosSegment, 0xF065};
constexpr FarPtr SystemEntry{BiosSegment, 0xF859};
constexpr FarPtr KeyboardServiceEntry{BiosSegment, 0xE82E};
constexpr FarPtr TimerEntry{BiosSegment, 0xFEA5};
constexpr FarPtr TimeServiceEntry{BiosSegment, 0xFE6E};
constexpr FarPtr EquipmentEntry{BiosSegment, 0xF84D};
constexpr FarPtr MemorySizeEntry{BiosSegment, 0xF841};

// What the BIOS finds at power-on: a maths coprocessor, no diskette drive,
// serial or parallel port, and the initial video mode bits (4-5) of an
// 80-column colour display; 640 KiB of conventional memory.
constexpr uint16_t EquipmentWord = 0x0022;
constexpr uint16_t ConventionalKiB = 640;

// The attribute controller through its ports: a read of 3DAh sets the
// flip-flop to index; the index written with bit 5 clear takes the palette
// from the display, 20h gives it back.
void SetAttribute(Pc& pc, uint8_t index, uint8_t value) {
  pc.In(0x3DA);
  pc.Out(0x3C0, index & 0x1F);
  pc.Out(0x3C0, value);
  pc.Out(0x3C0, 0x20);
}

uint8_t GetAttribute(Pc& pc, uint8_t index) {
  pc.In(0x3DA);
  pc.Out(0x3C0, index & 0x1F);
  const uint8_t value = pc.In(0x3C1);
  pc.In(0x3DA);
  pc.Out(0x3C0, 0x20);
  return value;
}

void SetGraphics(Pc& pc, uint8_t index, uint8_t value) {
  pc.Out(0x3CE, index);
  pc.Out(0x3CF, value);
}

// The 64 colours of the EGA set: bits 0-2 are blue, green, red at 2/3
// strength, bits 3-5 the same at 1/3.
Rgb6Entry EgaColour(int i) {
  auto level = [&](int strong, int weak) {
    return static_cast<uint8_t>(((i >> strong) & 1) * 42 + ((i >> weak) & 1) * 21);
  };
  return Rgb6Entry{level(2, 5), level(1, 4), level(0, 3)};
}

// The default colour table of the 256-colour mode: the sixteen standard
// colours, sixteen greys, nine hue circles of 24 colours (three saturations at
// three intensities) and eight blacks.
std::array<Rgb6Entry, 256> DefaultPalette256() {
  std::array<Rgb6Entry, 256> p{};
  static constexpr uint8_t Standard[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) p[i] = EgaColour(Standard[i]);
  static constexpr uint8_t Greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = Rgb6Entry{Greys[i], Greys[i], Greys[i]};
  // Levels from the low to the high end of each circle: low, three steps, high.
  static constexpr uint8_t Levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                           {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                           {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int n = 32;
  for (const auto& l : Levels) {
    // Around the circle: blue to magenta, red, yellow, green, cyan, back to blue.
    for (int step = 0; step < 24; ++step) {
      const int sector = step / 4;
      const int k = step % 4;
      uint8_t r = 0, g = 0, b = 0;
      switch (sector) {
        case 0:
          r = l[k];
          g = l[0];
          b = l[4];
          break;  // rising red
        case 1:
          r = l[4];
          g = l[0];
          b = l[4 - k];
          break;  // falling blue
        case 2:
          r = l[4];
          g = l[k];
          b = l[0];
          break;  // rising green
        case 3:
          r = l[4 - k];
          g = l[4];
          b = l[0];
          break;  // falling red
        case 4:
          r = l[0];
          g = l[4];
          b = l[k];
          break;  // rising blue
        default:
          r = l[0];
          g = l[4 - k];
          b = l[4];
          break;  // falling green
      }
      p[n++] = Rgb6Entry{r, g, b};
    }
  }
  return p;
}

// US keyboard layout: the character of each scan code, plain and shifted.
constexpr char Plain[0x3A] = {0,   0x1B, '1', '2', '3', '4', '5', '6', '7', '8', '9',  '0', '-', '=',  8,
                              9,   'q',  'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',  '[', ']', 13,   0,
                              'a', 's',  'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z',
                              'x', 'c',  'v', 'b', 'n', 'm', ',', '.', '/', 0,   '*',  0,   ' '};
constexpr char Shifted[0x3A] = {0,   0x1B, '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,
                                0,   'Q',  'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,
                                'A', 'S',  'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z',
                                'X', 'C',  'V', 'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

}  // namespace

uint32_t TimeOfTicks(uint32_t ticks) {
  const uint64_t hundredths = (uint64_t{ticks} * 6553600 + PitHz / 2) / PitHz;
  return static_cast<uint32_t>(std::min<uint64_t>(hundredths, 24 * 360000 - 1));
}

uint32_t TicksOfTime(uint32_t hundredths) {
  const uint64_t ticks = (uint64_t{hundredths} * PitHz + 3276800) / 6553600;
  return static_cast<uint32_t>(std::min<uint64_t>(ticks, TicksPerDay - 1));
}

void Bios::PowerOn(Pc& pc) {
  pc.DefineRoutine(ReturnFromInterrupt, [](Pc&) {});
  pc.DefineRoutine(TimerEntry, [this](Pc& p) { TimerHandler(p); });
  pc.DefineRoutine(KeyboardEntry, [this](Pc& p) { KeyboardHandler(p); });
  pc.DefineRoutine(VideoEntry, [this](Pc& p) { VideoService(p); });
  pc.DefineRoutine(SystemEntry, [this](Pc& p) { SystemService(p); });
  pc.DefineRoutine(KeyboardServiceEntry, [this](Pc& p) { KeyboardService(p); });
  pc.DefineRoutine(TimeServiceEntry, [this](Pc& p) { TimeService(p); });
  pc.DefineRoutine(EquipmentEntry, [](Pc& p) { p.regs.ax = p.Read16(FarPtr{bda::Segment, bda::Equipment}); });
  pc.DefineRoutine(MemorySizeEntry, [](Pc& p) {
    p.regs.ax = p.Read16(FarPtr{bda::Segment, bda::MemorySize});
  });
  for (int v = 0; v < 256; ++v) pc.SetVector(static_cast<uint8_t>(v), ReturnFromInterrupt);
  pc.SetVector(0x08, TimerEntry);
  pc.SetVector(0x09, KeyboardEntry);
  pc.SetVector(0x10, VideoEntry);
  pc.SetVector(0x11, EquipmentEntry);
  pc.SetVector(0x12, MemorySizeEntry);
  pc.SetVector(0x15, SystemEntry);
  pc.SetVector(0x16, KeyboardServiceEntry);
  pc.SetVector(0x1A, TimeServiceEntry);

  // The timer as the power-on self test leaves it: channel 0 a square wave
  // at its slowest (control word 36h, count 0: 18.2 interrupts a second),
  // channel 1 the refresh every 18 clocks (54h, 12h), channel 2 the square
  // wave of the beep (B6h, 0533h) with its gate low.
  for (const auto& [control, count] :
       {std::pair<uint8_t, uint16_t>{0x36, 0x0000}, {0x54, 0x0012}, {0xB6, 0x0533}}) {
    const uint16_t port = static_cast<uint16_t>(Pit::Channel0 + (control >> 6));
    pc.Out(Pit::ControlPort, control);
    pc.Out(port, static_cast<uint8_t>(count));
    if ((control & Pit::AccessBits) == Pit::AccessBits) pc.Out(port, static_cast<uint8_t>(count >> 8));
  }

  const auto at = [](uint16_t offset) { return FarPtr{bda::Segment, offset}; };
  pc.Write16(at(bda::Equipment), EquipmentWord);
  pc.Write16(at(bda::MemorySize), ConventionalKiB);
  // The count of the day from the real-time clock.
  const uint32_t ticks = TicksOfTime(pc.config().clockHundredths % (24 * 360000));
  pc.Write16(at(bda::TimerTicks), static_cast<uint16_t>(ticks));
  pc.Write16(at(bda::TimerTicks + 2), static_cast<uint16_t>(ticks >> 16));
  pc.Write8(at(bda::MidnightFlag), 0);
  pc.Write16(at(bda::BufferStart), bda::BufferFirst);
  pc.Write16(at(bda::BufferEnd), bda::BufferFirst + 32);
  pc.Write16(at(bda::BufferHead), bda::BufferFirst);
  pc.Write16(at(bda::BufferTail), bda::BufferFirst);
  pc.Write16(at(bda::CrtcPort), 0x3D4);
  pc.Write8(at(bda::KeyboardFlags3), 0x10);  // an enhanced keyboard
  pc.Write8(at(bda::VideoInfo), 0x60);       // 256 KiB of display memory
  pc.Write8(at(bda::VideoSwitches), 0x09);   // a colour display
  pc.Write8(at(bda::VgaFlags), 0x11);        // a VGA, text modes of 400 lines
  // The video BIOS's ROM with its fonts; interrupt 1Fh points at the upper
  // 128 characters of the 8 x 8 font.
  const uint8_t header[3] = {0x55, 0xAA, VideoRomBlocks};
  pc.LoadRom(FarPtr{VideoRomSegment, 0}, header, 3);
  for (const RomFont* font : {&Font8x8Rom, &Font8x14Rom, &Font8x16Rom}) {
    pc.LoadRom(font->at, font->bytes, size_t(font->height) * 256);
  }
  const uint8_t none[2] = {0, 0};
  pc.LoadRom(Alternate9x14, none, 2);
  pc.LoadRom(Alternate9x16, none, 2);
  pc.SetVector(0x1F, Font8x8Rom.at + 128 * 8);
  SetMode(pc, 0x03);
}

void Bios::SetMode(Pc& pc, uint8_t request) {
  const uint8_t mode = request & 0x7F;
  const bool keepMemory = (request & 0x80) != 0;
  const ModeTable* table = FindMode(mode);
  // An EGA has neither the 640x480 nor the 256-colour mode.
  if (pc.config().adapter == AdapterKind::Ega && mode != 0x03) table = nullptr;
  if (table == nullptr) return;

  pc.Out(0x3C4, VgaSequencer::Reset);
  pc.Out(0x3C5, 0x01);  // synchronous reset: the display stops
  pc.Out(0x3C2, table->misc);
  for (int i = 0; i < 4; ++i) {
    pc.Out(0x3C4, static_cast<uint8_t>(i + 1));
    pc.Out(0x3C5, table->sequencer[i]);
  }
  // Registers 00h-07h take writes only while bit 7 of 11h is clear; the
  // table sets it again.
  pc.Out(0x3D4, VgaCrtc::VerticalRetraceEnd);
  pc.Out(0x3D5, table->crtc[VgaCrtc::VerticalRetraceEnd] & 0x7F);
  for (int i = 0; i < 25; ++i) {
    pc.Out(0x3D4, static_cast<uint8_t>(i));
    pc.Out(0x3D5, table->crtc[i]);
  }
  for (int i = 0; i < 9; ++i) {
    pc.Out(0x3CE, static_cast<uint8_t>(i));
    pc.Out(0x3CF, table->graphics[i]);
  }
  pc.In(0x3DA);  // the attribute flip-flop to index
  for (int i = 0; i < 21; ++i) {
    pc.Out(0x3C0, static_cast<uint8_t>(i));
    pc.Out(0x3C0, table->attribute[i]);
  }
  pc.Out(0x3C0, 0x20);  // palette to the display
  if (!keepMemory) pc.vga.memory.Clear();

  const auto at = [](uint16_t offset) { return FarPtr{bda::Segment, offset}; };
  // The default colours, unless 40:89 bit 3 says to keep the table; as
  // greys while grey summing is on (bit 1).
  const uint8_t flags = pc.Read8(at(bda::VgaFlags));
  pc.Out(0x3C6, 0xFF);
  if (!(flags & 0x08)) {
    pc.Out(0x3C8, 0);
    if (mode == 0x13) {
      for (const Rgb6Entry& e : DefaultPalette256()) {
        pc.Out(0x3C9, e.red);
        pc.Out(0x3C9, e.green);
        pc.Out(0x3C9, e.blue);
      }
    } else {
      for (int i = 0; i < 256; ++i) {
        const Rgb6Entry e = i < 64 ? EgaColour(i) : Rgb6Entry{};
        pc.Out(0x3C9, e.red);
        pc.Out(0x3C9, e.green);
        pc.Out(0x3C9, e.blue);
      }
    }
    if (flags & 0x02) SumToGreys(pc, 0, 256);
  }
  // The data area (the IBM PC/AT technical reference, BIOS listing, SET_MODE,
  // and the VGA BIOS's data area): the display bits of the equipment word
  // (80 columns, colour), the mode and its geometry, the cursors at the top
  // left and the cursor type 0607h, page 0, the CRT controller's port, and
  // for a CGA mode the CGA's mode and palette registers (29h and 30h for
  // mode 03h; the other modes have none and leave them).
  pc.Write16(at(bda::Equipment), static_cast<uint16_t>((pc.Read16(at(bda::Equipment)) & ~0x30) | 0x20));
  pc.Write8(at(bda::VideoMode), mode);
  pc.Write16(at(bda::ScreenColumns), table->columns);
  pc.Write16(at(bda::PageSize), table->pageSize);
  pc.Write16(at(bda::PageStart), 0);
  for (uint16_t page = 0; page < 8; ++page)
    pc.Write16(at(static_cast<uint16_t>(bda::CursorPositions + 2 * page)), 0);
  pc.Write16(at(bda::CursorType), 0x0607);
  pc.Write8(at(bda::ActivePage), 0);
  pc.Write16(at(bda::CrtcPort), 0x3D4);
  if (mode == 0x03) {
    pc.Write8(at(bda::ModeSelect), 0x29);
    pc.Write8(at(bda::PaletteSelect), 0x30);
  }
  pc.Write8(at(bda::ScreenRows), static_cast<uint8_t>(table->rows - 1));
  pc.Write16(at(bda::CharacterHeight), table->charHeight);
  const uint8_t info = pc.Read8(at(bda::VideoInfo));
  pc.Write8(at(bda::VideoInfo), static_cast<uint8_t>((info & 0x7F) | (keepMemory ? 0x80 : 0x00)));
  pc.Out(0x3C4, VgaSequencer::Reset);
  pc.Out(0x3C5, 0x03);  // the display runs again, from the top of a frame

  // Text: the 8 x 16 font in block 0 of plane 2, and the eight pages blank,
  // spaces in grey on black (attribute 07h). Graphics: the font that
  // characters are drawn from.
  if (mode == 0x03) {
    LoadFont(pc, Font8x16Rom.at, 256, 0, 0, 16);
    if (!keepMemory) {
      for (uint16_t cell = 0; cell < 0x4000; ++cell) pc.Write16(FarPtr{0xB800, uint16_t(2 * cell)}, 0x0720);
    }
  } else {
    pc.SetVector(0x43, mode == 0x13 ? Font8x8Rom.at : Font8x16Rom.at);
  }
}

void Bios::VideoService(Pc& pc) {
  Registers& r = pc.regs;
  const auto at = [](uint16_t offset) { return FarPtr{bda::Segment, offset}; };
  switch (r.ah()) {
    case 0x00: SetMode(pc, r.al()); break;
    case 0x02: SetCursor(pc, r.bh(), r.dh(), r.dl()); break;
    case 0x03:
      r.dx = pc.Read16(at(static_cast<uint16_t>(bda::CursorPositions + 2 * (r.bh() & 7))));
      r.cx = pc.Read16(at(bda::CursorType));
      break;
    case 0x05: SelectPage(pc, r.al()); break;
    case 0x06:
    case 0x07:
      Scroll(pc, pc.Read8(at(bda::ActivePage)), r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(),
             r.dl());
      break;
    case 0x08: r.ax = ReadCharacter(pc, r.bh() & 7); break;
    case 0x09:
    case 0x0A: WriteCharacters(pc, r.bh() & 7, r.al(), r.bl(), r.cx, r.ah() == 0x0A); break;
    case 0x0E: Teletype(pc, r.al(), r.bl()); break;
    case 0x11: FontService(pc); break;
    case 0x13: WriteString(pc); break;
    case 0x0C: WritePixel(pc, r.al(), r.cx, r.dx); break;
    case 0x0D: r.set_al(ReadPixel(pc, r.cx, r.dx)); break;
    case 0x0F:  // bit 7 of the mode: the last mode set kept memory
      r.set_al(static_cast<uint8_t>(pc.Read8(at(bda::VideoMode)) | (pc.Read8(at(bda::VideoInfo)) & 0x80)));
      r.set_ah(static_cast<uint8_t>(pc.Read16(at(bda::ScreenColumns))));
      r.set_bh(pc.Read8(at(bda::ActivePage)));
      break;
    case 0x10: PaletteService(pc); break;
    case 0x12:  // BL = 10h: the adapter's information; a BIOS without it leaves BL as it was
      if (pc.config().adapter == AdapterKind::Vga && (r.bl() == 0x31 || r.bl() == 0x33)) {
        // 31h: the default colours at a mode set (AL = 0) or not (1), 40:89
        // bit 3 set for not; 33h: grey summing on (AL = 0) or off (1), bit 1.
        const uint8_t bit = r.bl() == 0x31 ? 0x08 : 0x02;
        const uint8_t flags = pc.Read8(at(bda::VgaFlags));
        const bool on = r.bl() == 0x31 ? r.al() == 1 : r.al() == 0;
        pc.Write8(at(bda::VgaFlags), static_cast<uint8_t>(on ? (flags | bit) : (flags & ~bit)));
        r.set_al(0x12);
        break;
      }
      if (r.bl() == 0x10) {
        const uint8_t switches = pc.Read8(at(bda::VideoSwitches));
        r.set_bh(0x00);  // colour, ports 3Dxh
        r.set_bl(0x03);  // 256 KiB
        r.set_ch(static_cast<uint8_t>(switches >> 4));
        r.set_cl(switches & 0x0F);
      }
      break;
    case 0x1A:  // display combination: a VGA with a colour monitor
      if (pc.config().adapter != AdapterKind::Vga) break;
      if (r.al() == 0) {
        r.set_al(0x1A);
        r.bx = 0x0008;
      } else if (r.al() == 1) {
        r.set_al(0x1A);
      }
      break;
    default: break;
  }
}

// Interrupt 10h, AH = 10h. An EGA's BIOS has the functions that set the
// palette registers (00h-03h), none that read them, and no colour table.
void Bios::PaletteService(Pc& pc) {
  Registers& r = pc.regs;
  const FarPtr table{r.es, r.dx};
  auto tableAt = [&](int i) { return table + static_cast<uint16_t>(i); };
  switch (r.al()) {
    case 0x00: SetAttribute(pc, r.bl(), r.bh()); return;
    case 0x01: SetAttribute(pc, VgaAttribute::OverscanColor, r.bh()); return;
    case 0x02:  // the sixteen palette registers and the overscan, from ES:DX
      for (int i = 0; i < 16; ++i) SetAttribute(pc, static_cast<uint8_t>(i), pc.Read8(tableAt(i)));
      SetAttribute(pc, VgaAttribute::OverscanColor, pc.Read8(tableAt(16)));
      return;
    case 0x03: {  // BL = 1: bit 7 of the attribute blinks, 0: it selects intensity
      const uint8_t mode = GetAttribute(pc, VgaAttribute::ModeControl);
      SetAttribute(pc, VgaAttribute::ModeControl,
                   static_cast<uint8_t>(r.bl() ? (mode | 0x08) : (mode & ~0x08)));
      return;
    }
    default: break;
  }
  if (pc.config().adapter != AdapterKind::Vga) return;
  switch (r.al()) {
    case 0x07: r.set_bh(GetAttribute(pc, r.bl())); break;
    case 0x08: r.set_bh(GetAttribute(pc, VgaAttribute::OverscanColor)); break;
    case 0x09:
      for (int i = 0; i < 16; ++i) pc.Write8(tableAt(i), GetAttribute(pc, static_cast<uint8_t>(i)));
      pc.Write8(tableAt(16), GetAttribute(pc, VgaAttribute::OverscanColor));
      break;
    case 0x10:  // entry BX := red DH, green CH, blue CL (as a grey while grey summing is on)
      pc.Out(0x3C8, r.bl());
      pc.Out(0x3C9, r.dh());
      pc.Out(0x3C9, r.ch());
      pc.Out(0x3C9, r.cl());
      if (pc.Read8(FarPtr{bda::Segment, bda::VgaFlags}) & 0x02) SumToGreys(pc, r.bl(), 1);
      break;
    case 0x12:  // CX entries from BX, from ES:DX, three levels each
      pc.Out(0x3C8, r.bl());
      for (int i = 0; i < 3 * r.cx; ++i) pc.Out(0x3C9, pc.Read8(tableAt(i)));
      if (pc.Read8(FarPtr{bda::Segment, bda::VgaFlags}) & 0x02) SumToGreys(pc, r.bl(), r.cx);
      break;
    case 0x1B: SumToGreys(pc, r.bx, r.cx); break;  // CX entries from BX
    case 0x13: {  // BL = 0: BH the paging (0 four pages of 64, 1 sixteen of 16); BL = 1: BH the page
      const uint8_t mode = GetAttribute(pc, VgaAttribute::ModeControl);
      if (r.bl() == 0) {
        SetAttribute(pc, VgaAttribute::ModeControl,
                     static_cast<uint8_t>((r.bh() & 1) ? (mode | 0x80) : (mode & 0x7F)));
      } else if (r.bl() == 1) {
        const uint8_t page = r.bh();
        SetAttribute(pc, VgaAttribute::ColorSelect,
                     static_cast<uint8_t>((mode & 0x80) ? (page & 0x0F) : ((page & 0x03) << 2)));
      }
      break;
    }
    case 0x15: {
      pc.Out(0x3C7, r.bl());
      const uint8_t red = pc.In(0x3C9), green = pc.In(0x3C9), blue = pc.In(0x3C9);
      r.set_dh(red);
      r.set_ch(green);
      r.set_cl(blue);
      break;
    }
    case 0x17:
      pc.Out(0x3C7, r.bl());
      for (int i = 0; i < 3 * r.cx; ++i) pc.Write8(tableAt(i), pc.In(0x3C9));
      break;
    case 0x18: pc.Out(0x3C6, r.bl()); break;
    case 0x19: r.set_bl(pc.In(0x3C6)); break;
    case 0x1A: {  // BL the paging, BH the page
      const uint8_t mode = GetAttribute(pc, VgaAttribute::ModeControl);
      const uint8_t select = GetAttribute(pc, VgaAttribute::ColorSelect);
      const bool sixteen = (mode & 0x80) != 0;
      r.set_bl(sixteen ? 1 : 0);
      r.set_bh(static_cast<uint8_t>(sixteen ? (select & 0x0F) : ((select >> 2) & 0x03)));
      break;
    }
    default: break;
  }
}

// Interrupt 10h, AH = 0Ch: in mode 13h a byte; in mode 12h through
// Set/Reset and the bit mask, after a read that loads the latches, bit 7 of
// the colour choosing XOR. The graphics controller is left as the mode set
// left it.
void Bios::WritePixel(Pc& pc, uint8_t colour, uint16_t x, uint16_t y) {
  const uint8_t mode = pc.Read8(FarPtr{bda::Segment, bda::VideoMode});
  if (mode == 0x13) {
    pc.Write8(FarPtr{0xA000, static_cast<uint16_t>(y * 320 + x)}, colour);
    return;
  }
  const ModeTable* table = FindMode(mode);
  if (mode != 0x12 || table == nullptr) return;
  const FarPtr at{0xA000, static_cast<uint16_t>(y * 80 + x / 8)};
  pc.Out(0x3C4, VgaSequencer::MapMask);
  pc.Out(0x3C5, 0x0F);
  SetGraphics(pc, VgaGraphics::Mode, table->graphics[VgaGraphics::Mode]);
  SetGraphics(pc, VgaGraphics::SetReset, colour & 0x0F);
  SetGraphics(pc, VgaGraphics::EnableSetReset, 0x0F);
  SetGraphics(pc, VgaGraphics::DataRotate, (colour & 0x80) ? 0x18 : 0x00);
  SetGraphics(pc, VgaGraphics::BitMask, static_cast<uint8_t>(0x80 >> (x & 7)));
  pc.Read8(at);
  pc.Write8(at, 0xFF);
  for (uint8_t index :
       {VgaGraphics::SetReset, VgaGraphics::EnableSetReset, VgaGraphics::DataRotate, VgaGraphics::BitMask}) {
    SetGraphics(pc, index, table->graphics[index]);
  }
}

// Interrupt 10h, AH = 0Dh: the colour of a pixel, in mode 12h gathered from
// the four planes through the read map.
uint8_t Bios::ReadPixel(Pc& pc, uint16_t x, uint16_t y) {
  const uint8_t mode = pc.Read8(FarPtr{bda::Segment, bda::VideoMode});
  if (mode == 0x13) return pc.Read8(FarPtr{0xA000, static_cast<uint16_t>(y * 320 + x)});
  const ModeTable* table = FindMode(mode);
  if (mode != 0x12 || table == nullptr) return 0;
  const FarPtr at{0xA000, static_cast<uint16_t>(y * 80 + x / 8)};
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  SetGraphics(pc, VgaGraphics::Mode, table->graphics[VgaGraphics::Mode]);
  uint8_t colour = 0;
  for (int plane = 0; plane < 4; ++plane) {
    SetGraphics(pc, VgaGraphics::ReadMapSelect, static_cast<uint8_t>(plane));
    if (pc.Read8(at) & bit) colour |= static_cast<uint8_t>(1 << plane);
  }
  SetGraphics(pc, VgaGraphics::ReadMapSelect, table->graphics[VgaGraphics::ReadMapSelect]);
  return colour;
}

// Vector 8: one more tick, a new day at 1800B0h ticks, the program's own
// tick routine (interrupt 1Ch), then the end of interrupt (the IBM PC/AT
// technical reference, BIOS listing, the timer interrupt).
void Bios::TimerHandler(Pc& pc) {
  const FarPtr low{bda::Segment, bda::TimerTicks}, high{bda::Segment, bda::TimerTicks + 2};
  uint32_t ticks = (uint32_t{pc.Read16(high)} << 16 | pc.Read16(low)) + 1;
  if (ticks >= TicksPerDay) {
    ticks = 0;
    pc.Write8(FarPtr{bda::Segment, bda::MidnightFlag}, 1);
  }
  pc.Write16(low, static_cast<uint16_t>(ticks));
  pc.Write16(high, static_cast<uint16_t>(ticks >> 16));
  Registers user = pc.regs;
  pc.Intr(0x1C, user);
  pc.Out(0x20, 0x20);
}

// Interrupt 1Ah: AH = 00h reads the tick count into CX:DX, with AL the
// midnight flag, which the read clears; AH = 01h sets the count from CX:DX.
// The real-time clock's functions are not there: the carry flag says so.
void Bios::TimeService(Pc& pc) {
  Registers& r = pc.regs;
  const FarPtr low{bda::Segment, bda::TimerTicks}, high{bda::Segment, bda::TimerTicks + 2};
  const FarPtr midnight{bda::Segment, bda::MidnightFlag};
  switch (r.ah()) {
    case 0x00:
      r.cx = pc.Read16(high);
      r.dx = pc.Read16(low);
      r.set_al(pc.Read8(midnight));
      pc.Write8(midnight, 0);
      break;
    case 0x01:
      pc.Write16(high, r.cx);
      pc.Write16(low, r.dx);
      pc.Write8(midnight, 0);
      break;
    default: r.set_carry(true); break;
  }
}

void Bios::QueueKey(Pc& pc, uint16_t word) {
  const auto at = [](uint16_t offset) { return FarPtr{bda::Segment, offset}; };
  const uint16_t tail = pc.Read16(at(bda::BufferTail));
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= pc.Read16(at(bda::BufferEnd))) next = pc.Read16(at(bda::BufferStart));
  if (next == pc.Read16(at(bda::BufferHead))) return;  // full: the key is lost
  pc.Write16(at(tail), word);
  pc.Write16(at(bda::BufferTail), next);
}

void Bios::KeyboardHandler(Pc& pc) {
  const auto at = [](uint16_t offset) { return FarPtr{bda::Segment, offset}; };
  const uint8_t scan = pc.In(0x60);
  uint8_t flags1 = pc.Read8(at(bda::KeyboardFlags1));
  uint8_t flags2 = pc.Read8(at(bda::KeyboardFlags2));
  const bool release = (scan & 0x80) != 0;
  const uint8_t code = scan & 0x7F;
  const bool extended = extendedPrefix_;
  extendedPrefix_ = false;

  if (scan == Keyboard::Acknowledge) {
    pc.Write8(at(bda::KeyboardFlags4), static_cast<uint8_t>(pc.Read8(at(bda::KeyboardFlags4)) | 0x10));
  } else if (scan == 0xE0 || scan == 0xE1) {
    extendedPrefix_ = true;
  } else {
    auto shiftBit = [&](uint8_t bit, uint8_t bit2) {
      if (release) {
        flags1 = static_cast<uint8_t>(flags1 & ~bit);
        flags2 = static_cast<uint8_t>(flags2 & ~bit2);
      } else {
        flags1 = static_cast<uint8_t>(flags1 | bit);
        flags2 = static_cast<uint8_t>(flags2 | bit2);
      }
    };
    auto toggle = [&](uint8_t state, uint8_t held) {
      if (release) {
        flags2 = static_cast<uint8_t>(flags2 & ~held);
      } else if (!(flags2 & held)) {
        flags1 = static_cast<uint8_t>(flags1 ^ state);
        flags2 = static_cast<uint8_t>(flags2 | held);
      }
    };
    const bool ctrl = (flags1 & 0x04) != 0;
    const bool alt = (flags1 & 0x08) != 0;
    const bool shift = (flags1 & 0x03) != 0;
    switch (code) {
      case 0x2A: shiftBit(0x02, 0); break;
      case 0x36: shiftBit(0x01, 0); break;
      case 0x1D: shiftBit(0x04, extended ? 0 : 0x01); break;
      case 0x38: shiftBit(0x08, extended ? 0 : 0x02); break;
      case 0x3A: toggle(0x40, 0x40); break;
      case 0x45: toggle(0x20, 0x20); break;
      case 0x46:
        if (ctrl && !release) {  // Ctrl+Break
          pc.Write8(at(bda::BreakFlag), 0x80);
          QueueKey(pc, 0x0000);
          pc.Call(pc.Vector(0x1B));
        } else {
          toggle(0x10, 0x10);
        }
        break;
      default:
        if (release) break;
        if (code == 0x53 && ctrl && alt) {  // Ctrl+Alt+Del restarts the machine
          pc.Write16(at(bda::ResetFlag), 0x1234);
          rebootRequested_ = true;
          break;
        }
        if (code < sizeof(Plain)) {
          char c = shift ? Shifted[code] : Plain[code];
          if ((flags1 & 0x40) && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
          else if ((flags1 & 0x40) && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
          if (ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = static_cast<char>((c & 0x1F));
          if (alt) c = 0;
          QueueKey(pc, static_cast<uint16_t>((code << 8) | static_cast<uint8_t>(c)));
        } else {
          QueueKey(pc, static_cast<uint16_t>(code << 8));  // function and cursor keys
        }
        break;
    }
    pc.Write8(at(bda::KeyboardFlags1), flags1);
    pc.Write8(at(bda::KeyboardFlags2), flags2);
  }
  pc.Out(0x20, 0x20);
}

void Bios::SystemService(Pc& pc) {
  Registers& r = pc.regs;
  if (r.ah() == 0x86) {  // wait CX:DX microseconds
    const uint64_t micros = (uint64_t{r.cx} << 16) | r.dx;
    // The wait runs with interrupts enabled; the caller's flag comes back
    // with the return from the interrupt.
    pc.Sti();
    pc.AdvanceBy((micros * TicksPerSecond + 500000) / 1000000);
    r.set_carry(false);
    return;
  }
  r.set_ah(0x86);
  r.set_carry(true);
}

void Bios::KeyboardService(Pc& pc) {
  Registers& r = pc.regs;
  const auto at = [](uint16_t offset) { return FarPtr{bda::Segment, offset}; };
  const uint16_t head = pc.Read16(at(bda::BufferHead));
  const bool empty = head == pc.Read16(at(bda::BufferTail));
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      if (empty) {
        r.ax = 0;  // nothing will come: the program does not wait for the user
        break;
      }
      r.ax = pc.Read16(at(head));
      {
        uint16_t next = static_cast<uint16_t>(head + 2);
        if (next >= pc.Read16(at(bda::BufferEnd))) next = pc.Read16(at(bda::BufferStart));
        pc.Write16(at(bda::BufferHead), next);
      }
      break;
    case 0x01:
    case 0x11:
      if (empty) {
        r.flags |= ZeroFlag;
      } else {
        r.flags = static_cast<uint16_t>(r.flags & ~ZeroFlag);
        r.ax = pc.Read16(at(head));
      }
      break;
    case 0x02: r.set_al(pc.Read8(at(bda::KeyboardFlags1))); break;
    default: break;
  }
}

}  // namespace zenoflux
