// The emulated PC: memory, I/O ports, interrupts, the VGA, keyboard and
// interrupt controller, the timer, the BIOS and DOS. The program reaches it only as a
// Cpu (machine/cpu.h): ports, memory at segment:offset, interrupt vectors and
// software interrupts.
//
// Time is virtual: the clock stands still while the program computes and
// moves only while it waits: reading the ports a program polls (input status
// 3DAh, port B 61h, the keyboard status 64h, the timer's counters), and the
// BIOS wait.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/types.h"
#include "machine/vga/vga.h"

namespace zenoflux {

enum class AdapterKind { Vga, Ega };

// A read of a port on the bus: about a microsecond.
inline constexpr uint64_t BusReadTicks = 25;

// A host file that DOS serves under a name of its own.
struct ServedFile {
  std::string name;      // the DOS name, such as ZENOFLUX.EXE
  std::string hostPath;  // the file on the host
};

struct MachineConfig {
  AdapterKind adapter = AdapterKind::Vga;
  // Bytes in the largest free block DOS hands the program; none means all of
  // conventional memory above the program.
  std::optional<uint32_t> freeMemory;
  // Time of day at power-on, in hundredths of a second after midnight.
  uint32_t clockHundredths = 0;
  // Folder that serves as the current directory of DOS.
  std::string directory = ".";
  // The name of the program's own file in that folder, as DOS loaded it: in
  // its environment, and read-only.
  std::string programName = "ZENOFLUX.EXE";
  // When not empty, the current directory of DOS is instead a folder on
  // read-only media that holds these files alone (`directory` is then not
  // used): they open for reading, while an open for writing, a create, a
  // deletion or a renaming is refused with "access denied".
  std::vector<ServedFile> servedFiles;
};

// The machine was asked to run code where there is none.
struct MachineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Pc : public Cpu {
 public:
  using Routine = std::function<void(Pc&)>;
  using Program = std::function<void(Pc&)>;

  explicit Pc(MachineConfig config = {});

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

  // Code that lives at an address: the BIOS, DOS and the program's own
  // procedures are routines the CPU can be sent to.
  using Cpu::DefineRoutine;
  void DefineRoutine(FarPtr at, Routine routine);
  void Call(FarPtr at);

  // Time. The clock moves on to `tick`, through every retrace, keyboard byte
  // and timer interrupt on the way.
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
  // What the frames carry from now on (a sink may call it for the frames
  // after its own): a record asked for begins at once.
  void SetFrameContents(FrameContents contents);
  void SetConsole(std::function<void(std::string_view)> console) { console_ = std::move(console); }
  void WriteConsole(std::string_view text);

  const MachineConfig& config() const { return config_; }
  // Puts bytes into the ROM above C0000h, which the CPU's writes do not
  // change.
  void LoadRom(FarPtr at, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) upper_[((at.Linear() + i) & 0xFFFFF) - AdapterWindow] = bytes[i];
  }

  Vga vga;
  Pic pic;
  Pit pit;
  Keyboard keyboard;
  SystemPort portB;
  Bios bios;
  Dos dos;

 private:
  friend class Cpu;  // whose uncommon cases are the PC's work

  // With `untilInterrupt` the clock stops early where an interrupt handler
  // ran: a polling loop that was interrupted reads again right after it.
  void AdvanceTo(uint64_t tick, bool untilInterrupt);
  // Moves the clock on to `tick` at once when nothing happens on the way.
  void MoveTo(uint64_t tick, bool untilInterrupt);
  uint8_t InPort(uint16_t port);
  void OutOther(uint16_t port, uint8_t value);
  uint8_t PollStatusAnew(uint16_t port = vga_port::InputStatus1);
  void TakePollCursor();
  uint8_t Poll(uint16_t port);
  void PollingTooLong(uint16_t port);
  void EnableInterrupts();
  void Interrupt(uint8_t vector, Registers& regs);
  uint64_t NextChange(uint16_t port);
  void ServiceInterrupts();
  // The timer's IRQ 0: raised at each rising edge of channel 0's output, as
  // the clock passes it.
  void SyncTimer();
  void TimerChanged() {
    timerDueAt_ = 0;
    SyncTimer();
  }
  // The next rising edge, when the CPU would take its interrupt at once.
  uint64_t TimerEvent() const {
    if (!interruptsEnabled_ || (pic.imr & 1) || (pic.isr & 1)) return Never;
    return std::max(timerDueAt_, now_);
  }
  void DeliverScheduledKeys(uint64_t frame);
  void CheckHostStop();
  [[noreturn]] void BreakProgram();
  void EndProgram();

  MachineConfig config_;
  bool servicing_ = false;
  uint64_t timerRises_ = 0;  // channel 0's rising edges passed on to the interrupt controller
  uint64_t timerDueAt_ = 0;  // the tick of the next one
  uint64_t interruptsTaken_ = 0;
  std::map<uint32_t, Routine> routines_;
  std::function<void(std::string_view)> console_;
  int routinesRunning_ = 0;  // interrupt routines (BIOS, DOS, handlers) the CPU is inside
  bool programRunning_ = false;
  bool breaking_ = false;
  bool finished_ = false;
  struct ScheduledKey {
    uint64_t frame;
    std::vector<uint8_t> make, brk;
  };
  std::vector<ScheduledKey> scheduled_;  // in the order of their frames, once scheduledInOrder_
  bool scheduledInOrder_ = true;
  size_t nextScheduled_ = 0;  // the first of them not yet pressed
  std::vector<uint8_t> pendingBreaks_;
};

// `tick` lies ahead of the clock.
inline void Pc::MoveTo(uint64_t tick, bool untilInterrupt) {
  if (tick < pollHorizon_) {
    now_ = tick;
    return;
  }
  AdvanceTo(tick, untilInterrupt);
  pollHorizon_ = std::min({vga.timing.NextRetraceStart(now_), keyboard.NextByteAt(), TimerEvent()});
}

}  // namespace zenoflux
