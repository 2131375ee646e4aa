#include "machine/dos.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "machine/pc.h"

namespace zenoflux {

namespace {

constexpr FarPtr DosEntry{DosSegment, 0x0100};
constexpr FarPtr BreakEntry{DosSegment, 0x0110};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

void Fail(Registers& r, uint16_t error) {
  r.ax = error;
  r.set_carry(true);
}

}  // namespace

Dos::Dos() = default;

Dos::~Dos() {
  for (auto& [handle, f] : files_) std::fclose(f.file);
}

void Dos::PowerOn(Pc& pc) {
  pc.DefineRoutine(DosEntry, [this](Pc& p) { Service(p); });
  pc.DefineRoutine(BreakEntry, [this](Pc& p) { Terminate(p, 0); });
  pc.SetVector(0x21, DosEntry);
  pc.SetVector(0x23, BreakEntry);
  BeginProgram(pc);
  arenaStart_ = ProgramEndSegment;
  uint32_t paragraphs = TopOfMemorySegment - ProgramEndSegment;
  if (pc.config().freeMemory) paragraphs = std::min<uint32_t>(paragraphs, *pc.config().freeMemory / 16);
  arenaEnd_ = static_cast<uint16_t>(arenaStart_ + paragraphs);
}

void Dos::Service(Pc& pc) {
  Registers& r = pc.regs;
  r.set_carry(false);
  switch (r.ah()) {
    case 0x02:  // write the character in DL
      pc.WriteConsole(std::string_view(reinterpret_cast<const char*>(&r.dx), 1));
      break;
    case 0x25:  // set vector AL to DS:DX
      pc.SetVector(r.al(), FarPtr{r.ds, r.dx});
      break;
    case 0x2C: TimeOfDay(pc); break;
    case 0x30: r.ax = 0x0005; break;  // version 5.0
    case 0x35: {                      // get vector AL into ES:BX
      const FarPtr v = pc.Vector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      break;
    }
    case 0x3C:  // create
    case 0x41:  // delete
    case 0x56:  // rename
    case 0x5B:  // create a new file
      Change(pc);
      break;
    case 0x3D: Open(pc); break;
    case 0x3E: Close(pc); break;
    case 0x3F: Read(pc); break;
    case 0x40: Write(pc); break;
    case 0x42: Seek(pc); break;
    case 0x48: Allocate(pc); break;
    case 0x49: Free(pc); break;
    case 0x4A: Resize(pc); break;
    case 0x4C: Terminate(pc, r.al());
    default: Fail(r, dos_error::InvalidFunction); break;
  }
}

void Dos::BeginProgram(Pc& pc) {
  for (int i = 0; i < 3; ++i) savedVectors_[i] = pc.Vector(static_cast<uint8_t>(0x22 + i));
}

void Dos::EndProgram(Pc& pc) {
  for (auto& [handle, f] : files_) std::fclose(f.file);
  files_.clear();
  blocks_.clear();  // the program's memory
  for (int i = 0; i < 3; ++i) pc.SetVector(static_cast<uint8_t>(0x22 + i), savedVectors_[i]);
}

void Dos::Terminate(Pc& pc, int code) {
  EndProgram(pc);
  throw ProgramExit{code};
}

std::string Dos::ReadName(Pc& pc, uint16_t segment, uint16_t offset) const {
  std::string name;
  for (int i = 0; i < 128; ++i) {
    const char c = static_cast<char>(pc.Read8(FarPtr{segment, static_cast<uint16_t>(offset + i)}));
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

void Dos::Change(Pc& pc) {
  // Only a folder on read-only media knows these calls.
  if (pc.config().servedFiles.empty()) return Fail(pc.regs, dos_error::InvalidFunction);
  Fail(pc.regs, dos_error::AccessDenied);
}

// Opens DS:DX, AL = access mode (0 read, 1 write, 2 both). The name is looked
// up in the current directory without regard to case, as DOS names are.
void Dos::Open(Pc& pc) {
  Registers& r = pc.regs;
  const std::string name = ReadName(pc, r.ds, r.dx);
  const uint8_t access = r.al() & 0x07;
  ++openRequests_;
  lastOpenAccess_ = access;
  if (access > 2) return Fail(r, dos_error::InvalidAccess);
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") {
    return Fail(r, dos_error::PathNotFound);
  }
  uint16_t handle = 5;
  while (files_.count(handle)) ++handle;
  if (!pc.config().servedFiles.empty()) {
    // A folder on read-only media: its files open for reading, an open for
    // reading and writing too, but nothing can be written there.
    const auto& served = pc.config().servedFiles;
    const auto it = std::find_if(served.begin(), served.end(),
                                 [&](const ServedFile& f) { return SameNameIgnoringCase(f.name, name); });
    if (it == served.end()) return Fail(r, dos_error::FileNotFound);
    if (access == 1) return Fail(r, dos_error::AccessDenied);
    if (handle >= 20) return Fail(r, dos_error::TooManyOpenFiles);
    std::FILE* f = std::fopen(it->hostPath.c_str(), "rb");
    if (f == nullptr) return Fail(r, errno == ENOENT ? dos_error::FileNotFound : dos_error::AccessDenied);
    files_[handle] = OpenFile{f, it->name, true};
    r.ax = handle;
    return;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder(pc.config().directory);
  fs::path found;
  if (fs::exists(folder / name, ec)) {
    found = folder / name;
  } else {
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (SameNameIgnoringCase(entry.path().filename().string(), name)) {
        found = entry.path();
        break;
      }
    }
  }
  if (found.empty()) return Fail(r, dos_error::FileNotFound);
  if (fs::is_directory(found, ec)) return Fail(r, dos_error::AccessDenied);
  static constexpr const char* Modes[3] = {"rb", "r+b", "r+b"};
  std::FILE* f = std::fopen(found.string().c_str(), Modes[access]);
  if (f == nullptr) return Fail(r, errno == ENOENT ? dos_error::FileNotFound : dos_error::AccessDenied);
  if (handle >= 20) {
    std::fclose(f);
    return Fail(r, dos_error::TooManyOpenFiles);
  }
  files_[handle] = OpenFile{f, found.filename().string()};
  r.ax = handle;
}

void Dos::Close(Pc& pc) {
  Registers& r = pc.regs;
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, dos_error::InvalidHandle);
  std::fclose(it->second.file);
  files_.erase(it);
}

// Reads CX bytes into DS:DX; AX returns how many were read (fewer at the end
// of the file).
void Dos::Read(Pc& pc) {
  Registers& r = pc.regs;
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, dos_error::InvalidHandle);
  std::vector<uint8_t> bytes(r.cx);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), it->second.file);
  if (got < bytes.size() && std::ferror(it->second.file)) {
    std::clearerr(it->second.file);
    return Fail(r, dos_error::AccessDenied);
  }
  for (size_t i = 0; i < got; ++i) {
    pc.Write8(FarPtr{r.ds, static_cast<uint16_t>(r.dx + i)}, bytes[i]);
  }
  r.ax = static_cast<uint16_t>(got);
}

