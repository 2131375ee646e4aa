// VGA sequencer: ports 3C4h (index) and 3C5h (data).
#pragma once

#include <array>
#include <cstdint>

namespace zenoflux {

struct VgaSequencer {
  // Register indices.
  static constexpr uint8_t Reset = 0x00;
  static constexpr uint8_t ClockingMode = 0x01;  // bit 0: 8-dot characters, bit 3: half dot clock
  static constexpr uint8_t MapMask = 0x02;       // bits 0-3: planes a CPU write reaches
  static constexpr uint8_t CharacterMap = 0x03;
  static constexpr uint8_t MemoryMode = 0x04;  // bit 2: odd/even off, bit 3: chain 4

  uint8_t index = 0;
  std::array<uint8_t, 5> reg{};

  uint8_t mapMask() const { return reg[MapMask] & 0x0F; }
  bool chain4() const { return (reg[MemoryMode] & 0x08) != 0; }
  int dotsPerCharacter() const { return (reg[ClockingMode] & 0x01) ? 8 : 9; }
  // Dot clocks one character takes: its dots, twice over at half the dot clock.
  int clocksPerCharacter() const { return dotsPerCharacter() * ((reg[ClockingMode] & 0x08) ? 2 : 1); }

  void WriteIndex(uint8_t v) { index = v; }
  void WriteData(uint8_t v) {
    if (index < reg.size()) reg[index] = v;
  }
  uint8_t ReadIndex() const { return index; }
  uint8_t ReadData() const { return index < reg.size() ? reg[index] : 0xFF; }
};

}  // namespace zenoflux
