// The logo reveal: a golden glow runs along the logo's numbered outline, then
// the filled logo burns out of a white flash through two rotating flame ramps,
// and at the end ramp A burns out to white and ramp B to black. Everything
// moves in the colour table; the pictures are drawn once.
#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

#include "data/fire_palette.inc"
#include "data/logo.inc"

// The escape code of the outline stream: the count byte n that follows
// leaves n + 1 pixels as they are.
constexpr uint8_t OutlineSkip = 0xFF;
constexpr uint16_t LogoStart = 25620;  // row 80, column 20
constexpr uint16_t LogoBandSize = 13071;

constexpr int EntryCount = 32;
constexpr int RampSize = 15;
constexpr int RampA = 1;   // entries 1..15
constexpr int RampB = 16;  // entries 16..30
constexpr int ShownEntries = 30;

uint8_t& Level(FlamePalette& p, int entry, int component) { return p[size_t(3 * (entry - 1) + component)]; }

// Sends entries first..last of a working palette to the colours of the same
// numbers.
void SendEntries(Runtime& rt, const FlamePalette& p, int first, int last) {
  for (int i = first; i <= last; ++i) {
    const size_t b = size_t(3 * (i - 1));
    SetColor(rt, static_cast<uint8_t>(i), p[b], p[b + 1], p[b + 2]);
  }
}

void SetFireEntry(Runtime& rt, int colour, int entry) {
  const size_t b = size_t(3 * (entry - 1));
  SetColor(rt, static_cast<uint8_t>(colour), FirePalette[b], FirePalette[b + 1], FirePalette[b + 2]);
}

void CopyFireEntry(FlamePalette& to, int toEntry, int fireEntry) {
  for (int c = 0; c < 3; ++c) Level(to, toEntry, c) = FirePalette[size_t(3 * (fireEntry - 1) + c)];
}

// The target of the fire: each ramp rises and falls, ramp A from orange to
// bright orange, ramp B from bright orange to pale yellow; entries 31 and 32
// are the fire palette's last two.
FlamePalette TargetRamps() {
  FlamePalette t{};
  for (int i = 1; i <= 8; ++i) CopyFireEntry(t, i, i + 2);
  for (int i = 9; i <= 15; ++i) CopyFireEntry(t, i, 18 - i);
  for (int i = 16; i <= 23; ++i) CopyFireEntry(t, i, i - 7);
  for (int i = 24; i <= 30; ++i) CopyFireEntry(t, i, 39 - i);
  CopyFireEntry(t, 31, 31);
  CopyFireEntry(t, 32, 32);
  return t;
}

}  // namespace

void RotateFlameRamps(FlamePalette& palette) {
  for (const int first : {RampA, RampB}) {
    const int last = first + RampSize - 1;
    for (int c = 0; c < 3; ++c) {
      const uint8_t carried = Level(palette, last, c);
      for (int i = last; i > first; --i) Level(palette, i, c) = Level(palette, i - 1, c);
      Level(palette, first, c) = carried;
    }
  }
}

void DrawLogoOutline(Runtime& rt, const uint8_t* stream, uint16_t limit) {
  uint16_t position = LogoStart;
  uint16_t consumed = 0;
  while (consumed < limit) {
    const uint8_t code = stream[consumed];
    consumed = static_cast<uint16_t>(consumed + 1);
    if (code == OutlineSkip) {
      const uint8_t n = stream[consumed];
      consumed = static_cast<uint16_t>(consumed + 1);
      position = static_cast<uint16_t>(position + n + 1);
    } else {
      rt.pc.Write8(FarPtr{VideoMemory, position}, code);
      position = static_cast<uint16_t>(position + 1);
    }
  }
}

void LogoRevealScene(Runtime& rt) {
  FillVideo(rt, 0, 64000, 0);
  for (int c = 0; c <= 255; ++c) SetColor(rt, static_cast<uint8_t>(c), 0, 0, 0);
  DrawLogoOutline(rt, LogoOutline, LogoOutlineSize);

  // Slide-in: the fire palette's tail enters at colour 1 and pushes in
  // until colours 1..32 hold the whole gradient.
  FlamePalette W{};
  for (int k = 1; k <= EntryCount; ++k) {
    for (int i = 1; i <= k; ++i) CopyFireEntry(W, i, EntryCount - k + i);
    WaitRetrace(rt);
    SendEntries(rt, W, 1, EntryCount);
  }

  // Sweep: the gradient climbs one colour a frame along the numbered
  // outline; every colour it leaves keeps entry 1, black.
  for (int k = 1; k <= 175; ++k) {
    WaitRetrace(rt);
    for (int i = 1; i <= EntryCount; ++i) SetFireEntry(rt, k + i, i);
  }

  // The filled logo goes in while its colours are black.
  for (uint16_t i = 0; i < LogoBandSize; ++i)
    rt.pc.Write8(FarPtr{VideoMemory, static_cast<uint16_t>(LogoStart + i)}, LogoBand[i]);
  FlamePalette T = TargetRamps();

  // The white flash.
  uint8_t F = 63;
  W.fill(63);
  WaitRetrace(rt);
  for (int c = 1; c <= EntryCount; ++c) SetColor(rt, static_cast<uint8_t>(c), 63, 63, 63);
  SetColor(rt, 0, 63, 63, 63);

  // Fire-in: W and T turn together, and W sinks one level a frame towards T
  // while the background sinks to black.
  for (int k = 1; k <= 63; ++k) {
    RotateFlameRamps(W);
    RotateFlameRamps(T);
    if (F > 0) F = static_cast<uint8_t>(F - 1);
    for (size_t b = 0; b < W.size(); ++b) {
      if (T[b] < W[b]) W[b] = static_cast<uint8_t>(W[b] - 1);
    }
    WaitRetrace(rt);
    WaitRetrace(rt);
    SetColor(rt, 0, F, F, F);
    SendEntries(rt, W, 1, ShownEntries);
  }

  // Fire: only the turning of the ramps.
  for (int k = 1; k <= 128; ++k) {
    RotateFlameRamps(W);
    WaitRetrace(rt);
    WaitRetrace(rt);
    SendEntries(rt, W, 1, ShownEntries);
  }

  // Fire-out: ramp A climbs to white, ramp B sinks to black.
  for (int k = 1; k <= 63; ++k) {
    RotateFlameRamps(W);
    for (size_t b = 0; b < size_t(3 * RampSize); ++b) {
      if (W[b] < 63) W[b] = static_cast<uint8_t>(W[b] + 1);
    }
    for (size_t b = size_t(3 * RampSize); b < size_t(3 * ShownEntries); ++b) {
      if (W[b] > 0) W[b] = static_cast<uint8_t>(W[b] - 1);
    }
    WaitRetrace(rt);
    WaitRetrace(rt);
    SendEntries(rt, W, 1, ShownEntries);
  }
}

}  // namespace zenoflux
