#include "machine/pc.h"

#include <cstdio>
#include <iostream>
#include <utility>

namespace zenoflux {

Cpu::Cpu(Vga& vga)
    : memory_(new uint32_t[(AdapterWindow + 4 * 0x10000) / 4]()),
      upper_(new uint8_t[0x100000 - AdapterWindow]()),
      ram_(reinterpret_cast<uint8_t*>(memory_.get())),
      vga_(vga) {}

// --- the CPU's uncommon cases are the PC's work ---------------------------------

namespace {

Pc& PcOf(Cpu& cpu) { return static_cast<Pc&>(cpu); }

}  // namespace

uint8_t Cpu::PollStatusAnew() { return PcOf(*this).PollStatusAnew(); }
uint8_t Cpu::InPort(uint16_t port) { return PcOf(*this).InPort(port); }
void Cpu::OutOther(uint16_t port, uint8_t value) { PcOf(*this).OutOther(port, value); }
void Cpu::CheckHostStop() { PcOf(*this).CheckHostStop(); }
void Cpu::Sti() { PcOf(*this).EnableInterrupts(); }
void Cpu::Intr(uint8_t vector, Registers& r) { PcOf(*this).Interrupt(vector, r); }
void Cpu::DefineRoutine(FarPtr at, std::function<void()> routine) {
  PcOf(*this).DefineRoutine(at, [routine = std::move(routine)](Pc&) { routine(); });
}
void Cpu::UndefineRoutine(FarPtr at) { PcOf(*this).routines_.erase(at.Linear()); }

// --- the PC -----------------------------------------------------------------------

// The adapter is made after the CPU, which keeps display memory.
Pc::Pc(MachineConfig config) : Cpu(vga), vga(displayPlanes()), config_(std::move(config)) {
  console_ = [](std::string_view text) { std::cout << text << std::flush; };
  bios.PowerOn(*this);
  dos.PowerOn(*this);
}

int Pc::Run(const Program& program) {
  if (finished_) throw MachineFault("the machine was stopped in the middle of a program and runs no other");
  dos.BeginProgram(*this);
  programRunning_ = true;
  int code = 0;
  try {
    program(*this);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (...) {
    // A fault: the program stopped where it stood, and its vectors may still
    // point into code that went away with it.
    finished_ = true;
    EndProgram();
    if (hostStop_) std::rethrow_exception(std::exchange(hostStop_, nullptr));
    throw;
  }
  EndProgram();
  if (hostStop_) {
    ServiceInterrupts();
    std::rethrow_exception(std::exchange(hostStop_, nullptr));
  }
  ServiceInterrupts();
  return code;
}

// Back at the command line: the last frame ends, DOS has closed the
// program's files and put back its break vectors, interrupts are on.
void Pc::EndProgram() {
  programRunning_ = false;
  breaking_ = false;
  routinesRunning_ = 0;
  EndPollRun();
  Unsettle();
  if (!finished_) vga.EndFrame();
  dos.EndProgram(*this);
  interruptsEnabled_ = true;
  servicing_ = false;
}

void Pc::SetFrameSink(FrameSink sink, FrameContents contents) {
  vga.SetFrameSink(
      [this, sink = std::move(sink)](Frame& frame) {
        if (hostStop_ || !sink) return;
        // The adapter knows no mode numbers: the BIOS keeps the one it set in
        // its data area.
        frame.mode = ram_[(uint32_t{bda::Segment} << 4) + bda::VideoMode];
        try {
          sink(frame);
        } catch (...) {
          hostStop_ = std::current_exception();
        }
      },
      contents);
  SetFrameContents(contents);
}

void Pc::SetFrameContents(FrameContents contents) {
  // A record sees every read of input status 1: none goes along a list.
  pollRead_ = &NoPollRead;
  pollBase_ = 0;
  vga.SetFrameContents(contents);
}

// The break comes in the program's own code, never inside an interrupt
// routine, which finishes first (a mode set under way, a handler before its
// end of interrupt).
void Pc::CheckHostStop() {
  if (hostStop_ && programRunning_ && !breaking_ && routinesRunning_ == 0) BreakProgram();
}

// The host has stopped the run: the program gets its break, as DOS gives it
// on Ctrl+C through interrupt 23h.
void Pc::BreakProgram() {
  breaking_ = true;
  EndPollRun();
  Unsettle();
  interruptsEnabled_ = false;
  Call(Vector(0x23));
  // The handler came back: the program ignores breaks. It ends here all the
  // same.
  finished_ = true;
  throw ProgramExit{0};
}

// --- memory -----------------------------------------------------------------

void Cpu::StoreWords(FarPtr at, uint16_t value, uint16_t count) {
  if (count == 0) return;
  // The first store marks display memory written, which opens the chained
  // window to plain stores.
  Write16(at, value);
  at = at + 2;
  const uint32_t rest = uint32_t(count) - 1, bytes = rest * 2, linear = at.Linear();
  if (uint32_t(at.offset) + bytes <= 0x10000 && linear + bytes <= vga_.memory.straightWriteLimit()) {
    uint8_t* to = &ram_[linear];
    if (value == 0) {
      std::memset(to, 0, bytes);
    } else {
      for (uint32_t i = 0; i < rest; ++i) std::memcpy(to + 2 * i, &value, 2);
    }
    return;
  }
  for (uint32_t i = 0; i < rest; ++i, at = at + 2) Write16(at, value);
}

void Cpu::MoveWords(FarPtr from, FarPtr to, uint16_t count) {
  if (count == 0) return;
  Write16(to, Read16(from));
  from = from + 2;
  to = to + 2;
  const uint32_t bytes = (uint32_t(count) - 1) * 2, source = from.Linear(), target = to.Linear();
  // Reads from ordinary memory load no latches; the strings must not
  // overlap, for a word moved must not be read again.
  const bool inOnePiece = uint32_t(from.offset) + bytes <= 0x10000 &&
                          uint32_t(to.offset) + bytes <= 0x10000 && source + bytes <= AdapterWindow &&
                          target + bytes <= vga_.memory.straightWriteLimit() &&
                          (source + bytes <= target || target + bytes <= source);
  if (inOnePiece) {
    std::memcpy(&ram_[target], &ram_[source], bytes);
    return;
  }
  for (uint32_t i = 0; i < bytes; i += 2, from = from + 2, to = to + 2) Write16(to, Read16(from));
}

uint8_t Cpu::ReadLinear(uint32_t linear) {
  linear &= 0xFFFFF;
  if (linear < AdapterWindow) return ram_[linear];
  if (vga_.memory.MapsAddress(linear)) return vga_.memory.CpuRead(linear);
  return upper_[linear - AdapterWindow];
}

void Cpu::WriteLinear(uint32_t linear, uint8_t value) {
  linear &= 0xFFFFF;
  if (linear < AdapterWindow) {
    ram_[linear] = value;
    return;
  }
  if (vga_.memory.MapsAddress(linear)) return vga_.memory.CpuWrite(linear, value);
  if (linear >= 0xC0000) return;  // ROM
  upper_[linear - AdapterWindow] = value;
}

FarPtr Cpu::Vector(uint8_t n) {
  const FarPtr entry{0, static_cast<uint16_t>(n * 4)};
  return FarPtr{Read16(entry + 2), Read16(entry)};
}

void Cpu::SetVector(uint8_t n, FarPtr handler) {
  const FarPtr entry{0, static_cast<uint16_t>(n * 4)};
  Write16(entry, handler.offset);
  Write16(entry + 2, handler.segment);
}

// --- ports --------------------------------------------------------------------

uint8_t Pc::InPort(uint16_t port) {
  Unsettle();
  if (port == 0x61 || port == 0x64) return Poll(port);
  if (port == vga_port::MonoInputStatus1) return PollStatusAnew(port);
  EndPollRun();
  if (vga_port::Decodes(port)) return vga.In(port, now_);
  switch (port) {
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43: {
      // A read of the timer takes a bus read's time, so that a loop that
      // watches a counter sees it count.
      const uint8_t v = pit.In(port, now_);
      MoveTo(now_ + BusReadTicks, false);
      return v;
    }
    case 0x20:
    case 0x21: return pic.In(port);
    case 0x60: {
      const uint8_t v = keyboard.ReadData(now_);
      pic.Lower(1);  // the controller's request follows its output buffer
      return v;
    }
    default: return 0xFF;
  }
}

// A read of a port that programs poll. A read that returns what the read just
// before it returned belongs to a loop that would go on reading that value
// until it changes: the clock moves on to the change at once, so a wait costs
// the same however long it lasts, and the loop sees every change the port
// shows. A loop that waits for a retrace the display cannot give would wait
// for ever; after a second of it the machine says so.
uint8_t Pc::Poll(uint16_t port) {
  const uint8_t value = port == 0x61 ? portB.Read(pit, now_) : keyboard.ReadStatus();
  const bool sameLoop = poll_.port == port;
  const bool repeats = sameLoop && poll_.value == value;
  if (!sameLoop) poll_ = PollRun{port, value, now_};
  poll_.value = value;
  if (repeats && port != 0x61 && now_ - poll_.since > TicksPerSecond) PollingTooLong(port);
  const uint64_t change = repeats ? NextChange(port) : Never;
  if (change != Never && change > now_) {
    MoveTo(change, true);
  } else {
    MoveTo(now_ + BusReadTicks, false);
  }
  return value;
}

// Input status 1 at 3DAh or 3BAh: only at the address misc output selects
// does the adapter answer; at the other the bus reads FFh, in a bus read's
// time, so that a loop waiting there lets the clock and the frames go on.
uint8_t Pc::PollStatusAnew(uint16_t port) {
  // The adapter may work its lists out anew on the way.
  pollRead_ = &NoPollRead;
  uint16_t colour = 0;
  if (!vga.AddressedHere(port, colour)) {
    EndPollRun();
    MoveTo(now_ + BusReadTicks, false);
    return 0xFF;
  }
  const uint64_t now = now_;
  if (vga.recording()) vga.NoteStatusRead();
  const uint8_t value = vga.ReadInputStatus1(now);
  uint64_t next = now + BusReadTicks;
  bool toChange = false;
  if (poll_.port == port && poll_.value == value) {
    if (now - poll_.since > TicksPerSecond &&
        !(vga.timing.retraceKnown() && vga.timing.knownRetrace() != Never)) {
      PollingTooLong(port);
    }
    // The status holds until its next change, which lies ahead.
    if (const uint64_t change = vga.timing.statusUntil(); change != Never) {
      next = change;
      toChange = true;
    }
  } else {
    if (poll_.port != port) poll_ = PollRun{port, value, now};
    poll_.value = value;
  }
  MoveTo(next, toChange);
  // Come straight to a change, a loop on 3DAh goes on along the cycle's list.
  if (toChange && now_ == next && port == vga_port::InputStatus1) TakePollCursor();
  return value;
}

void Pc::PollingTooLong(uint16_t port) {
  if (vga.timing.NextRetraceStart(now_) == Never) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "the program has polled port %03Xh for a second while the display gives no vertical "
                  "retrace (the sequencer holds it in reset, or the retrace start lies beyond the vertical "
                  "total): it would wait for ever",
                  port);
    throw MachineFault(text);
  }
}

