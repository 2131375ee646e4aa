// A stop by the host in the middle of a program (a frame callback that
// throws, as --to and a signal do): the program is broken off as DOS breaks a
// program off, and the machine is left in a state that nothing can trip over.
#include <gtest/gtest.h>

#include "control/show.h"
#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

struct HostStop {};
constexpr FarPtr BiosKeyboardHandler{0xF000, 0xE987};

// The show stopped at frame 3, inside its wait for the retrace with
// interrupts off: its exit procedure gives the keyboard back, DOS closes the
// data file, and a key pressed afterwards goes to the BIOS.
TEST(HostStop, BreaksTheShowOffThroughItsExitProcedures) {
  TempFolder folder;
  WriteFile(folder.File("zenoflux.exe"), std::vector<uint8_t>(size_t(DataOffset()) + DataBlockSize, 0));
  MachineConfig config;
  config.directory = folder.path();
  Machine m(config);
  uint64_t last = 0;
  m.pc.SetFrameSink([&](const Frame& f) {
    last = f.number;
    if (f.number == 3) throw HostStop{};
  });
  EXPECT_THROW(m.RunShow(), HostStop);
  EXPECT_EQ(last, 3u) << "no frame after the stop";
  EXPECT_EQ(m.pc.Vector(9), BiosKeyboardHandler);
  EXPECT_EQ(m.pc.dos.openFiles(), 0);
  EXPECT_TRUE(m.pc.interruptsEnabled());
  m.pc.PressKey({0x1E}, {0x9E});
  EXPECT_EQ(m.pc.Read16(FarPtr{0x40, m.pc.Read16(FarPtr{0x40, 0x1A})}), 0x1E61);
}

// A stop that comes inside an interrupt routine waits for its end: the frame
// that a mode set ends stops the run, and the program is broken off once the
// BIOS has set the mode, not with the display held in reset half-way.
TEST(HostStop, WaitsForTheRoutineItCameIn) {
  Machine m;
  m.pc.SetFrameSink([&](const Frame& f) {
    if (f.number == 1) throw HostStop{};
  });
  bool ranOn = false;
  EXPECT_THROW(m.RunProgram([&](Runtime& rt) {
    WaitRetrace(rt);
    SetVideoMode(rt, 0x12);  // frame 1 ends here
    ranOn = true;
  }),
               HostStop);
  EXPECT_FALSE(ranOn);
  EXPECT_EQ(m.pc.Read8(FarPtr{0x40, 0x49}), 0x12);
  EXPECT_EQ(m.pc.vga.sequencer.reg[0], 0x03) << "the display runs";
  EXPECT_EQ(m.pc.vga.attribute.index & 0x20, 0x20) << "the palette is back on the display";
  EXPECT_FALSE(m.pc.finished());
}

// A program that ignores breaks (its vector 23h returns at once) and keeps
// its own keyboard handler without an exit procedure: DOS ends it anyway and
// closes its files, and the machine is marked finished, so that neither a key
// nor another program can run into the code that went away with it.
TEST(HostStop, EndsAProgramThatIgnoresBreaksAndFinishesTheMachine) {
  TempFolder folder;
  WriteFile(folder.File("data.bin"), std::vector<uint8_t>(16, 1));
  MachineConfig config;
  config.directory = folder.path();
  Machine m(config);
  m.pc.SetFrameSink([&](const Frame& f) {
    if (f.number == 2) throw HostStop{};
  });
  bool ranOn = false;
  EXPECT_THROW(m.RunProgram([&](Runtime& rt) {
    File data;
    rt.Assign(data, "data.bin");
    rt.Reset(data, 1);
    rt.SetIntVec(0x23, rt.ProcAddress("IgnoreBreak", [] {}));
    rt.SetIntVec(9, rt.ProcAddress("OwnKeyboard", [&rt] {
      rt.InPort(0x60);
      rt.OutPort(0x20, 0x20);
    }));
    for (int i = 0; i < 100; ++i) WaitRetrace(rt);
    ranOn = true;
  }),
               HostStop);
  EXPECT_FALSE(ranOn);
  EXPECT_EQ(m.pc.dos.openFiles(), 0);
  EXPECT_NO_THROW(m.pc.PressKey({0x1E}, {0x9E}));
  EXPECT_THROW(m.pc.Run([](Pc&) {}), MachineFault);
}

}  // namespace
}  // namespace zenoflux::testing
