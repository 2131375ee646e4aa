// VGA timing: where the beam is. The CRT controller scans a frame cycle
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
#include "machine/vga/crtc.h"
#include "machine/vga/sequencer.h"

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

// The timing the registers give a frame cycle; misc output bits 2-3 select
// the 25.175 MHz or the 28.322 MHz dot clock.
CrtTiming TimingOf(const VgaSequencer& sequencer, const VgaCrtc& crtc, uint8_t miscOutput);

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

// The adapter's timing unit: the beam, run under the timing the registers
// give, and what programs that poll input status 1 see of it. The status of a
// cycle and where it changes are worked out once for each timing: the list of
// the cycle's stretches, along which a read that comes to the next change
// moves on without working the status out again, and the list of reads that a
// loop polling without pause makes, which the machine walks along while it
// moves its clock. Both hold until a timing register is written or a retrace
// begins.
class VgaTiming {
 public:
  // The timing the registers give now: the next cycle that begins takes it.
  void SetRegisterTiming(const CrtTiming& timing) {
    if (timing == registerTiming_) return;
    registerTiming_ = timing;
    Invalidate();
  }
  // The display starts at line 0 at `now`, or stops.
  void Start(uint64_t now) {
    beam_.Start(now, registerTiming_);
    Invalidate();
  }
  void Stop() {
    beam_.Stop();
    Invalidate();
  }
  bool running() const { return beam_.running(); }
  // Moves the beam on to `now` (before a timing register changes, so that the
  // cycles until then keep the timing they had).
  void Sync(uint64_t now) { beam_.Sync(now, registerTiming_); }
  // The timing of the cycle the beam is in, where the last Sync left it.
  const CrtTiming& timing() const { return beam_.timing(); }
  uint64_t Line(uint64_t now) const { return beam_.Line(now); }
  uint64_t TicksIntoLine(uint64_t now) const { return beam_.TicksIntoLine(now); }

  // Input status 1 at `now`, and the tick of its next change.
  uint32_t Status(uint64_t now) {
    RefreshStatus(now);
    return status_;
  }
  uint64_t statusUntil() const { return statusUntil_; }
  bool InRetrace(uint64_t now) { return (Status(now) & VerticalRetraceBit) != 0; }

  // The start of the next vertical retrace at or after `now`: Never while the
  // display is stopped, or while the retrace start lies beyond the vertical
  // total, where the beam never gets.
  uint64_t NextRetraceStart(uint64_t now) {
    if (!retraceKnown_) {
      Sync(now);
      nextRetrace_ = beam_.NextRetraceStart(now, registerTiming_);
      retraceKnown_ = true;
    }
    return nextRetrace_;
  }
  // The next retrace start as last worked out, while it holds.
  bool retraceKnown() const { return retraceKnown_; }
  uint64_t knownRetrace() const { return nextRetrace_; }
  // A vertical retrace begins at `now`.
  void RetraceBegun(uint64_t now) {
    Sync(now);
    beam_.RetraceBegun();
    retraceKnown_ = false;
  }

  // A loop polling input status 1 without pause, `busTicks` a read, whose
  // last read returned `previous`, reads at `now`: the read of the cycle's
  // list it makes, if its reads from now on are those of the list, and the
  // tick the list counts from. None when the retrace lies beyond `horizon`
  // (something else happens before it) or the loop is not on the list.
  const CrtPollRead* PollReadAt(uint64_t now, uint32_t previous, uint64_t horizon, uint64_t busTicks,
                                uint64_t& base);

 private:
  // One stretch of the cycle that a read steps into: its status and the tick
  // its end lies at from the cycle's start. An end of 0 marks the end of the
  // list (the cycle's last stretch is not stepped into, its end depending on
  // the next cycle's timing).
  struct StatusStep {
    uint64_t end;
    uint32_t status;
  };
  static constexpr StatusStep NoStep{0, 0};
  // What is worked out for one timing.
  struct Lists {
    bool known = false;
    CrtTiming timing{};
    CrtChanges changes;
    std::vector<StatusStep> steps;
    uint64_t readsBusTicks = 0;  // 0: the reads not worked out yet
    std::vector<CrtPollRead> reads;
  };
  const Lists& ListsOf(const CrtTiming& timing);

  void RefreshStatus(uint64_t now) {
    if (now < statusUntil_) return;
    // A read comes to the next change: the stretch after it, unless that is
    // the cycle's last, whose end depends on the next cycle's timing.
    const StatusStep* next = step_;
    const uint64_t end = statusCycle_ + next->end;
    if (now < end) {
      status_ = next->status;
      statusUntil_ = end;
      step_ = next + 1;
      return;
    }
    WorkOutStatus(now);
  }
  void WorkOutStatus(uint64_t now);
  void Invalidate() {
    statusUntil_ = 0;
    step_ = &NoStep;
    retraceKnown_ = false;
  }

  CrtBeam beam_;
  CrtTiming registerTiming_;  // what the registers give now: the next cycle's timing
  Lists lists_;
  uint64_t statusCycle_ = 0;  // the start of the cycle step_ lies in
  const StatusStep* step_ = &NoStep;
  uint32_t status_ = 0;  // wider than the port's byte: its stores are no char stores, that may alias anything
  uint64_t statusUntil_ = 0;
  bool retraceKnown_ = false;
  uint64_t nextRetrace_ = Never;
};

}  // namespace zenoflux
