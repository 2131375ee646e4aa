// A live view of the show: the window or the terminal. The player calls it
// once per frame: Poll, then Draw and Present unless the frame is skipped;
// while the show is paused it waits for input and draws the frame on the
// screen again when the overlay or the view changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/controls.h"
#include "machine/frame.h"
#include "machine/pc.h"

namespace zenoflux {

class LiveView {
 public:
  virtual ~LiveView() = default;
  // Takes the host's input: the player's keys come back as controls, in the
  // order they were typed; every other key goes to the emulated keyboard.
  // Throws StopRun when the person ends the run (the window closed).
  virtual void Poll(Pc& pc, std::vector<Control>& controls) = 0;
  // Returns when there may be input, or after `limit`.
  virtual void WaitForInput(std::chrono::milliseconds limit) = 0;
  // Prepares the frame's RGB24 picture for showing, with the overlay over it
  // (none when null).
  virtual void Draw(const Frame& frame, const uint8_t* rgb, const Overlay* overlay) = 0;
  // Shows what Draw prepared; called at the frame's deadline.
  virtual void Present() = 0;
  // Full screen on or off, where the view has one.
  virtual void ToggleFullScreen() {}
};

}  // namespace zenoflux
