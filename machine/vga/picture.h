// A frame's picture as the adapter would send it out, made from what it is
// built of: display memory, the geometry the registers give and the colour of
// each pixel value. A picture either looks at the adapter's memory as it
// stands or shares a copy of it, which can be turned into pixels on any
// thread while the adapter goes on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/vga/attribute.h"
#include "machine/vga/crtc.h"
#include "machine/vga/dac.h"
#include "machine/vga/record.h"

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

// The colour of each pixel value, 0x00BBGGRR: red in the low byte, each
// 6-bit level v widened to (v << 2) | (v >> 4).
using PictureColours = std::array<uint32_t, 256>;

// The most character clocks of a displayed row that a picture shows.
inline constexpr int MaxPictureFetches = 512;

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
  // Shared with every picture of the same colours.
  std::shared_ptr<const PictureColours> colours;
  // Display memory in the adapter's layout (VgaMemory::CellIndex): the adapter's
  // own, which holds nothing (valid while the frame's sink runs), or a copy
  // the picture shares with the pictures that read the same (PictureCopies).
  std::shared_ptr<const uint32_t> memory;

  explicit operator bool() const { return memory != nullptr && colours != nullptr; }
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
  // Writes 1 for each pixel that shows a byte of display memory `record`
  // marks written (a 16-colour pixel: a byte of any plane), else 0.
  void ToWritten(const FrameRecord& record, uint8_t* out) const;

  // Words in the memory the picture reads: 16384 when only the first bank,
  // else 65536.
  size_t memoryWords() const { return addressing == VgaCrtc::Addressing::DoubleWord ? 16384 : 65536; }
  // Copies the words of memory it reads into `buffer` (the words it does not
  // read keep what they held).
  void CopyWordsInto(std::vector<uint32_t>& buffer) const;

 private:
  // The memory words of row y's fetches, in order.
  void RowWords(int y, uint32_t* words) const;
  // The cell (VgaMemory::CellIndex) of fetch i of row y.
  uint32_t CellOf(int y, int i) const;
};

// The colour of each pixel value through the attribute palette (in 256-colour
// mode each half of the value), the pixel mask and the colour table: 256
// values in 256-colour mode, 16 otherwise.
void WorkOutColours(const VgaAttribute& attribute, const VgaDac& dac, PictureColours& colours);

// Pictures kept beyond their frame's sink, to be made on any thread while the
// adapter goes on: each holds a copy of the part of display memory it reads,
// shared with the picture kept before it when both read the same words of
// the same memory (only their colours differ). A copy that no picture holds
// any more is written over by the next. Used by one thread.
class PictureCopies {
 public:
  // `memoryVersion` names what display memory held (Frame::memoryVersion).
  void Keep(Picture& picture, uint64_t memoryVersion);

 private:
  std::vector<std::shared_ptr<std::vector<uint32_t>>> copies_;
  std::shared_ptr<std::vector<uint32_t>> last_;
  Picture lastKept_;
  uint64_t lastVersion_ = 0;
};

}  // namespace zenoflux
