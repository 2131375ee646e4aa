// The scenes of the show, in running order. Each is one procedure that runs a
// fixed number of frames and returns; those that need the data block receive
// references to the work-buffer pointers that hold it.
#pragma once

#include "machine/runtime.h"

namespace zenoflux {

// Two captions fade in and out through eleven greys (362 frames).
void OpeningCaptionsScene(Runtime& rt);
// Draws the first or the second caption into VideoMemory.
void DrawCaption(Runtime& rt, bool first);
// Decodes a caption stream into rows 70 on: a byte is a pixel, except the
// escape 64h, whose count byte leaves that many pixels as they are; codes are
// read while fewer than `limit` bytes are consumed.
void DrawSkipCoded(Runtime& rt, const uint8_t* stream, uint16_t limit, uint16_t start);

// Fifty stars of the sky in `picture` fly along the `paths` into a small
// figure while the other stars fade; then the figure fades (264 frames).
void SparkleScene(Runtime& rt, FarPtr& picture, FarPtr& paths);

}  // namespace zenoflux
