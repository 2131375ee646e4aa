// The opening captions: two skip-coded pictures of grey lettering, drawn while
// their colours are black and faded in and out through colours 1 to 11.
#include <cmath>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

#include "data/opening_captions.inc"

// The escape code of a caption stream: the next byte is a count of pixels to
// leave as they are.
constexpr uint8_t SkipCode = 0x64;
constexpr uint16_t CaptionBandStart = 22400;  // row 70
constexpr uint16_t CaptionBandSize = 12800;   // rows 70 to 109

// The grey of colour k (1..11) at fade level l (0..44): l * k / 11, rounded.
uint8_t FadeGrey(int level, int k) {
  return static_cast<uint8_t>(std::lround(static_cast<double>(level * k) / 11.0));
}

void SetFadeColours(Runtime& rt, int level) {
  for (int k = 1; k <= 10; ++k) {
    const uint8_t g = FadeGrey(level, k);
    SetColor(rt, static_cast<uint8_t>(k), g, g, g);
  }
}

void SetBrightest(Runtime& rt, int level) {
  const uint8_t l = static_cast<uint8_t>(level);
  SetColor(rt, 11, l, l, l);
}

}  // namespace

void DrawSkipCoded(Runtime& rt, const uint8_t* stream, uint16_t limit, uint16_t start) {
  uint16_t position = start;
  uint16_t consumed = 0;
  while (consumed < limit) {
    const uint8_t code = stream[consumed];
    consumed = static_cast<uint16_t>(consumed + 1);
    position = static_cast<uint16_t>(position + 1);
    if (code == SkipCode) {
      const uint8_t n = stream[consumed];
      consumed = static_cast<uint16_t>(consumed + 1);
      position = static_cast<uint16_t>(position + n - 1);
    } else {
      rt.pc.Write8(FarPtr{VideoMemory, static_cast<uint16_t>(CaptionBandStart + position)}, code);
    }
  }
}

void DrawCaption(Runtime& rt, bool first) {
  if (first) {
    DrawSkipCoded(rt, FirstCaptionStream, FirstCaptionLimit, FirstCaptionStart);
  } else {
    DrawSkipCoded(rt, SecondCaptionStream, SecondCaptionLimit, SecondCaptionStart);
  }
}

void OpeningCaptionsScene(Runtime& rt) {
  WaitRetrace(rt);
  FillVideo(rt, 0, 64000, 0);
  WaitRetrace(rt);
  for (uint8_t k = 1; k <= 11; ++k) SetColor(rt, k, 0, 0, 0);
  DrawCaption(rt, true);

  // The first caption: all eleven colours change in the same frame.
  for (int l = 1; l <= 44; ++l) {
    WaitRetrace(rt);
    SetFadeColours(rt, l);
    SetBrightest(rt, l);
    WaitRetrace(rt);
  }
  WaitRetrace(rt);
  for (int l = 44; l >= 0; --l) {
    WaitRetrace(rt);
    SetFadeColours(rt, l);
    SetBrightest(rt, l);
    WaitRetrace(rt);
  }

  WaitRetrace(rt);
  FillVideo(rt, CaptionBandStart, CaptionBandSize, 0);
  WaitRetrace(rt);
  DrawCaption(rt, false);

  // The second caption: colour 11 follows the others one frame late.
  for (int l = 1; l <= 44; ++l) {
    WaitRetrace(rt);
    SetFadeColours(rt, l);
    WaitRetrace(rt);
    SetBrightest(rt, l);
  }
  WaitRetrace(rt);
  for (int l = 44; l >= 0; --l) {
    WaitRetrace(rt);
    SetFadeColours(rt, l);
    WaitRetrace(rt);
    SetBrightest(rt, l);
  }
}

}  // namespace zenoflux
