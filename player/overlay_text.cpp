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

Overlay OverlayOf(uint64_t frame, bool paused) {
  const int scene = SceneOfFrame(frame);
  Overlay o;
  o.title = std::to_string(scene + 1) + " \xc2\xb7 " + SceneTable[size_t(scene)].name;
  o.detail = "frame " + std::to_string(frame) + " \xc2\xb7 " + ShowTimeText(ShowTimeOfFrame(frame));
  if (paused) o.detail += " \xc2\xb7 paused";
  return o;
}

}  // namespace zenoflux