void Dos::Write(Pc& pc) {
  Registers& r = pc.regs;
  std::string bytes;
  for (uint16_t i = 0; i < r.cx; ++i) {
    bytes.push_back(static_cast<char>(pc.Read8(FarPtr{r.ds, static_cast<uint16_t>(r.dx + i)})));
  }
  if (r.bx == 1 || r.bx == 2) {
    pc.WriteConsole(bytes);
    r.ax = r.cx;
    return;
  }
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, dos_error::InvalidHandle);
  if (it->second.readOnly) return Fail(r, dos_error::AccessDenied);
  const size_t put = std::fwrite(bytes.data(), 1, bytes.size(), it->second.file);
  if (put < bytes.size()) return Fail(r, dos_error::AccessDenied);
  r.ax = static_cast<uint16_t>(put);
}

// Moves to CX:DX from the start (AL 0), the current place (1) or the end (2);
// DX:AX returns the new position. A position past the end is allowed.
void Dos::Seek(Pc& pc) {
  Registers& r = pc.regs;
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, dos_error::InvalidHandle);
  if (r.al() > 2) return Fail(r, dos_error::InvalidFunction);
  const int32_t distance = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
  static constexpr int Whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  std::FILE* f = it->second.file;
  const long before = std::ftell(f);
  if (std::fseek(f, distance, Whence[r.al()]) != 0 || std::ftell(f) < 0) {
    std::fseek(f, before, SEEK_SET);
    return Fail(r, dos_error::InvalidFunction);
  }
  const uint32_t position = static_cast<uint32_t>(std::ftell(f));
  r.dx = static_cast<uint16_t>(position >> 16);
  r.ax = static_cast<uint16_t>(position);
}

uint16_t Dos::LargestFreeBlock() const {
  uint16_t best = 0;
  uint16_t cursor = arenaStart_;
  for (const auto& [segment, paragraphs] : blocks_) {
    best = std::max<uint16_t>(best, static_cast<uint16_t>(segment - cursor));
    cursor = static_cast<uint16_t>(segment + paragraphs);
  }
  return std::max<uint16_t>(best, static_cast<uint16_t>(arenaEnd_ - cursor));
}

// BX paragraphs; AX returns the segment, or on failure BX the largest block.
void Dos::Allocate(Pc& pc) {
  Registers& r = pc.regs;
  uint16_t cursor = arenaStart_;
  for (const auto& [segment, paragraphs] : blocks_) {
    if (segment - cursor >= r.bx) break;
    cursor = static_cast<uint16_t>(segment + paragraphs);
  }
  const auto next = blocks_.lower_bound(cursor);
  const uint16_t limit = next == blocks_.end() ? arenaEnd_ : next->first;
  if (limit - cursor < r.bx) {
    r.bx = LargestFreeBlock();
    return Fail(r, dos_error::InsufficientMemory);
  }
  blocks_[cursor] = r.bx;
  r.ax = cursor;
}

void Dos::Free(Pc& pc) {
  Registers& r = pc.regs;
  if (blocks_.erase(r.es) == 0) Fail(r, dos_error::InvalidBlock);
}

void Dos::Resize(Pc& pc) {
  Registers& r = pc.regs;
  auto it = blocks_.find(r.es);
  if (it == blocks_.end()) return Fail(r, dos_error::InvalidBlock);
  const auto next = std::next(it);
  const uint16_t limit = next == blocks_.end() ? arenaEnd_ : next->first;
  if (limit - it->first < r.bx) {
    r.bx = static_cast<uint16_t>(limit - it->first);
    return Fail(r, dos_error::InsufficientMemory);
  }
  it->second = r.bx;
}

// CH hours, CL minutes, DH seconds, DL hundredths: the clock at power-on plus
// the machine's running time.
void Dos::TimeOfDay(Pc& pc) {
  Registers& r = pc.regs;
  const uint64_t elapsed = pc.now() / (TicksPerSecond / 100);
  const uint32_t t = static_cast<uint32_t>((pc.config().clockHundredths + elapsed) % (24u * 360000u));
  r.set_ch(static_cast<uint8_t>(t / 360000));
  r.set_cl(static_cast<uint8_t>(t / 6000 % 60));
  r.set_dh(static_cast<uint8_t>(t / 100 % 60));
  r.set_dl(static_cast<uint8_t>(t % 100));
}

}  // namespace zenoflux
