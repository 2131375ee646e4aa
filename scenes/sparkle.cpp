// Sparkles over the star sky: the sky comes back whole with its horizon glow
// switched off, and after a pause 50 of its brightest stars fly along stored
// paths into a small figure while every other star fades; then the figure
// fades too. A sparkle is one pixel, moved by erasing its previous position
// and drawing the next; nothing under it is restored.
#include <array>
#include <cstdint>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr int PathCount = 50;
constexpr int StepCount = 100;
constexpr uint16_t PathTableSize = PathCount * StepCount * 2;  // 10000 bytes
constexpr uint8_t SparkleColour = 254;
constexpr uint8_t FirstStarColour = 240;  // StarLevels entry i drives 239 + i
constexpr int StarLevelCount = 14;
constexpr uint8_t FirstGlowColour = 222;
constexpr uint8_t LastGlowColour = 227;
constexpr int PauseFrames = 100;

// The scene's own copy of the path table: path p, step s (both from 0) is
// entry StepCount * p + s, a screen offset.
using PathCopy = std::array<uint16_t, PathCount * StepCount>;

void CopyPaths(Runtime& rt, const FarPtr& paths, PathCopy& copy) {
  for (uint16_t i = 0; i < PathTableSize / 2; ++i) {
    copy[i] = rt.pc.Read16(FarPtr{paths.segment, static_cast<uint16_t>(paths.offset + 2 * i)});
  }
}

// Sends the star colours 240..253 from the levels.
void LoadStarLevels(Runtime& rt, const std::array<uint8_t, StarLevelCount + 1>& StarLevels) {
  for (int i = 1; i <= StarLevelCount; ++i) {
    const uint8_t l = StarLevels[size_t(i)];
    SetColor(rt, static_cast<uint8_t>(FirstStarColour - 1 + i), l, l, l);
  }
}

}  // namespace

void SparkleScene(Runtime& rt, FarPtr& picture, FarPtr& paths) {
  // StarLevels[i], i = 1..14: the grey of colour 239 + i.
  std::array<uint8_t, StarLevelCount + 1> StarLevels{};
  for (int i = 1; i <= 15; ++i) {
    const uint8_t g = static_cast<uint8_t>(4 * i);
    SetColor(rt, static_cast<uint8_t>(FirstStarColour - 1 + i), g, g, g);
    if (i <= StarLevelCount) StarLevels[size_t(i)] = g;
  }
  for (int c = FirstGlowColour; c <= LastGlowColour; ++c) SetColor(rt, static_cast<uint8_t>(c), 0, 0, 0);
  PathCopy path;
  CopyPaths(rt, paths, path);
  CopyBuffer(rt, picture.segment, VideoMemory);

  for (int f = 1; f <= PauseFrames; ++f) WaitRetrace(rt);

  // Step k of every path, k = 1 being its star.
  for (int k = 1; k <= StepCount; ++k) {
    for (int i = 1; i <= StarLevelCount; ++i) {
      if (StarLevels[size_t(i)] > 0) --StarLevels[size_t(i)];
    }
    WaitRetrace(rt);
    for (int p = 0; p < PathCount; ++p) {
      const size_t at = size_t(p) * StepCount + size_t(k - 1);
      if (k > 1) PutByte(rt, path[at - 1], 0);
      PutByte(rt, path[at], SparkleColour);
    }
    LoadStarLevels(rt, StarLevels);
  }

  // A later path may have erased a point that an earlier one had just drawn:
  // every end point is set once more.
  for (int p = 0; p < PathCount; ++p) PutByte(rt, path[size_t(p) * StepCount + StepCount - 1], SparkleColour);

  for (int v = 63; v >= 0; --v) {
    WaitRetrace(rt);
    const uint8_t l = static_cast<uint8_t>(v);
    SetColor(rt, SparkleColour, l, l, l);
  }
}

}  // namespace zenoflux
