// A live view of the show: the window or the terminal. The player calls it
// once per frame: Poll, then Draw and Present unless the frame is skipped.
#pragma once

#include <cstdint>

#include "machine/frame.h"
#include "machine/pc.h"

namespace zenoflux {

class LiveView {
 public:
  virtual ~LiveView() = default;
  // Takes the host's input: keys go to the emulated keyboard; throws StopRun
  // when the person ends the run (the window closed).
  virtual void Poll(Pc& pc) = 0;
  // Prepares the frame's RGB24 picture for showing.
  virtual void Draw(const Frame& frame, const uint8_t* rgb) = 0;
  // Shows what Draw prepared; called at the frame's deadline.
  virtual void Present() = 0;
};

}  // namespace zenoflux
