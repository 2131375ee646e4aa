// The emulated PC: memory, I/O ports, interrupts, the VGA, keyboard and
// interrupt controller, the BIOS and DOS. The program reaches it only through
// ports, memory at segment:offset, interrupt vectors and software interrupts.
//
// Time is virtual: the clock stands still while the program computes and
// moves only while it waits: reading the ports a program polls (input status
// 3DAh, port B 61h, the keyboard status 64h), and the BIOS wait.
#pragma once

#include <cstdint>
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
#include "machine/vga.h"

namespace zenoflux {

enum class AdapterKind { Vga, Ega };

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

  // Memory.
  uint8_t Read8(FarPtr at);
  void Write8(FarPtr at, uint8_t value);
  uint16_t Read16(FarPtr at);
  void Write16(FarPtr at, uint16_t value);
  uint8_t ReadLinear(uint32_t linear);
  void WriteLinear(uint32_t linear, uint8_t value);
  FarPtr Vector(uint8_t n);
  void SetVector(uint8_t n, FarPtr handler);

  // I/O ports.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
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

  // Output to the host.
  void SetFrameSink(Vga::FrameSink sink);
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
  uint8_t Poll(uint16_t port);
  uint64_t NextChange(uint16_t port);
  void ServiceInterrupts();
  void DeliverScheduledKeys(uint64_t frame);
  void CheckHostStop();
  [[noreturn]] void BreakProgram();
  void EndProgram();

  MachineConfig config_;
  std::vector<uint8_t> ram_;
  uint64_t now_ = 0;
  bool interruptsEnabled_ = true;
  bool servicing_ = false;
  uint64_t interruptsTaken_ = 0;
  std::map<uint32_t, Routine> routines_;
  std::function<void(std::string_view)> console_;
  // The reads of one port in a row, with nothing else in between: a
  // program polling it.
  struct PollRun {
    bool active = false;
    uint16_t port = 0;
    uint8_t value = 0;  // what the last read returned
    uint64_t since = 0;
  };
  PollRun poll_;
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

}  // namespace zenoflux
