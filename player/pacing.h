// Frame deadlines on a front-end's monotonic clock, in nanoseconds. The frame
// on the screen anchors them: the frame after it is due one of its periods
// later, and each frame after that when the periods of the frames between
// have passed, counted in the adapter's dot-clock ticks. Every deadline is
// absolute, from the anchor, so errors never add up, and a frame is due from
// its deadline until the next frame's.
//
// The anchor moves only where the timeline starts again: a seek's landing,
// playing on after a pause, and a change of the playback speed, which
// changes only the conversion of ticks into nanoseconds (NanosOf), never the
// emulated time.
#pragma once

#include <cstdint>

#include "machine/frame.h"

namespace zenoflux {

class Pacing {
 public:
  struct Due {
    int64_t from;   // the frame's deadline
    int64_t until;  // the next frame's: later than that the frame is late
  };

  // Frame `frame`, which lasts `period` ticks, appears at `now`.
  void Anchor(int64_t now, uint64_t frame, uint64_t period) {
    origin_ = now;
    ticks_ = period;
    counted_ = frame;
  }
  // When frame `frame`, which lasts `period` ticks, is due; the frames are
  // counted in once each, in order, so asking again for the same frame gives
  // the same times.
  Due DueOf(uint64_t frame, uint64_t period) {
    if (frame != counted_) {
      due_.from = origin_ + NanosOf(ticks_);
      ticks_ += period;
      due_.until = origin_ + NanosOf(ticks_);
      counted_ = frame;
    }
    return due_;
  }

  // Dot-clock ticks as nanoseconds of the front-end's clock, at the speed:
  // a second of the show lasts 4 / quarters seconds.
  int64_t NanosOf(uint64_t ticks) const {
    const uint64_t perSecond = TicksPerSecond * uint64_t(quarters_);
    const uint64_t quarterTicks = ticks * 4;
    return int64_t(quarterTicks / perSecond * 1000000000ull +
                   quarterTicks % perSecond * 1000000000ull / perSecond);
  }
  // The speed in quarters of real time: 1, 2, 4 (real time) or 8. Takes
  // effect from the next Anchor.
  void SetSpeed(int quarters) { quarters_ = quarters; }
  int speed() const { return quarters_; }

 private:
  int64_t origin_ = 0;
  uint64_t ticks_ = 0;    // from the anchor to the deadline of the frame after `counted_`
  uint64_t counted_ = 0;  // the last frame counted in
  Due due_{};
  int quarters_ = 4;
};

}  // namespace zenoflux
