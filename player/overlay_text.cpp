/*
 * Turns a frame number into the overlay's texts and its place on the seek bar, and a place back
 * into a frame. The place functions fit the 0 to 1 fractions to a padded track. Texts are UTF-8,
 * so WrapWords leaves measuring to the caller instead of counting bytes.
 */
#include "player/overlay_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player/scene_table.h"

namespace zenoflux {

std::string ShowTimeText(double seconds) {
  const double s = std::max(0.0, seconds);
  // Hundredths, rounded once, so that 59.999 s reads 1:00.00.
  const auto hundredths = static_cast<unsigned long long>(s * 100.0 + 0.5);
  // 61.5 s is 6150 hundredths, which reads 1:01.50.
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

double SeekBarFraction(uint64_t frame) {
  // Clamping before the subtraction keeps frame 0 from wrapping to a huge number.
  const uint64_t k = std::clamp<uint64_t>(frame, 1, LastShowFrame);
  return double(k - 1) / double(LastShowFrame - 1);
}

uint64_t SeekBarFrame(double fraction) {
  const double f = std::clamp(fraction, 0.0, 1.0);
  return 1 + uint64_t(f * double(LastShowFrame - 1) + 0.5);
}

int SeekBarPlace(uint64_t frame, int width, int pad) {
  // Counts the gaps between places: width 100 and pad 2 give 95, so the track runs from place 2 to
  // 97.
  const int steps = width - 2 * pad - 1;
  if (steps <= 0) return pad;
  return pad + int(std::lround(SeekBarFraction(frame) * steps));
}

uint64_t SeekBarFrameAt(int place, int width, int pad) {
  const int steps = width - 2 * pad - 1;
  // With no track to divide by, each place stands for frame 1.
  if (steps <= 0) return 1;
  return SeekBarFrame(double(place - pad) / double(steps));
}

std::string SpeedText(int speed) {
  switch (speed) {
    case 1: return "\xc2\xbc\xc3\x97";
    case 2: return "\xc2\xbd\xc3\x97";
    case 8: return "2\xc3\x97";
    // Takes in 4, real time, and any unlisted speed.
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

std::vector<std::string> WrapWords(const std::string& text, int width,
                                   const std::function<int(const std::string&)>& measure) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    // A second space in a row yields an empty word, which adds a space inside a line and nothing
    // at the start of one.
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    const std::string longer = line.empty() ? word : line + " " + word;
    // A line's first word is taken unmeasured, so a word that is too wide cannot push out an empty
    // line.
    if (!line.empty() && measure(longer) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    i = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace zenoflux
