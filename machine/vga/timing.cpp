/*
 * Works out the status bits the beam gives at a tick, when they next change and when the next
 * retrace starts. TimingOf turns register values into a cycle's geometry, StatusAt and ChangeAfter
 * answer from that geometry alone, and CrtBeam sets it on the machine's clock. VgaTiming lists a
 * cycle's changes and poll reads once for a timing, so that later reads can walk along them. Sync
 * has to come before a question to the beam, because positions count from the cycle start it
 * leaves behind.
 */
#include "machine/vga/timing.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace zenoflux {

uint8_t CrtTiming::StatusAt(uint64_t line, uint64_t dot) const {
  uint8_t status = 0;
  if (line >= displayLines || dot >= activeTicks) status |= DisplayDisabledBit;
  if (line >= retraceStart && line < retraceEnd) status |= VerticalRetraceBit;
  return status;
}

uint64_t CrtTiming::ChangeAfter(uint64_t line, uint64_t dot, uint8_t status) const {
  if (line < displayLines && activeTicks < lineTicks) {
    // In the picture the beam leaves it at the end of each line's shown part
    // and comes back at the start of the next line.
    if (dot < activeTicks) return line * lineTicks + activeTicks;
    if (line + 1 < displayLines) return (line + 1) * lineTicks;
  }
  // Below that, the status changes only where the picture or the retrace
  // begins or ends.
  std::array<uint32_t, 3> edges{displayLines, retraceStart, retraceEnd};
  // The retrace may begin inside the picture, so the edges come in no fixed order; once sorted,
  // the first that passes the test is the earliest.
  std::sort(edges.begin(), edges.end());
  for (const uint32_t edge : edges) {
    if (edge > line && edge < lines && StatusAt(edge, 0) != status) return edge * lineTicks;
  }
  return Never;
}

namespace {

uint64_t DotTicks(uint64_t dots, uint8_t miscOutput) {
  // Ticks are dots of the 25.175 MHz clock, so dots of the faster clock take fewer of them. Adding
  // half the divisor rounds to the nearest: 900 dots give 800 ticks.
  if (((miscOutput >> 2) & 0x03) == 1) return (dots * 25175 + 14161) / 28322;
  return dots;
}

}  // namespace

CrtTiming TimingOf(const VgaSequencer& sequencer, const VgaCrtc& crtc, uint8_t miscOutput) {
  CrtTiming t;
  const uint64_t perCharacter = uint64_t(sequencer.clocksPerCharacter());
  t.lineTicks = DotTicks(uint64_t(crtc.charactersPerLine()) * perCharacter, miscOutput);
  t.activeTicks = DotTicks(uint64_t(crtc.displayedCharacters()) * perCharacter, miscOutput);
  t.lines = static_cast<uint32_t>(crtc.linesPerFrame());
  t.displayLines = std::min(static_cast<uint32_t>(crtc.displayedScanLines()), t.lines);
  const uint32_t start = static_cast<uint32_t>(crtc.retraceStartLine());
  t.retraceStart = std::min(start, t.lines);
  // A start at or beyond the total puts both ends at `lines`, which hasRetrace() reads as none:
  // with 449 lines, a start of 500 gives 449 and 449.
  t.retraceEnd = start < t.lines ? std::min(static_cast<uint32_t>(crtc.retraceEndLine()), t.lines) : t.lines;
  return t;
}

CrtChanges CrtChanges::Of(const CrtTiming& t) {
  // At most two changes a line and the few below the picture.
  const size_t most = size_t(t.lines) * 2 + 8;
  CrtChanges c;
  // The positions below are divided by lineTicks, so it must not be 0. More than 8188 lines also
  // gives an empty list.
  if (t.lineTicks == 0 || t.lines == 0 || most > 16384) return c;
  uint64_t position = 0;
  uint8_t status = t.StatusAt(0, 0);
  for (;;) {
    c.at.push_back(position);
    c.status.push_back(status);
    const uint64_t next = t.ChangeAfter(position / t.lineTicks, position % t.lineTicks, status);
    if (next == Never) return c;
    // A position that fails to advance would loop forever; the whole list is dropped rather than
    // left partly filled.
    if (next <= position || c.at.size() > most) return CrtChanges{};
    position = next;
    status = t.StatusAt(position / t.lineTicks, position % t.lineTicks);
  }
}

std::vector<CrtPollRead> PollReadsOf(const CrtTiming& t, const CrtChanges& changes, uint64_t busTicks) {
  std::vector<CrtPollRead> reads;
  const auto& at = changes.at;
  if (!t.hasRetrace() || at.empty() || busTicks == 0) return reads;
  const uint64_t retrace = uint64_t(t.retraceStart) * t.lineTicks;
  // The read before the first: in the cycle before, which had the same
  // timing, in its last stretch.
  uint32_t previous = changes.status.back();
  uint64_t position = 0;
  size_t stretch = 0;
  for (;;) {
    while (stretch + 1 < at.size() && at[stretch + 1] <= position) ++stretch;
    const uint32_t value = changes.status[stretch];
    uint64_t next = position + busTicks;
    // With the default geometry and busTicks 20, the read at 0 differs from the last stretch's
    // status and goes on to 20; the read at 20 repeats it and jumps to 640.
    if (value == previous) {
      if (stretch + 1 == at.size()) break;  // no change left in this cycle
      next = at[stretch + 1];
    }
    if (next >= retrace) break;
    reads.push_back(CrtPollRead{position, next, value, previous});
    previous = value;
    position = next;
  }
  return reads;
}

void CrtBeam::Start(uint64_t now, const CrtTiming& timing) {
  running_ = true;
  cycleStart_ = now;
  timing_ = timing;
  retraceBegun_ = false;
}

