#include "machine/vga/memory.h"

#include <algorithm>

namespace zenoflux {

VgaMemory::VgaMemory(uint32_t* planes, const VgaSequencer& sequencer, const VgaGraphics& graphics)
    : vram_(planes), sequencer_(sequencer), graphics_(graphics) {
  UpdateAddressing();
  UpdateAccess();
}

// Chain 4: the two low address bits pick the plane and the address with those
// bits cleared is the offset in it. The graphics controller's chain odd/even
// takes bit 0 out of the offset (address bit 0 picks an even or an odd
// plane) and puts a higher bit in its place: bit 16, which only the 128K
// window has (the VGA hardware reference, graphics controller, miscellaneous
// register). Otherwise the offset is the address within the window, up to
// 64K.
void VgaMemory::UpdateAddressing() {
  static constexpr uint32_t Base[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  windowBase_ = Base[graphics_.memoryMap()];
  offsets_ = sequencer_.chain4()        ? Offsets::Chain4
             : graphics_.chainOddEven() ? Offsets::ChainOddEven
                                        : Offsets::Plain;
  oddEvenWrites_ = !sequencer_.chain4() && sequencer_.oddEven();
  oddEvenReads_ = !sequencer_.chain4() && graphics_.readMode() == 0 && graphics_.oddEvenReads();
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

// Chain 4 reads the plane of the two low address bits; odd/even reads (the
// graphics mode register's bit 4) take the plane's bit 0 from address bit 0
// and bit 1 from the read map select; otherwise read mode 0 reads the read
// map select's plane and read mode 1 compares colours.
uint8_t VgaMemory::CpuRead(uint32_t linear) {
  const uint32_t address = linear - windowBase_;
  latches_ = vram_[CellIndex(PlaneOffset(address))];
  if (record_ != nullptr) ++record_->memoryReads;
  if (offsets_ == Offsets::Chain4) return static_cast<uint8_t>(latches_ >> (8 * (address & 3)));
  if (oddEvenReads_) {
    const uint32_t plane = (graphics_.reg[VgaGraphics::ReadMapSelect] & 2) | (address & 1);
    return static_cast<uint8_t>(latches_ >> (8 * plane));
  }
  return graphics_.ReadValue(latches_);
}

// The map mask picks the planes a write may reach, of which chain 4 keeps
// the one of the two low address bits, and the sequencer's odd/even the even
// planes 0 and 2 for an even address, the odd planes 1 and 3 for an odd one.
void VgaMemory::CpuWrite(uint32_t linear, uint8_t value) {
  const uint32_t address = linear - windowBase_;
  const uint16_t offset = PlaneOffset(address);
  uint32_t lanes = PlaneLanes(sequencer_.mapMask());
  if (offsets_ == Offsets::Chain4) {
    lanes &= 0xFFu << (8 * (address & 3));
  } else if (oddEvenWrites_) {
    lanes &= (address & 1) ? 0xFF00FF00u : 0x00FF00FFu;
  }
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
