// VGA CRT timing: where the beam is. The CRT controller scans a frame cycle
// of lines from line 0, the top of the picture, to its vertical total, and
// starts again; input status 1 reports whether the beam is in the picture and
// whether it is in the vertical retrace. Each cycle takes its geometry from
// the registers when it begins, so a change of the timing registers takes
// effect at the top of the next cycle: one timeline gives both the status
// bits and the frames.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/types.h"

namespace zenoflux {

// Input status 1 (3DAh) bits.
inline constexpr uint8_t DisplayDisabledBit = 0x01;  // the beam is outside the picture
inline constexpr uint8_t VerticalRetraceBit = 0x08;

// The geometry of one frame cycle, in clock ticks and scan lines.
struct CrtTiming {
  uint64_t lineTicks = 800;     // one scan line
  uint64_t activeTicks = 640;   // the part of a line inside the picture
  uint32_t lines = 449;         // lines of the cycle
  uint32_t displayLines = 400;  // lines of the picture, from the top
  uint32_t retraceStart = 412;  // the retrace covers lines [retraceStart, retraceEnd);
  uint32_t retraceEnd = 414;    // both equal `lines` when the beam never gets there

  bool hasRetrace() const { return retraceStart < lines; }
  uint64_t cycleTicks() const { return lineTicks * lines; }
  // Input status 1 with the beam `dot` ticks into scan line `line`.
  uint8_t StatusAt(uint64_t line, uint64_t dot) const;
  // The first position in this cycle (in ticks from its start) after the
  // beam's, whose status is `status`, at which the status differs; Never if
  // none.
  uint64_t ChangeAfter(uint64_t line, uint64_t dot, uint8_t status) const;
  friend bool operator==(const CrtTiming&, const CrtTiming&) = default;
};

// Every change of input status 1 through one cycle of a timing: the tick,
// from the cycle's start, at which each stretch of one status begins (the
// first at 0), and that status. Empty when the timing is too odd to list.
struct CrtChanges {
  std::vector<uint64_t> at;
  std::vector<uint8_t> status;
  static CrtChanges Of(const CrtTiming& timing);
};

// The reads of input status 1 that a program makes which polls it without
// pause from the start of a cycle of a timing, as the machine moves its clock
// on: a read that returns what the read before it returned moves the clock to
// the next change, any other read by `busTicks`. Each read: its tick from the
// cycle's start, the tick the clock goes on to, what it returns and what the
// read before it returned. The list ends before a read that would take the
// clock to the retrace start or beyond, where the frame ends; it is empty for
// a timing without a retrace or a list of changes.
struct CrtPollRead {
  uint64_t at;
  uint64_t next;
  uint32_t value;
  uint32_t previous;
};
std::vector<CrtPollRead> PollReadsOf(const CrtTiming& timing, const CrtChanges& changes, uint64_t busTicks);

// What input status 1 reads, and the tick of its next change.
struct CrtStatus {
  uint8_t status = DisplayDisabledBit;
  uint64_t nextChange = Never;
};

class CrtBeam {
 public:
  // The display starts at line 0 at `now`.
  void Start(uint64_t now, const CrtTiming& timing);
  void Stop() { running_ = false; }
  bool running() const { return running_; }

  // Moves the beam on to `now`; each cycle that begins on the way takes
  // `next`, the timing the registers give.
  void Sync(uint64_t now, const CrtTiming& next);

  // These see the beam as the last Sync left it. The status at `now`, and
  // the first tick after it at which the status changes: Never when it never
  // will (the display stopped, or a picture without any change).
  CrtStatus Status(uint64_t now, const CrtTiming& next) const;
  // The start of the first retrace at or after `now` that has not begun yet.
  uint64_t NextRetraceStart(uint64_t now, const CrtTiming& next) const;
  void RetraceBegun() { retraceBegun_ = true; }

  const CrtTiming& timing() const { return timing_; }
  uint64_t cycleStart() const { return cycleStart_; }
  // The beam's scan line and its ticks into that line.
  uint64_t Line(uint64_t now) const { return (now - cycleStart_) / timing_.lineTicks; }
  uint64_t TicksIntoLine(uint64_t now) const { return (now - cycleStart_) % timing_.lineTicks; }

 private:
  bool running_ = false;
  uint64_t cycleStart_ = 0;  // tick of line 0 of the current cycle
  CrtTiming timing_;
  bool retraceBegun_ = false;  // the current cycle's retrace has begun
};

}  // namespace zenoflux
