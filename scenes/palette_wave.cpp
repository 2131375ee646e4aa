// The picture with palette waves: a caption in bevelled block letters, each
// face coloured by the direction it faces, is copied to the screen once
// while its colours are black. From then on only colour entries 1..27 change:
// the caption fades in in green, a red light rises and circles around the
// letters so that the faces turned toward it glow orange, and after two full
// turns the green and then the red fade out while the light keeps circling.
#include <cmath>
#include <numbers>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr int LastEntry = 27;  // the picture uses entries 0 and 2..27

}  // namespace

void FillWaveSineTable(WaveTable& WaveSineTable) {
  for (int i = 0; i < 256; ++i) WaveSineTable[size_t(i)] = std::sin(i * std::numbers::pi / 128.0);
}

void ComputeChannelRow(ChannelRow& row, uint8_t phase, uint8_t spread, double gain,
                       const WaveTable& WaveSineTable) {
  row[1] = static_cast<uint8_t>(63 - spread);
  // The faces right, up-right, ..., down-right: one sine period at eight
  // points 45 degrees apart; a level is stored in its low 8 bits.
  uint8_t p = phase;
  for (int k = 2; k <= 9; ++k) {
    const double level = (static_cast<double>(spread) * WaveSineTable[p] + 32.0) * gain;
    row[size_t(k)] = static_cast<uint8_t>(static_cast<int>(std::round(level)));
    p = static_cast<uint8_t>(p + 32);
  }
  const auto mean = [&row](int a, int b) {
    return static_cast<uint8_t>((row[size_t(a)] + row[size_t(b)]) / 2);
  };
  // Seams between neighbouring directions.
  for (int k = 10; k <= 16; ++k) row[size_t(k)] = mean(k - 7, k - 8);
  row[17] = mean(2, 9);
  // Seams between faces a quarter or a half turn apart.
  row[18] = mean(2, 4);
  row[19] = mean(4, 6);
  row[20] = mean(6, 8);
  row[21] = mean(2, 8);
  row[22] = mean(3, 7);
  row[23] = mean(5, 9);
  // Beside the slanted faces, at half their brightness.
  row[24] = static_cast<uint8_t>(row[3] / 2);
  row[25] = static_cast<uint8_t>(row[5] / 2);
  row[26] = static_cast<uint8_t>(row[7] / 2);
  row[27] = static_cast<uint8_t>(row[9] / 2);
}

void PaletteWaveScene(Runtime& rt, FarPtr& picture) {
  for (int i = 0; i <= LastEntry; ++i) SetColor(rt, static_cast<uint8_t>(i), 0, 0, 0);
  CopyBuffer(rt, picture.segment, VideoMemory);
  WaveTable WaveSineTable;
  FillWaveSineTable(WaveSineTable);

  uint8_t RedPhase = 72;
  const uint8_t RedSpread = 31;
  double RedGain = 0.0;
  const uint8_t GreenPhase = 120;
  const uint8_t GreenSpread = 5;
  double GreenGain = 0.0;
  ChannelRow RedRow{}, GreenRow{};

  // The rest of a frame, after the stage's own changes: both rows before the
  // retrace, the 27 entries right after it.
  const auto frame = [&] {
    ComputeChannelRow(RedRow, RedPhase, RedSpread, RedGain, WaveSineTable);
    ComputeChannelRow(GreenRow, GreenPhase, GreenSpread, GreenGain, WaveSineTable);
    WaitRetrace(rt);
    for (int k = 1; k <= LastEntry; ++k) {
      SetColor(rt, static_cast<uint8_t>(k), RedRow[size_t(k)], GreenRow[size_t(k)], 0);
    }
  };

  // The caption fades in in greens.
  for (int f = 1; f <= 100; ++f) {
    GreenGain += 0.01;
    frame();
  }
  // The red light rises and starts to circle.
  for (int f = 1; f <= 100; ++f) {
    RedGain += 0.01;
    ++RedPhase;
    frame();
  }
  // Two full turns at full strength.
  for (int f = 1; f <= 512; ++f) {
    ++RedPhase;
    frame();
  }
  // The green fades out; the letters turn to reds.
  for (int f = 1; f <= 500; ++f) {
    GreenGain -= 0.002;
    ++RedPhase;
    frame();
  }
  // The red fades out too, down to black.
  for (int f = 1; f <= 500; ++f) {
    ++RedPhase;
    RedGain -= 0.002;
    frame();
  }
}

}  // namespace zenoflux
