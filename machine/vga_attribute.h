// VGA attribute controller: port 3C0h (index and data, alternating, the
// flip-flop reset by a read of 3DAh) and 3C1h (data read). Its sixteen palette
// registers turn a pixel's four plane bits into a colour-table index.
#pragma once

#include <array>
#include <cstdint>

namespace zenoflux {

struct VgaAttribute {
  // Register indices (0..15 are the palette).
  static constexpr uint8_t ModeControl = 0x10;  // bit 0 graphics, bit 6 8-bit colour, bit 7 P5-4
  static constexpr uint8_t OverscanColor = 0x11;
  static constexpr uint8_t ColorPlaneEnable = 0x12;
  static constexpr uint8_t HorizontalPanning = 0x13;
  static constexpr uint8_t ColorSelect = 0x14;

  uint8_t index = 0;  // bit 5: palette address source (1 = display on)
  bool expectData = false;
  std::array<uint8_t, 21> reg{};

  bool eightBitColour() const { return (reg[ModeControl] & 0x40) != 0; }
  bool graphics() const { return (reg[ModeControl] & 0x01) != 0; }

  // The colour-table index for a four-bit pixel value.
  uint8_t ColourIndex(uint8_t pixel) const {
    const uint8_t p = reg[pixel & reg[ColorPlaneEnable] & 0x0F];
    const uint8_t select = reg[ColorSelect];
    const uint8_t low = (reg[ModeControl] & 0x80) ? static_cast<uint8_t>((p & 0x0F) | ((select & 0x03) << 4))
                                                  : static_cast<uint8_t>(p & 0x3F);
    return static_cast<uint8_t>(low | ((select & 0x0C) << 4));
  }

  // (Stored only when it changes: a polling loop resets it at every read.)
  void ResetFlipFlop() {
    if (expectData) expectData = false;
  }
  void Write(uint8_t v) {
    if (!expectData) {
      index = v;
    } else if ((index & 0x1F) < reg.size()) {
      reg[index & 0x1F] = v;
    }
    expectData = !expectData;
  }
  uint8_t ReadIndex() const { return index; }
  uint8_t ReadData() const { return (index & 0x1F) < reg.size() ? reg[index & 0x1F] : 0xFF; }
};

}  // namespace zenoflux
