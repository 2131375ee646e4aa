// The emulated PC: memory, I/O ports, interrupts, the VGA, keyboard and
// interrupt controller, the BIOS and DOS. The program reaches it only through
// ports, memory at segment:offset, interrupt vectors and software interrupts.
//
// Time is virtual: the clock stands still while the program computes and
// moves only while it waits: reading the ports a program polls (input status
// 3DAh, port B 61h, the keyboard status 64h), and the BIOS wait.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/bios.h"
#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/pic.h"
#include "machine/types.h"
#include "machine/vga/vga.h"

namespace zenoflux {

enum class AdapterKind { Vga, Ega };

// A read of a port on the bus: about a microsecond.
inline constexpr uint64_t BusReadTicks = 25;

// Where the machine keeps what it has loaded.
inline constexpr uint16_t BiosSegment = 0xF000;
inline constexpr uint16_t DosSegment = 0x0070;
inline constexpr uint16_t ProgramSegmentPrefix = 0x0B00;  // the program's PSP
inline constexpr uint16_t ProgramCodeSegment = ProgramSegmentPrefix + 0x10;
inline constexpr uint16_t ProgramDataSegment = ProgramSegmentPrefix + 0x0D00;
inline constexpr uint16_t ProgramEndSegment = ProgramSegmentPrefix + 0x1400;  // image, data, stack
inline constexpr uint16_t TopOfMemorySegment = 0xA000;                        // 640 KiB

struct MachineConfig {
  AdapterKind adapter = AdapterKind::Vga;
  // Bytes in the largest free block DOS hands the program; none means all of
  // conventional memory above the program.
  std::optional<uint32_t> freeMemory;
  // Time of day at power-on, in hundredths of a second after midnight.
  uint32_t clockHundredths = 0;
  // Folder that serves as the current directory of DOS.
  std::string directory = ".";
};

// The program ended through DOS; `code` is its exit code.
struct ProgramExit {
  int code;
};

// The machine was asked to run code where there is none.
struct MachineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Pc {
  // Conventional memory (640 KiB) with display memory right above it, its
  // first bank at A0000h, so that in chain 4 the address space up to the end
  // of the chained window is one block; and the rest of the upper memory
  // area, where the adapter does not answer. Made before the adapter, which
  // keeps its planes in the first.
  std::unique_ptr<uint32_t[]> memory_;
  std::unique_ptr<uint8_t[]> upper_;

 public:
  using Routine = std::function<void(Pc&)>;
  using Program = std::function<void(Pc&)>;

  explicit Pc(MachineConfig config = {});
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Runs a program to its end and returns its exit code. The frame in
  // progress when it ends is the last frame.
  //
  // An exception from the frame sink is the host stopping the run: no frame
  // is delivered after it, the program is broken off as DOS breaks a program
  // off (interrupt 23h, whose handler a run-time points at its exit
  // procedures), and Run rethrows it once the program has ended. A program
  // that ignores the break, or one that faults, is ended where it stands and
  // the machine is finished: nothing dispatches into it any more.
  int Run(const Program& program);
  bool finished() const { return finished_; }

  // Memory. Ordinary memory and the adapter's window in chain 4 are reached
  // straight; the rest of the address space through ReadLinear and
  // WriteLinear.
  uint8_t Read8(FarPtr at);
  void Write8(FarPtr at, uint8_t value);
  uint16_t Read16(FarPtr at);
  void Write16(FarPtr at, uint16_t value);
  uint8_t ReadLinear(uint32_t linear);
  void WriteLinear(uint32_t linear, uint8_t value);
  // The string instructions with the direction flag clear: `count` stores of
  // `value` from `at` upward (REP STOSW), and `count` moves of a word from
  // `from` to `to`, both upward (REP MOVSW). Each offset wraps within its
  // segment, and each word does what Read16 and Write16 do; a string that
  // lies in ordinary memory or the chained window in one piece moves at once.
  void StoreWords(FarPtr at, uint16_t value, uint16_t count);
  void MoveWords(FarPtr from, FarPtr to, uint16_t count);
  FarPtr Vector(uint8_t n);
  void SetVector(uint8_t n, FarPtr handler);

