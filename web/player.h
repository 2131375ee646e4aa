// The player of the web page: runs the show on its emulated PC and decides,
// frame by frame, what the page shows and when, as the playback state
// (player/playback.h) says.
//
// Frames are paced by the emulated adapter's own clock against the page's
// clock: at each animation frame the page shows the newest frame that is due
// (frame K is due from its deadline until the deadline of frame K + 1), so
// frames that fall between two animation frames, or come too late, are not
// shown and the timeline is kept. A seek back starts a fresh PC, headless,
// from the power-on. The page gets its picture only through Present, and its
// waits are the page's own (an animation frame, a moment for its events, the
// next command), so the show keeps its nested loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control/show.h"
#include "machine/frame.h"
#include "machine/pc.h"
#include "player/controls.h"
#include "player/overlay_text.h"
#include "player/playback.h"
#include "player/study.h"

namespace zenoflux::web {

// `pixels` RGB24 pixels as RGBA, opaque: the bytes a canvas takes.
void RgbToRgba(const uint8_t* rgb, size_t pixels, uint8_t* rgba);

// The picture of the frame the page is to show, valid while Present runs.
struct Presented {
  uint64_t frame = 0;
  uint8_t mode = 0;
  int width = 0;
  int height = 0;
  uint64_t hash = 0;              // XXH3-64 of the RGB24 picture, as in the trace
  const uint8_t* rgba = nullptr;  // width * height pixels, opaque
};

// What the page's controls show.
struct Status {
  uint64_t frame = 0;  // the frame on the screen (0 before the first)
  bool paused = false;
  bool ended = false;    // the program has ended; its last frame stays
  bool seeking = false;  // the PC runs unseen to `target`
  uint64_t target = 0;
  uint64_t runFrame = 0;     // the frame the emulated PC is at
  bool landed = false;       // `frame` is where a seek or a step put the picture
  uint64_t notShown = 0;     // frames that were due between animation frames or came too late
  int exitCode = -1;         // once the program has ended
  Overlay overlay;           // what the overlay says (the page decides when it shows)
  int speed = 4;             // the playback speed in quarters of real time
  bool overlayHeld = false;  // the overlay stays rather than fading (Playback::overlayHeld)
  bool study = false;        // the study view is on
  bool written = false;      // the written layer is on
};

// The page around the player: its clock and its waits, which hand the
// browser back its thread, and where pictures and states go.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // The page's monotonic clock, in milliseconds.
  virtual double Now() = 0;
  // Returns at the next animation frame, with its time.
  virtual double NextAnimationFrame() = 0;
  // Returns after the page has handled its pending events.
  virtual void Breathe() = 0;
  // Returns when a command has been given.
  virtual void WaitForCommand() = 0;
  // The oldest command given and not yet taken; false when there is none.
  virtual bool TakeRequest(Request& request) = 0;
  virtual void Present(const Presented& picture) = 0;
  virtual void Publish(const Status& status) = 0;
  // One line of the frame trace, "K MODE HASH", for every frame the PC shows.
  virtual void Trace(const std::string& line) = 0;
  // Text the program wrote to its console.
  virtual void Console(const std::string& text) = 0;
  // The study view's panel of the frame presented (with the study view on),
  // and the counts of the whole show for the timeline.
  virtual void Study(const StudyPanel& /*panel*/) {}
  virtual void Timeline(const ShowCounts& /*counts*/) {}
};

class Player {
 public:
  struct Settings {
    MachineConfig machine;
    Pc::Program program = ZenofluxMain;
    uint64_t startFrame = 1;
    bool startPaused = false;
    bool trace = false;
  };
  Player(Settings settings, PageHost& host);

  // Plays the show, run after run, for as long as the page lives: when the
  // program ends the last frame stays until a command asks for another.
  // `runs` bounds the number of runs (0: no bound), for tests.
  void Run(int runs = 0);

  const Status& status() const { return status_; }

 private:
  struct Rewind {};  // a seek back: the run is broken off and a fresh PC starts

  void OnFrame(const Frame& frame);
  // Shows the frame when its animation frame comes, or passes it over; false
  // when a command came first.
  bool Pace(const Frame& frame);
  void AtEnd();
  // Applies the commands given since the last look; true when there were
  // any. Throws Rewind when the picture must go back before the frame the PC
  // is at.
  bool TakeRequests();
  void Show(const Frame& frame, bool landed);
  // The frame's RGB24 picture and its hash, made once however often they
  // are asked for while the frame's callback runs.
  uint64_t HashOf(const Frame& frame);
  // The frame on the screen was at its deadline at `at` (the page's clock).
  void AnchorShown(double at);
  void Publish();
  // The study view or the written layer on or off.
  void ToggleStudy(bool written);
  // What the next frame of the PC carries.
  void UpdateContents();

  Settings settings_;
  Pc* pc_ = nullptr;
  bool shownRecorded_ = false;
  bool timelineGiven_ = false;
  std::vector<uint8_t> layer_;
  PageHost& host_;
  Playback playback_;
  Status status_;
  double shownAt_ = 0;    // when the frame on the screen was presented
  double frameTime_ = 0;  // the time of the animation frame being served
  double lastBreath_ = 0;
  bool hashed_ = false;  // rgb_ and hash_ hold the frame the PC is at
  uint64_t hash_ = 0;
  std::vector<uint8_t> rgb_, rgba_;
};

}  // namespace zenoflux::web
