// The emulated adapter's CRT timing as programs see it: input status 1 through
// a whole frame, polling loops on either of its bits, register changes during
// the show of a frame, the write protection of the timing registers, the
// frame boundary at a mode set and the monochrome addresses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

constexpr uint64_t Line = 800;  // clock ticks of a scan line in both modes

// Every change of input status 1 from one retrace start to the next, as a
// program that reads the port without pause sees it; then the classic wait for
// the display to come back on. In both modes a line is 800 ticks, of which the
// first 640 show the picture; the lines below the picture are blank, and two
// of them are the retrace.
TEST(CrtStatus, PollingSeesEveryChangeOfBothBits) {
  struct Case {
    uint8_t mode;
    uint64_t lines, shown, retraceStart, retraceEnd;
  };
  for (const Case c : {Case{0x13, 449, 400, 412, 414}, Case{0x12, 525, 480, 490, 492}}) {
    Machine m;
    m.frameLimit = 4;
    m.keepPixels = [](uint64_t) { return false; };
    std::vector<std::pair<uint64_t, uint8_t>> changes;
    uint64_t displayBack = 0;
    m.RunProgram(
        [&](Runtime& rt) {
          SetVideoMode(rt, c.mode);
          WaitRetrace(rt);
          uint8_t last = Status(rt);
          for (;;) {
            const uint64_t at = PcOf(rt).now();
            const uint8_t s = Status(rt);
            if (s == last) continue;
            changes.emplace_back(at, s);
            if ((s & Retrace) && !(last & Retrace)) break;
            last = s;
          }
          while (Status(rt) & DisplayOff) {
          }
          displayBack = PcOf(rt).now();
        },
        false);
    ASSERT_GE(m.frames.size(), 2u) << "mode " << int(c.mode);
    const uint64_t retrace = m.frames[0].beganAt;
    const uint64_t top = retrace + (c.lines - c.retraceStart) * Line;  // line 0 of the next picture
    std::vector<std::pair<uint64_t, uint8_t>> expected = {
        {retrace + (c.retraceEnd - c.retraceStart) * Line, 0x01}, {top, 0x00}};
    for (uint64_t line = 0; line < c.shown; ++line) {
      if (line > 0) expected.emplace_back(top + line * Line, 0x00);
      expected.emplace_back(top + line * Line + 640, 0x01);
    }
    expected.emplace_back(top + c.retraceStart * Line, 0x09);
    ASSERT_EQ(changes.size(), expected.size()) << "mode " << int(c.mode);
    EXPECT_EQ(changes, expected) << "mode " << int(c.mode);
    size_t pictureLines = 0;
    for (const auto& change : changes) pictureLines += change.second == 0x00;
    EXPECT_EQ(pictureLines, c.shown) << "one display-enable period per shown line";
    EXPECT_EQ(m.frames[1].beganAt, top + c.retraceStart * Line);
    const uint64_t nextTop = m.frames[1].beganAt + (c.lines - c.retraceStart) * Line;
    EXPECT_GE(displayBack, nextTop) << "the wait for the display ends where the next picture begins";
    EXPECT_LT(displayBack, nextTop + Line / 8);
  }
}

// A change of the timing registers lets the beam finish the picture it is in
// as it began; from line 0 of the next one the new timing holds, and the
// retrace that the status reports is the one at which the frame begins.
TEST(CrtStatus, TimingChangesTakeEffectAtTheTopOfTheNextPicture) {
  struct Case {
    const char* what;
    uint8_t index, value;
    std::vector<uint64_t> lines;  // from each retrace to the next
  };
  const Case cases[] = {
      {"vertical total 449 -> 440 lines", 0x06, 0xB6, {449, 440, 440}},
      {"retrace start line 412 -> 300", 0x10, 0x2C, {37 + 300, 449, 449}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.frameLimit = 8;
    m.keepPixels = [](uint64_t) { return false; };
    std::vector<uint64_t> returns;
    m.RunProgram([&](Runtime& rt) {
      WaitRetrace(rt);
      UnprotectCrtc(rt);
      SetRegister(rt, CrtcIndex, c.index, c.value);
      for (size_t i = 0; i <= c.lines.size(); ++i) {
        WaitRetrace(rt);
        returns.push_back(PcOf(rt).now());
      }
    });
    ASSERT_EQ(m.frames.size(), c.lines.size() + 2) << c.what;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(m.frames[i + 1].beganAt - m.frames[i].beganAt, c.lines[i] * Line)
          << c.what << ", frame " << i;
    }
    for (size_t i = 0; i < returns.size(); ++i) {
      const uint64_t began = m.frames[i + 1].beganAt;
      EXPECT_TRUE(returns[i] >= began && returns[i] - began <= 25)
          << c.what << ": wait " << i << " returned " << int64_t(returns[i] - began)
          << " ticks from a retrace";
    }
  }
}

// With the retrace start below the vertical total the beam never reaches it:
// there is no retrace and so no frame. A program that waits for one would
// wait for ever; the machine says so instead of hanging.
TEST(CrtStatus, NoRetraceWhenItsStartLiesBeyondTheTotal) {
  Machine m;
  m.frameLimit = 4;
  try {
    m.RunProgram([&](Runtime& rt) {
      UnprotectCrtc(rt);
      SetRegister(rt, CrtcIndex, 0x07, 0x1E);  // vertical total bit 8 off: 193 lines, retrace at 412
      WaitRetrace(rt);                         // the frame in progress still has its 449 lines
      WaitRetrace(rt);
    });
    ADD_FAILURE() << "the second wait returned";
  } catch (const MachineFault& fault) {
    EXPECT_NE(std::string(fault.what()).find("retrace"), std::string::npos) << fault.what();
  }
}

