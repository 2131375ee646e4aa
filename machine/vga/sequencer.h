// VGA sequencer: ports 3C4h (index) and 3C5h (data). It holds the display in
// reset or lets it run, makes the character clock, and decides which planes a
// CPU write reaches and how CPU addresses map to the planes.
#pragma once

#include <array>
#include <cstdint>

#include "machine/vga/register_file.h"

namespace zenoflux {

struct VgaSequencer : RegisterFile<5> {
  static constexpr uint8_t Reset = 0x00;         // bits 0-1: both set, the display runs
  static constexpr uint8_t ClockingMode = 0x01;  // bit 0: 8-dot characters (else 9), bit 3: half dot clock
  static constexpr uint8_t MapMask = 0x02;       // bits 0-3: the planes a CPU write reaches
  static constexpr uint8_t CharacterMap = 0x03;  // the text fonts (text is not shown)
  static constexpr uint8_t MemoryMode = 0x04;    // bit 2: odd/even off, bit 3: chain 4

  static constexpr std::array<RegisterInfo, 5> Map{{
      {"reset", effect::Reset | effect::Timing},
      {"clocking mode", effect::Timing | effect::Picture},
      {"map mask", effect::Access},
      {"character map select", effect::None},
      {"memory mode", effect::Access | effect::Addressing},
  }};

  // Bit fields.
  static constexpr uint8_t ResetBits = 0x03;     // reset: both set, the display runs
  static constexpr uint8_t EightDots = 0x01;     // clocking mode
  static constexpr uint8_t HalfDotClock = 0x08;  // clocking mode
  static constexpr uint8_t PlaneBits = 0x0F;     // map mask
  static constexpr uint8_t OddEvenOff = 0x04;    // memory mode
  static constexpr uint8_t Chain4 = 0x08;        // memory mode

  VgaSequencer() { reg[Reset] = ResetBits; }

  bool running() const { return (reg[Reset] & ResetBits) == ResetBits; }
  uint8_t mapMask() const { return reg[MapMask] & PlaneBits; }
  bool chain4() const { return (reg[MemoryMode] & Chain4) != 0; }
  bool oddEven() const { return (reg[MemoryMode] & OddEvenOff) == 0; }
  int dotsPerCharacter() const { return (reg[ClockingMode] & EightDots) ? 8 : 9; }
  // Dot clocks one character takes: its dots, twice over at half the dot clock.
  int clocksPerCharacter() const { return dotsPerCharacter() * ((reg[ClockingMode] & HalfDotClock) ? 2 : 1); }

  uint8_t WriteData(uint8_t v) { return Store(v, Map); }
};

}  // namespace zenoflux
