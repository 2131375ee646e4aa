// The study view in the window: the panel beside the picture and the
// timeline under it, drawn as pictures in the player's pixel font, and the
// written layer laid over the frame's picture. The player hands the view
// what to show (player/study.h); none of it enters the emulated display.
#pragma once

#include <cstdint>
#include <vector>

#include "host/overlay.h"
#include "player/study.h"

namespace zenoflux {

// The panel's width and the timeline's height at a font scale.
int StudyPanelWidth(int scale);
int TimelineHeight(int scale);
// The font scale of the study view for a window `height` tall.
int StudyScale(int height);

// Where a panel puts its colour table, in the panel's pixels: the left edge
// of its cells, the top of the 16 × 16 grid and, in 16 colours, of the
// pixel values' table (four values to a row), and the steps of their cells.
struct StudyPanelPlaces {
  int left = 0;
  int gridTop = 0;
  int valuesTop = -1;  // none
  int cell = 0;
  int valueColumn = 0, valueRow = 0;
};

// The panel, `height` tall, opaque; `places` (when given) receives where its
// colour table went.
OverlayPicture RenderStudyPanel(const StudyPanel& panel, int height, int scale,
                                StudyPanelPlaces* places = nullptr);
// The timeline of the whole show, `width` wide, with frame `frame` marked;
// while `counts` is null it says it is being worked out.
OverlayPicture RenderTimeline(const ShowCounts* counts, uint64_t frame, int width, int scale);
// The frame a click at `x` of a timeline `width` wide asks for.
uint64_t TimelineFrameAt(int x, int width);

}  // namespace zenoflux
