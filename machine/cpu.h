// The CPU as the program running on the emulated PC has it: memory at
// segment:offset, the I/O ports, software interrupts with a register record,
// the interrupt flag, the interrupt vectors, and procedures of its own that a
// vector can point at. This is all of the machine that the program and its
// run-time library see; the PC (machine/pc.h) is a Cpu and carries it out.
//
// The common cases are inline and call nothing virtual: ordinary memory, the
// adapter's chained window while its writes are plain, the adapter's ports,
// and the reads of input status 1 along a polling loop's list.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>

#include "machine/types.h"
#include "machine/vga/vga.h"

namespace zenoflux {

// Where the machine keeps what it has loaded.
inline constexpr uint16_t BiosSegment = 0xF000;
inline constexpr uint16_t DosSegment = 0x0070;
inline constexpr uint16_t ProgramSegmentPrefix = 0x0B00;  // the program's PSP
inline constexpr uint16_t ProgramCodeSegment = ProgramSegmentPrefix + 0x10;
inline constexpr uint16_t ProgramDataSegment = ProgramSegmentPrefix + 0x0D00;
inline constexpr uint16_t ProgramEndSegment = ProgramSegmentPrefix + 0x1400;  // image, data, stack
inline constexpr uint16_t TopOfMemorySegment = 0xA000;                        // 640 KiB

// The program ended through DOS, which does not come back; `code` is its
// exit code.
struct ProgramExit {
  int code;
};

// Below the adapter's window all is ordinary memory.
inline constexpr uint32_t AdapterWindow = 0xA0000;

class Cpu {
 public:
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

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
  uint8_t In(uint16_t port) { return port == vga_port::InputStatus1 ? PollStatus() : InPort(port); }
  void Out(uint16_t port, uint8_t value) {
    EndPollRun();
    if (vga_port::Decodes(port)) {
      // Only the registers of the beam's timing can move the next retrace.
      if (vga_port::ShapesTiming(port)) pollHorizon_ = 0;
      vga_.Out(port, value, now_);
      if (hostStop_) CheckHostStop();  // a synchronous reset ends the frame
      return;
    }
    Unsettle();
    OutOther(port, value);
  }

  // The interrupt flag.
  // With interrupts off the timer's next interrupt does not stop the clock
  // any more: what stops it is worked out again.
  void Cli() {
    if (!interruptsEnabled_) return;
    interruptsEnabled_ = false;
    pollHorizon_ = 0;
  }
  void Sti();
  bool interruptsEnabled() const { return interruptsEnabled_; }
  // A software interrupt with a register record, as the language's Intr does.
  void Intr(uint8_t vector, Registers& regs);
  // The register file an interrupt routine works on.
  Registers regs;

  // A procedure of the program's own at an address, where a vector can send
  // the CPU (an interrupt handler); and its end.
  void DefineRoutine(FarPtr at, std::function<void()> routine);
  void UndefineRoutine(FarPtr at);

 protected:
  // `vga`: the adapter, made after the CPU; display memory is kept here.
  explicit Cpu(Vga& vga);
  ~Cpu() = default;
  uint32_t* displayPlanes() { return memory_.get() + AdapterWindow / 4; }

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

  // Conventional memory (640 KiB) with display memory right above it, its
  // first bank at A0000h, so that in chain 4 the address space up to the end
  // of the chained window is one block; and the rest of the upper memory
  // area, where the adapter does not answer.
  std::unique_ptr<uint32_t[]> memory_;
  std::unique_ptr<uint8_t[]> upper_;
  uint8_t* ram_;  // the bytes of memory_
  Vga& vga_;
  uint64_t now_ = 0;  // the clock, in ticks
  bool interruptsEnabled_ = true;
  // The reads of one port in a row, with nothing else in between: a
  // program polling it.
  struct PollRun {
    uint32_t port = 0;   // 0: no run (no port that programs poll is port 0)
    uint32_t value = 0;  // what the last read returned
    uint64_t since = 0;
  };
  PollRun poll_;
  // Before this tick nothing happens that a clock moving on must stop for:
  // the next retrace start, keyboard byte or timer interrupt that the CPU
  // would take, as the machine last worked them out. Whatever may bring one
  // of them closer sets it to 0.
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
  // The host has stopped the run (an exception from the frame sink).
  std::exception_ptr hostStop_;

 private:
  // What the machine does beyond the common cases (pc.cpp).
  uint8_t PollStatus();
  uint8_t PollStatusAnew();
  uint8_t InPort(uint16_t port);
  void OutOther(uint16_t port, uint8_t value);
  void CheckHostStop();
  uint16_t Read16Slow(FarPtr at) { return static_cast<uint16_t>(Read8(at) | (Read8(at + 1) << 8)); }
  void Write16Slow(FarPtr at, uint16_t value) {
    Write8(at, static_cast<uint8_t>(value));
    Write8(at + 1, static_cast<uint8_t>(value >> 8));
  }
};

// --- the common cases, inline ------------------------------------------------

inline uint8_t Cpu::Read8(FarPtr at) {
  const uint32_t linear = at.Linear();
  if (linear < AdapterWindow) return ram_[linear];
  const uint32_t a = linear - AdapterWindow;
  if (a < 0x10000 && vga_.memory.chainedReads()) return vga_.memory.ReadChained8(a);
  return ReadLinear(linear);
}

inline void Cpu::Write8(FarPtr at, uint8_t value) {
  const uint32_t linear = at.Linear();
  if (linear < vga_.memory.straightWriteLimit()) {
    ram_[linear] = value;
    return;
  }
  const uint32_t a = linear - AdapterWindow;
  if (a < 0x10000 && vga_.memory.chainedWrites()) return vga_.memory.WriteChained8(a, value);
  WriteLinear(linear, value);
}

// A word whose two bytes lie side by side (not across the end of its
// segment or of the address space) in one kind of memory moves at once.
inline uint16_t Cpu::Read16(FarPtr at) {
  const uint32_t linear = at.Linear();
  if (at.offset != 0xFFFF) {
    if (linear + 1 < AdapterWindow) {
      uint16_t v;
      std::memcpy(&v, &ram_[linear], 2);
      return v;
    }
    const uint32_t a = linear - AdapterWindow;
    if (a + 1 < 0x10000 && vga_.memory.chainedReads()) return vga_.memory.ReadChained16(a);
  }
  return Read16Slow(at);
}

inline void Cpu::Write16(FarPtr at, uint16_t value) {
  const uint32_t linear = at.Linear();
  if (at.offset != 0xFFFF) {
    if (linear + 1 < vga_.memory.straightWriteLimit()) {
      std::memcpy(&ram_[linear], &value, 2);
      return;
    }
    const uint32_t a = linear - AdapterWindow;
    if (a + 1 < 0x10000 && vga_.memory.chainedWrites()) return vga_.memory.WriteChained16(a, value);
  }
  Write16Slow(at, value);
}

// A read of input status 1, as the machine reads any port that programs poll
// (Pc::Poll): the next read of a polling loop's list while the loop goes on
// along it, else worked out anew. Whatever else moves the clock or comes
// between two reads drops the list (EndPollRun, Unsettle, the clock moving
// on). The read that took the list reset the attribute flip-flop, and only a
// write to the attribute port, which drops the list, sets it again: the reads
// along the list leave it as it is.
inline uint8_t Cpu::PollStatus() {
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
