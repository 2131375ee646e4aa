// DOS (interrupt 21h): files in the current directory (a host folder, or a
// read-only folder of files served under names of their own), memory blocks, interrupt vectors, console
// output, the time of day and the end of the program. Its own break handler (interrupt 23h) ends the program;
// at the end of a program, however it ends, DOS closes its files, frees its memory and puts back the vectors
// 22h-24h as they were when it started.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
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
inline constexpr uint16_t InsufficientMemory = 8;
inline constexpr uint16_t InvalidBlock = 9;
inline constexpr uint16_t InvalidAccess = 12;
}  // namespace dos_error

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

  // Paragraphs in the largest free memory block.
  uint16_t LargestFreeBlock() const;
  int openFiles() const { return static_cast<int>(files_.size()); }
  // What the program has asked of the file services, for those who watch it.
  int openRequests() const { return openRequests_; }
  uint8_t lastOpenAccess() const { return lastOpenAccess_; }

 private:
  struct OpenFile {
    std::FILE* file = nullptr;
    std::string name;
    bool readOnly = false;  // on read-only media: writes are refused
  };

  void Open(Pc& pc);
  // Create, delete and rename: refused in a folder on read-only media.
  void Change(Pc& pc);
  void Close(Pc& pc);
  void Read(Pc& pc);
  void Write(Pc& pc);
  void Seek(Pc& pc);
  void Allocate(Pc& pc);
  void Free(Pc& pc);
  void Resize(Pc& pc);
  void TimeOfDay(Pc& pc);
  std::string ReadName(Pc& pc, uint16_t segment, uint16_t offset) const;
  [[noreturn]] void Terminate(Pc& pc, int code);

  std::map<uint16_t, OpenFile> files_;  // handles from 5 on; 0-4 are the standard devices
  // Allocated blocks: segment -> paragraphs. Free memory is what lies between.
  std::map<uint16_t, uint16_t> blocks_;
  int openRequests_ = 0;
  uint8_t lastOpenAccess_ = 0;
  uint16_t arenaStart_ = 0;
  uint16_t arenaEnd_ = 0;
  FarPtr savedVectors_[3];  // 22h, 23h, 24h, as the program's PSP keeps them
};

}  // namespace zenoflux
