#include "machine/pit.h"

#include <algorithm>

namespace zenoflux {

namespace {

uint32_t Modulus(bool bcd) { return bcd ? 10000 : 65536; }

uint32_t FromBcd(uint32_t v) {
  return ((v >> 12) & 15) * 1000 + ((v >> 8) & 15) * 100 + ((v >> 4) & 15) * 10 + (v & 15);
}
uint16_t ToBcd(uint32_t v) {
  v %= 10000;
  return static_cast<uint16_t>((v / 1000) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | v % 10);
}

// A square wave of an odd count is high for the longer half: (N + 1) / 2
// clocks high, (N - 1) / 2 low.
uint32_t HighHalf(uint32_t count) { return (count + 1) / 2; }

// Clocks into its period that edge `edge` (at or after `from`) lies.
uint64_t PositionIn(const PitRun& r, uint64_t edge) { return (edge - r.from + r.phase) % r.count; }

// Modes 2 and 3 (a count of 1 gives no edges: the output of mode 2 stays low,
// that of mode 3 high).
bool LevelIn(const PitRun& r, uint8_t mode, uint64_t edge) {
  if (r.count < 2) return mode == 3;
  const uint64_t p = PositionIn(r, edge);
  // Mode 2: low for the one clock in which the count is 1.
  return mode == 2 ? p != r.count - 1 : p < HighHalf(r.count);
}

uint32_t CountIn(const PitRun& r, uint8_t mode, uint64_t edge) {
  const uint32_t n = r.count;
  const uint32_t p = static_cast<uint32_t>(PositionIn(r, edge));
  if (mode == 2) return n - p;
  // Mode 3 counts down by two: an even count from N in each half; an odd one
  // from N - 1, the high half a clock longer.
  if (n % 2 == 0) return n - 2 * (p % (n / 2));
  const uint32_t high = HighHalf(n);
  return p < high ? n - 1 - 2 * p : n - 1 - 2 * (p - high);
}

// Periods that have begun after `from` by edge `x` (each begins with a
// rising edge).
uint64_t PeriodsBegunBy(const PitRun& r, uint64_t x) {
  if (r.count < 2 || x < r.from) return 0;
  return (x - r.from + r.phase) / r.count;
}
uint64_t RisesIn(const PitRun& r, uint64_t first, uint64_t last) {
  if (last < first) return 0;
  return PeriodsBegunBy(r, last) - PeriodsBegunBy(r, first - 1);
}

uint64_t NextRiseIn(const PitRun& r, uint64_t edge) {
  if (r.count < 2) return Never;
  const uint64_t at = std::max(edge, r.from);
  return at + (r.count - PositionIn(r, at));
}

uint64_t NextChangeIn(const PitRun& r, uint8_t mode, uint64_t edge) {
  if (r.count < 2) return Never;
  const uint64_t at = std::max(edge, r.from);
  const uint64_t p = PositionIn(r, at), n = r.count;
  if (mode == 2) return at + (p < n - 1 ? n - 1 - p : 1);
  const uint64_t high = HighHalf(r.count);
  return at + (p < high ? high - p : n - p);
}

}  // namespace

// --- where a counter stands at an edge ----------------------------------------

const PitRun& Pit::RunAt(const Counter& c, uint64_t edge) {
  return c.pending && edge >= c.next.from ? c.next : c.run;
}

uint64_t Pit::ConsumedAt(const Counter& c, uint64_t edge) {
  if (edge <= c.consumedAt) return c.consumed;
  return c.consumed + (c.gate ? edge - c.consumedAt : 0);
}

// Mode 0 counts down from N, one a clock while the gate is high, on past 0
// (the output stays high once the count has reached 0).
uint32_t Pit::CountAt(const Counter& c, uint64_t edge) {
  if (!c.armed || edge < c.run.from) return c.held;
  const uint32_t m = Modulus(c.bcd());
  if (!c.periodic()) return static_cast<uint32_t>((c.run.count + m - ConsumedAt(c, edge) % m) % m);
  if (c.stopped) return c.held;
  return CountIn(RunAt(c, edge), c.mode(), edge) % m;
}

// A control word sets the output low in mode 0, high in the others; a count
// in mode 0 sets it low until the count reaches 0.
bool Pit::OutputAt(const Counter& c, uint64_t edge) {
  if (!c.armed) return c.mode() != 0;
  switch (c.mode()) {
    case 0: return edge >= c.run.from && ConsumedAt(c, edge) >= c.run.count;
    case 2:
    case 3:
      if (c.stopped || edge < c.run.from) return true;
      return LevelIn(RunAt(c, edge), c.mode(), edge);
    default: return true;
  }
}

uint64_t Pit::RisesAt(const Counter& c, uint64_t edge) {
  if (!c.armed) return c.risesBefore;
  if (!c.periodic()) return c.risesBefore + (c.mode() == 0 && OutputAt(c, edge) ? 1 : 0);
  if (c.stopped) return c.risesBefore;
  if (c.pending && edge >= c.next.from) {
    return c.risesBefore + RisesIn(c.run, c.run.from, c.next.from) + RisesIn(c.next, c.next.from, edge);
  }
  return c.risesBefore + RisesIn(c.run, c.run.from, edge);
}

uint64_t Pit::NextRiseAfter(const Counter& c, uint64_t edge) {
  if (!c.armed) return Never;
  if (!c.periodic()) {
    if (c.mode() != 0 || !c.gate) return Never;
    const uint64_t at = std::max(edge, c.consumedAt);
    const uint64_t used = ConsumedAt(c, at);
    return used >= c.run.count ? Never : at + (c.run.count - used);
  }
  if (c.stopped) return Never;
  if (c.pending && edge >= c.next.from) return NextRiseIn(c.next, edge);
  const uint64_t rise = NextRiseIn(c.run, edge);
  if (!c.pending || rise <= c.next.from) return rise;
  return NextRiseIn(c.next, c.next.from);
}

uint64_t Pit::NextChangeAfter(const Counter& c, uint64_t edge) {
  if (!c.armed) return Never;
  if (!c.periodic()) return NextRiseAfter(c, edge);
  if (c.stopped) return Never;
  const uint8_t mode = c.mode();
  if (c.pending && edge >= c.next.from) return NextChangeIn(c.next, mode, edge);
  const uint64_t change = NextChangeIn(c.run, mode, edge);
  if (!c.pending || change < c.next.from) return change;
  // Where the new count comes in, the output may change.
  if (LevelIn(c.run, mode, c.next.from - 1) != LevelIn(c.next, mode, c.next.from)) return c.next.from;
  return NextChangeIn(c.next, mode, c.next.from);
}

// --- changes ------------------------------------------------------------------

void Pit::Settle(Counter& c, uint64_t edge) {
  if (!c.pending || edge < c.next.from) return;
  c.risesBefore += RisesIn(c.run, c.run.from, c.next.from);
  c.run = c.next;
  c.pending = false;
}

void Pit::Fold(Counter& c, uint64_t edge) {
  c.risesBefore = RisesAt(c, edge);
  c.held = CountAt(c, edge);
}

void Pit::WriteControl(Counter& c, uint8_t value, uint64_t edge) {
  Settle(c, edge);
  const bool before = OutputAt(c, edge);
  Fold(c, edge);
  c.control = value & (AccessBits | ModeBits | BcdBit);
  c.armed = false;
  c.pending = false;
  c.stopped = false;
  c.lowNext = true;
  c.readLowNext = true;
  c.countLatched = false;
  c.statusLatched = false;
  if (!before && OutputAt(c, edge)) ++c.risesBefore;
}

// The count is loaded into the counting element at the next clock edge. In
// modes 2 and 3 a count written while the counter counts is taken at the end
// of the period (mode 2) or of the half (mode 3) under way; in the other
// modes it starts the counting again.
void Pit::WriteCount(Counter& c, uint32_t raw, uint64_t edge) {
  uint32_t count = c.bcd() ? FromBcd(raw) : raw;
  if (count == 0) count = Modulus(c.bcd());
  Settle(c, edge);
  c.reload = count;
  if (c.periodic() && c.armed) {
    if (c.stopped) return;  // the gate's rising edge loads it
    if (edge < c.run.from) {
      c.run.count = count;  // the count before it is not loaded yet
      c.pending = false;
      return;
    }
    const PitRun& r = c.run;
    const uint64_t p = PositionIn(r, edge);
    const bool endOfHigh = c.mode() == 3 && r.count >= 2 && p < HighHalf(r.count);
    const uint64_t end = edge + ((endOfHigh ? HighHalf(r.count) : r.count) - p);
    c.next = PitRun{end, count, endOfHigh ? HighHalf(count) : 0};
    c.pending = true;
    return;
  }
  Fold(c, edge);
  c.armed = true;
  c.pending = false;
  c.run = PitRun{edge + 1, count, 0};
  c.consumed = 0;
  c.consumedAt = edge + 1;
  c.stopped = c.periodic() && !c.gate;
}

// A latch holds the count until it is read; a second latch before that is
// ignored.
void Pit::Latch(Counter& c, uint64_t edge) {
  if (c.countLatched) return;
  const uint32_t v = CountAt(c, edge);
  c.latch = c.bcd() ? ToBcd(v) : static_cast<uint16_t>(v);
  c.countLatched = true;
}

void Pit::Out(uint16_t port, uint8_t value, uint64_t now) {
  const uint64_t edge = PitClocksAt(now);
  if (port == ControlPort) {
    const int select = value >> 6;
    if (select == 3) {
      for (int ch = 0; ch < 3; ++ch) {
        if (!(value & (2 << ch))) continue;
        Counter& c = counters_[size_t(ch)];
        Settle(c, edge);
        if (!(value & ReadBackNoCount)) Latch(c, edge);
        if (!(value & ReadBackNoStatus) && !c.statusLatched) {
          const bool nullCount = !c.armed || edge < c.run.from || (c.pending && edge < c.next.from);
          c.status = static_cast<uint8_t>((OutputAt(c, edge) ? StatusOutput : 0) |
                                          (nullCount ? StatusNullCount : 0) | c.control);
          c.statusLatched = true;
        }
      }
      return;
    }
    Counter& c = counters_[size_t(select)];
    if ((value & AccessBits) == 0) return Latch(c, edge);
    return WriteControl(c, value, edge);
  }
  Counter& c = counters_[size_t(port - Channel0)];
  switch (c.access()) {
    case 1: return WriteCount(c, value, edge);
    case 2: return WriteCount(c, uint32_t(value) << 8, edge);
    default:
      if (c.lowNext) {
        c.lowByte = value;
        c.lowNext = false;
        // In mode 0 the first byte stops the counting and sets the output low.
        if (c.mode() == 0 && c.armed) {
          Settle(c, edge);
          Fold(c, edge);
          c.armed = false;
        }
        return;
      }
      c.lowNext = true;
      return WriteCount(c, c.lowByte | uint32_t(value) << 8, edge);
  }
}

uint8_t Pit::In(uint16_t port, uint64_t now) {
  if (port == ControlPort) return 0xFF;  // the control word cannot be read
  Counter& c = counters_[size_t(port - Channel0)];
  if (c.statusLatched) {
    c.statusLatched = false;
    return c.status;
  }
  const uint32_t v = CountAt(c, PitClocksAt(now));
  const uint16_t count = c.countLatched ? c.latch : (c.bcd() ? ToBcd(v) : static_cast<uint16_t>(v));
  bool high = c.access() == 2;
  bool last = true;  // the read that lets the latch go
  if (c.access() == 3) {
    high = !c.readLowNext;
    last = high;
    c.readLowNext = !c.readLowNext;
  }
  if (last) c.countLatched = false;
  return static_cast<uint8_t>(high ? count >> 8 : count);
}

void Pit::SetGate2(bool high, uint64_t now) {
  Counter& c = counters_[2];
  if (c.gate == high) return;
  const uint64_t edge = PitClocksAt(now);
  Settle(c, edge);
  if (!c.periodic()) {
    // Counting follows the gate.
    const uint64_t at = std::max(edge, c.consumedAt);
    c.consumed = ConsumedAt(c, at);
    c.consumedAt = at;
    c.gate = high;
    return;
  }
  c.gate = high;
  if (!c.armed) return;
  if (!high) {
    // A low gate stops the counter and sets the output high at once.
    const bool wasHigh = OutputAt(c, edge);
    Fold(c, edge);
    if (!wasHigh) ++c.risesBefore;
    c.stopped = true;
    c.pending = false;
    return;
  }
  // Its rising edge loads the count again at the next clock.
  c.stopped = false;
  c.run = PitRun{edge + 1, c.reload, 0};
}

// --- what the PC sees -------------------------------------------------------------

bool Pit::Output(int channel, uint64_t now) const {
  return OutputAt(counters_[size_t(channel)], PitClocksAt(now));
}

uint64_t Pit::RisesUpTo(int channel, uint64_t now) const {
  return RisesAt(counters_[size_t(channel)], PitClocksAt(now));
}

uint64_t Pit::NextRise(int channel, uint64_t now) const {
  const uint64_t edge = NextRiseAfter(counters_[size_t(channel)], PitClocksAt(now));
  return edge == Never ? Never : TickOfPitClock(edge);
}

uint64_t Pit::NextChange(int channel, uint64_t now) const {
  const uint64_t edge = NextChangeAfter(counters_[size_t(channel)], PitClocksAt(now));
  return edge == Never ? Never : TickOfPitClock(edge);
}

}  // namespace zenoflux
