/*
 * Carries out the run-time's services by loading a register set and calling DOS, or the BIOS for
 * Delay. A refused file call comes back with carry set and goes through IoError, which either
 * stores the code for IOResult or ends the program through RunError and Halt. A file goes through
 * Assign, then Reset, before Seek, BlockRead and Close. The heap is a list of free blocks kept in
 * address order, and the exit procedures are a stack that Halt and RunError both empty.
 */
#include "runtime/runtime.h"

#include <utility>

namespace zenoflux {

namespace {

// Scratch in the program's data segment for names and console text.
constexpr FarPtr NameBuffer{ProgramDataSegment, 0x0100};
constexpr FarPtr TextBuffer{ProgramDataSegment, 0x0200};
constexpr uint16_t TextBufferSize = 0x0200;

}  // namespace

Runtime::Runtime(Cpu& machine) : pc(machine) {
  // Ask DOS for everything, learn the largest block from the refusal, take it.
  Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  Dos(r);
  const uint16_t paragraphs = r.bx;
  // If DOS has nothing to give, or refuses the second call, the free list stays empty and the
  // first GetMem ends in a heap error.
  if (paragraphs > 0) {
    r = Registers{};
    r.ax = 0x4800;
    r.bx = paragraphs;
    Dos(r);
    if (!r.carry()) free_.push_back(FreeBlock{r.ax, paragraphs});
  }
  // A break (Ctrl+Break, or a stop from outside) ends the program through
  // Halt, exit procedures first, with exit code 255.
  SetIntVec(0x23, ProcAddress("BreakHandler", [this] { Halt(255); }));
}

// The break handler holds a pointer to this object, so its routine must not outlive it in the
// machine.
Runtime::~Runtime() {
  for (FarPtr at : procedures_) pc.UndefineRoutine(at);
}

// --- the heap -----------------------------------------------------------------

uint32_t Runtime::MaxAvail() const {
  uint32_t best = 0;
  for (const FreeBlock& b : free_) best = std::max(best, b.paragraphs * 16);
  return best;
}

FarPtr Runtime::GetMem(uint32_t size) {
  // Rounds up to paragraphs of 16 bytes: 100 bytes take 7, which is 112 bytes. The first free
  // block large enough is used, and the piece is cut from its front.
  const uint32_t paragraphs = (size + 15) / 16;
  for (size_t i = 0; i < free_.size(); ++i) {
    FreeBlock& b = free_[i];
    if (b.paragraphs < paragraphs) continue;
    const FarPtr block{b.segment, 0};
    b.segment = static_cast<uint16_t>(b.segment + paragraphs);
    b.paragraphs -= paragraphs;
    if (b.paragraphs == 0) free_.erase(free_.begin() + static_cast<long>(i));
    return block;
  }
  RunError(run_error::HeapOverflow, "allocating " + std::to_string(size) + " bytes");
}

void Runtime::FreeMem(FarPtr block, uint32_t size) {
  // Nothing records a block's size, so the caller must pass the size given to GetMem; the same
  // rounding then gives back the same paragraphs.
  const uint32_t paragraphs = (size + 15) / 16;
  const uint16_t segment = static_cast<uint16_t>(block.segment + block.offset / 16);
  // Inserting in address order is what lets the loop below find touching blocks by comparing only
  // neighbours.
  size_t i = 0;
  while (i < free_.size() && free_[i].segment < segment) ++i;
  free_.insert(free_.begin() + static_cast<long>(i), FreeBlock{segment, paragraphs});
  // Join neighbours that touch.
  for (size_t j = 0; j + 1 < free_.size();) {
    // After a join, j stays where it is, so the grown block is tested against its next neighbour
    // too; a block freed between two free ones joins all three.
    if (free_[j].segment + free_[j].paragraphs == free_[j + 1].segment) {
      free_[j].paragraphs += free_[j + 1].paragraphs;
      free_.erase(free_.begin() + static_cast<long>(j + 1));
    } else {
      ++j;
    }
  }
}

// --- files --------------------------------------------------------------------

void Runtime::IoError(int code, std::string place) {
  if (ioChecking) RunError(code, std::move(place));
  // The first error is kept until IOResult reads and clears it; later ones do not replace it.
  if (ioResult_ == 0) ioResult_ = code;
}

int Runtime::IOResult() { return std::exchange(ioResult_, 0); }

void Runtime::Assign(File& f, std::string_view name) {
  f = File{};
  f.name = std::string(name);
}

void Runtime::Reset(File& f, uint16_t recordSize) {
  // The loop runs one step past the name to write the zero that ends a DOS file name.
  for (size_t i = 0; i <= f.name.size() && i < 127; ++i) {
    pc.Write8(NameBuffer + static_cast<uint16_t>(i), i < f.name.size() ? static_cast<uint8_t>(f.name[i]) : 0);
  }
  Registers r;
  r.ax = static_cast<uint16_t>(0x3D00 | (FileMode & 0x03));
  r.ds = NameBuffer.segment;
  r.dx = NameBuffer.offset;
  Dos(r);
  if (r.carry()) return IoError(r.ax, "opening " + f.name);
  f.handle = r.ax;
  f.recordSize = recordSize;
  f.open = true;
  f.position = 0;
}

void Runtime::Seek(File& f, int32_t record) {
  const std::string place = "seeking " + f.name + " to position " + std::to_string(record);
  if (!f.open) return IoError(run_error::FileNotOpen, place);
  // DOS takes the byte offset in two halves: record 1000 of 128 bytes is 128000, or 1F400h, so CX
  // is 1 and DX F400h.
  const uint32_t bytes = static_cast<uint32_t>(record) * f.recordSize;
  Registers r;
  r.ax = 0x4200;
  r.bx = f.handle;
  r.cx = static_cast<uint16_t>(bytes >> 16);
  r.dx = static_cast<uint16_t>(bytes);
  Dos(r);
  if (r.carry()) return IoError(r.ax, place);
  f.position = bytes;
}

void Runtime::BlockRead(File& f, FarPtr buffer, uint16_t count) {
  const std::string place = "reading " + std::to_string(count) + " bytes from " + f.name + " at position " +
                            std::to_string(f.position);
  if (!f.open) return IoError(run_error::FileNotOpen, place);
  const uint32_t bytes = uint32_t{count} * f.recordSize;
  uint32_t done = 0;
  while (done < bytes) {  // DOS reads at most 65535 bytes a call
    // The offset below is at most 15, so a part of up to FFF0h bytes never runs past the end of
    // its segment.
    const uint16_t part = static_cast<uint16_t>(std::min<uint32_t>(bytes - done, 0xFFF0));
    const FarPtr to{static_cast<uint16_t>(buffer.segment + (buffer.offset + done) / 16),
                    static_cast<uint16_t>((buffer.offset + done) % 16)};
    Registers r;
    r.ax = 0x3F00;
    r.bx = f.handle;
    r.cx = part;
    r.ds = to.segment;
    r.dx = to.offset;
    Dos(r);
    if (r.carry()) return IoError(r.ax, place);
    // Counted before the check for a short read, so position covers the bytes that did arrive.
    f.position += r.ax;
    done += r.ax;
    if (r.ax < part) return IoError(run_error::DiskRead, place);
  }
}

void Runtime::Close(File& f) {
  if (!f.open) return IoError(run_error::FileNotOpen, "closing " + f.name);
  Registers r;
  r.ax = 0x3E00;
  r.bx = f.handle;
  Dos(r);
  // Cleared before the carry check: the file counts as closed even when DOS reports an error.
  f.open = false;
  if (r.carry()) return IoError(r.ax, "closing " + f.name);
}

// --- console and exit -----------------------------------------------------------

void Runtime::WriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  // The line break makes the line at least two bytes, so empty text still prints. 600 characters
  // go out as 512 bytes, then 90.
  for (size_t start = 0; start < line.size(); start += TextBufferSize) {
    const size_t n = std::min<size_t>(TextBufferSize, line.size() - start);
    for (size_t i = 0; i < n; ++i)
      pc.Write8(TextBuffer + static_cast<uint16_t>(i), static_cast<uint8_t>(line[start + i]));
    Registers r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = static_cast<uint16_t>(n);
    r.ds = TextBuffer.segment;
    r.dx = TextBuffer.offset;
    Dos(r);
  }
}

