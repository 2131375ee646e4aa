// VGA graphics controller: ports 3CEh (index) and 3CFh (data). It sits between
// the CPU and the four planes: every CPU write passes through Set/Reset, the
// data rotator, the logical function and the Bit Mask, combined with the
// latches that the last CPU read loaded; a read gives one plane's byte or a
// colour comparison of all four.
#pragma once

#include <array>
#include <cstdint>

#include "machine/vga/register_file.h"

namespace zenoflux {

// A four-bit plane selection widened to a lane mask (bit p -> byte p all
// ones), for each of the sixteen selections.
inline constexpr std::array<uint32_t, 16> PlaneLaneMasks = [] {
  std::array<uint32_t, 16> masks{};
  for (uint32_t planes = 0; planes < 16; ++planes) {
    for (int p = 0; p < 4; ++p) {
      if (planes & (1u << p)) masks[planes] |= 0xFFu << (8 * p);
    }
  }
  return masks;
}();
inline uint32_t PlaneLanes(uint8_t planes) { return PlaneLaneMasks[planes & 0x0F]; }

struct VgaGraphics : RegisterFile<9> {
  static constexpr uint8_t SetReset = 0x00;        // bits 0-3: a colour for all planes
  static constexpr uint8_t EnableSetReset = 0x01;  // bits 0-3: the planes that take Set/Reset
  static constexpr uint8_t ColorCompare = 0x02;    // bits 0-3: the colour read mode 1 looks for
  static constexpr uint8_t DataRotate = 0x03;      // bits 0-2 rotate count, bits 3-4 logical function
  static constexpr uint8_t ReadMapSelect = 0x04;   // bits 0-1: the plane read mode 0 reads
  static constexpr uint8_t Mode = 0x05;            // bits 0-1 write mode, bit 3 read mode
  static constexpr uint8_t Miscellaneous = 0x06;   // bit 0 graphics, bits 2-3 memory map
  static constexpr uint8_t ColorDontCare = 0x07;   // bits 0-3: the planes read mode 1 compares
  static constexpr uint8_t BitMask = 0x08;         // the bits a write takes from the data, not the latches

  static constexpr std::array<RegisterInfo, 9> Map{{
      {"set/reset", effect::Access},
      {"enable set/reset", effect::Access},
      {"colour compare", effect::None},
      {"data rotate", effect::Access},
      {"read map select", effect::None},
      {"graphics mode", effect::Access | effect::Addressing},
      {"miscellaneous", effect::Access | effect::Picture | effect::Addressing},
      {"colour don't care", effect::None},
      {"bit mask", effect::Access},
  }};

  // Bit fields.
  static constexpr uint8_t PlaneBits = 0x0F;      // set/reset, enable set/reset, colour compare, don't care
  static constexpr uint8_t RotateCount = 0x07;    // data rotate
  static constexpr uint8_t FunctionBits = 0x18;   // data rotate: 0 none, 1 AND, 2 OR, 3 XOR with the latches
  static constexpr uint8_t ReadPlane = 0x03;      // read map select
  static constexpr uint8_t WriteModeBits = 0x03;  // graphics mode
  static constexpr uint8_t ReadModeBit = 0x08;    // graphics mode
  static constexpr uint8_t OddEvenReads = 0x10;   // graphics mode: address bit 0 picks the plane a read reads
  static constexpr uint8_t GraphicsBit = 0x01;    // miscellaneous: graphics, not text
  static constexpr uint8_t ChainOddEven = 0x02;   // miscellaneous: address bit 0 leaves the plane address
  static constexpr uint8_t MapBits = 0x0C;        // miscellaneous: A0000h 128K, A0000h, B0000h, B8000h

  uint8_t writeMode() const { return reg[Mode] & WriteModeBits; }
  uint8_t readMode() const { return (reg[Mode] & ReadModeBit) ? 1 : 0; }
  uint8_t memoryMap() const { return (reg[Miscellaneous] & MapBits) >> 2; }
  bool graphics() const { return (reg[Miscellaneous] & GraphicsBit) != 0; }
  bool oddEvenReads() const { return (reg[Mode] & OddEvenReads) != 0; }
  bool chainOddEven() const { return (reg[Miscellaneous] & ChainOddEven) != 0; }
  // Whether a write stores the CPU's byte as it is in every plane it reaches.
  bool plainWrites() const {
    return writeMode() == 0 && (reg[EnableSetReset] & PlaneBits) == 0 &&
           (reg[DataRotate] & (RotateCount | FunctionBits)) == 0 && reg[BitMask] == 0xFF;
  }

  uint8_t WriteData(uint8_t v) { return Store(v, Map); }

  // The four plane bytes a CPU write of `data` produces, packed plane 0 in the
  // low byte, given the latches (packed the same way).
  uint32_t WriteValue(uint8_t data, uint32_t latches) const;
  // The byte a CPU read returns, given the four plane bytes at the address.
  uint8_t ReadValue(uint32_t planes) const;
};

}  // namespace zenoflux
