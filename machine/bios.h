// The BIOS: video services (interrupt 10h: set and read the mode, write and
// read a pixel, the attribute palette and the colour table, the adapter
// information and display combination), the keyboard interrupt handler
// (vector 9) that fills the BIOS keyboard buffer, the wait service
// (interrupt 15h, function 86h), keyboard read (interrupt 16h) and the data
// area at 0040:0000. It reaches the adapter through its ports and memory.
#pragma once

#include <cstdint>

namespace zenoflux {

class Pc;

// Addresses in the BIOS data area (segment 0040h).
namespace bda {
inline constexpr uint16_t Segment = 0x0040;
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
inline constexpr uint16_t ActivePage = 0x62;
inline constexpr uint16_t CrtcPort = 0x63;
inline constexpr uint16_t TimerTicks = 0x6C;
inline constexpr uint16_t BreakFlag = 0x71;
inline constexpr uint16_t ResetFlag = 0x72;
inline constexpr uint16_t BufferStart = 0x80;
inline constexpr uint16_t BufferEnd = 0x82;
inline constexpr uint16_t ScreenRows = 0x84;       // rows less one
inline constexpr uint16_t CharacterHeight = 0x85;  // scan lines per character, a word
inline constexpr uint16_t VideoInfo = 0x87;        // bit 7: the last mode set kept memory
inline constexpr uint16_t VideoSwitches = 0x88;
inline constexpr uint16_t KeyboardFlags3 = 0x96;
inline constexpr uint16_t KeyboardFlags4 = 0x97;  // bit 4: acknowledge received
}  // namespace bda

class Bios {
 public:
  // Fills the vector table and the data area, and sets text mode 03h.
  void PowerOn(Pc& pc);

  void VideoService(Pc& pc);     // interrupt 10h
  void KeyboardHandler(Pc& pc);  // vector 9, IRQ 1
  void SystemService(Pc& pc);    // interrupt 15h
  void KeyboardService(Pc& pc);  // interrupt 16h

  bool rebootRequested() const { return rebootRequested_; }

 private:
  void SetMode(Pc& pc, uint8_t mode);
  void WritePixel(Pc& pc, uint8_t colour, uint16_t x, uint16_t y);
  uint8_t ReadPixel(Pc& pc, uint16_t x, uint16_t y);
  void PaletteService(Pc& pc);  // interrupt 10h, AH = 10h
  void QueueKey(Pc& pc, uint16_t word);

  bool rebootRequested_ = false;
  bool extendedPrefix_ = false;
};

}  // namespace zenoflux
