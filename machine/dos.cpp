#include "machine/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "machine/pc.h"

namespace zenoflux {

namespace {

constexpr FarPtr DosEntry{DosSegment, 0x0100};
constexpr FarPtr BreakEntry{DosSegment, 0x0110};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because std::equal reads as many characters of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

void Fail(Registers& r, uint16_t error) {
  r.ax = error;
  r.set_carry(true);
}

// A file name as DOS takes it: in capitals, a name of up to eight characters
// and an extension of up to three after a dot, longer parts cut short. None
// for a name DOS refuses: empty, two dots, or a character that no file name
// holds (the DOS programmer's reference: spaces and control characters, the
// wildcards, the separators of drives and paths, and " + , ; < = > [ ] |).
std::optional<std::string> DosName(std::string_view name) {
  std::string base, extension;
  bool dot = false;
  for (const char c : name) {
    if (c == '.') {
      if (dot) return std::nullopt;
      dot = true;
      continue;
    }
    if (static_cast<unsigned char>(c) <= 0x20 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) {
      return std::nullopt;
    }
    std::string& part = dot ? extension : base;
    if (part.size() < (dot ? 3u : 8u)) part.push_back(Upper(c));
  }
  if (base.empty()) return std::nullopt;
  return extension.empty() ? base : base + "." + extension;
}

// The names of DOS's devices, which are no files in the folder.
bool IsDevice(const std::string& dosName) {
  const std::string base = dosName.substr(0, dosName.find('.'));
  for (const char* device :
       {"CON", "AUX", "PRN", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}) {
    if (base == device) return true;
  }
  return false;
}

}  // namespace

Dos::Dos() = default;

Dos::~Dos() {
  for (auto& [handle, f] : files_) std::fclose(f.file);
}

void Dos::PowerOn(Pc& pc) {
  pc_ = &pc;
  pc.DefineRoutine(DosEntry, [this](Pc& p) { Service(p); });
  pc.DefineRoutine(BreakEntry, [this](Pc& p) { Terminate(p, 0); });
  pc.SetVector(0x21, DosEntry);
  pc.SetVector(0x23, BreakEntry);
  BeginProgram(pc);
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
    case 0x2D: SetTimeOfDay(pc); break;
    case 0x30: r.ax = 0x0005; break;  // version 5.0
    case 0x35: {                      // get vector AL into ES:BX
      const FarPtr v = pc.Vector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      break;
    }
    case 0x3C: Create(pc); break;
    case 0x3D: Open(pc); break;
    case 0x3E: Close(pc); break;
    case 0x3F: Read(pc); break;
    case 0x40: Write(pc); break;
    case 0x41: Delete(pc); break;
    case 0x42: Seek(pc); break;
    case 0x48: Allocate(pc); break;
    case 0x49: Free(pc); break;
    case 0x4A: Resize(pc); break;
    case 0x4C: Terminate(pc, r.al());
    case 0x51:  // the current PSP, in BX (51h is the older name of 62h)
    case 0x62: r.bx = ProgramSegmentPrefix; break;
    case 0x56: Rename(pc); break;
    default: Fail(r, dos_error::InvalidFunction); break;
  }
}

void Dos::BeginProgram(Pc& pc) {
  for (int i = 0; i < 3; ++i) savedVectors_[i] = pc.Vector(static_cast<uint8_t>(0x22 + i));
  LayOut(pc);
}

void Dos::EndProgram(Pc& pc) {
  for (auto& [handle, f] : files_) std::fclose(f.file);
  files_.clear();
  // The program's memory goes back: the chain as the next program finds it.
  LayOut(pc);
  for (int i = 0; i < 3; ++i) pc.SetVector(static_cast<uint8_t>(0x22 + i), savedVectors_[i]);
}

void Dos::Terminate(Pc& pc, int code) {
  EndProgram(pc);
  // The throw skips the rest of Pc::Intr, including its routine count, which Pc::EndProgram sets
  // back to 0.
  throw ProgramExit{code};
}

// --- files ------------------------------------------------------------------------

