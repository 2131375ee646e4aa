// The 8254 timer as programs of the period use it: channel 0's rate and the
// BIOS's tick count through IRQ 0, the counts and outputs of modes 0, 2 and 3
// read through the latch and the read-back command, channel 2 gated by port
// 61h, the tick routine (interrupt 1Ch), interrupt 1Ah and DOS's time of day.
//
// Times are worked out by hand from the timer's clock, 1.193182 MHz, and
// the machine's dot clock, 25.175 MHz: by tick t of the dot clock the
// timer's clock has made floor(t * 1193182 / 25175000) edges, and edge e
// comes at tick ceil(e * 25175000 / 1193182). A wait of n microseconds (int
// 15h, AH = 86h) lasts n * 25.175 ticks, rounded. A count written between
// edges e and e + 1 is loaded at edge e + 1 (the 8254 data sheet: the count
// is loaded on the next clock pulse after it is written). The BIOS programmed
// channel 0 at power-on, tick 0: its count was loaded at edge 1. A program
// starts at tick 25, a microsecond later (the BIOS's mode set read input
// status 1 once), between edges 1 and 2: the counts it writes first are
// loaded at edge 2.
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

constexpr uint16_t Control = 0x43;
constexpr uint16_t PortB = 0x61;

// Interrupt 15h, AH = 86h: waits `micros` microseconds, interrupts enabled.
void Wait(Runtime& rt, uint32_t micros) {
  Registers r;
  r.ax = 0x8600;
  r.cx = static_cast<uint16_t>(micros >> 16);
  r.dx = static_cast<uint16_t>(micros);
  rt.Intr(0x15, r);
}

// A control word and a two-byte count, low byte first.
void Program(Runtime& rt, uint8_t control, uint16_t count) {
  rt.OutPort(Control, control);
  const uint16_t port = static_cast<uint16_t>(0x40 + (control >> 6));
  rt.OutPort(port, static_cast<uint8_t>(count));
  rt.OutPort(port, static_cast<uint8_t>(count >> 8));
}

uint16_t ReadCount(Runtime& rt, uint16_t port) {
  const uint8_t low = rt.InPort(port);
  return static_cast<uint16_t>(low | rt.InPort(port) << 8);
}

// The tick count of the BIOS data area.
uint32_t BiosTicks(Runtime& rt) {
  return uint32_t{rt.pc.Read16(FarPtr{0x40, 0x6E})} << 16 | rt.pc.Read16(FarPtr{0x40, 0x6C});
}

// Interrupt 1Ch, the program's tick routine: records when each tick came.
FarPtr HookTicks(Runtime& rt, std::vector<uint64_t>& at) {
  const FarPtr saved = rt.GetIntVec(0x1C);
  rt.SetIntVec(0x1C, rt.ProcAddress("TickRoutine", [&rt, &at] { at.push_back(PcOf(rt).now()); }));
  return saved;
}

// Channel 0 programmed for a rate, counted through the BIOS for one second:
// rising edges come at the load edge 2 plus multiples of the count, so the
// second's edges up to 1193183 hold (1193183 - 2) / count of them.
TEST(Timer, ChannelZeroTicksAtItsRateThroughTheBios) {
  struct Case {
    uint16_t count;
    uint32_t ticks;
    const char* what;
  };
  const Case cases[] = {
      {0x0000, 18, "the BIOS's rate: a count of 0 is 65536, 18.2 Hz"},
      {17045, 70, "1193182 / 17045 = 70.002 Hz"},
      {11932, 99, "1193182 / 11932 = 99.998 Hz: the hundredth tick comes just after the second"},
      {1193, 1000, "1000.15 Hz"},
  };
  for (const Case& c : cases) {
    Machine m;
    std::vector<uint64_t> ticks;
    uint32_t biosTicks = 0;
    m.RunProgram(
        [&](Runtime& rt) {
          ASSERT_EQ(PcOf(rt).now(), 25u) << "the program starts a microsecond after power-on";
          const FarPtr saved = HookTicks(rt, ticks);
          const uint32_t before = BiosTicks(rt);
          Program(rt, 0x36, c.count);  // channel 0, low then high byte, mode 3
          Wait(rt, 1000000);
          biosTicks = BiosTicks(rt) - before;
          rt.SetIntVec(0x1C, saved);
        },
        false);
    EXPECT_EQ(ticks.size(), c.ticks) << c.what;
    EXPECT_EQ(biosTicks, c.ticks) << c.what;
  }
}

