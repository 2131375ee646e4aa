// DOS (interrupt 21h): files in the host folder that serves as the current
// directory, memory as a chain of memory control blocks, the program segment
// prefix, interrupt vectors, console output, the time of day and the end of
// the program. Its own break handler (interrupt 23h) ends the program; at the
// end of a program, however it ends, DOS closes its files, frees its memory
// and puts back the vectors 22h-24h as they were when it started.
//
// The memory chain lies in the emulated memory, where a program can read it
// (and damage it): each block is preceded by a paragraph, its arena header,
// with 'M' (or 'Z' for the last block) at byte 0, the owner's PSP at byte 1
// (0: free), the block's paragraphs at byte 3 and at byte 8 the owner's
// name. As a program starts the chain holds the command interpreter's block
// at 0A00h, the program's environment, the program's own block from its PSP
// at 0B00h to ProgramEndSegment, and the free memory above it up to 640 KiB
// (as much as the machine's configuration leaves free; DOS owns the rest).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "machine/types.h"

namespace zenoflux {

class Pc;

// DOS error codes the services return in AX with the carry flag set.
namespace dos_error {
inline constexpr uint16_t InvalidFunction = 1;
inline constexpr uint16_t FileNotFound = 2;
inline constexpr uint16_t PathNotFound = 3;
inline constexpr uint16_t TooManyOpenFiles = 4;
inline constexpr uint16_t AccessDenied = 5;
inline constexpr uint16_t InvalidHandle = 6;
inline constexpr uint16_t ArenaTrashed = 7;  // the memory control blocks are destroyed
inline constexpr uint16_t InsufficientMemory = 8;
inline constexpr uint16_t InvalidBlock = 9;
inline constexpr uint16_t InvalidAccess = 12;
inline constexpr uint16_t NotSameDevice = 17;
}  // namespace dos_error

// Where DOS lays out a program.
inline constexpr uint16_t ShellSegment = 0x0A01;  // the command interpreter's PSP
inline constexpr uint16_t FirstArena = ShellSegment - 1;
inline constexpr uint16_t EnvironmentSegment = 0x0AF0;

class Dos {
 public:
  Dos();
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  void PowerOn(Pc& pc);
  void Service(Pc& pc);  // interrupt 21h
  // A program starts, and ends (by function 4Ch or otherwise).
  void BeginProgram(Pc& pc);
  void EndProgram(Pc& pc);

  // Paragraphs in the largest free memory block (0 when the chain is
  // damaged).
  uint16_t LargestFreeBlock() const;
  int openFiles() const { return static_cast<int>(files_.size()); }
  // What the program has asked of the file services, for those who watch it.
  int openRequests() const { return openRequests_; }
  uint8_t lastOpenAccess() const { return lastOpenAccess_; }

 private:
  struct OpenFile {
    std::FILE* file = nullptr;
    std::string name;
  };
  // One arena header of the memory chain.
  struct Arena {
    uint16_t at = 0;   // the header's segment; the block is the paragraphs after it
    uint8_t kind = 0;  // 'M', or 'Z' for the last
    uint16_t owner = 0;
    uint16_t size = 0;  // paragraphs
    uint16_t next() const { return static_cast<uint16_t>(at + 1 + size); }
  };

  // Files.
  void Open(Pc& pc);
  void Create(Pc& pc);
  void Close(Pc& pc);
  void Read(Pc& pc);
  void Write(Pc& pc);
  void Seek(Pc& pc);
  void Delete(Pc& pc);
  void Rename(Pc& pc);
  std::string ReadName(Pc& pc, uint16_t segment, uint16_t offset) const;
  // The host path of a DOS name in the folder DOS serves, which need not
  // exist yet; 0, or the error that refuses the name.
  uint16_t Resolve(Pc& pc, const std::string& name, std::string& path) const;
  uint16_t AddHandle(Pc& pc, std::FILE* file, const std::string& name);

  // Memory.
  void Allocate(Pc& pc);
  void Free(Pc& pc);
  void Resize(Pc& pc);
  std::optional<Arena> ArenaAt(uint16_t segment) const;
  void Put(const Arena& arena, const char* name = nullptr);
  // Joins the free blocks that follow `arena` to it; false when the chain is
  // damaged on the way.
  bool JoinFreeAfter(Arena& arena);
  // Lays the chain, the environment and the PSP out for a program.
  void LayOut(Pc& pc);

  void TimeOfDay(Pc& pc);
  void SetTimeOfDay(Pc& pc);
  [[noreturn]] void Terminate(Pc& pc, int code);

  Pc* pc_ = nullptr;
  std::map<uint16_t, OpenFile> files_;  // handles from 5 on; 0-4 are the standard devices
  int openRequests_ = 0;
  uint8_t lastOpenAccess_ = 0;
  FarPtr savedVectors_[3];  // 22h, 23h, 24h, as the program's PSP keeps them
};

}  // namespace zenoflux
