// DOS's memory: the chain of arena headers in the emulated memory, the
// program's environment and its program segment prefix, and the services
// that allocate (48h), free (49h) and resize (4Ah) blocks. The services work
// on the chain as it lies in memory, the way DOS does: first fit, joining
// free blocks that follow one another as they are walked over.
#include <algorithm>
#include <string>

#include "machine/dos.h"
#include "machine/pc.h"

namespace zenoflux {

namespace {

constexpr uint8_t MiddleArena = 'M';
constexpr uint8_t LastArena = 'Z';
constexpr uint16_t DosOwner = 0x0008;  // the blocks DOS keeps for itself

void Fail(Registers& r, uint16_t error) {
  r.ax = error;
  r.set_carry(true);
}

// The name of a file without its extension, as an arena header holds it.
std::string BaseName(const std::string& file) {
  std::string base = file.substr(0, file.find('.'));
  for (char& c : base) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return base.substr(0, 8);
}

void Fill(Pc& pc, FarPtr at, uint16_t count, uint8_t value) {
  for (uint16_t i = 0; i < count; ++i) pc.Write8(at + i, value);
}

void PutString(Pc& pc, FarPtr& at, const std::string& text) {
  for (const char c : text) {
    pc.Write8(at, static_cast<uint8_t>(c));
    at = at + 1;
  }
  pc.Write8(at, 0);
  at = at + 1;
}

}  // namespace

std::optional<Dos::Arena> Dos::ArenaAt(uint16_t segment) const {
  const uint8_t kind = pc_->Read8(FarPtr{segment, 0});
  if (kind != MiddleArena && kind != LastArena) return std::nullopt;
  return Arena{segment, kind, pc_->Read16(FarPtr{segment, 1}), pc_->Read16(FarPtr{segment, 3})};
}

void Dos::Put(const Arena& arena, const char* name) {
  pc_->Write8(FarPtr{arena.at, 0}, arena.kind);
  pc_->Write16(FarPtr{arena.at, 1}, arena.owner);
  pc_->Write16(FarPtr{arena.at, 3}, arena.size);
  if (name == nullptr) return;
  const size_t n = std::char_traits<char>::length(name);
  for (uint16_t i = 0; i < 8; ++i) {
    pc_->Write8(FarPtr{arena.at, uint16_t(8 + i)}, i < n ? static_cast<uint8_t>(name[i]) : 0);
  }
}

bool Dos::JoinFreeAfter(Arena& arena) {
  bool joined = false;
  while (arena.kind == MiddleArena) {
    if (uint32_t{arena.at} + 1 + arena.size >= TopOfMemorySegment) return false;
    const std::optional<Arena> next = ArenaAt(arena.next());
    if (!next) return false;
    if (next->owner != 0) break;
    if (uint32_t{arena.size} + next->size + 1 > 0xFFFF) return false;
    arena.size = static_cast<uint16_t>(arena.size + next->size + 1);
    arena.kind = next->kind;
    joined = true;
  }
  if (joined) Put(arena);
  return true;
}

// The chain as a program finds it when it starts: the command interpreter,
// the program's environment (COMSPEC, PATH, then the program's own name),
// the program's block with its PSP, and the free memory.
void Dos::LayOut(Pc& pc) {
  const uint16_t psp = ProgramSegmentPrefix;
  const std::string programBase = BaseName(pc.config().programName);
  Put(Arena{FirstArena, MiddleArena, ShellSegment, uint16_t(EnvironmentSegment - 1 - ShellSegment)},
      "COMMAND");
  Fill(pc, FarPtr{ShellSegment, 0}, 256, 0);
  pc.Write16(FarPtr{ShellSegment, 0x00}, 0x20CD);
  pc.Write16(FarPtr{ShellSegment, 0x16}, ShellSegment);  // its own parent

  const uint16_t environmentSize = uint16_t(psp - 1 - EnvironmentSegment);
  Put(Arena{uint16_t(EnvironmentSegment - 1), MiddleArena, psp, environmentSize}, "");
  Fill(pc, FarPtr{EnvironmentSegment, 0}, uint16_t(environmentSize * 16), 0);
  FarPtr at{EnvironmentSegment, 0};
  PutString(pc, at, "COMSPEC=C:\\COMMAND.COM");
  PutString(pc, at, "PATH=C:\\");
  pc.Write8(at, 0);  // the end of the strings
  pc.Write16(at + 1, 1);
  at = at + 3;
  PutString(pc, at, "C:\\" + pc.config().programName);

  // The PSP (the DOS programmer's reference, program segment prefix): INT
  // 20h, the segment after the program's memory, the vectors 22h-24h as they
  // were, the parent's PSP, the job file table of 20 handles (0-4 the
  // standard devices), the environment, INT 21h and RETF at 50h, empty
  // file control blocks and an empty command tail.
  Put(Arena{uint16_t(psp - 1), MiddleArena, psp, uint16_t(ProgramEndSegment - 1 - psp)}, programBase.c_str());
  Fill(pc, FarPtr{psp, 0}, 256, 0);
  pc.Write16(FarPtr{psp, 0x00}, 0x20CD);
  pc.Write16(FarPtr{psp, 0x02}, uint16_t(ProgramEndSegment - 1));
  for (uint16_t i = 0; i < 3; ++i) {
    pc.Write16(FarPtr{psp, uint16_t(0x0A + 4 * i)}, savedVectors_[i].offset);
    pc.Write16(FarPtr{psp, uint16_t(0x0C + 4 * i)}, savedVectors_[i].segment);
  }
  pc.Write16(FarPtr{psp, 0x16}, ShellSegment);
  static constexpr uint8_t StandardHandles[5] = {0x01, 0x01, 0x01, 0x00, 0x02};
  for (uint16_t h = 0; h < 20; ++h)
    pc.Write8(FarPtr{psp, uint16_t(0x18 + h)}, h < 5 ? StandardHandles[h] : 0xFF);
  for (const auto& [handle, file] : files_) pc.Write8(FarPtr{psp, uint16_t(0x18 + handle)}, uint8_t(handle));
  pc.Write16(FarPtr{psp, 0x2C}, EnvironmentSegment);
  pc.Write16(FarPtr{psp, 0x32}, 20);
  pc.Write16(FarPtr{psp, 0x34}, 0x18);
  pc.Write16(FarPtr{psp, 0x36}, psp);
  pc.Write8(FarPtr{psp, 0x50}, 0xCD);
  pc.Write8(FarPtr{psp, 0x51}, 0x21);
  pc.Write8(FarPtr{psp, 0x52}, 0xCB);
  Fill(pc, FarPtr{psp, 0x5D}, 11, ' ');
  Fill(pc, FarPtr{psp, 0x6D}, 11, ' ');
  pc.Write8(FarPtr{psp, 0x81}, 0x0D);

  const uint16_t room = TopOfMemorySegment - ProgramEndSegment;
  uint16_t free = room;
  if (pc.config().freeMemory)
    free = static_cast<uint16_t>(std::min<uint32_t>(room, *pc.config().freeMemory / 16));
  const uint16_t freeArena = ProgramEndSegment - 1;
  if (free == room) {
    Put(Arena{freeArena, LastArena, 0, room}, "");
  } else {
    Put(Arena{freeArena, MiddleArena, 0, free}, "");
    Put(Arena{uint16_t(ProgramEndSegment + free), LastArena, DosOwner, uint16_t(room - free - 1)}, "SC");
  }
}

// The walk reads no header at or beyond the top of memory, where the
// adapter's window lies.
uint16_t Dos::LargestFreeBlock() const {
  uint32_t largest = 0, run = 0;  // run: the free blocks in a row so far, as DOS would join them
  uint16_t segment = FirstArena;
  for (;;) {
    const std::optional<Arena> arena = ArenaAt(segment);
    if (!arena) return 0;
    const uint32_t end = uint32_t{arena->at} + 1 + arena->size;
    if (end > TopOfMemorySegment || (arena->kind == MiddleArena && end == TopOfMemorySegment)) return 0;
    if (arena->owner == 0) {
      run = run == 0 ? arena->size + 1u : run + arena->size + 1u;
      largest = std::max(largest, run - 1);
    } else {
      run = 0;
    }
    if (arena->kind == LastArena) return static_cast<uint16_t>(std::min<uint32_t>(largest, 0xFFFF));
    segment = static_cast<uint16_t>(end);
  }
}

// BX paragraphs, from the first free block large enough, which is split;
// AX returns the block's segment, or on failure BX the largest block (error
// 8), or error 7 when the walk finds a header that is none.
void Dos::Allocate(Pc& pc) {
  Registers& r = pc.regs;
  const uint16_t want = r.bx;
  uint16_t largest = 0;
  uint16_t segment = FirstArena;
  for (;;) {
    std::optional<Arena> arena = ArenaAt(segment);
    if (!arena) return Fail(r, dos_error::ArenaTrashed);
    if (arena->owner == 0) {
      if (!JoinFreeAfter(*arena)) return Fail(r, dos_error::ArenaTrashed);
      if (arena->size >= want) {
        if (arena->size > want) {
          Put(Arena{uint16_t(arena->at + 1 + want), arena->kind, 0, uint16_t(arena->size - want - 1)}, "");
          arena->kind = MiddleArena;
          arena->size = want;
        }
        arena->owner = ProgramSegmentPrefix;
        Put(*arena);
        r.ax = static_cast<uint16_t>(arena->at + 1);
        return;
      }
      largest = std::max(largest, arena->size);
    }
    if (arena->kind == LastArena) break;
    if (uint32_t{arena->at} + 1 + arena->size >= TopOfMemorySegment) return Fail(r, dos_error::ArenaTrashed);
    segment = arena->next();
  }
  r.bx = largest;
  Fail(r, dos_error::InsufficientMemory);
}

// ES is the block's segment: the paragraph before it must be an arena
// header, or the address is no block (error 9).
void Dos::Free(Pc& pc) {
  Registers& r = pc.regs;
  std::optional<Arena> arena = ArenaAt(static_cast<uint16_t>(r.es - 1));
  if (!arena) return Fail(r, dos_error::InvalidBlock);
  arena->owner = 0;
  Put(*arena);
}

// ES the block, BX its new size. The free blocks after it join it; a block
// that cannot grow as far as asked is made as large as it can be, with that
// size in BX and error 8 (the DOS programmer's reference, function 4Ah).
void Dos::Resize(Pc& pc) {
  Registers& r = pc.regs;
  std::optional<Arena> arena = ArenaAt(static_cast<uint16_t>(r.es - 1));
  if (!arena) return Fail(r, dos_error::InvalidBlock);
  if (!JoinFreeAfter(*arena)) return Fail(r, dos_error::ArenaTrashed);
  if (r.bx > arena->size) {
    r.bx = arena->size;
    return Fail(r, dos_error::InsufficientMemory);
  }
  if (arena->size > r.bx) {
    Put(Arena{uint16_t(arena->at + 1 + r.bx), arena->kind, 0, uint16_t(arena->size - r.bx - 1)}, "");
    arena->kind = MiddleArena;
    arena->size = r.bx;
  }
  Put(*arena);
}

}  // namespace zenoflux