// A loop that polls with interrupts on is interrupted at each tick's edge:
// edges 1 + 65536 k come at ticks 1382769, 2765516 and 4148263. WaitRetrace
// holds interrupts back while it waits for the retrace to begin; a tick that
// comes then is taken at the retrace start, when it lets them in again. The
// program's mode set starts the display again at tick 50 (its read of input
// status 1 took the microsecond from 25): the retraces begin at line 412 of
// each 449-line cycle, at 50 + 329600 + 359200 k, and last two lines. The
// first two ticks come while the wait holds interrupts back and are taken
// when the read that saw the retrace begin at 1407250 (k = 3) and 2844050
// (k = 7) is over, a microsecond (25 ticks) later.
TEST(Timer, TicksComeAtTheirEdgesOrWhenInterruptsComeBackOn) {
  Machine m;
  std::vector<uint64_t> polling, waiting;
  m.RunProgram([&](Runtime& rt) {
    const FarPtr saved = HookTicks(rt, polling);
    for (long reads = 0; reads < 1000000 && polling.size() < 3; ++reads) Status(rt);
    rt.SetIntVec(0x1C, saved);
  });
  EXPECT_EQ(polling, (std::vector<uint64_t>{1382769, 2765516, 4148263}));

  Machine w;
  w.RunProgram([&](Runtime& rt) {
    const FarPtr saved = HookTicks(rt, waiting);
    for (int f = 0; f < 8; ++f) WaitRetrace(rt);
    rt.SetIntVec(0x1C, saved);
  });
  EXPECT_EQ(waiting, (std::vector<uint64_t>{1407275, 2844075}));
  ASSERT_EQ(w.frames.size(), 8u);
  EXPECT_EQ(w.frames[3].beganAt, 1407250u) << "the frames keep their times";
  EXPECT_EQ(w.frames[7].beganAt, 2844050u);
}

// The interrupt controller keeps one request per line: the 18 edges of a
// second with interrupts off, or with IRQ 0 masked, leave one tick, taken
// when the CPU accepts interrupts again.
TEST(Timer, TicksThatComeWhileTheyCannotBeTakenLeaveOne) {
  for (const bool masked : {false, true}) {
    Machine m;
    std::vector<uint64_t> ticks;
    uint32_t biosTicks = 0;
    m.RunProgram(
        [&](Runtime& rt) {
          const FarPtr saved = HookTicks(rt, ticks);
          const uint32_t before = BiosTicks(rt);
          if (masked) {
            rt.OutPort(0x21, 0x01);
          } else {
            rt.Cli();
          }
          // A second of polling port 61h: 66 refresh toggles a millisecond.
          for (int toggles = 0; toggles < 66300; ++toggles) {
            const uint8_t bit = rt.InPort(PortB) & 0x10;
            while ((rt.InPort(PortB) & 0x10) == bit) {
            }
          }
          EXPECT_TRUE(ticks.empty());
          if (masked) {
            rt.OutPort(0x21, 0x00);
          } else {
            rt.Sti();
          }
          biosTicks = BiosTicks(rt) - before;
          rt.SetIntVec(0x1C, saved);
        },
        false);
    EXPECT_EQ(ticks.size(), 1u) << (masked ? "masked" : "interrupts off");
    EXPECT_EQ(biosTicks, 1u);
  }
}