void Runtime::AddExitProc(std::function<void()> proc) { exitProcs_.push_back(std::move(proc)); }

// Runs the exit procedures, last installed first, each once, then ends the
// program through DOS.
void Runtime::Halt(int code) {
  while (!exitProcs_.empty()) {
    std::function<void()> proc = std::move(exitProcs_.back());
    // Taken off the list before it runs, so a procedure that itself calls Halt goes on with the
    // remaining ones and is not run again.
    exitProcs_.pop_back();
    proc();
  }
  Registers r;
  r.ax = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
  Dos(r);
  throw ProgramExit{code & 0xFF};  // DOS does not come back
}

void Runtime::RunError(int code, std::string place) {
  // The exit procedures run first; then the report.
  while (!exitProcs_.empty()) {
    std::function<void()> proc = std::move(exitProcs_.back());
    exitProcs_.pop_back();
    proc();
  }
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code % 1000);
  WriteLn("Runtime error " + std::string(number) + " at " + place + ".");
  // The list is empty by now unless a procedure was added meanwhile, so Halt goes on to end the
  // program with the error number as exit code.
  Halt(code);
}

FarPtr Runtime::GetIntVec(uint8_t vector) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x3500 | vector);
  Dos(r);
  return FarPtr{r.es, r.bx};
}

void Runtime::SetIntVec(uint8_t vector, FarPtr handler) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x2500 | vector);
  r.ds = handler.segment;
  r.dx = handler.offset;
  Dos(r);
}

FarPtr Runtime::ProcAddress(const std::string& /*name*/, std::function<void()> routine) {
  const FarPtr at{ProgramCodeSegment, nextProcOffset_};
  // Each procedure gets an address of its own, 16 bytes after the last: 0100h, 0110h and so on.
  nextProcOffset_ = static_cast<uint16_t>(nextProcOffset_ + 0x10);
  pc.DefineRoutine(at, std::move(routine));
  procedures_.push_back(at);
  return at;
}

// --- time and chance --------------------------------------------------------------

void Runtime::Delay(uint16_t milliseconds) {
  // The BIOS wait takes microseconds in CX:DX: 100 ms is 100000, or 186A0h, so CX is 1 and DX
  // 86A0h.
  const uint32_t micros = uint32_t{milliseconds} * 1000;
  Registers r;
  r.ax = 0x8600;
  r.cx = static_cast<uint16_t>(micros >> 16);
  r.dx = static_cast<uint16_t>(micros);
  pc.Intr(0x15, r);
}

void Runtime::Randomize() {
  Registers r;
  r.ax = 0x2C00;
  Dos(r);
  RandSeed = (uint32_t{r.cx} << 16) | r.dx;
}

// A 32-bit linear congruential generator; the high half of the state scales
// to the range.
uint16_t Runtime::Random(uint16_t range) {
  RandSeed = RandSeed * 1664525u + 1013904223u;
  // The state has already advanced, so a range of 0 still uses up one step of the sequence.
  if (range == 0) return 0;
  // The result is below range: a high half of 8000h with range 100 gives 50.
  return static_cast<uint16_t>((uint64_t{RandSeed >> 16} * range) >> 16);
}

}  // namespace zenoflux
