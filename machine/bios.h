// The BIOS: video services (interrupt 10h: set and read the mode, the
// cursor, the active page, scrolling, characters and strings in text and
// graphics modes, write and read a pixel, the attribute palette and the
// colour table with grey summing, the fonts, the adapter information and
// display combination), the timer's interrupt handler
// (vector 8) that counts the ticks of the day, the keyboard interrupt handler
// (vector 9) that fills the BIOS keyboard buffer, the equipment and memory
// size (interrupts 11h and 12h), the wait service (interrupt 15h, function
// 86h), keyboard read (interrupt 16h), the tick count (interrupt 1Ah) and the
// data area at 0040:0000. It reaches the adapter and the timer through their
// ports and memory.
#pragma once

#include <cstdint>

#include "machine/types.h"

namespace zenoflux {

class Pc;

// Addresses in the BIOS data area (segment 0040h).
namespace bda {
inline constexpr uint16_t Segment = 0x0040;
inline constexpr uint16_t Equipment = 0x10;
inline constexpr uint16_t MemorySize = 0x13;      // KiB of conventional memory
inline constexpr uint16_t KeyboardFlags1 = 0x17;  // bit 5 Num Lock, 6 Caps, 4 Scroll, 0-3 shifts
inline constexpr uint16_t KeyboardFlags2 = 0x18;
inline constexpr uint16_t BufferHead = 0x1A;
inline constexpr uint16_t BufferTail = 0x1C;
inline constexpr uint16_t BufferFirst = 0x1E;
inline constexpr uint16_t VideoMode = 0x49;
inline constexpr uint16_t ScreenColumns = 0x4A;
inline constexpr uint16_t PageSize = 0x4C;
inline constexpr uint16_t PageStart = 0x4E;
inline constexpr uint16_t CursorPositions = 0x50;  // eight words, one per page
inline constexpr uint16_t CursorType = 0x60;       // a word: end line, then start line
inline constexpr uint16_t ActivePage = 0x62;
inline constexpr uint16_t CrtcPort = 0x63;
inline constexpr uint16_t ModeSelect = 0x65;  // the CGA's mode control register, as last set
inline constexpr uint16_t PaletteSelect = 0x66;
inline constexpr uint16_t TimerTicks = 0x6C;  // a double word: ticks since midnight
inline constexpr uint16_t MidnightFlag = 0x70;
inline constexpr uint16_t BreakFlag = 0x71;
inline constexpr uint16_t ResetFlag = 0x72;
inline constexpr uint16_t BufferStart = 0x80;
inline constexpr uint16_t BufferEnd = 0x82;
inline constexpr uint16_t ScreenRows = 0x84;       // rows less one
inline constexpr uint16_t CharacterHeight = 0x85;  // scan lines per character, a word
inline constexpr uint16_t VideoInfo = 0x87;        // bit 7: the last mode set kept memory
inline constexpr uint16_t VideoSwitches = 0x88;
inline constexpr uint16_t VgaFlags =
    0x89;  // bit 0 VGA active, 1 grey summing, 3 no default palette, 4 400 lines
inline constexpr uint16_t KeyboardFlags3 = 0x96;
inline constexpr uint16_t KeyboardFlags4 = 0x97;  // bit 4: acknowledge received
}  // namespace bda

// The BIOS counts the day in ticks of the timer's channel 0 at its slowest,
// 65536 clocks of 1.193182 MHz (18.2 a second), and starts a new day when
// the count reaches 1800B0h (the IBM PC/AT technical reference, BIOS
// listing, the timer interrupt). DOS keeps its time of day from that count.
inline constexpr uint32_t TicksPerDay = 0x1800B0;
// The hundredth of a second after midnight nearest tick count `ticks` (a
// tick is 6553600 / 1193182 hundredths, about 5.5), and the tick count
// nearest a time of day: a time set reads back as set.
uint32_t TimeOfTicks(uint32_t ticks);
uint32_t TicksOfTime(uint32_t hundredths);

class Bios {
 public:
  // Fills the vector table and the data area, and sets text mode 03h.
  void PowerOn(Pc& pc);

  void VideoService(Pc& pc);     // interrupt 10h
  void TimerHandler(Pc& pc);     // vector 8, IRQ 0
  void KeyboardHandler(Pc& pc);  // vector 9, IRQ 1
  void SystemService(Pc& pc);    // interrupt 15h
  void KeyboardService(Pc& pc);  // interrupt 16h
  void TimeService(Pc& pc);      // interrupt 1Ah

  bool rebootRequested() const { return rebootRequested_; }

 private:
  void SetMode(Pc& pc, uint8_t mode);
  void WritePixel(Pc& pc, uint8_t colour, uint16_t x, uint16_t y);
  uint8_t ReadPixel(Pc& pc, uint16_t x, uint16_t y);
  void PaletteService(Pc& pc);  // interrupt 10h, AH = 10h
  void QueueKey(Pc& pc, uint16_t word);

  // Text (bios_text.cpp): interrupt 10h, AH = 02h, 03h, 05h-0Ah, 0Eh, 13h.
  void SetCursor(Pc& pc, uint8_t page, uint8_t row, uint8_t column);
  void SelectPage(Pc& pc, uint8_t page);
  void Scroll(Pc& pc, uint8_t page, bool up, uint8_t lines, uint8_t fill, uint8_t top, uint8_t left,
              uint8_t bottom, uint8_t right);
  void WriteCharacters(Pc& pc, uint8_t page, uint8_t code, uint8_t attribute, uint16_t count,
                       bool keepAttribute);
  uint16_t ReadCharacter(Pc& pc, uint8_t page);
  void Teletype(Pc& pc, uint8_t code, uint8_t colour);
  void WriteString(Pc& pc);
  // One character at a place, and the cursor moved on past it (a control
  // character does what teletype output does with it).
  void Put(Pc& pc, uint8_t page, uint8_t code, uint8_t attribute, bool keepAttribute, uint8_t& row,
           uint8_t& column);
  // One character, whatever its code, at a place of the page (in a text
  // mode into its cell, the attribute too unless kept; in a graphics mode
  // drawn in the attribute's colour), and the place moved past it: the next
  // column, or the next row's first at the end of a row.
  void WriteCell(Pc& pc, uint8_t page, uint8_t code, uint8_t attribute, bool keepAttribute, uint8_t& row,
                 uint8_t& column);
  void DrawGlyph(Pc& pc, uint8_t row, uint8_t column, uint8_t code, uint8_t colour);
  // Fonts: interrupt 10h, AH = 11h; and the text mode's font at a mode set.
  void FontService(Pc& pc);
  void LoadFont(Pc& pc, FarPtr table, uint16_t count, uint16_t first, uint8_t block, uint8_t height);
  void FitRowsToFont(Pc& pc, uint8_t height);
  // Grey summing: the colour-table entries as greys, 30 % red, 59 % green
  // and 11 % blue.
  void SumToGreys(Pc& pc, uint16_t first, uint16_t count);

  bool rebootRequested_ = false;
  bool extendedPrefix_ = false;
};

}  // namespace zenoflux
