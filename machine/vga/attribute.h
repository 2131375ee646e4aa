// VGA attribute controller: port 3C0h (index and data, alternating, the
// flip-flop set to index by a read of 3DAh) and 3C1h (data read). Its sixteen
// palette registers turn a pixel's four plane bits into a colour-table index.
#pragma once

#include <array>
#include <cstdint>

#include "machine/vga/register_file.h"

namespace zenoflux {

struct VgaAttribute {
  // 00h-0Fh: the palette, six bits each.
  static constexpr uint8_t ModeControl = 0x10;  // bit 0 graphics, bit 6 8-bit colour, bit 7 P5-4 select
  static constexpr uint8_t OverscanColor = 0x11;
  static constexpr uint8_t ColorPlaneEnable = 0x12;  // bits 0-3: the planes a pixel takes its bits from
  static constexpr uint8_t HorizontalPanning = 0x13;
  static constexpr uint8_t ColorSelect = 0x14;  // bits 0-1 P5-4, bits 2-3 P7-6

  // The border and the panning are not emulated.
  static constexpr RegisterInfo Palette{"palette", effect::Picture};
  static constexpr std::array<RegisterInfo, 21> Map{{
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      Palette,
      {"mode control", effect::Picture},
      {"overscan colour", effect::None},
      {"colour plane enable", effect::Picture},
      {"horizontal pixel panning", effect::None},
      {"colour select", effect::Picture},
  }};

  uint8_t index = 0;  // bits 0-4 the register, bit 5 palette address source (1 = display on)
  bool expectData = false;
  std::array<uint8_t, 21> reg{};

  // Bit fields.
  static constexpr uint8_t IndexBits = 0x1F;       // the index: the register
  static constexpr uint8_t PaletteOn = 0x20;       // the index: the palette goes to the display
  static constexpr uint8_t GraphicsBit = 0x01;     // mode control
  static constexpr uint8_t EightBitColour = 0x40;  // mode control: two nibbles make a pixel
  static constexpr uint8_t P54Select = 0x80;       // mode control: colour select gives bits 5-4
  static constexpr uint8_t P54Bits = 0x03;         // colour select
  static constexpr uint8_t P76Bits = 0x0C;         // colour select

  bool eightBitColour() const { return (reg[ModeControl] & EightBitColour) != 0; }
  bool graphics() const { return (reg[ModeControl] & GraphicsBit) != 0; }

  // The colour-table index for a four-bit pixel value.
  uint8_t ColourIndex(uint8_t pixel) const {
    const uint8_t p = reg[pixel & reg[ColorPlaneEnable] & 0x0F];
    const uint8_t select = reg[ColorSelect];
    const uint8_t low = (reg[ModeControl] & P54Select)
                            ? static_cast<uint8_t>((p & 0x0F) | ((select & P54Bits) << 4))
                            : static_cast<uint8_t>(p & 0x3F);
    return static_cast<uint8_t>(low | ((select & P76Bits) << 4));
  }

  // (Stored only when it changes: a polling loop resets it at every read.)
  void ResetFlipFlop() {
    if (expectData) expectData = false;
  }
  // An index, then a register's value: its effects when it changed.
  uint8_t Write(uint8_t v) {
    expectData = !expectData;
    if (expectData) {
      index = v;
      return effect::None;
    }
    const uint8_t i = index & IndexBits;
    if (i >= reg.size() || reg[i] == v) return effect::None;
    reg[i] = v;
    return Map[i].effects;
  }
  uint8_t ReadIndex() const { return index; }
  uint8_t ReadData() const { return (index & IndexBits) < reg.size() ? reg[index & IndexBits] : 0xFF; }
};

}  // namespace zenoflux