uint64_t Pc::NextChange(uint16_t port) {
  if (port == 0x61) return portB.NextChange(pit, now_);
  // The keyboard status changes when the next byte comes; without one on its
  // way, nothing can change it before the next retrace, where the host may
  // press a key.
  const uint64_t byte = keyboard.NextByteAt();
  return byte != Never ? byte : vga.timing.NextRetraceStart(now_);
}

void Pc::OutOther(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:
    case 0x21: pic.Out(port, value); break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      pit.Out(port, value, now_);
      TimerChanged();
      break;
    case 0x60: keyboard.WriteData(value); break;
    case 0x61: portB.Write(pit, value, now_); break;
    default: break;
  }
  ServiceInterrupts();
  CheckHostStop();
}

// --- the CPU ------------------------------------------------------------------

void Pc::EnableInterrupts() {
  if (!interruptsEnabled_) {
    interruptsEnabled_ = true;
    Unsettle();  // the timer's next interrupt may stop the clock now
  }
  ServiceInterrupts();
  CheckHostStop();
}

void Pc::DefineRoutine(FarPtr at, Routine routine) { routines_[at.Linear()] = std::move(routine); }

void Pc::Call(FarPtr at) {
  auto it = routines_.find(at.Linear());
  if (it == routines_.end()) {
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", at.segment, at.offset);
    throw MachineFault(std::string("the CPU was sent to ") + where + ", where there is no code");
  }
  // A copy: the routine may redefine the table while it runs.
  Routine routine = it->second;
  routine(*this);
}

