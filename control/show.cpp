// The main body of the show.
#include "control/show.h"

#include <cstdint>
#include <string>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr char DataFileName[] = "zenoflux.exe";
constexpr int32_t RequiredMemory = 192000;

constexpr char MemoryMessage[] = "This need 192000 bytes of memory to load data.  Free them.";
constexpr char FileMessage[] = "The name of this file must be changed to ZENOFLUX.EXE";
constexpr char AdapterMessage[] = "This need VGA card. Buy it.";

constexpr uint16_t KeyboardDataPort = 0x60;
constexpr uint16_t KeyboardControlPort = 0x61;
constexpr uint16_t InterruptCommandPort = 0x20;
constexpr uint8_t SetIndicatorsCommand = 0xED;
constexpr uint8_t NumLockOnly = 0x02;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint8_t KeyboardVector = 9;

// The main body's variables.
struct ShowState {
  File DataFile;
  FarPtr BufferA, BufferB, BufferC;
  FarPtr SavedKeyboardVector;
  bool keyboardLocked = false;
  Registers ShowRegisters;  // for the one BIOS call of the start-up
};

// A start-up failure: a blank line, the message, and the end with code 0.
[[noreturn]] void ReportFailure(Runtime& rt, const char* message) {
  rt.WriteLn();
  rt.WriteLn(message);
  rt.Halt(0);
}

// Reads `count` bytes from `position` of the data file into the block that
// `buffer` points at; both steps run with I/O checking on.
void LoadChunk(Runtime& rt, File& dataFile, int32_t position, uint16_t count, FarPtr& buffer) {
  rt.Seek(dataFile, position);
  rt.BlockRead(dataFile, buffer, count);
}

void LoadChunk(Runtime& rt, ShowState& s, int chunk, FarPtr& buffer) {
  const Chunk& c = Chunks[chunk - 1];
  // The sum is taken in 64 bits. A block said to begin before the start of
  // the file is not there, and a position beyond the reach of the file's
  // 32-bit positions holds no bytes: either way the read comes up short.
  const int64_t position = int64_t{DataOffset()} + c.offset;
  if (DataOffset() < 0 || position > INT32_MAX) {
    rt.RunError(run_error::DiskRead, "reading " + std::to_string(c.size) + " bytes from " + DataFileName +
                                         " at position " + std::to_string(position));
  }
  LoadChunk(rt, s.DataFile, static_cast<int32_t>(position), c.size, buffer);
}

// The keyboard interrupt handler of the show: takes the scan code, gives the
// keyboard its acknowledge pulse and the interrupt controller its end of
// interrupt, and passes nothing on.
void KeyboardSink(Runtime& rt) {
  const Registers saved = rt.pc.regs;
  rt.pc.regs.set_al(rt.InPort(KeyboardDataPort));
  rt.pc.regs.set_al(rt.InPort(KeyboardControlPort));
  rt.OutPort(KeyboardControlPort, static_cast<uint8_t>(rt.pc.regs.al() | 0x80));
  rt.OutPort(KeyboardControlPort, rt.pc.regs.al());
  rt.OutPort(InterruptCommandPort, EndOfInterrupt);
  rt.pc.regs = saved;
}

void StartUp(Runtime& rt, ShowState& s) {
  if (static_cast<int32_t>(rt.MaxAvail()) < RequiredMemory) ReportFailure(rt, MemoryMessage);

  // The data file is opened for reading only: the show never writes to it,
  // and a copy on a read-only medium must still play.
  rt.Assign(s.DataFile, DataFileName);
  rt.FileMode = 0;
  rt.ioChecking = false;
  rt.Reset(s.DataFile, 1);
  rt.ioChecking = true;
  if (rt.IOResult() != 0) ReportFailure(rt, FileMessage);

  SetMode13(rt);
  s.ShowRegisters.set_ah(0x0F);
  rt.Intr(0x10, s.ShowRegisters);
  if (s.ShowRegisters.al() != 0x13) ReportFailure(rt, AdapterMessage);

  rt.OutPort(KeyboardDataPort, SetIndicatorsCommand);
  rt.Delay(3);
  rt.OutPort(KeyboardDataPort, NumLockOnly);
  rt.SetMem(BiosDataSegment, 0x17, 0x20);
  rt.SetMem(BiosDataSegment, 0x18, 0x00);

  s.SavedKeyboardVector = rt.GetIntVec(KeyboardVector);
  rt.SetIntVec(KeyboardVector, rt.ProcAddress("KeyboardSink", [&rt] { KeyboardSink(rt); }));
  s.keyboardLocked = true;
  // On every way out, the keyboard goes back to the system.
  rt.AddExitProc([&rt, &s] {
    if (s.keyboardLocked) rt.SetIntVec(KeyboardVector, s.SavedKeyboardVector);
    s.keyboardLocked = false;
  });

  s.BufferA = rt.GetMem(64000);
  s.BufferB = rt.GetMem(32000);
  s.BufferC = rt.GetMem(64000);
}

void PlayShow(Runtime& rt, ShowState& s) {
  OpeningCaptionsScene(rt);
  LogoRevealScene(rt);
  LineVectorScene(rt);

  LoadChunk(rt, s, 1, s.BufferA);
  WobblingStripScene(rt, s.BufferA);

  LoadChunk(rt, s, 2, s.BufferA);
  LoadChunk(rt, s, 3, s.BufferB);
  LoadChunk(rt, s, 4, s.BufferC);
  GridFloorScene(rt, s.BufferA, s.BufferB, s.BufferC);

  s.BufferB = rt.GetMem(64000);
  LoadChunk(rt, s, 5, s.BufferA);
  SparkleScene(rt, s.BufferC, s.BufferA);

  LoadChunk(rt, s, 6, s.BufferA);
  DotGridScene(rt, s.BufferA);
  DotExplosionScene(rt, s.BufferA);

  LoadChunk(rt, s, 7, s.BufferA);
  LoadChunk(rt, s, 8, s.BufferB);
  LoadChunk(rt, s, 9, s.BufferC);
  LensScene(rt, s.BufferA, s.BufferB, s.BufferC);

  DotTunnelScene(rt, s.BufferA);

  LoadChunk(rt, s, 10, s.BufferA);
  PaletteWaveScene(rt, s.BufferA);

  LoadChunk(rt, s, 11, s.BufferA);
  LoadChunk(rt, s, 12, s.BufferB);
  LoadChunk(rt, s, 13, s.BufferC);
  EndScrollerScene(rt, s.BufferA, s.BufferB, s.BufferC);
}

}  // namespace

void ZenofluxMain(Cpu& pc) {
  Runtime rt(pc);
  ShowState s;
  StartUp(rt, s);
  PlayShow(rt, s);

  rt.Close(s.DataFile);
  rt.SetIntVec(KeyboardVector, s.SavedKeyboardVector);
  s.keyboardLocked = false;
  rt.Halt(0);
}

}  // namespace zenoflux
