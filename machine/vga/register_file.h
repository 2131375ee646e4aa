// The adapter's registers are bytes in small files, each picked by an index
// port and read or written through a data port. Each file has a map from
// index to register: its name and what writing it changes besides itself,
// which the adapter then carries out (vga.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zenoflux {

// What a register write can change besides the register.
namespace effect {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Picture = 1 << 0;     // the picture the adapter sends out
inline constexpr uint8_t Access = 1 << 1;      // the way CPU reads and writes reach the planes
inline constexpr uint8_t Timing = 1 << 2;      // the beam's timing, from the next frame cycle on
inline constexpr uint8_t Reset = 1 << 3;       // the display stopped or started (sequencer reset)
inline constexpr uint8_t Latch = 1 << 4;       // the retrace interrupt latch may be held clear
inline constexpr uint8_t Addressing = 1 << 5;  // how CPU addresses become planes and plane offsets
}  // namespace effect

struct RegisterInfo {
  const char* name;
  uint8_t effects;
};

// A file of N registers: an index past the last reads FFh and takes no
// writes.
template <size_t N>
struct RegisterFile {
  uint8_t index = 0;
  std::array<uint8_t, N> reg{};

  void WriteIndex(uint8_t v) { index = v; }
  uint8_t ReadIndex() const { return index; }
  uint8_t ReadData() const { return index < N ? reg[index] : 0xFF; }

 protected:
  // Stores `v` in the register the index picks: the register's effects when
  // its value changed, else none.
  uint8_t Store(uint8_t v, const std::array<RegisterInfo, N>& map) {
    if (index >= N || reg[index] == v) return effect::None;
    reg[index] = v;
    return map[index].effects;
  }
};

}  // namespace zenoflux