void Pc::Interrupt(uint8_t vector, Registers& r) {
  EndPollRun();
  Unsettle();
  regs = r;
  const bool enabled = interruptsEnabled_;
  interruptsEnabled_ = false;  // INT clears IF; IRET restores it
  ++routinesRunning_;
  Call(Vector(vector));
  --routinesRunning_;
  interruptsEnabled_ = enabled;
  r = regs;
  if (interruptsEnabled_) ServiceInterrupts();
  CheckHostStop();
}

// Hardware interrupts: while the CPU accepts them and the controller has one,
// the CPU runs the handler the vector names, with IF clear, and the flags come
// back with IRET. The keyboard controller takes the next byte whenever its
// buffer is free and the byte has come; the timer's edges that went by while
// the CPU took no interrupt left one request. A loop that polled a port when
// the interrupt came goes on with its reads as if nothing had come between.
void Pc::ServiceInterrupts() {
  SyncTimer();
  if (servicing_ || finished_) return;
  servicing_ = true;
  for (;;) {
    SyncTimer();
    if (keyboard.Feed(now_)) pic.Raise(1);
    if (!interruptsEnabled_) break;
    const std::optional<int> irq = pic.Pending();
    if (!irq) break;
    const uint8_t vector = pic.Acknowledge(*irq);
    const Registers interrupted = regs;
    const PollRun polling = poll_;
    ++interruptsTaken_;
    Unsettle();
    interruptsEnabled_ = false;
    servicing_ = false;
    ++routinesRunning_;
    Call(Vector(vector));
    --routinesRunning_;
    servicing_ = true;
    interruptsEnabled_ = true;
    regs = interrupted;
    poll_ = polling;
  }
  servicing_ = false;
}