// Each mode's count and output 1000 us after the count was written: at tick
// 25 + 25175, edge 1194, of which 1192 came after the load at edge 2. The
// counts are read back with the status in one read-back command (C8h: count
// and status of channel 2): the status first, then the count's two bytes.
// Channel 2 counts with its gate (port 61h bit 0) high.
TEST(Timer, ModesCountAsTheDataSheetSays) {
  struct Case {
    const char* what;
    uint8_t control;
    uint16_t count;
    uint8_t status;  // output in bit 7, then the control word's low six bits
    uint16_t value;
  };
  const Case cases[] = {
      {"mode 0 counting: 5000 - 1192", 0xB0, 5000, 0x30, 3808},
      {"mode 0 past its end, output high: 1000 - 1192 + 65536", 0xB0, 1000, 0xB0, 0xFF40},
      {"mode 0 in BCD: 2000 - 1192", 0xB1, 0x2000, 0x31, 0x0808},
      {"mode 2: 1192 mod 100 = 92 into the period, 100 - 92", 0xB4, 100, 0xB4, 8},
      {"mode 2 low for the clock its count is 1: 1192 = 1193 - 1", 0xB4, 1193, 0x34, 1},
      {"mode 3 even: 92 into the period, the low half, 100 - 2 * 42", 0xB6, 100, 0x36, 16},
      {"mode 3 odd: 81 into the period, 30 into the low half, 100 - 2 * 30", 0xB6, 101, 0x36, 40},
      {"mode 3 odd: 2 into the period, the high half, 6 - 2 * 2", 0xB6, 7, 0xB6, 2},
      {"mode 3 at 65536: 65536 - 2 * 1192", 0xB6, 0x0000, 0xB6, 0xF6B0},
  };
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram(
        [&](Runtime& rt) {
          rt.OutPort(PortB, 0x01);
          Program(rt, c.control, c.count);
          Wait(rt, 1000);
          rt.OutPort(Control, 0xC8);
          // Port 61h is read in the same microsecond; the latched bytes after it.
          EXPECT_EQ((rt.InPort(PortB) & 0x20) != 0, (c.status & 0x80) != 0) << c.what << ": port 61h bit 5";
          EXPECT_EQ(rt.InPort(0x42), c.status) << c.what;
          EXPECT_EQ(ReadCount(rt, 0x42), c.value) << c.what;
        },
        false);
  }
}

// The one-byte orders: a counter written and read by its low byte alone.
// The null count bit of the status says the count is not yet loaded.
TEST(Timer, OneByteAccessAndNullCount) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        rt.OutPort(PortB, 0x01);
        rt.OutPort(Control, 0x94);  // channel 2, low byte only, mode 2
        rt.OutPort(Control, 0xE8);  // read-back: the status of channel 2
        EXPECT_EQ(rt.InPort(0x42), 0xD4) << "output high, null count, no count written";
        rt.OutPort(0x42, 100);
        Wait(rt, 1000);
        rt.OutPort(Control, 0xC8);  // count and status
        EXPECT_EQ(rt.InPort(0x42), 0x94) << "loaded";
        EXPECT_EQ(rt.InPort(0x42), 8) << "1192 mod 100 = 92 into the period: the low byte, the whole count";
        EXPECT_EQ(rt.InPort(0x42), 6) << "unlatched, after two reads of a microsecond: 94 into the period";
      },
      false);
}

// A latched count stays until it is read, and a second latch before that is
// ignored. Mode 2, count 1000: at 1000 us (edge 1194) the count is 808; 100
// us later (tick 27718, edge 1313) it is 689, but the latch still holds 808.
// Latched again after those two reads (each takes a microsecond, 25 ticks:
// tick 27768, edge 1316), it holds 686.
TEST(Timer, TheLatchHoldsTheCountUntilItIsRead) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        Program(rt, 0x34, 1000);  // channel 0, mode 2
        Wait(rt, 1000);
        rt.OutPort(Control, 0x00);
        Wait(rt, 100);
        rt.OutPort(Control, 0x00);
        EXPECT_EQ(ReadCount(rt, 0x40), 808);
        rt.OutPort(Control, 0x00);
        EXPECT_EQ(ReadCount(rt, 0x40), 686);
      },
      false);
}