std::string Dos::ReadName(Pc& pc, uint16_t segment, uint16_t offset) const {
  std::string name;
  // Stops after 128 characters if no zero byte comes; the offset wraps within the segment.
  for (int i = 0; i < 128; ++i) {
    const char c = static_cast<char>(pc.Read8(FarPtr{segment, static_cast<uint16_t>(offset + i)}));
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

// Names lie in the one folder DOS serves: a name with a drive or a path, or
// one DOS refuses, is not found there. The name is looked up without regard
// to case, as DOS names are; a new file takes the name in capitals.
uint16_t Dos::Resolve(Pc& pc, const std::string& name, std::string& path) const {
  const std::optional<std::string> dosName = DosName(name);
  if (!dosName) return dos_error::PathNotFound;
  if (IsDevice(*dosName)) return dos_error::AccessDenied;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder(pc.config().directory);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (SameNameIgnoringCase(entry.path().filename().string(), *dosName)) {
      path = entry.path().string();
      return 0;
    }
  }
  path = (folder / *dosName).string();
  return 0;
}

namespace {

namespace fs = std::filesystem;

// What DOS may do with an entry of the folder: the program's own file is
// read-only, as is a file without the owner's write permission; DOS does
// not write through a link to somewhere else.
bool IsProgramFile(const Pc& pc, const std::string& path) {
  const std::optional<std::string> own = DosName(pc.config().programName);
  return own && SameNameIgnoringCase(fs::path(path).filename().string(), *own);
}

bool Writable(const Pc& pc, const std::string& path) {
  std::error_code ec;
  const fs::file_status s = fs::symlink_status(path, ec);
  if (ec || IsProgramFile(pc, path) || fs::is_symlink(s) || fs::is_directory(s)) return false;
  return (s.permissions() & fs::perms::owner_write) != fs::perms::none;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

uint16_t ErrorOf(int error) {
  switch (error) {
    case ENOENT: return dos_error::FileNotFound;
    case ENOTDIR: return dos_error::PathNotFound;
    default: return dos_error::AccessDenied;
  }
}

}  // namespace

// Handles 5 to 19, each with its entry in the PSP's job file table.
uint16_t Dos::AddHandle(Pc& pc, std::FILE* file, const std::string& name) {
  uint16_t handle = 5;
  while (files_.count(handle)) ++handle;
  if (handle >= 20) {
    std::fclose(file);
    return 0;
  }
  files_[handle] = OpenFile{file, name};
  pc.Write8(FarPtr{ProgramSegmentPrefix, static_cast<uint16_t>(0x18 + handle)}, static_cast<uint8_t>(handle));
  return handle;
}

// Opens DS:DX, AL = access mode (0 read, 1 write, 2 both).
void Dos::Open(Pc& pc) {
  Registers& r = pc.regs;
  const std::string name = ReadName(pc, r.ds, r.dx);
  const uint8_t access = r.al() & 0x07;
  ++openRequests_;
  lastOpenAccess_ = access;
  if (access > 2) return Fail(r, dos_error::InvalidAccess);
  std::string path;
  if (const uint16_t error = Resolve(pc, name, path)) return Fail(r, error);
  std::error_code ec;
  if (!fs::exists(path, ec)) return Fail(r, dos_error::FileNotFound);
  if (fs::is_directory(path, ec)) return Fail(r, dos_error::AccessDenied);
  if (access != 0 && !Writable(pc, path)) return Fail(r, dos_error::AccessDenied);
  static constexpr const char* Modes[3] = {"rb", "r+b", "r+b"};
  std::FILE* f = std::fopen(path.c_str(), Modes[access]);
  if (f == nullptr) return Fail(r, ErrorOf(errno));
  const uint16_t handle = AddHandle(pc, f, fs::path(path).filename().string());
  if (handle == 0) return Fail(r, dos_error::TooManyOpenFiles);
  r.ax = handle;
}

// Creates DS:DX with the attributes CX (bit 0 read-only; a volume label or a
// directory is no file), or empties it if it is there; AX returns a handle
// open for reading and writing.
void Dos::Create(Pc& pc) {
  Registers& r = pc.regs;
  const std::string name = ReadName(pc, r.ds, r.dx);
  if (r.cx & 0x18) return Fail(r, dos_error::AccessDenied);
  std::string path;
  if (const uint16_t error = Resolve(pc, name, path)) return Fail(r, error);
  if (IsProgramFile(pc, path) || (Exists(path) && !Writable(pc, path)))
    return Fail(r, dos_error::AccessDenied);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0) return Fail(r, ErrorOf(errno));
  if (r.cx & 0x01) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & ~mode_t(0222));
  }
  std::FILE* f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    ::close(fd);
    return Fail(r, dos_error::AccessDenied);
  }
  const uint16_t handle = AddHandle(pc, f, fs::path(path).filename().string());
  if (handle == 0) return Fail(r, dos_error::TooManyOpenFiles);
  r.ax = handle;
}

void Dos::Close(Pc& pc) {
  Registers& r = pc.regs;
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, dos_error::InvalidHandle);
  std::fclose(it->second.file);
  files_.erase(it);
  pc.Write8(FarPtr{ProgramSegmentPrefix, static_cast<uint16_t>(0x18 + r.bx)}, 0xFF);
}