void Pc::SyncTimer() {
  if (now_ < timerDueAt_) return;
  const uint64_t rises = pit.RisesUpTo(0, now_);
  if (rises != timerRises_) {
    timerRises_ = rises;
    pic.Raise(0);
  }
  timerDueAt_ = pit.NextRise(0, now_);
}

// --- time ---------------------------------------------------------------------

// Nothing may come on the way: no keyboard byte before the retrace.
void Pc::TakePollCursor() {
  if (vga.recording()) return;
  uint64_t base = 0;
  const CrtPollRead* read = vga.timing.PollReadAt(now_, poll_.value, pollHorizon_, BusReadTicks, base);
  if (read == nullptr) return;
  pollRead_ = read;
  pollBase_ = base;
}

void Pc::AdvanceTo(uint64_t tick, bool untilInterrupt) {
  pollRead_ = &NoPollRead;
  pollBase_ = 0;
  const uint64_t taken = interruptsTaken_;
  for (;;) {
    const uint64_t retrace = vga.timing.NextRetraceStart(now_);
    const uint64_t key = std::max(keyboard.NextByteAt(), now_);
    const uint64_t timer = TimerEvent();
    const uint64_t next = std::min({retrace, key, timer});
    if (next > tick) break;
    now_ = next;
    if (retrace == next) {
      vga.BeginRetrace(now_);
      DeliverScheduledKeys(vga.framesShown());
    } else if (key == next) {
      if (finished_ || !keyboard.Feed(now_)) break;
      pic.Raise(1);
      ServiceInterrupts();
    } else {
      ServiceInterrupts();
    }
    CheckHostStop();
    if (untilInterrupt && interruptsTaken_ != taken) return;
  }
  if (tick > now_) now_ = tick;
}

// --- input and output -----------------------------------------------------------

void Pc::PressKey(const std::vector<uint8_t>& make, const std::vector<uint8_t>& brk) {
  Unsettle();
  for (uint8_t b : make) keyboard.Send(b);
  pendingBreaks_.insert(pendingBreaks_.end(), brk.begin(), brk.end());
  ServiceInterrupts();
}

// The keys still to come are kept in the order of their frames (keys of one
// frame in the order they were scheduled), so that each frame looks only at
// its own. A key that comes out of that order is put in place when the next
// frame begins, all such keys at once: however many are given in any order,
// they are sorted once.
void Pc::ScheduleKey(uint64_t frame, std::vector<uint8_t> make, std::vector<uint8_t> brk) {
  if (scheduled_.size() > nextScheduled_ && frame < scheduled_.back().frame) scheduledInOrder_ = false;
  scheduled_.push_back(ScheduledKey{frame, std::move(make), std::move(brk)});
}

// At the start of each frame: the keys released since the last frame, then
// the keys pressed in this one. A key of a frame already gone by is not
// pressed.
void Pc::DeliverScheduledKeys(uint64_t frame) {
  Unsettle();
  for (uint8_t b : pendingBreaks_) keyboard.Send(b);
  pendingBreaks_.clear();
  if (!scheduledInOrder_) {
    std::stable_sort(scheduled_.begin() + std::ptrdiff_t(nextScheduled_), scheduled_.end(),
                     [](const ScheduledKey& a, const ScheduledKey& b) { return a.frame < b.frame; });
    scheduledInOrder_ = true;
  }
  for (; nextScheduled_ < scheduled_.size() && scheduled_[nextScheduled_].frame <= frame; ++nextScheduled_) {
    const ScheduledKey& k = scheduled_[nextScheduled_];
    if (k.frame != frame) continue;
    for (uint8_t b : k.make) keyboard.Send(b);
    pendingBreaks_.insert(pendingBreaks_.end(), k.brk.begin(), k.brk.end());
  }
  ServiceInterrupts();
}

void Pc::WriteConsole(std::string_view text) {
  // DOS ends lines with CR LF; the host console ends them with LF.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  console_(out);
}

}  // namespace zenoflux
