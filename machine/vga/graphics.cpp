#include "machine/vga/graphics.h"

namespace zenoflux {

namespace {

// A byte repeated in all four plane lanes.
constexpr uint32_t Spread(uint8_t v) { return v * 0x01010101u; }

}  // namespace

uint32_t VgaGraphics::WriteValue(uint8_t data, uint32_t latches) const {
  const uint8_t rotate = reg[DataRotate] & RotateCount;
  const uint8_t function = (reg[DataRotate] & FunctionBits) >> 3;
  const uint8_t rotated = static_cast<uint8_t>((data >> rotate) | (data << (8 - rotate)));
  uint32_t value = 0;
  uint32_t mask = Spread(reg[BitMask]);
  switch (writeMode()) {
    case 0: {
      const uint32_t setReset = PlaneLanes(reg[SetReset]);
      const uint32_t enable = PlaneLanes(reg[EnableSetReset]);
      value = (Spread(rotated) & ~enable) | (setReset & enable);
      break;
    }
    case 1:  // the latches go to the planes unchanged
      return latches;
    case 2:  // the data's low four bits are the colour
      value = PlaneLanes(data);
      break;
    case 3:  // Set/Reset is the colour, the rotated data ANDs the bit mask
      value = PlaneLanes(reg[SetReset]);
      mask &= Spread(rotated);
      break;
  }
  if (writeMode() != 1) {
    switch (function) {
      case 1: value &= latches; break;
      case 2: value |= latches; break;
      case 3: value ^= latches; break;
      default: break;
    }
  }
  return (value & mask) | (latches & ~mask);
}

uint8_t VgaGraphics::ReadValue(uint32_t planes) const {
  if (readMode() == 0) {
    return static_cast<uint8_t>(planes >> (8 * (reg[ReadMapSelect] & ReadPlane)));
  }
  // Read mode 1: a bit is set where the pixel's colour matches Color Compare
  // in every plane that Color Don't Care selects.
  uint8_t result = 0xFF;
  for (int p = 0; p < 4; ++p) {
    if ((reg[ColorDontCare] >> p) & 1) {
      const uint8_t plane = static_cast<uint8_t>(planes >> (8 * p));
      const uint8_t want = ((reg[ColorCompare] >> p) & 1) ? 0xFF : 0x00;
      result &= static_cast<uint8_t>(~(plane ^ want));
    }
  }
  return result;
}

}  // namespace zenoflux