// Deletes DS:DX: a file that is there and not read-only.
void Dos::Delete(Pc& pc) {
  Registers& r = pc.regs;
  std::string path;
  if (const uint16_t error = Resolve(pc, ReadName(pc, r.ds, r.dx), path)) return Fail(r, error);
  if (!Exists(path)) return Fail(r, dos_error::FileNotFound);
  std::error_code ec;
  const fs::file_status s = fs::symlink_status(path, ec);
  if (!fs::is_symlink(s) && !Writable(pc, path)) return Fail(r, dos_error::AccessDenied);
  if (IsProgramFile(pc, path) || !fs::remove(path, ec)) return Fail(r, dos_error::AccessDenied);
}

// Renames DS:DX to ES:DI within the folder; a name that is taken is refused.
void Dos::Rename(Pc& pc) {
  Registers& r = pc.regs;
  std::string from, to;
  if (const uint16_t error = Resolve(pc, ReadName(pc, r.ds, r.dx), from)) return Fail(r, error);
  if (const uint16_t error = Resolve(pc, ReadName(pc, r.es, r.di), to)) return Fail(r, error);
  if (!Exists(from)) return Fail(r, dos_error::FileNotFound);
  std::error_code ec;
  if (IsProgramFile(pc, from) || IsProgramFile(pc, to) || fs::is_directory(fs::symlink_status(from, ec))) {
    return Fail(r, dos_error::AccessDenied);
  }
  // The same file under another case of its name is no other file.
  if (Exists(to) && !SameNameIgnoringCase(from, to)) return Fail(r, dos_error::AccessDenied);
  fs::rename(from, to, ec);
  if (ec) return Fail(r, dos_error::AccessDenied);
}

// Reads CX bytes into DS:DX; AX returns how many were read (fewer at the end
// of the file).
void Dos::Read(Pc& pc) {
  Registers& r = pc.regs;
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, dos_error::InvalidHandle);
  std::vector<uint8_t> bytes(r.cx);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), it->second.file);
  // A short count alone just means the end of the file. On a real error nothing is copied to the
  // program, and the flag is cleared so that later reads are not blamed for it.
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
  // A file read up to here is written on from here.
  std::fseek(it->second.file, 0, SEEK_CUR);
  const size_t put = std::fwrite(bytes.data(), 1, bytes.size(), it->second.file);
  std::fflush(it->second.file);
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
  // CX:DX is signed: FFFF:FFFE is -2, which with AL 2 lands at 98 in a 100-byte file.
  const int32_t distance = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
  static constexpr int Whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  std::FILE* f = it->second.file;
  const long before = std::ftell(f);
  if (std::fseek(f, distance, Whence[r.al()]) != 0 || std::ftell(f) < 0) {
    // A refused move leaves the file at its old position.
    std::fseek(f, before, SEEK_SET);
    return Fail(r, dos_error::InvalidFunction);
  }
  const uint32_t position = static_cast<uint32_t>(std::ftell(f));
  r.dx = static_cast<uint16_t>(position >> 16);
  r.ax = static_cast<uint16_t>(position);
}

// --- the time of day ----------------------------------------------------------------

// CH hours, CL minutes, DH seconds, DL hundredths, from the BIOS's tick count
// (interrupt 1Ah), so that the hundredths step by five or six. The midnight
// flag that the read takes would move the date on; DOS keeps no date here.
void Dos::TimeOfDay(Pc& pc) {
  Registers& r = pc.regs;
  Registers clock;
  clock.ax = 0x0000;
  pc.Intr(0x1A, clock);
  const uint32_t t = TimeOfTicks(uint32_t{clock.cx} << 16 | clock.dx);
  r.set_ch(static_cast<uint8_t>(t / 360000));
  r.set_cl(static_cast<uint8_t>(t / 6000 % 60));
  r.set_dh(static_cast<uint8_t>(t / 100 % 60));
  r.set_dl(static_cast<uint8_t>(t % 100));
}

// Sets the time of day from CH:CL:DH:DL, as the tick count nearest it; AL
// returns 0, or FFh for a time that is none.
void Dos::SetTimeOfDay(Pc& pc) {
  Registers& r = pc.regs;
  if (r.ch() > 23 || r.cl() > 59 || r.dh() > 59 || r.dl() > 99) {
    r.set_al(0xFF);
    return;
  }
  const uint32_t ticks = TicksOfTime(((uint32_t{r.ch()} * 60 + r.cl()) * 60 + r.dh()) * 100 + r.dl());
  Registers clock;
  clock.ax = 0x0100;
  clock.cx = static_cast<uint16_t>(ticks >> 16);
  clock.dx = static_cast<uint16_t>(ticks);
  pc.Intr(0x1A, clock);
  r.set_al(0x00);
}

}  // namespace zenoflux
