// What the program did to the adapter during one frame, from the end of the
// frame before to the end of this one: which bytes of display memory it wrote,
// which colour-table entries it wrote and which of them it changed, which
// registers it wrote, and how often it wrote ports and read input status 1.
// The adapter keeps such a record only while a frame sink asks for it
// (FrameContents::record); then it takes its slow ways, so that every byte and
// register written passes where it can be noted.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "machine/vga/dac.h"

namespace zenoflux {

// The adapter's registers as a record counts them: the five of the
// sequencer, the nine of the graphics controller, the 25 of the CRT
// controller and the 21 of the attribute controller by their indexes, then
// the registers of their own ports.
namespace vga_register {
inline constexpr int Sequencer = 0;
inline constexpr int Graphics = Sequencer + 5;
inline constexpr int Crtc = Graphics + 9;
inline constexpr int Attribute = Crtc + 25;
inline constexpr int MiscOutput = Attribute + 21;
inline constexpr int FeatureControl = MiscOutput + 1;
inline constexpr int PixelMask = FeatureControl + 1;
inline constexpr int DacReadAddress = PixelMask + 1;
inline constexpr int DacWriteAddress = DacReadAddress + 1;
inline constexpr int DacData = DacWriteAddress + 1;
inline constexpr int Count = DacData + 1;
}  // namespace vga_register

// A register's name as the adapter's documentation writes it: its unit, its
// index in hex and its name ("CRTC 0Ch start address high", "sequencer 02h
// map mask", "misc output").
const char* VgaRegisterName(int id);

struct FrameRecord {
  // Display memory as the adapter keeps it (VgaMemory::CellIndex): bit
  // 4 * cell + plane for each of the 256 KiB, set where a CPU write stored
  // the byte. In chain 4 the CPU's byte a is bit a.
  std::array<uint64_t, 4096> written{};
  bool Written(uint32_t cell, int plane) const {
    const uint32_t bit = 4 * cell + uint32_t(plane);
    return (written[bit >> 6] >> (bit & 63)) & 1;
  }
  // The planes of `cell` written, as the four low bits.
  uint8_t WrittenPlanes(uint32_t cell) const {
    return static_cast<uint8_t>((written[cell >> 4] >> (4 * (cell & 15))) & 0x0F);
  }

  uint64_t memoryWrites = 0;  // CPU writes that stored a byte in one plane or more
  uint64_t memoryReads = 0;   // CPU reads of display memory
  uint64_t portWrites = 0;    // writes of the adapter's ports
  uint64_t statusReads = 0;   // reads of input status 1 (3DAh)
  uint64_t colourWrites = 0;  // colours stored, entry by entry (three levels each)

  // Colour-table entries written, and those that hold other levels at the end
  // of the frame than at its start.
  std::array<uint64_t, 4> coloursWritten{};
  std::array<uint64_t, 4> coloursChanged{};
  bool ColourWritten(int entry) const { return (coloursWritten[size_t(entry) >> 6] >> (entry & 63)) & 1; }
  bool ColourChanged(int entry) const { return (coloursChanged[size_t(entry) >> 6] >> (entry & 63)) & 1; }
  int coloursWrittenCount() const { return Count(coloursWritten); }
  int coloursChangedCount() const { return Count(coloursChanged); }

  // Writes of each register (vga_register numbering), whether or not they
  // changed it.
  std::array<uint32_t, vga_register::Count> registerWrites{};

  // The adapter as the frame ends: its colour table, the colour-table entry
  // each of the sixteen values of a 16-colour pixel reaches through the
  // attribute controller and the pixel mask, and the start address that the
  // frame before latched.
  std::array<Rgb6Entry, 256> colours{};
  std::array<uint8_t, 16> entryOfValue{};
  uint16_t previousStart = 0;

 private:
  static int Count(const std::array<uint64_t, 4>& bits) {
    int n = 0;
    for (const uint64_t word : bits) n += std::popcount(word);
    return n;
  }
};

}  // namespace zenoflux
