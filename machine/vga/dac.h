// VGA colour table (DAC): ports 3C6h (pixel mask), 3C7h (read address in,
// state out), 3C8h (write address, and the address out) and 3C9h (data). 256
// entries of three 6-bit levels. There is one address register: setting it
// for reading fetches that entry into the holding register and steps the
// address on, as does every third read; writes collect three levels in the
// holding register, store them at the address and step it on.
#pragma once

#include <array>
#include <cstdint>

#include "machine/vga/register_file.h"

namespace zenoflux {

struct Rgb6Entry {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(Rgb6Entry, Rgb6Entry) = default;
};

struct VgaDac {
  std::array<Rgb6Entry, 256> entry{};
  uint8_t pixelMask = 0xFF;  // ANDs every colour-table index the attribute controller sends
  uint8_t address = 0;
  uint8_t step = 0;  // 0 red, 1 green, 2 blue
  std::array<uint8_t, 3> holding{};
  bool reading = false;  // 3C7h bits 0-1 report the direction the address was last set for

  uint8_t WritePixelMask(uint8_t v) {
    if (pixelMask == v) return effect::None;
    pixelMask = v;
    return effect::Picture;
  }
  void SetWriteAddress(uint8_t v) {
    address = v;
    step = 0;
    reading = false;
  }
  void SetReadAddress(uint8_t v) {
    address = v;
    step = 0;
    reading = true;
    Fetch();
  }
  // A colour takes effect when its third level is written.
  uint8_t WriteData(uint8_t v) {
    holding[step] = v & 0x3F;
    if (++step < 3) return effect::None;
    step = 0;
    const Rgb6Entry colour{holding[0], holding[1], holding[2]};
    Rgb6Entry& e = entry[address++];
    if (e == colour) return effect::None;
    e = colour;
    return effect::Picture;
  }
  uint8_t ReadData() {
    const uint8_t v = holding[step];
    if (++step == 3) {
      step = 0;
      Fetch();
    }
    return v;
  }
  uint8_t ReadState() const { return reading ? 0x03 : 0x00; }

 private:
  void Fetch() {
    const Rgb6Entry& e = entry[address++];
    holding = {e.red, e.green, e.blue};
  }
};

}  // namespace zenoflux
