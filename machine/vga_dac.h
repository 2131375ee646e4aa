// VGA colour table (DAC): ports 3C6h (pixel mask), 3C7h (read index),
// 3C8h (write index) and 3C9h (data). 256 entries of three 6-bit levels; the
// index steps on after every third data access.
#pragma once

#include <array>
#include <cstdint>

namespace zenoflux {

struct Rgb6Entry {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(Rgb6Entry, Rgb6Entry) = default;
};

struct VgaDac {
  std::array<Rgb6Entry, 256> entry{};
  uint8_t pixelMask = 0xFF;
  uint8_t writeIndex = 0;
  uint8_t readIndex = 0;
  uint8_t writeStep = 0;  // 0 red, 1 green, 2 blue
  uint8_t readStep = 0;
  std::array<uint8_t, 3> pending{};
  bool lastWasRead = false;  // 3C7h bits 0-1 report the direction of the last index write

  void SetWriteIndex(uint8_t v) {
    writeIndex = v;
    writeStep = 0;
    lastWasRead = false;
  }
  void SetReadIndex(uint8_t v) {
    readIndex = v;
    readStep = 0;
    lastWasRead = true;
  }
  // A colour takes effect when its third level is written.
  void WriteData(uint8_t v) {
    pending[writeStep] = v & 0x3F;
    if (++writeStep == 3) {
      entry[writeIndex] = Rgb6Entry{pending[0], pending[1], pending[2]};
      writeStep = 0;
      ++writeIndex;
    }
  }
  uint8_t ReadData() {
    const Rgb6Entry& e = entry[readIndex];
    const uint8_t v = readStep == 0 ? e.red : readStep == 1 ? e.green : e.blue;
    if (++readStep == 3) {
      readStep = 0;
      ++readIndex;
    }
    return v;
  }
  uint8_t ReadState() const { return lastWasRead ? 0x03 : 0x00; }
};

}  // namespace zenoflux