// The BIOS leaves register 11h bit 7 set: registers 00h-07h then keep their
// values, except bit 4 of 07h. Once the bit is cleared they take writes.
TEST(CrtStatus, WriteProtectionKeepsTheTimingRegisters) {
  Machine m;
  m.frameLimit = 8;
  m.keepPixels = [](uint64_t) { return false; };
  uint8_t protect = 0, overflow = 0, total = 0;
  m.RunProgram([&](Runtime& rt) {
    protect = GetRegister(rt, CrtcIndex, 0x11) & 0x80;
    WaitRetrace(rt);
    SetRegister(rt, CrtcIndex, 0x06, 0xB6);
    SetRegister(rt, CrtcIndex, 0x07, 0x00);
    overflow = GetRegister(rt, CrtcIndex, 0x07);
    total = GetRegister(rt, CrtcIndex, 0x06);
    WaitRetrace(rt);
    WaitRetrace(rt);
    UnprotectCrtc(rt);
    SetRegister(rt, CrtcIndex, 0x06, 0xB6);
    WaitRetrace(rt);
    WaitRetrace(rt);
  });
  EXPECT_EQ(protect, 0x80);
  EXPECT_EQ(overflow, 0x0F) << "only bit 4 of the overflow register was written";
  EXPECT_EQ(total, 0xBF);
  ASSERT_EQ(m.frames.size(), 5u);
  const uint64_t expected[] = {449, 449, 449, 440};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.frames[i + 1].beganAt - m.frames[i].beganAt, expected[i] * Line) << "frame " << i;
  }
}

// A mode set ends the frame in progress with the picture as it stood before
// the set (the memory is cleared only after the display has stopped); the
// next frame begins at the first retrace of the new mode.
TEST(CrtStatus, ModeSetEndsTheFrameInProgress) {
  Machine m;
  m.frameLimit = 8;
  uint64_t modeSet = 0;
  m.RunProgram([&](Runtime& rt) {
    WaitRetrace(rt);
    rt.pc.Write8(FarPtr{Screen, 100}, 7);
    WaitRetrace(rt);
    rt.pc.Write8(FarPtr{Screen, 200}, 9);
    SetVideoMode(rt, 0x12);
    modeSet = PcOf(rt).now();
    rt.pc.Write8(FarPtr{Screen, 0}, 0xFF);  // eight pixels of value 15
    WaitRetrace(rt);
  });
  ASSERT_EQ(m.frames.size(), 3u);
  const ShownFrame& last13 = m.frames[1];
  EXPECT_EQ(last13.mode, 0x13);
  EXPECT_EQ(last13.Index(100, 0), 7);
  EXPECT_EQ(last13.Index(200, 0), 9) << "drawn during the frame, shown before the mode set";
  const ShownFrame& first12 = m.frames[2];
  EXPECT_EQ(first12.mode, 0x12);
  EXPECT_EQ(first12.beganAt - modeSet, 490 * Line);
  EXPECT_EQ(first12.Index(7, 0), 63);
  EXPECT_EQ(first12.Index(8, 0), 0);
  EXPECT_EQ(first12.Index(200, 0), 0);
}

// Misc output bit 0 moves the CRT controller, input status 1 and feature
// control between 3Bxh (clear, monochrome) and 3Dxh (set, colour): only the
// addresses it selects answer; the others read FFh and take no writes.
TEST(CrtcAddressing, MiscOutputBit0PicksTheMonochromeOrColourPorts) {
  Machine m;
  m.frameLimit = 6;
  uint64_t seen = 0;
  m.RunProgram([&](Runtime& rt) {
    SetRegister(rt, CrtcIndex, 0x0C, 0x12);
    rt.OutPort(0x3C2, static_cast<uint8_t>(rt.InPort(0x3CC) & ~0x01));
    EXPECT_EQ(GetRegister(rt, 0x3B4, 0x0C), 0x12) << "the same registers at 3B4h/3B5h";
    EXPECT_EQ(rt.InPort(CrtcIndex), 0xFF);
    EXPECT_EQ(rt.InPort(0x3D5), 0xFF);
    SetRegister(rt, CrtcIndex, 0x0C, 0x34);
    EXPECT_EQ(GetRegister(rt, 0x3B4, 0x0C), 0x12) << "3D5h takes no writes";
    SetRegister(rt, 0x3B4, 0x0D, 0x56);
    EXPECT_EQ(rt.InPort(InputStatus1), 0xFF);
    // A wait for the retrace on 3BAh sees it begin.
    while (rt.InPort(0x3BA) & Retrace) {
    }
    while (!(rt.InPort(0x3BA) & Retrace)) {
    }
    seen = PcOf(rt).now();
    rt.OutPort(0x3BA, 0x03);
    rt.OutPort(InputStatus1, 0x08);
    EXPECT_EQ(rt.InPort(0x3CA), 0x03) << "feature control written at 3BAh only";
    rt.OutPort(0x3C2, static_cast<uint8_t>(rt.InPort(0x3CC) | 0x01));
    EXPECT_EQ(GetRegister(rt, CrtcIndex, 0x0D), 0x56);
    EXPECT_EQ(rt.InPort(0x3B5), 0xFF);
    EXPECT_EQ(rt.InPort(0x3BA), 0xFF);
    WaitRetrace(rt);
  });
  ASSERT_GE(m.frames.size(), 2u);
  EXPECT_EQ(seen, m.frames[0].beganAt + 25) << "the read that saw the retrace begin, a microsecond long";
  EXPECT_EQ(m.frames.back().startAddress, 0x1256) << "the start address written through 3B5h";
}

}  // namespace
}  // namespace zenoflux::testing
