// A frame's picture as the adapter would send it out, made from what it is
// built of: display memory, the geometry the registers give and the colour of
// each pixel value. A picture either looks at the adapter's memory as it
// stands or holds a copy of it, which can be turned into pixels on any thread
// while the adapter goes on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/vga_crtc.h"

namespace zenoflux {

// A plane byte spread over eight pixel bytes, leftmost pixel (bit 7) first:
// byte i of the result holds bit 7 - i of the plane byte.
struct PlaneSpread {
  uint64_t bytes[256];
  constexpr PlaneSpread() : bytes() {
    for (int v = 0; v < 256; ++v) {
      uint64_t r = 0;
      for (int i = 0; i < 8; ++i) r |= uint64_t((v >> (7 - i)) & 1) << (8 * i);
      bytes[v] = r;
    }
  }
};
inline constexpr PlaneSpread PlaneBits{};

// The eight four-bit pixel values of one address of the four planes (plane p
// in byte p of the word), byte i the i-th pixel from the left.
inline uint64_t PlanarPixels(uint32_t planes) {
  return PlaneBits.bytes[planes & 0xFF] | (PlaneBits.bytes[(planes >> 8) & 0xFF] << 1) |
         (PlaneBits.bytes[(planes >> 16) & 0xFF] << 2) | (PlaneBits.bytes[planes >> 24] << 3);
}

struct Picture {
  int width = 0;   // pixels
  int height = 0;  // rows
  // 256 colours: four pixels a word, one plane each, plane 0 leftmost;
  // otherwise eight pixels a word from the four planes' bits, bit 7 leftmost.
  bool eightBit = false;
  int fetches = 0;  // words a row fetches
  uint16_t start = 0;
  uint32_t rowStride = 0;
  VgaCrtc::Addressing addressing = VgaCrtc::Addressing::Byte;
  uint8_t wordWrapBit = 13;  // the counter bit that word addressing brings in at bit 0
  // The colour of each pixel value, 0x00BBGGRR: red in the low byte, each
  // 6-bit level v widened to (v << 2) | (v >> 4).
  std::array<uint32_t, 256> colours{};
  // Display memory in the adapter's layout (Vga::CellIndex): only the first
  // bank when the picture reads no other.
  const uint32_t* memory = nullptr;
  std::vector<uint32_t> copy;  // what `memory` points into, once taken

  // Copies the memory it looks at into `copy`.
  void TakeCopy() { CopyInto(copy); }
  // Copies the memory it looks at into `buffer` (its words that the picture
  // does not read keep what they held) and looks at the copy from then on.
  void CopyInto(std::vector<uint32_t>& buffer);
  // Whether it reads the same words of memory as `other`, in the same order.
  bool ReadsAsIn(const Picture& other) const {
    return width == other.width && height == other.height && eightBit == other.eightBit &&
           fetches == other.fetches && start == other.start && rowStride == other.rowStride &&
           addressing == other.addressing && wordWrapBit == other.wordWrapBit;
  }
  // Bytes of RGB24 (width * height * 3) and of indexed pixels.
  size_t RgbBytes() const { return size_t(width) * size_t(height) * 3; }
  // Writes the picture as RGB24, rows top to bottom.
  void ToRgb(uint8_t* out) const;
  // Writes each pixel's value (before the attribute palette and colour table).
  void ToIndexed(uint8_t* out) const;

  // Words in the memory the picture reads: 16384 when only the first bank,
  // else 65536.
  size_t memoryWords() const { return addressing == VgaCrtc::Addressing::DoubleWord ? 16384 : 65536; }

 private:
  // The memory words of row y's fetches, in order.
  void RowWords(int y, uint32_t* words) const;
};

}  // namespace zenoflux
