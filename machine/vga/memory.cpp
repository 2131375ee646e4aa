#include "machine/vga/memory.h"

#include <algorithm>

namespace zenoflux {

VgaMemory::VgaMemory(uint32_t* planes, const VgaSequencer& sequencer, const VgaGraphics& graphics)
    : vram_(planes), sequencer_(sequencer), graphics_(graphics) {
  UpdateAccess();
}

void VgaMemory::UpdateAccess() {
  const bool reads = record_ == nullptr && sequencer_.chain4() && graphics_.memoryMap() <= 1;
  const bool writes = reads && sequencer_.mapMask() == 0x0F && graphics_.plainWrites();
  uint8_t* bank = reinterpret_cast<uint8_t*>(vram_);
  chainedRead_ = reads ? bank : nullptr;
  chainedWrite_ = writes ? bank : nullptr;
  straightWriteLimit_ = writes && written_ ? 0xB0000 : 0xA0000;
}

void VgaMemory::Clear() {
  std::fill(vram_, vram_ + 65536, 0u);
  MarkWritten();
  if (record_ != nullptr) {
    // Every byte of the four planes.
    record_->written.fill(~uint64_t{0});
    record_->memoryWrites += 4 * 65536;
  }
}

bool VgaMemory::MapsAddress(uint32_t linear) const {
  switch (graphics_.memoryMap()) {
    case 0: return linear >= 0xA0000 && linear < 0xC0000;
    case 1: return linear >= 0xA0000 && linear < 0xB0000;
    case 2: return linear >= 0xB0000 && linear < 0xB8000;
    default: return linear >= 0xB8000 && linear < 0xC0000;
  }
}

// Chain 4: the two low address bits pick the plane and the address with those
// bits cleared is the offset in it. Odd/even: the lowest bit picks plane 0 or
// 1. Otherwise the plane comes from the map mask (writes) or the read map
// select (reads).
uint16_t VgaMemory::PlaneOffset(uint32_t linear, int* plane) const {
  static constexpr uint32_t Base[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  const uint32_t address = (linear - Base[graphics_.memoryMap()]) & 0xFFFF;
  if (sequencer_.chain4()) {
    *plane = static_cast<int>(address & 3);
    return static_cast<uint16_t>(address & 0xFFFC);
  }
  if (sequencer_.oddEven()) {
    *plane = static_cast<int>(address & 1);
    return static_cast<uint16_t>(address & 0xFFFE);
  }
  *plane = -1;
  return static_cast<uint16_t>(address);
}

uint8_t VgaMemory::CpuRead(uint32_t linear) {
  int plane = 0;
  const uint16_t offset = PlaneOffset(linear, &plane);
  latches_ = vram_[CellIndex(offset)];
  if (record_ != nullptr) ++record_->memoryReads;
  if (plane >= 0) return static_cast<uint8_t>(latches_ >> (8 * plane));
  return graphics_.ReadValue(latches_);
}

void VgaMemory::CpuWrite(uint32_t linear, uint8_t value) {
  int plane = 0;
  const uint16_t offset = PlaneOffset(linear, &plane);
  // The planes the map mask lets the write reach, of those it addresses.
  uint32_t lanes = PlaneLanes(sequencer_.mapMask());
  if (plane >= 0) lanes &= 0xFFu << (8 * plane);
  if (lanes == 0) return;
  const uint32_t value32 = graphics_.WriteValue(value, latches_);
  const uint32_t index = CellIndex(offset);
  uint32_t& cell = vram_[index];
  cell = (cell & ~lanes) | (value32 & lanes);
  MarkWritten();
  if (record_ != nullptr) {
    // One bit for each plane byte stored.
    const uint64_t planes = (lanes & 1) | ((lanes >> 7) & 2) | ((lanes >> 14) & 4) | ((lanes >> 21) & 8);
    record_->written[index >> 4] |= planes << (4 * (index & 15));
    ++record_->memoryWrites;
  }
}

}  // namespace zenoflux