  // I/O ports. Input status 1, which programs poll the most, is read here.
  uint8_t In(uint16_t port) { return port == 0x3DA ? PollStatus() : InPort(port); }
  void Out(uint16_t port, uint8_t value) {
    EndPollRun();
    if (vga_port::Decodes(port)) {
      // Only the registers of the beam's timing can move the next retrace.
      if (vga_port::ShapesTiming(port)) pollHorizon_ = 0;
      vga.Out(port, value, now_);
      if (hostStop_) CheckHostStop();  // a synchronous reset ends the frame
      return;
    }
    Unsettle();
    OutOther(port, value);
  }
  void OutWord(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

  // The CPU's interrupt flag.
  void Cli() { interruptsEnabled_ = false; }
  void Sti();
  bool interruptsEnabled() const { return interruptsEnabled_; }
  // A software interrupt with a register record, as the language's Intr does.
  void Intr(uint8_t vector, Registers& regs);
  // The register file an interrupt routine works on.
  Registers regs;

  // Code that lives at an address: the BIOS, DOS and the program's own
  // procedures are routines the CPU can be sent to.
  void DefineRoutine(FarPtr at, Routine routine);
  void UndefineRoutine(FarPtr at) { routines_.erase(at.Linear()); }
  void Call(FarPtr at);

  // Time. The clock moves on to `tick`, through every retrace and keyboard
  // byte on the way.
  uint64_t now() const { return now_; }
  void AdvanceTo(uint64_t tick) { AdvanceTo(tick, false); }
  void AdvanceBy(uint64_t ticks) { AdvanceTo(now_ + ticks); }

  // Input from the host: a key pressed, as make codes now and break codes at
  // the next retrace; and keys scheduled for the start of given frames.
  void PressKey(const std::vector<uint8_t>& make, const std::vector<uint8_t>& brk);
  void ScheduleKey(uint64_t frame, std::vector<uint8_t> make, std::vector<uint8_t> brk);

  // Output to the host: each frame as it ends, carrying what `contents`
  // asks for.
  using FrameSink = std::function<void(const Frame&)>;
  void SetFrameSink(FrameSink sink, FrameContents contents = {});
  void SetConsole(std::function<void(std::string_view)> console) { console_ = std::move(console); }
  void WriteConsole(std::string_view text);

  const MachineConfig& config() const { return config_; }

  Vga vga;
  Pic pic;
  Keyboard keyboard;
  SystemPort portB;
  Bios bios;
  Dos dos;

 private:
  // With `untilInterrupt` the clock stops early where an interrupt handler
  // ran: a polling loop that was interrupted reads again right after it.
  void AdvanceTo(uint64_t tick, bool untilInterrupt);
  // Moves the clock on to `tick` at once when nothing happens on the way.
  void MoveTo(uint64_t tick, bool untilInterrupt);
  uint8_t InPort(uint16_t port);
  void OutOther(uint16_t port, uint8_t value);
  uint8_t PollStatus();
  uint8_t PollStatusAnew();
  void TakePollCursor();
  // The reads of one port in a row end: another port is read or written, or
  // the program calls an interrupt.
  void EndPollRun() {
    poll_.port = 0;
    pollRead_ = &NoPollRead;
    pollBase_ = 0;
  }
  // Something may have brought the next retrace or keyboard byte closer, or
  // moved the clock.
  void Unsettle() {
    pollHorizon_ = 0;
    pollRead_ = &NoPollRead;
    pollBase_ = 0;
  }
  uint8_t Poll(uint16_t port);
  void PollingTooLong(uint16_t port);
  uint16_t Read16Slow(FarPtr at) { return static_cast<uint16_t>(Read8(at) | (Read8(at + 1) << 8)); }
  void Write16Slow(FarPtr at, uint16_t value) {
    Write8(at, static_cast<uint8_t>(value));
    Write8(at + 1, static_cast<uint8_t>(value >> 8));
  }
  uint64_t NextChange(uint16_t port);
  void ServiceInterrupts();
  void DeliverScheduledKeys(uint64_t frame);
  void CheckHostStop();
  [[noreturn]] void BreakProgram();
  void EndProgram();

  MachineConfig config_;
  uint8_t* ram_;  // the bytes of memory_
  uint64_t now_ = 0;
  bool interruptsEnabled_ = true;
  bool servicing_ = false;
  uint64_t interruptsTaken_ = 0;
  std::map<uint32_t, Routine> routines_;
  std::function<void(std::string_view)> console_;
  // The reads of one port in a row, with nothing else in between: a
  // program polling it.
  struct PollRun {
    uint32_t port = 0;   // 0: no run (no port that programs poll is port 0)
    uint32_t value = 0;  // what the last read returned
    uint64_t since = 0;
  };
  PollRun poll_;
  // Before this tick nothing happens that a clock moving on must stop for:
  // the next retrace start or keyboard byte, as MoveTo last worked them out.
  // Whatever may bring one of them closer sets it to 0.
  uint64_t pollHorizon_ = 0;
  // A program polling input status 1 without pause makes the reads of the
  // cycle's list of reads (VgaTiming::PollReadAt) one after the other: while
  // it does so and nothing else happens, the next read is the next of the
  // list, which holds what it returns and where the clock goes on to. The
  // read of the list the clock stands at, in the cycle that began at
  // pollBase_. A read with a `next` of 0 is none: the end of the list, or
  // NoPollRead.
  static constexpr CrtPollRead NoPollRead{0, 0, 0, 0};
  const CrtPollRead* pollRead_ = &NoPollRead;
  uint64_t pollBase_ = 0;
  std::exception_ptr hostStop_;
  int routinesRunning_ = 0;  // interrupt routines (BIOS, DOS, handlers) the CPU is inside
  bool programRunning_ = false;
  bool breaking_ = false;
  bool finished_ = false;
  struct ScheduledKey {
    uint64_t frame;
    std::vector<uint8_t> make, brk;
  };
  std::vector<ScheduledKey> scheduled_;
  std::vector<uint8_t> pendingBreaks_;
};

// --- the common cases, inline ------------------------------------------------

// Below the adapter's window all is ordinary memory.
inline constexpr uint32_t AdapterWindow = 0xA0000;

inline uint8_t Pc::Read8(FarPtr at) {
  const uint32_t linear = at.Linear();
  if (linear < AdapterWindow) return ram_[linear];
  const uint32_t a = linear - AdapterWindow;
  if (a < 0x10000 && vga.memory.chainedReads()) return vga.memory.ReadChained8(a);
  return ReadLinear(linear);
}

inline void Pc::Write8(FarPtr at, uint8_t value) {
  const uint32_t linear = at.Linear();
  if (linear < vga.memory.straightWriteLimit()) {
    ram_[linear] = value;
    return;
  }
  const uint32_t a = linear - AdapterWindow;
  if (a < 0x10000 && vga.memory.chainedWrites()) return vga.memory.WriteChained8(a, value);
  WriteLinear(linear, value);
}

// A word whose two bytes lie side by side (not across the end of its
// segment or of the address space) in one kind of memory moves at once.
inline uint16_t Pc::Read16(FarPtr at) {
  const uint32_t linear = at.Linear();
  if (at.offset != 0xFFFF) {
    if (linear + 1 < AdapterWindow) {
      uint16_t v;
      std::memcpy(&v, &ram_[linear], 2);
      return v;
    }
    const uint32_t a = linear - AdapterWindow;
    if (a + 1 < 0x10000 && vga.memory.chainedReads()) return vga.memory.ReadChained16(a);
  }
  return Read16Slow(at);
}

inline void Pc::Write16(FarPtr at, uint16_t value) {
  const uint32_t linear = at.Linear();
  if (at.offset != 0xFFFF) {
    if (linear + 1 < vga.memory.straightWriteLimit()) {
      std::memcpy(&ram_[linear], &value, 2);
      return;
    }
    const uint32_t a = linear - AdapterWindow;
    if (a + 1 < 0x10000 && vga.memory.chainedWrites()) return vga.memory.WriteChained16(a, value);
  }
  Write16Slow(at, value);
}

// `tick` lies ahead of the clock.
inline void Pc::MoveTo(uint64_t tick, bool untilInterrupt) {
  if (tick < pollHorizon_) {
    now_ = tick;
    return;
  }
  AdvanceTo(tick, untilInterrupt);
  pollHorizon_ = std::min(vga.timing.NextRetraceStart(now_), keyboard.NextByteAt());
}

// A read of input status 1, as Poll reads any port that programs poll (see
// there): the next read of a polling loop's list while the loop goes on
// along it, else worked out anew. Whatever else moves the clock or comes
// between two reads drops the list (EndPollRun, Unsettle, AdvanceTo). The
// read that took the list reset the attribute flip-flop, and only a write
// to the attribute port, which drops the list, sets it again: the reads
// along the list leave it as it is.
inline uint8_t Pc::PollStatus() {
  const CrtPollRead* read = pollRead_;
  if (read->next != 0) {
    poll_.value = read->value;
    now_ = pollBase_ + read->next;
    pollRead_ = read + 1;
    return static_cast<uint8_t>(read->value);
  }
  return PollStatusAnew();
}

}  // namespace zenoflux
