// The playback state every front-end shares: whether the show is paused,
// where a seek is going, which frame is on the screen and which one the
// emulated PC is at, and when the next frame is due.
//
// Seeks are exact because the emulated PC is deterministic: a seek forward
// lets the PC run on unseen to the target frame; a seek back breaks the run
// off and a fresh PC runs from power-on to the target, unseen. Pausing holds
// the PC inside the frame it is at, so its time stands still with the
// picture. The frame a seek lands on is shown at once and anchors the pacing.
//
// A front-end feeds the state the commands its viewer gives and the frames
// its PC shows, and does what the state says: pass a frame over, show it at
// once, hold it while paused, or show it at its deadline.
#pragma once

#include <cstdint>

#include "player/controls.h"
#include "player/overlay_text.h"
#include "player/pacing.h"

namespace zenoflux {

// Where a command that moves the picture takes it from frame `from` (1 to
// `last`): a frame from 1 to `last`. Commands that move nothing give `from`.
//
// A seek by seconds aims at the moment that many seconds of the show after
// (or before) the start of frame `from`, and lands on the frame that begins
// nearest that moment, the earlier of two as near; before the show's start
// it lands on frame 1. So a seek back after a seek forward comes back to the
// same frame.
uint64_t TargetFrame(const Request& request, uint64_t from, uint64_t last);

class Playback {
 public:
  // Every run starts with a seek to `start` (1 or more; a frame beyond the
  // show is the front-end's to refuse), so that its first picture is shown
  // at once and anchors the pacing; no seek of the viewer's goes beyond
  // `last`.
  Playback(uint64_t start, uint64_t last, bool paused);

  // What a command did.
  enum class Change {
    None,          // nothing (a view's own command, or a pause that was already so)
    Paused,        //
    Resumed,       // playing on: the pacing starts again from the frame on the screen
    Seek,          // a seek to target() begins, or goes elsewhere
    AlreadyThere,  // the frame asked for is the one on the screen
    Speed,         // the playback speed changed: the pacing starts again from the frame on the screen
  };
  // Carries out a command at `now` (nanoseconds on the front-end's clock).
  Change Apply(const Request& request, int64_t now);
  Change SetPaused(bool paused, int64_t now);
  Change SeekTo(uint64_t frame);

  // What becomes of the frame the PC is at.
  enum class Action {
    PassUnseen,  // a seek runs on to a later frame
    Land,        // the seek's target: show it at once, then Landed
    Hold,        // paused: wait for a command
    Pace,        // show it at its deadline (DueOf), then Shown
    Next,        // it is on the screen already (playing on after a pause): the PC goes on
  };
  // The PC shows frame K.
  void AtFrame(uint64_t frame) { runFrame_ = frame; }
  Action ActionNow() const;
  // A fresh PC starts from power-on: it is at no frame yet.
  void NewRun() {
    runFrame_ = 0;
    replay_ = false;
  }
  // The seek goes back before the frame the PC is at: a fresh PC must run to it.
  bool MustRewind() const { return seeking_ && (target_ < runFrame_ || replay_); }
  // The frame on the screen is to be made again by a fresh PC (to carry
  // what it did not carry the first time).
  void Replay() {
    if (shown_ == 0) return;
    seeking_ = true;
    target_ = shown_;
    replay_ = true;
  }

  // The seek landed on the frame, which lasts `period` ticks; Anchor once it
  // is on the screen.
  void Landed(uint64_t frame, uint64_t period);
  // The frame on the screen appeared at `now`: the next one is due a period later.
  void Anchor(int64_t now) { pacing_.Anchor(now, shown_, shownPeriod_); }
  // The frame was shown at its deadline.
  void Shown(uint64_t frame, uint64_t period);
  Pacing::Due DueOf(uint64_t frame, uint64_t period) { return pacing_.DueOf(frame, period); }

  // The playback speed in quarters of real time (1, 2, 4 or 8).
  int speed() const { return pacing_.speed(); }
  bool paused() const { return paused_; }
  bool seeking() const { return seeking_; }
  uint64_t target() const { return target_; }
  uint64_t shown() const { return shown_; }  // 0 before the first picture
  uint64_t runFrame() const { return runFrame_; }
  uint64_t last() const { return last_; }
  // Where the picture is, or is going: what the overlay and a command that
  // moves the picture start from.
  uint64_t position() const;
  // What the overlay says now.
  Overlay OverlayNow() const { return OverlayOf(position(), paused_, speed()); }
  // Whether the overlay stays on the screen rather than fading: while
  // paused or seeking, and at a speed other than 1x, which it says.
  bool overlayHeld() const { return paused_ || seeking_ || speed() != 4; }

 private:
  uint64_t last_;
  bool paused_;
  bool seeking_ = true;
  uint64_t target_;
  uint64_t shown_ = 0;
  uint64_t shownPeriod_ = 0;
  uint64_t runFrame_ = 0;
  bool replay_ = false;
  Pacing pacing_;
};

}  // namespace zenoflux