// Channel 2's gate. Mode 0 counts only while it is high: a count of 1193
// with the gate high from the start ends at edge 2 + 1193 = 1195, tick
// 25214, where a loop that polls port 61h sees bit 5 rise (its read there
// takes a microsecond more). With the gate low from 500 us (tick 12613, edge
// 597, 595 counted) to 1500 us (tick 37788, edge 1790), it ends 598 edges
// later, at edge 2388, tick 50385.
TEST(Timer, ChannelTwoCountsWhileItsGateIsHigh) {
  for (const bool paused : {false, true}) {
    Machine m;
    uint64_t seen = 0;
    m.RunProgram(
        [&](Runtime& rt) {
          rt.OutPort(PortB, 0x00);
          Program(rt, 0xB0, 1193);
          rt.OutPort(PortB, 0x01);
          if (paused) {
            Wait(rt, 500);
            rt.OutPort(PortB, 0x00);
            Wait(rt, 1000);
            rt.OutPort(PortB, 0x01);
          }
          for (long reads = 0; reads < 100000 && (rt.InPort(PortB) & 0x20) == 0; ++reads) {
          }
          seen = PcOf(rt).now();
        },
        false);
    EXPECT_EQ(seen, (paused ? 50385u : 25214u) + 25) << (paused ? "paused" : "straight");
  }
}

// In mode 2 a low gate stops the counter and sets the output high; its rising
// edge loads the count again at the next clock. Count 1000: at 1000 us the
// count is 808 and stays so; the gate rises at 2000 us (tick 50375, edge
// 2387), the count is loaded at edge 2388, and 500 us later (tick 62963,
// edge 2984) it is 1000 - 596.
TEST(Timer, AGateThatFallsStopsAndOneThatRisesReloads) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        rt.OutPort(PortB, 0x01);
        Program(rt, 0xB4, 1000);
        Wait(rt, 1000);
        rt.OutPort(PortB, 0x00);
        rt.OutPort(Control, 0x80);
        EXPECT_EQ(ReadCount(rt, 0x42), 808);
        Wait(rt, 500);
        rt.OutPort(Control, 0xC8);
        EXPECT_EQ(rt.InPort(0x42), 0xB4) << "output high while the gate is low";
        EXPECT_EQ(ReadCount(rt, 0x42), 808) << "stopped";
      },
      false);
  Machine r;
  r.RunProgram(
      [&](Runtime& rt) {
        rt.OutPort(PortB, 0x01);
        Program(rt, 0xB4, 1000);
        Wait(rt, 1000);
        rt.OutPort(PortB, 0x00);
        Wait(rt, 1000);
        rt.OutPort(PortB, 0x01);
        Wait(rt, 500);
        rt.OutPort(Control, 0x80);
        EXPECT_EQ(ReadCount(rt, 0x42), 404);
      },
      false);
}

// Interrupt 1Ah reads and sets the tick count; the count that reaches 1800h
// B0h starts a new day at 0 and sets the midnight flag, which the next read
// returns in AL and clears.
TEST(Timer, TickCountAndMidnightThroughInterrupt1Ah) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        Registers r;
        r.ax = 0x0100;
        r.cx = 0x0018;
        r.dx = 0x00AF;  // the day's last tick
        rt.Intr(0x1A, r);
        r = Registers{};
        rt.Intr(0x1A, r);
        EXPECT_EQ(r.cx, 0x0018);
        EXPECT_EQ(r.dx, 0x00AF);
        EXPECT_EQ(r.al(), 0);
        Wait(rt, 60000);  // edge 65537 comes at 54.9 ms
        r = Registers{};
        rt.Intr(0x1A, r);
        EXPECT_EQ(r.cx, 0);
        EXPECT_EQ(r.dx, 0);
        EXPECT_EQ(r.al(), 1) << "midnight passed";
        r = Registers{};
        rt.Intr(0x1A, r);
        EXPECT_EQ(r.al(), 0) << "the flag is read once";
      },
      false);
}

