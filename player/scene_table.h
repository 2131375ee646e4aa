// The show's twelve scenes as a viewer finds them: where each begins, its
// name, and the time in the show at which a frame appears. Shared by the
// front-ends (the window, the terminal and the web page) for their scene jumps,
// seeks and overlays; the show itself counts only frames.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "machine/frame.h"

namespace zenoflux {

// A stage of a scene: its frames in a row and a short name.
struct StageEntry {
  uint32_t frames;
  const char* name;
};

// Each scene's stages in order, as its code counts its waits for the retrace.
inline constexpr StageEntry CaptionStages[] = {{2, "black"},        {88, "caption in"}, {1, "hold"},
                                               {90, "caption out"}, {2, "clear"},       {88, "word in"},
                                               {1, "hold"},         {90, "word out"}};
inline constexpr StageEntry LogoStages[] = {{32, "slide-in"}, {175, "glow sweep"}, {1, "white flash"},
                                            {126, "fire-in"}, {256, "fire"},       {126, "fire-out"}};
inline constexpr StageEntry LineVectorStages[] = {{1, "white"}, {64, "fade to black"}, {252, "flight"}};
inline constexpr StageEntry StripStages[] = {{1040, "scroll"}};
inline constexpr StageEntry FloorStages[] = {
    {31, "line fades in"},  {99, "line splits"},   {100, "unroll"},   {35, "horizon dims"},
    {28, "horizon violet"}, {100, "floor drifts"}, {200, "sway"},     {100, "quick sway"},
    {200, "sway"},          {43, "drift back"},    {49, "banner in"}, {111, "banner crosses"},
    {49, "banner out"},     {50, "drift"},         {200, "sway"},     {36, "horizon fades"},
    {108, "sky drops"}};
inline constexpr StageEntry SparkleStages[] = {{100, "pause"}, {100, "sparkles fly"}, {64, "figure fades"}};
inline constexpr StageEntry DotGridStages[] = {{81, "fade in"}, {400, "circling"}, {80, "settling"}};
inline constexpr StageEntry ExplosionStages[] = {
    {50, "still grid"}, {9, "zoom"}, {50, "solid"}, {400, "explosion"}};
inline constexpr StageEntry LensStages[] = {
    {80, "slide-in"},           {46, "entry"},      {970, "bounce"},         {22, "exit"},
    {64, "red fade"},           {1, "flash"},       {63, "fade from white"}, {640, "text to magenta"},
    {64, "background follows"}, {64, "red drains"}, {64, "blue ramp"},       {63, "fade to black"}};
inline constexpr StageEntry TunnelStages[] = {{64, "build-up"}, {500, "tunnel"}, {64, "fade"}};
inline constexpr StageEntry WaveStages[] = {
    {100, "green in"}, {100, "red rises"}, {512, "light circles"}, {500, "green fades"}, {500, "red fades"}};
inline constexpr StageEntry ScrollerStages[] = {{10, "wait"},           {300, "page 1"}, {300, "page 2"},
                                                {270, "page 3"},        {240, "gap"},    {20, "last line"},
                                                {240, "to the middle"}, {100, "hold"},   {64, "fade"}};

struct SceneEntry {
  uint64_t firstFrame;
  const char* name;
  std::span<const StageEntry> stages;
};

inline constexpr std::array<SceneEntry, 12> SceneTable = {{{1, "Opening captions", CaptionStages},
                                                           {363, "Logo reveal", LogoStages},
                                                           {1079, "Line-vector caption", LineVectorStages},
                                                           {1396, "Wobbling strip", StripStages},
                                                           {2436, "Star sky and grid floor", FloorStages},
                                                           {3975, "Sparkles", SparkleStages},
                                                           {4239, "Dot grid", DotGridStages},
                                                           {4800, "Dot zoom and explosion", ExplosionStages},
                                                           {5309, "Lens, red fade and caption", LensStages},
                                                           {7450, "Dot tunnel", TunnelStages},
                                                           {8078, "Palette waves", WaveStages},
                                                           {9790, "End scroller", ScrollerStages}}};

// Frames 1 to 9789 last 449 lines of 800 dot-clock ticks (mode 13h), the 1544
// after them 525 lines (mode 12h).
inline constexpr uint64_t LastShowFrame = 9789 + 1544;
inline constexpr uint64_t FirstFrameOf12h = 9790;
inline constexpr uint64_t TicksPer13hFrame = 449 * 800;
inline constexpr uint64_t TicksPer12hFrame = 525 * 800;

// The scene (0 to 11) that frame K (from 1) belongs to.
constexpr int SceneOfFrame(uint64_t frame) {
  int scene = 0;
  while (scene + 1 < int(SceneTable.size()) && SceneTable[size_t(scene) + 1].firstFrame <= frame) ++scene;
  return scene;
}

// Dot-clock ticks from the start of frame 1 to the start of frame K.
constexpr uint64_t TicksBeforeFrame(uint64_t frame) {
  if (frame <= 1) return 0;
  if (frame <= FirstFrameOf12h) return (frame - 1) * TicksPer13hFrame;
  return (FirstFrameOf12h - 1) * TicksPer13hFrame + (frame - FirstFrameOf12h) * TicksPer12hFrame;
}

// Where frame K lies in its scene: the scene (0 to 11), the stage (from 0),
// its name, the frame within the stage (from 1) and the stage's frames.
struct StagePlace {
  int scene = 0;
  int stage = 0;
  const char* name = "";
  uint32_t frame = 1;
  uint32_t frames = 1;
};
constexpr StagePlace StageOfFrame(uint64_t frame) {
  StagePlace p;
  p.scene = SceneOfFrame(frame);
  const SceneEntry& scene = SceneTable[size_t(p.scene)];
  uint64_t into = frame > scene.firstFrame ? frame - scene.firstFrame : 0;
  for (const StageEntry& stage : scene.stages) {
    if (into < stage.frames || &stage == &scene.stages.back()) {
      p.name = stage.name;
      p.frame = uint32_t(into + 1);
      p.frames = stage.frames;
      return p;
    }
    into -= stage.frames;
    ++p.stage;
  }
  return p;
}

// The time in the show, in seconds, at which frame K appears.
constexpr double ShowTimeOfFrame(uint64_t frame) {
  return double(TicksBeforeFrame(frame)) / double(TicksPerSecond);
}

// The frame on the screen `ticks` dot-clock ticks after the start of frame 1
// (the last frame from the end of the show on).
constexpr uint64_t FrameAtTicks(uint64_t ticks) {
  const uint64_t in13h = (FirstFrameOf12h - 1) * TicksPer13hFrame;
  const uint64_t frame =
      ticks < in13h ? 1 + ticks / TicksPer13hFrame : FirstFrameOf12h + (ticks - in13h) / TicksPer12hFrame;
  return frame < LastShowFrame ? frame : LastShowFrame;
}

}  // namespace zenoflux
