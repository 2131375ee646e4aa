// The wobbling strip: a 29-pixel strip of upright letters scrolls up through a
// 160-row window, one row a frame, each window row shifted sideways by a sine
// wave that travels down the window. Letters fade in over the bottom four rows
// and out over the top four by adding to the strip bytes' colour group.
#include <cmath>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr uint16_t StripWidth = 29;
constexpr uint16_t WindowStart = 6542;  // row 20, column 142 of VideoMemory
constexpr uint16_t ScreenWidth = 320;
constexpr int Passes = 13;
constexpr uint8_t GroupStep = 16;  // one brightness group

// The darkening band: the last byte of the strip row that has just left the
// window and window rows 1 to 4, from ScrollOffset + 28 on.
constexpr uint16_t DarkeningFirst = 28;
constexpr uint16_t DarkeningLast = 144;
// The brightening band: bytes 1 to 28 of window row 156, window rows 157 to
// 159 and byte 0 of window row 160, from ScrollOffset + 4524 (29 * 156) + 1.
constexpr uint16_t BrighteningBase = 4524;
constexpr uint16_t BrighteningLast = 116;

// Adds `delta` (modulo 256) to the strip byte at `offset`.
void AddToStrip(Runtime& rt, FarPtr strip, uint16_t offset, uint8_t delta) {
  const FarPtr at = strip + offset;
  rt.pc.Write8(at, static_cast<uint8_t>(rt.pc.Read8(at) + delta));
}

// The five cyan groups of sixteen levels in entries 0 to 79.
void SetStripColours(Runtime& rt) {
  for (uint8_t v = 0; v <= 15; ++v) {
    SetColor(rt, v, 0, static_cast<uint8_t>(4 * v), static_cast<uint8_t>(4 * v));
    SetColor(rt, static_cast<uint8_t>(v + 16), 0, static_cast<uint8_t>(3 * v), static_cast<uint8_t>(3 * v));
    SetColor(rt, static_cast<uint8_t>(v + 32), 0, static_cast<uint8_t>(2 * v), static_cast<uint8_t>(2 * v));
    SetColor(rt, static_cast<uint8_t>(v + 48), 0, v, v);
    SetColor(rt, static_cast<uint8_t>(v + 64), 0, static_cast<uint8_t>(v / 2), static_cast<uint8_t>(v / 2));
  }
}

// Copies one strip row of 29 bytes to VideoMemory at `destination`.
void CopyStripRow(Runtime& rt, FarPtr source, uint16_t destination) {
  CopyToVideo(rt, source, destination, StripWidth);
}

}  // namespace

void FillWobbleTable(WobbleOffsets& table) {
  for (int i = 1; i <= WobbleRows; ++i) {
    double phase = i * (Pi / 40.0);
    const double amplitude = std::cos((i + 80) * Pi / 80.0) * 6.0 + 6.0;
    for (int j = 1; j <= WobbleSteps; ++j) {
      table[i - 1][j - 1] = static_cast<int8_t>(std::lround(std::sin(phase) * amplitude));
      phase = phase - Pi / 40.0;
    }
  }
}

void WobblingStripScene(Runtime& rt, FarPtr& strip) {
  WobbleOffsets WobbleTable;
  FillWobbleTable(WobbleTable);

  FillVideo(rt, 0, 64000, 0);
  SetStripColours(rt);

  uint16_t ScrollOffset = 0;
  for (int pass = 1; pass <= Passes; ++pass) {
    for (int j = 1; j <= WobbleSteps; ++j) {
      ScrollOffset = static_cast<uint16_t>(ScrollOffset + StripWidth);
      for (uint16_t k = DarkeningFirst; k <= DarkeningLast; ++k) {
        AddToStrip(rt, strip, static_cast<uint16_t>(ScrollOffset + k), GroupStep);
      }
      for (uint16_t k = 1; k <= BrighteningLast; ++k) {
        AddToStrip(rt, strip, static_cast<uint16_t>(ScrollOffset + BrighteningBase + k),
                   static_cast<uint8_t>(256 - GroupStep));
      }
      WaitRetrace(rt);
      for (uint16_t i = 1; i <= WobbleRows; ++i) {
        // The offset is sign-extended: -12 places the row 12 pixels left.
        const int16_t shift = WobbleTable[i - 1][j - 1];
        const uint16_t destination = static_cast<uint16_t>(ScreenWidth * i + WindowStart + shift);
        CopyStripRow(rt, strip + static_cast<uint16_t>(ScrollOffset + StripWidth * i), destination);
      }
    }
  }
}

}  // namespace zenoflux