void CrtBeam::Sync(uint64_t now, const CrtTiming& next) {
  if (!running_) return;
  const uint64_t end = cycleStart_ + timing_.cycleTicks();
  if (now < end) return;
  // The cycle that ends keeps its old length; `next` counts from there on, and its cycle length
  // must not be 0. With 359200 ticks a cycle from 0, tick 1000000 gives a start of 718400.
  cycleStart_ = end;
  timing_ = next;
  retraceBegun_ = false;
  // Cycles without a retrace may pass unseen; the registers are the same for
  // all of them.
  const uint64_t period = timing_.cycleTicks();
  cycleStart_ += (now - cycleStart_) / period * period;
}

CrtStatus CrtBeam::Status(uint64_t now, const CrtTiming& next) const {
  if (!running_) return CrtStatus{};
  const uint64_t position = now - cycleStart_;
  const uint64_t line = position / timing_.lineTicks;
  const uint64_t dot = position - line * timing_.lineTicks;
  CrtStatus s;
  s.status = timing_.StatusAt(line, dot);
  if (const uint64_t change = timing_.ChangeAfter(line, dot, s.status); change != Never) {
    s.nextChange = cycleStart_ + change;
    return s;
  }
  const uint64_t end = cycleStart_ + timing_.cycleTicks();
  // The last stretch runs on into the next cycle, whose timing may differ. If that cycle opens
  // with the same status, the change is the first one inside it.
  if (next.StatusAt(0, 0) != s.status) {
    s.nextChange = end;
  } else if (const uint64_t change = next.ChangeAfter(0, 0, s.status); change != Never) {
    s.nextChange = end + change;
  }
  return s;
}

uint64_t CrtBeam::NextRetraceStart(uint64_t now, const CrtTiming& next) const {
  if (!running_) return Never;
  // Once RetraceBegun is noted, a question at that same tick gives the next cycle's retrace
  // instead of this one again.
  if (timing_.hasRetrace() && !retraceBegun_) {
    const uint64_t start = cycleStart_ + timing_.retraceStart * timing_.lineTicks;
    if (start >= now) return start;
  }
  if (!next.hasRetrace()) return Never;
  return cycleStart_ + timing_.cycleTicks() + next.retraceStart * next.lineTicks;
}

// --- the adapter's timing unit ---------------------------------------------------

const VgaTiming::Lists& VgaTiming::ListsOf(const CrtTiming& timing) {
  if (lists_.known && lists_.timing == timing) return lists_;
  // The read it stepped into goes with the old lists: the status is worked
  // out anew at its end.
  step_ = &NoStep;
  // This also sets readsBusTicks to 0, so PollReadAt works its reads out anew.
  lists_ = Lists{};
  lists_.known = true;
  lists_.timing = timing;
  lists_.changes = CrtChanges::Of(timing);
  const CrtChanges& changes = lists_.changes;
  // Entry k holds stretch k + 1: the first stretch is never stepped into from within the cycle,
  // and the last has no end known here.
  for (size_t i = 1; i + 1 < changes.at.size(); ++i)
    lists_.steps.push_back(StatusStep{changes.at[i + 1], changes.status[i]});
  lists_.steps.push_back(NoStep);
  return lists_;
}

// The status at `now` from the beam itself, and where it lies in the list of
// the cycle's stretches.
void VgaTiming::WorkOutStatus(uint64_t now) {
  Sync(now);
  const Lists* lists = beam_.running() ? &ListsOf(beam_.timing()) : nullptr;
  const CrtStatus s = beam_.Status(now, registerTiming_);
  status_ = s.status;
  statusUntil_ = s.nextChange;
  step_ = &NoStep;
  if (lists == nullptr) return;
  const auto& at = lists->changes.at;
  const auto stretch = std::upper_bound(at.begin(), at.end(), now - beam_.cycleStart());
  if (stretch == at.begin()) return;
  const size_t stretchNow = size_t(stretch - at.begin()) - 1;
  statusCycle_ = beam_.cycleStart();
  // The next stretch is the cycle's last or there is none, so step_ stays at NoStep and the next
  // change comes back here.
  if (stretchNow + 2 >= at.size()) return;
  assert(statusUntil_ == statusCycle_ + at[stretchNow + 1]);
  step_ = lists->steps.data() + stretchNow;
}

const CrtPollRead* VgaTiming::PollReadAt(uint64_t now, uint32_t previous, uint64_t horizon, uint64_t busTicks,
                                         uint64_t& base) {
  Sync(now);
  if (!beam_.running()) return nullptr;
  const CrtTiming& timing = beam_.timing();
  if (!timing.hasRetrace()) return nullptr;
  const uint64_t start = beam_.cycleStart();
  const uint64_t retrace = start + uint64_t(timing.retraceStart) * timing.lineTicks;
  if (now >= retrace || horizon < retrace) return nullptr;
  // ListsOf comes first, as it may replace the lists. busTicks must not be 0, the mark of reads
  // not worked out.
  if (ListsOf(timing).readsBusTicks != busTicks) {
    lists_.reads = PollReadsOf(timing, lists_.changes, busTicks);
    lists_.reads.push_back(CrtPollRead{0, 0, 0, 0});  // the end
    lists_.readsBusTicks = busTicks;
  }
  const uint64_t at = now - start;
  // The end entry's tick of 0 would break the ascending order the search needs.
  const auto end = lists_.reads.end() - 1;
  const auto read = std::lower_bound(lists_.reads.begin(), end, at,
                                     [](const CrtPollRead& r, uint64_t tick) { return r.at < tick; });
  // Both tick and previous value must match, or the loop's later reads would part from the list.
  if (read == end || read->at != at || read->previous != previous) return nullptr;
  base = start;
  return &*read;
}

}  // namespace zenoflux
