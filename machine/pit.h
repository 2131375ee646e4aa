// The 8254 programmable interval timer: three 16-bit down counters on ports
// 40h-42h and their control word on 43h, clocked at 1.193182 MHz (the 14.31818
// MHz crystal divided by 12). On the PC channel 0 raises IRQ 0 at each rising
// edge of its output; channel 1 asks for the memory refresh, whose requests
// toggle bit 4 of port 61h; channel 2's gate is bit 0 of port 61h and its
// output is read at bit 5 (the speaker it drives makes no sound here).
//
// Modes 0 (interrupt on terminal count), 2 (rate generator) and 3 (square
// wave) count as the 8254 data sheet's mode descriptions give them, in binary
// or BCD; modes 1, 4 and 5 load and count down like mode 0 with their output
// held high. The counter latch command, the read-back command (count and
// status) and the one- and two-byte read and write orders work on every
// channel.
//
// A counter is worked out when it is looked at, from the clock edge at which
// its count was loaded: nothing is done for the clocks that go by.
#pragma once

#include <array>
#include <cstdint>

#include "machine/frame.h"
#include "machine/types.h"

namespace zenoflux {

// The timer's input clock, in hertz.
inline constexpr uint64_t PitHz = 1193182;

// The timer's clock edges that have come by dot-clock tick `tick` (edge 0 at
// tick 0), and the first tick by which edge `clock` has come.
constexpr uint64_t PitClocksAt(uint64_t tick) {
  return tick / TicksPerSecond * PitHz + tick % TicksPerSecond * PitHz / TicksPerSecond;
}
constexpr uint64_t TickOfPitClock(uint64_t clock) {
  return clock / PitHz * TicksPerSecond + (clock % PitHz * TicksPerSecond + PitHz - 1) / PitHz;
}

// The counting of one loaded count in modes 2 and 3, a period of `count`
// clocks after another, each beginning with the output high: the clock edge
// `from` is `phase` clocks into a period. A count loaded by the counter
// begins a period where it is loaded; a square wave's new count taken at the
// end of a high half begins at its low half.
struct PitRun {
  uint64_t from = 0;
  uint32_t count = 0;  // 1 to 65536 (to 10000 in BCD)
  uint32_t phase = 0;
};

class Pit {
 public:
  static constexpr uint16_t Channel0 = 0x40;
  static constexpr uint16_t ControlPort = 0x43;
  // Control word fields.
  static constexpr uint8_t SelectBits = 0xC0;  // the counter; 3: a read-back command
  static constexpr uint8_t AccessBits = 0x30;  // 0 latch, 1 low byte, 2 high byte, 3 low then high
  static constexpr uint8_t ModeBits = 0x0E;
  static constexpr uint8_t BcdBit = 0x01;
  // Read-back command: bit 5 clear latches the counts, bit 4 clear the
  // statuses, of the counters that bits 1-3 select.
  static constexpr uint8_t ReadBackNoCount = 0x20;
  static constexpr uint8_t ReadBackNoStatus = 0x10;
  // Status byte: bit 7 the output, bit 6 null count (the count written is
  // not yet in the counting element), bits 0-5 as the control word set them.
  static constexpr uint8_t StatusOutput = 0x80;
  static constexpr uint8_t StatusNullCount = 0x40;

  // Ports 40h-43h.
  void Out(uint16_t port, uint8_t value, uint64_t now);
  uint8_t In(uint16_t port, uint64_t now);
  // Channel 2's gate (channels 0 and 1 have theirs tied high).
  void SetGate2(bool high, uint64_t now);

  // Channel `channel`'s output at `now`, and the rising edges it has made
  // from power-on up to `now`.
  bool Output(int channel, uint64_t now) const;
  uint64_t RisesUpTo(int channel, uint64_t now) const;
  // The tick of its first rising edge after `now`, or of its first change of
  // any kind; Never when none will come while the channel stays as set.
  uint64_t NextRise(int channel, uint64_t now) const;
  uint64_t NextChange(int channel, uint64_t now) const;

