#include "machine/pc.h"

#include <iostream>

namespace zenoflux {

namespace {

// A read of the input status register, as the bus takes it: about a microsecond.
constexpr uint64_t StatusReadTicks = 25;
// Port 61h bit 4 toggles with every memory refresh cycle, 15.085 us.
constexpr uint64_t RefreshTicks = 380;

}  // namespace

Pc::Pc(MachineConfig config) : config_(std::move(config)), ram_(0x100000, 0) {
  console_ = [](std::string_view text) { std::cout << text << std::flush; };
  bios.PowerOn(*this);
  dos.PowerOn(*this);
}

int Pc::Run(const Program& program) {
  int code = 0;
  try {
    program(*this);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  vga.EndFrame();
  // Back at the command line, with interrupts on.
  interruptsEnabled_ = true;
  servicing_ = false;
  ServiceInterrupts();
  return code;
}

// --- memory -----------------------------------------------------------------

uint8_t Pc::ReadLinear(uint32_t linear) {
  linear &= 0xFFFFF;
  if (vga.MapsAddress(linear)) return vga.CpuRead(linear);
  return ram_[linear];
}

void Pc::WriteLinear(uint32_t linear, uint8_t value) {
  linear &= 0xFFFFF;
  if (vga.MapsAddress(linear)) return vga.CpuWrite(linear, value);
  if (linear >= 0xC0000) return;  // ROM
  ram_[linear] = value;
}

uint8_t Pc::Read8(FarPtr at) { return ReadLinear(at.Linear()); }
void Pc::Write8(FarPtr at, uint8_t value) { WriteLinear(at.Linear(), value); }

uint16_t Pc::Read16(FarPtr at) { return static_cast<uint16_t>(Read8(at) | (Read8(at + 1) << 8)); }

void Pc::Write16(FarPtr at, uint16_t value) {
  Write8(at, static_cast<uint8_t>(value));
  Write8(at + 1, static_cast<uint8_t>(value >> 8));
}

FarPtr Pc::Vector(uint8_t n) {
  const FarPtr entry{0, static_cast<uint16_t>(n * 4)};
  return FarPtr{Read16(entry + 2), Read16(entry)};
}

void Pc::SetVector(uint8_t n, FarPtr handler) {
  const FarPtr entry{0, static_cast<uint16_t>(n * 4)};
  Write16(entry, handler.offset);
  Write16(entry + 2, handler.segment);
}

// --- ports --------------------------------------------------------------------

uint8_t Pc::In(uint16_t port) {
  if (port == 0x3DA) return ReadInputStatus();
  lastStatus_.reset();
  if (vga.HandlesPort(port)) return vga.In(port, now_);
  switch (port) {
    case 0x20:
    case 0x21: return pic.In(port);
    case 0x60: {
      const uint8_t v = keyboard.ReadData();
      return v;
    }
    case 0x61: return static_cast<uint8_t>((keyboard.portB & 0xEF) | (((now_ / RefreshTicks) & 1) << 4));
    case 0x64: return keyboard.ReadStatus();
    default: return 0xFF;
  }
}

// The status register is where the program waits for the display. A read that
// sees the same retrace bit as the read just before it belongs to a polling
// loop, which would see that value until the bit changes: the clock moves on to
// that change at once, so a wait costs the same however long it lasts.
uint8_t Pc::ReadInputStatus() {
  const uint8_t status = vga.In(0x3DA, now_);
  const bool polling = lastStatus_ && ((*lastStatus_ ^ status) & 0x08) == 0;
  lastStatus_ = status;
  if (polling && vga.NextRetraceStart()) {
    AdvanceTo(vga.NextRetraceEdge(now_));
  } else {
    AdvanceBy(StatusReadTicks);
  }
  return status;
}

void Pc::Out(uint16_t port, uint8_t value) {
  lastStatus_.reset();
  if (vga.HandlesPort(port)) {
    vga.Out(port, value, now_);
    return;
  }
  switch (port) {
    case 0x20:
    case 0x21: pic.Out(port, value); break;
    case 0x60: keyboard.WriteData(value); break;
    case 0x61: keyboard.WritePortB(value); break;
    default: break;
  }
  ServiceInterrupts();
}

void Pc::OutWord(uint16_t port, uint16_t value) {
  Out(port, static_cast<uint8_t>(value));
  Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// --- the CPU ------------------------------------------------------------------

void Pc::Sti() {
  interruptsEnabled_ = true;
  ServiceInterrupts();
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

void Pc::Intr(uint8_t vector, Registers& r) {
  regs = r;
  const bool enabled = interruptsEnabled_;
  interruptsEnabled_ = false;  // INT clears IF; IRET restores it
  Call(Vector(vector));
  interruptsEnabled_ = enabled;
  r = regs;
  if (interruptsEnabled_) ServiceInterrupts();
}

// Hardware interrupts: while the CPU accepts them and the controller has one,
// the CPU runs the handler the vector names, with IF clear, and the flags come
// back with IRET. The keyboard hands on its next byte when its buffer is free.
void Pc::ServiceInterrupts() {
  if (servicing_) return;
  servicing_ = true;
  for (;;) {
    if (keyboard.Feed()) pic.Raise(1);
    if (!interruptsEnabled_) break;
    const std::optional<int> irq = pic.Pending();
    if (!irq) break;
    const uint8_t vector = pic.Acknowledge(*irq);
    const Registers interrupted = regs;
    interruptsEnabled_ = false;
    servicing_ = false;
    Call(Vector(vector));
    servicing_ = true;
    interruptsEnabled_ = true;
    regs = interrupted;
  }
  servicing_ = false;
}

// --- time ---------------------------------------------------------------------

void Pc::AdvanceTo(uint64_t tick) {
  while (true) {
    const std::optional<uint64_t> retrace = vga.NextRetraceStart();
    if (!retrace || *retrace > tick) break;
    now_ = *retrace;
    vga.BeginRetrace(now_);
    DeliverScheduledKeys(vga.framesShown());
  }
  if (tick > now_) now_ = tick;
}

// --- input and output -----------------------------------------------------------

void Pc::PressKey(const std::vector<uint8_t>& make, const std::vector<uint8_t>& brk) {
  for (uint8_t b : make) keyboard.Send(b);
  pendingBreaks_.insert(pendingBreaks_.end(), brk.begin(), brk.end());
  ServiceInterrupts();
}

void Pc::ScheduleKey(uint64_t frame, std::vector<uint8_t> make, std::vector<uint8_t> brk) {
  scheduled_.push_back(ScheduledKey{frame, std::move(make), std::move(brk)});
}

// At the start of each frame: the keys released since the last frame, then
// the keys pressed in this one.
void Pc::DeliverScheduledKeys(uint64_t frame) {
  for (uint8_t b : pendingBreaks_) keyboard.Send(b);
  pendingBreaks_.clear();
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->frame == frame) {
      for (uint8_t b : it->make) keyboard.Send(b);
      pendingBreaks_.insert(pendingBreaks_.end(), it->brk.begin(), it->brk.end());
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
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
