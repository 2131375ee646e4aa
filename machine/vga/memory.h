// VGA display memory: four 64 KiB planes, the latches, and the CPU's window
// onto them at A0000h-BFFFFh. Where a CPU address lands depends on the
// sequencer (chain 4, odd/even writes, the map mask) and the graphics
// controller (the memory map, odd/even reads and the chain of address bit 0,
// the read and write modes).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "machine/vga/graphics.h"
#include "machine/vga/record.h"
#include "machine/vga/sequencer.h"

namespace zenoflux {

class VgaMemory {
 public:
  // `planes`: 65536 zeroed words, kept by the owner right above conventional
  // memory, so that its first bank lies at A0000h.
  VgaMemory(uint32_t* planes, const VgaSequencer& sequencer, const VgaGraphics& graphics);
  VgaMemory(const VgaMemory&) = delete;
  VgaMemory& operator=(const VgaMemory&) = delete;

  // Where the four plane bytes of a plane offset are kept: the words are held
  // in four banks by the offset's two low bits, so that the words of offsets
  // 0, 4, 8, ... lie side by side. In chain 4, where the CPU's byte a is
  // plane a & 3 at offset a & ~3, the CPU's byte a is then byte a of the
  // first bank: the window is plain memory.
  static constexpr uint32_t CellIndex(uint16_t offset) {
    return (uint32_t(offset & 3) << 14) | (offset >> 2);
  }
  // The planes, plane p in byte lane p of each 32-bit word, in this layout.
  const uint32_t* cells() const { return vram_; }
  uint8_t planeByte(int plane, uint16_t offset) const {
    return static_cast<uint8_t>(vram_[CellIndex(offset)] >> (8 * plane));
  }
  // All four planes zeroed at once, as a mode set does.
  void Clear();

  // CPU access to the window, by linear address.
  bool MapsAddress(uint32_t linear) const;
  uint8_t CpuRead(uint32_t linear);
  void CpuWrite(uint32_t linear, uint8_t value);

  // CPU access to the first 64 KiB of the window at A0000h in chain 4, byte
  // `a` of it; `a + 1` for the 16-bit forms. A read loads the latches as any
  // read does. Writes take this way only while they are plain (all planes
  // enabled, write mode 0 without Set/Reset, rotation, logical function or bit
  // mask), so that a byte written is the byte stored.
  bool chainedReads() const { return chainedRead_ != nullptr; }
  bool chainedWrites() const { return chainedWrite_ != nullptr; }
  uint8_t ReadChained8(uint32_t a) {
    const uint8_t* bank = chainedRead_;
    std::memcpy(&latches_, bank + (a & ~3u), 4);
    return bank[a];
  }
  uint16_t ReadChained16(uint32_t a) {
    const uint8_t* bank = chainedRead_;
    std::memcpy(&latches_, bank + ((a + 1) & ~3u), 4);
    uint16_t v;
    std::memcpy(&v, bank + a, 2);
    return v;
  }
  void WriteChained8(uint32_t a, uint8_t value) {
    MarkWritten();
    chainedWrite_[a] = value;
  }
  void WriteChained16(uint32_t a, uint16_t value) {
    MarkWritten();
    std::memcpy(chainedWrite_ + a, &value, 2);
  }
  // Below this linear address a CPU write is a plain store into the block of
  // conventional and display memory. It takes in the chained window only
  // while its writes are plain and memory is already marked written since the
  // version was last taken, so that the first write of each frame marks it.
  uint32_t straightWriteLimit() const { return straightWriteLimit_; }

  // Works out which ways of CPU access are plain, after a register change;
  // and how addresses reach the planes, after a change of the memory mode,
  // the graphics mode or the memory map.
  void UpdateAccess();
  void UpdateAddressing();
  // Notes every CPU access in `record` from now on (none: null). While it
  // does, no access is plain: each passes CpuRead or CpuWrite.
  void SetRecord(FrameRecord* record) {
    record_ = record;
    UpdateAccess();
  }

  // Whether memory was written since the last call; a write moves the
  // version on.
  bool TakeWritten() {
    if (!written_) return false;
    ++version_;
    written_ = false;
    straightWriteLimit_ = 0xA0000;
    return true;
  }
  // A number that changes whenever display memory may have changed, as of the
  // last TakeWritten.
  uint64_t version() const { return version_; }

 private:
  static_assert(std::endian::native == std::endian::little, "plane p is byte p of a word");
  void MarkWritten() {
    written_ = true;
    straightWriteLimit_ = chainedWrite_ != nullptr ? 0xB0000 : 0xA0000;
  }
  // The plane offset that an address within the window reaches.
  uint16_t PlaneOffset(uint32_t address) const {
    switch (offsets_) {
      case Offsets::Chain4: return static_cast<uint16_t>(address & 0xFFFC);
      case Offsets::ChainOddEven: return static_cast<uint16_t>((address & 0xFFFE) | ((address >> 16) & 1));
      default: return static_cast<uint16_t>(address);
    }
  }

  uint32_t* vram_;
  const VgaSequencer& sequencer_;
  const VgaGraphics& graphics_;
  uint32_t latches_ = 0;
  // How CPU addresses reach the planes, as the registers of the addressing
  // last set it: the window's base, the way an address becomes a plane
  // offset, whether address bit 0 picks the planes a write reaches (the
  // sequencer's odd/even) or the plane a read reads (the graphics
  // controller's).
  enum class Offsets : uint8_t { Plain, Chain4, ChainOddEven };
  uint32_t windowBase_ = 0xA0000;
  Offsets offsets_ = Offsets::Plain;
  bool oddEvenWrites_ = false;
  bool oddEvenReads_ = false;
  // The first bank while reads or writes in chain 4 are plain; null otherwise.
  uint8_t* chainedRead_ = nullptr;
  uint8_t* chainedWrite_ = nullptr;
  bool written_ = false;  // since the version was last taken
  uint32_t straightWriteLimit_ = 0xA0000;
  uint64_t version_ = 0;
  FrameRecord* record_ = nullptr;
};

}  // namespace zenoflux
