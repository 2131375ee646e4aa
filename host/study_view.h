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

// The panel, `height` tall, opaque.
OverlayPicture RenderStudyPanel(const StudyPanel& panel, int height, int scale);
// The timeline of the whole show, `width` wide, with frame `frame` marked;
// while `counts` is null it says it is being worked out.
OverlayPicture RenderTimeline(const ShowCounts* counts, uint64_t frame, int width, int scale);
// The frame a click at `x` of a timeline `width` wide asks for.
uint64_t TimelineFrameAt(int x, int width);

}  // namespace zenoflux
