#include "machine/vga_timing.h"

#include <algorithm>
#include <array>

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
  std::sort(edges.begin(), edges.end());
  for (const uint32_t edge : edges) {
    if (edge > line && edge < lines && StatusAt(edge, 0) != status) return edge * lineTicks;
  }
  return Never;
}

CrtChanges CrtChanges::Of(const CrtTiming& t) {
  // At most two changes a line and the few below the picture.
  const size_t most = size_t(t.lines) * 2 + 8;
  CrtChanges c;
  if (t.lineTicks == 0 || t.lines == 0 || most > 16384) return c;
  uint64_t position = 0;
  uint8_t status = t.StatusAt(0, 0);
  for (;;) {
    c.at.push_back(position);
    c.status.push_back(status);
    const uint64_t next = t.ChangeAfter(position / t.lineTicks, position % t.lineTicks, status);
    if (next == Never) return c;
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
  if (next.StatusAt(0, 0) != s.status) {
    s.nextChange = end;
  } else if (const uint64_t change = next.ChangeAfter(0, 0, s.status); change != Never) {
    s.nextChange = end + change;
  }
  return s;
}

uint64_t CrtBeam::NextRetraceStart(uint64_t now, const CrtTiming& next) const {
  if (!running_) return Never;
  if (timing_.hasRetrace() && !retraceBegun_) {
    const uint64_t start = cycleStart_ + timing_.retraceStart * timing_.lineTicks;
    if (start >= now) return start;
  }
  if (!next.hasRetrace()) return Never;
  return cycleStart_ + timing_.cycleTicks() + next.retraceStart * next.lineTicks;
}

}  // namespace zenoflux
