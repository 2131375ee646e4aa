// VGA CRT controller: ports 3D4h (index) and 3D5h (data). It holds the frame
// timing and the display start address; the start address is latched into the
// display address counter when a vertical retrace begins. While bit 7 of
// register 11h is set, registers 00h-07h are write-protected (all but bit 4
// of 07h, the line compare's bit 8).
#pragma once

#include <array>
#include <cstdint>

namespace zenoflux {

struct VgaCrtc {
  // Register indices.
  static constexpr uint8_t HorizontalTotal = 0x00;  // characters per line - 5
  static constexpr uint8_t HorizontalDisplayEnd = 0x01;
  static constexpr uint8_t VerticalTotal = 0x06;  // lines per frame - 2, low 8 bits
  static constexpr uint8_t Overflow = 0x07;
  static constexpr uint8_t MaximumScanLine = 0x09;  // bit 7 double scan, bits 0-4 scans - 1
  static constexpr uint8_t StartAddressHigh = 0x0C;
  static constexpr uint8_t StartAddressLow = 0x0D;
  static constexpr uint8_t VerticalRetraceStart = 0x10;
  static constexpr uint8_t VerticalRetraceEnd =
      0x11;  // bits 0-3 end, bit 4 interrupt latch on, bit 7 protect
  static constexpr uint8_t VerticalDisplayEnd = 0x12;
  static constexpr uint8_t Offset = 0x13;             // row pitch in words (or double words)
  static constexpr uint8_t UnderlineLocation = 0x14;  // bit 6: double-word addressing
  static constexpr uint8_t ModeControl = 0x17;        // bit 6: byte addressing, bit 5: word wrap bit

  uint8_t index = 0;
  std::array<uint8_t, 25> reg{};

  uint16_t startAddress() const {
    return static_cast<uint16_t>((reg[StartAddressHigh] << 8) | reg[StartAddressLow]);
  }
  int charactersPerLine() const { return reg[HorizontalTotal] + 5; }
  int linesPerFrame() const {
    const uint8_t o = reg[Overflow];
    return reg[VerticalTotal] + ((o & 0x01) << 8) + ((o & 0x20) << 4) + 2;
  }
  int retraceStartLine() const {
    const uint8_t o = reg[Overflow];
    return reg[VerticalRetraceStart] + ((o & 0x04) << 6) + ((o & 0x80) << 2);
  }
  // The retrace ends at the first line after its start whose low four bits
  // equal the end register's.
  int retraceEndLine() const {
    const int start = retraceStartLine();
    const int end = reg[VerticalRetraceEnd] & 0x0F;
    int line = start + 1;
    while ((line & 0x0F) != end) ++line;
    return line;
  }
  int displayedScanLines() const {
    const uint8_t o = reg[Overflow];
    return reg[VerticalDisplayEnd] + ((o & 0x02) << 7) + ((o & 0x40) << 3) + 1;
  }
  int scansPerRow() const {
    return ((reg[MaximumScanLine] & 0x1F) + 1) * ((reg[MaximumScanLine] & 0x80) ? 2 : 1);
  }
  int displayedCharacters() const { return reg[HorizontalDisplayEnd] + 1; }
  bool writeProtected() const { return (reg[VerticalRetraceEnd] & 0x80) != 0; }
  // Whether a vertical retrace sets the retrace interrupt latch (bit 4 clear
  // holds it clear).
  bool retraceLatchOn() const { return (reg[VerticalRetraceEnd] & 0x10) != 0; }

  // The display address counter steps once a character clock; twice the
  // offset register from one displayed row to the next.
  uint32_t rowStride() const { return reg[Offset] * 2u; }
  // The plane offset that counter value `counter` fetches: in byte mode the
  // counter itself; in word mode shifted by one, bit 13 (or 15) coming in at
  // bit 0; in double-word mode shifted by two.
  enum class Addressing { Byte, Word, DoubleWord };
  Addressing addressing() const {
    if (reg[UnderlineLocation] & 0x40) return Addressing::DoubleWord;
    return (reg[ModeControl] & 0x40) ? Addressing::Byte : Addressing::Word;
  }
  uint16_t PlaneAddress(uint32_t counter) const { return PlaneAddress(addressing(), counter); }
  uint16_t PlaneAddress(Addressing mode, uint32_t counter) const {
    switch (mode) {
      case Addressing::DoubleWord: return static_cast<uint16_t>(counter << 2);
      case Addressing::Byte: return static_cast<uint16_t>(counter);
      default: break;
    }
    const uint32_t wrapBit = (counter >> ((reg[ModeControl] & 0x20) ? 15 : 13)) & 1;
    return static_cast<uint16_t>((counter << 1) | wrapBit);
  }

  void WriteIndex(uint8_t v) { index = v; }
  void WriteData(uint8_t v) {
    if (index >= reg.size()) return;
    if (index <= Overflow && writeProtected()) {
      if (index == Overflow) reg[Overflow] = static_cast<uint8_t>((reg[Overflow] & ~0x10) | (v & 0x10));
      return;
    }
    reg[index] = v;
  }
  uint8_t ReadIndex() const { return index; }
  uint8_t ReadData() const { return index < reg.size() ? reg[index] : 0xFF; }
};

}  // namespace zenoflux
