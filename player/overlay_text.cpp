#include "player/overlay_text.h"

#include <algorithm>
#include <cstdio>

#include "player/scene_table.h"

namespace zenoflux {

std::string ShowTimeText(double seconds) {
  const double s = std::max(0.0, seconds);
  // Hundredths, rounded once, so that 59.999 s reads 1:00.00.
  const auto hundredths = static_cast<unsigned long long>(s * 100.0 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

std::string SpeedText(int speed) {
  switch (speed) {
    case 1: return "\xc2\xbc\xc3\x97";
    case 2: return "\xc2\xbd\xc3\x97";
    case 8: return "2\xc3\x97";
    default: return "1\xc3\x97";
  }
}

Overlay OverlayOf(uint64_t frame, bool paused, int speed) {
  const int scene = SceneOfFrame(frame);
  Overlay o;
  o.title = std::to_string(scene + 1) + " \xc2\xb7 " + SceneTable[size_t(scene)].name;
  o.detail = "frame " + std::to_string(frame) + " \xc2\xb7 " + ShowTimeText(ShowTimeOfFrame(frame));
  if (paused) o.detail += " \xc2\xb7 paused";
  if (speed != 4) o.detail += " \xc2\xb7 " + SpeedText(speed);
  return o;
}

}  // namespace zenoflux
