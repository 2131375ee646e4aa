// The run-time library the program is linked with, as a compiler of the time
// supplies it: the heap, untyped files with I/O checking, the text console,
// exit procedures, the run-time error exit, Delay and Random. It reaches the
// machine as the program does, through its CPU: DOS and BIOS calls, ports
// and memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/cpu.h"
#include "machine/types.h"

namespace zenoflux {

// Run-time error numbers.
namespace run_error {
inline constexpr int DiskRead = 100;
inline constexpr int FileNotOpen = 103;
inline constexpr int HeapOverflow = 203;
}  // namespace run_error

// An untyped file, record size in bytes.
struct File {
  std::string name;
  uint16_t handle = 0;
  uint16_t recordSize = 128;
  bool open = false;
  uint32_t position = 0;  // in bytes
};

class Runtime {
 public:
  // The run-time's own start-up: takes the largest free DOS block as the heap,
  // attaches the console and takes the break vector (23h).
  explicit Runtime(Cpu& pc);
  // The program's memory is given back: its procedures are no longer there.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Cpu& pc;

  // --- the heap -------------------------------------------------------------
  uint32_t MaxAvail() const;  // the largest free block, in bytes
  // A block of `size` bytes at offset 0 of its segment (sizes round up to
  // whole paragraphs); error 203 when none is free.
  FarPtr GetMem(uint32_t size);
  void FreeMem(FarPtr block, uint32_t size);

  // --- files ----------------------------------------------------------------
  // Access mode for Reset: 0 read only, 1 write only, 2 read and write.
  uint8_t FileMode = 2;
  // With checking on, a failed operation ends the program with a run-time
  // error; with it off, the error waits in IOResult.
  bool ioChecking = true;
  void Assign(File& f, std::string_view name);
  void Reset(File& f, uint16_t recordSize);
  void Seek(File& f, int32_t record);
  void BlockRead(File& f, FarPtr buffer, uint16_t count);
  void Close(File& f);
  int IOResult();

  // --- console and exit -------------------------------------------------------
  void WriteLn(std::string_view text = {});
  void AddExitProc(std::function<void()> proc);
  [[noreturn]] void Halt(int code);
  [[noreturn]] void RunError(int code, std::string place);

  // --- machine access, as the language offers it ---------------------------------
  uint8_t InPort(uint16_t port) { return pc.In(port); }
  void OutPort(uint16_t port, uint8_t value) { pc.Out(port, value); }
  uint8_t Mem(uint16_t segment, uint16_t offset) { return pc.Read8(FarPtr{segment, offset}); }
  void SetMem(uint16_t segment, uint16_t offset, uint8_t v) { pc.Write8(FarPtr{segment, offset}, v); }
  void Intr(uint8_t vector, Registers& regs) { pc.Intr(vector, regs); }
  void Cli() { pc.Cli(); }
  void Sti() { pc.Sti(); }
  FarPtr GetIntVec(uint8_t vector);
  void SetIntVec(uint8_t vector, FarPtr handler);
  // The address of one of the program's own procedures, for a vector.
  FarPtr ProcAddress(const std::string& name, std::function<void()> routine);

  // --- time and chance --------------------------------------------------------
  void Delay(uint16_t milliseconds);
  void Randomize();  // seeds Random from the time of day
  uint16_t Random(uint16_t range);
  uint32_t RandSeed = 0;

 private:
  void IoError(int code, std::string place);
  void Dos(Registers& r) { pc.Intr(0x21, r); }

  struct FreeBlock {
    uint16_t segment;
    uint32_t paragraphs;
  };
  std::vector<FreeBlock> free_;  // in address order
  std::vector<std::function<void()>> exitProcs_;
  int ioResult_ = 0;
  uint16_t nextProcOffset_ = 0x0100;
  std::vector<FarPtr> procedures_;
};

}  // namespace zenoflux
