// A live view of the show: the window or the terminal. The player calls it
// once per frame: Poll, then Draw and Present unless the frame is skipped;
// while the show is paused it waits for input and draws the frame on the
// screen again when the overlay or the view changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "player/controls.h"
#include "player/overlay_text.h"
#include "player/study.h"

namespace zenoflux {

// The picture of a frame as a view draws it: RGB24, rows top to bottom.
struct ViewPicture {
  uint64_t frame = 0;
  int width = 0;
  int height = 0;
  const uint8_t* rgb = nullptr;
  // The study view, when on (a view that has none leaves it out): the panel
  // of the frame (null until it is known), and the counts of the whole show
  // for the timeline (null until they are worked out). With the written
  // layer on, `rgb` holds the picture tinted where it was written.
  bool study = false;
  const StudyPanel* panel = nullptr;
  const ShowCounts* timeline = nullptr;
};

class LiveView {
 public:
  virtual ~LiveView() = default;
  // Takes the host's input: the player's keys come back as requests, in the
  // order they were typed; every other key goes to the emulated keyboard.
  // Throws StopRun when the person ends the run (the window closed).
  virtual void Poll(Pc& pc, std::vector<Request>& requests) = 0;
  // Returns when there may be input, or after `limit`.
  virtual void WaitForInput(std::chrono::milliseconds limit) = 0;
  // Prepares the picture for showing, with the overlay over it (none when
  // null). A look laid over the picture as it is drawn (a monitor's, say)
  // belongs here, in the view, never in the picture the player hands over.
  virtual void Draw(const ViewPicture& picture, const Overlay* overlay) = 0;
  // Shows what Draw prepared; called at the frame's deadline.
  virtual void Present() = 0;
  // Full screen on or off, where the view has one.
  virtual void ToggleFullScreen() {}
  // The next look (sharp, crt, auto), where the view has more than one; says
  // what the view now shows, for the overlay's note (empty: nothing changed).
  virtual std::string CycleLook() { return {}; }
};

}  // namespace zenoflux