 private:
  struct Counter {
    // Access, mode and BCD bits as last written; before any, a square wave
    // without a count, its output high.
    uint8_t control = 0x36;
    bool armed = false;   // a count was written since the control word
    bool lowNext = true;  // two-byte access: the next byte written is the low one
    uint8_t lowByte = 0;
    bool readLowNext = true;
    bool gate = true;
    bool stopped = false;  // modes 2 and 3: the gate is low
    uint32_t reload = 0;   // the count register: what a gate trigger loads
    PitRun run;            // modes 0, 1, 4, 5: `from` the edge of the load, `count` the count loaded
    bool pending = false;  // modes 2 and 3: a new count, taken at the end of a period or half
    PitRun next;
    uint32_t held = 0;         // what the counting element reads while it does not count
    uint64_t consumed = 0;     // modes 0, 1, 4, 5: the edges counted up to `consumedAt`
    uint64_t consumedAt = 0;   // from which the gate's level holds
    uint64_t risesBefore = 0;  // rising edges of the output before the run
    bool countLatched = false;
    uint16_t latch = 0;
    bool statusLatched = false;
    uint8_t status = 0;

    uint8_t mode() const {
      const uint8_t m = static_cast<uint8_t>((control & ModeBits) >> 1);
      return m >= 6 ? static_cast<uint8_t>(m - 4) : m;
    }
    uint8_t access() const { return static_cast<uint8_t>((control & AccessBits) >> 4); }
    bool periodic() const { return mode() == 2 || mode() == 3; }
    bool bcd() const { return (control & BcdBit) != 0; }
  };

  void WriteControl(Counter& c, uint8_t value, uint64_t edge);
  void WriteCount(Counter& c, uint32_t raw, uint64_t edge);
  static void Latch(Counter& c, uint64_t edge);
  // Brings a pending count in once its edge has come.
  static void Settle(Counter& c, uint64_t edge);
  // What the counter has counted up to `edge` becomes where it stands: the
  // rising edges so far, and the count it reads.
  static void Fold(Counter& c, uint64_t edge);

  static const PitRun& RunAt(const Counter& c, uint64_t edge);
  static uint64_t ConsumedAt(const Counter& c, uint64_t edge);
  static uint32_t CountAt(const Counter& c, uint64_t edge);
  static bool OutputAt(const Counter& c, uint64_t edge);
  static uint64_t RisesAt(const Counter& c, uint64_t edge);
  static uint64_t NextRiseAfter(const Counter& c, uint64_t edge);
  static uint64_t NextChangeAfter(const Counter& c, uint64_t edge);

  std::array<Counter, 3> counters_{};
};

// System control port B (61h) of the AT. Written: bit 0 channel 2's gate,
// bit 1 the speaker's data (silent here), bits 2-3 the parity checks'
// enables. Read: bits 0-3 as written, bit 4 toggling with every refresh
// request of channel 1 (every 15.085 us as the BIOS sets it), bit 5 channel
// 2's output; the check bits 6-7 read 0.
struct SystemPort {
  uint8_t written = 0;

  void Write(Pit& pit, uint8_t value, uint64_t now) {
    written = value;
    pit.SetGate2((value & 0x01) != 0, now);
  }
  uint8_t Read(const Pit& pit, uint64_t now) const {
    return static_cast<uint8_t>((written & 0x0F) | ((pit.RisesUpTo(1, now) & 1) << 4) |
                                (pit.Output(2, now) ? 0x20 : 0x00));
  }
  // When what a read returns changes next.
  uint64_t NextChange(const Pit& pit, uint64_t now) const {
    const uint64_t refresh = pit.NextRise(1, now), out2 = pit.NextChange(2, now);
    return refresh < out2 ? refresh : out2;
  }
};

}  // namespace zenoflux