// DOS's time of day is the BIOS's tick count, to the nearest hundredth: a
// tick is 6553600 / 1193182 = 5.4925 hundredths. At power-on at 21:30:00.00
// the count is the nearest tick, 7740000 * 1193182 / 6553600 = 1409184.06:
// 1409184. The waits then let 1, 18, 91 and 1092 ticks go by (edges 1 +
// 65536 k up to 1193 * the milliseconds), and DOS reads (1409184 + n) * 5.4925
// hundredths.
TEST(Timer, DosKeepsTheTimeOfDayFromTheTicks) {
  struct Case {
    uint32_t waitMillis;
    uint8_t hours, minutes, seconds, hundredths;
  };
  const Case cases[] = {
      {0, 21, 30, 0, 0},     {56, 21, 30, 0, 5},      {1000, 21, 30, 0, 99},
      {5000, 21, 30, 4, 99}, {60000, 21, 30, 59, 98},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.clockHundredths = ((21 * 60 + 30) * 60) * 100;
    Machine m(config);
    m.RunProgram(
        [&](Runtime& rt) {
          Wait(rt, c.waitMillis * 1000);
          Registers r;
          r.ax = 0x2C00;
          rt.Intr(0x21, r);
          EXPECT_EQ(r.ch(), c.hours) << c.waitMillis << " ms";
          EXPECT_EQ(r.cl(), c.minutes) << c.waitMillis << " ms";
          EXPECT_EQ(r.dh(), c.seconds) << c.waitMillis << " ms";
          EXPECT_EQ(r.dl(), c.hundredths) << c.waitMillis << " ms";
        },
        false);
  }
}

// Setting the time (2Dh) sets the nearest tick: 23:59:59.75 is tick
// 8639975 / 5.4925 = 1573038.4, read back as 1573038 * 5.4925 = 8639974.4,
// 23:59:59.74. Two ticks later the day is over: 00:00:00.00, and DOS has
// taken the midnight flag. A time that is none is refused with AL = FFh.
TEST(Timer, DosSetsTheTimeAsATickAndPassesMidnight) {
  Machine m;
  m.RunProgram(
      [&](Runtime& rt) {
        Registers r;
        r.ax = 0x2D00;
        r.cx = 0x183C;  // 24:60
        rt.Intr(0x21, r);
        EXPECT_EQ(r.al(), 0xFF);
        r = Registers{};
        r.ax = 0x2D00;
        r.cx = 0x173B;  // 23:59
        r.dx = 0x3B4B;  // 59.75
        rt.Intr(0x21, r);
        EXPECT_EQ(r.al(), 0x00);
        r = Registers{};
        r.ax = 0x2C00;
        rt.Intr(0x21, r);
        EXPECT_EQ(r.cx, 0x173B);
        EXPECT_EQ(r.dx, 0x3B4A) << "59.74";
        Wait(rt, 120000);  // edges 65537 and 131073
        r = Registers{};
        r.ax = 0x2C00;
        rt.Intr(0x21, r);
        EXPECT_EQ(r.cx, 0x0000);
        EXPECT_EQ(r.dx, 0x0000);
        r = Registers{};
        rt.Intr(0x1A, r);
        EXPECT_EQ(r.al(), 0) << "DOS took the midnight flag";
        EXPECT_EQ(r.dx, 0);
      },
      false);
}

}  // namespace
}  // namespace zenoflux::testing
