// VGA CRT controller: ports 3D4h (index) and 3D5h (data). It holds the frame
// timing, the geometry of the picture and the display start address; the
// start address is latched into the display address counter when a vertical
// retrace begins. While bit 7 of register 11h is set, registers 00h-07h are
// write-protected (all but bit 4 of 07h, the line compare's bit 8).
#pragma once

#include <array>
#include <cstdint>

#include "machine/vga/register_file.h"

namespace zenoflux {

struct VgaCrtc : RegisterFile<25> {
  static constexpr uint8_t HorizontalTotal = 0x00;       // characters per line - 5
  static constexpr uint8_t HorizontalDisplayEnd = 0x01;  // characters shown - 1
  static constexpr uint8_t VerticalTotal = 0x06;         // lines per frame - 2, low 8 bits
  static constexpr uint8_t Overflow = 0x07;              // bit 8 (and 9) of the vertical counts
  static constexpr uint8_t MaximumScanLine = 0x09;       // bit 7 double scan, bits 0-4 scans - 1
  static constexpr uint8_t StartAddressHigh = 0x0C;
  static constexpr uint8_t StartAddressLow = 0x0D;
  static constexpr uint8_t VerticalRetraceStart = 0x10;
  static constexpr uint8_t VerticalRetraceEnd =
      0x11;  // bits 0-3 end, bit 4 interrupt latch on, bit 7 protect
  static constexpr uint8_t VerticalDisplayEnd = 0x12;  // lines shown - 1, low 8 bits
  static constexpr uint8_t Offset = 0x13;              // row pitch in words (or double words)
  static constexpr uint8_t UnderlineLocation = 0x14;   // bit 6: double-word addressing
  static constexpr uint8_t ModeControl = 0x17;         // bit 6: byte addressing, bit 5: word wrap bit

  // The start address changes no picture: each frame reports the one it
  // latched. The blanking, the horizontal retrace, the cursor, the preset row
  // scan and the line compare are not emulated.
  static constexpr std::array<RegisterInfo, 25> Map{{
      {"horizontal total", effect::Timing},
      {"horizontal display end", effect::Timing | effect::Picture},
      {"start horizontal blanking", effect::None},
      {"end horizontal blanking", effect::None},
      {"start horizontal retrace", effect::None},
      {"end horizontal retrace", effect::None},
      {"vertical total", effect::Timing},
      {"overflow", effect::Timing | effect::Picture},
      {"preset row scan", effect::None},
      {"maximum scan line", effect::Picture},
      {"cursor start", effect::None},
      {"cursor end", effect::None},
      {"start address high", effect::None},
      {"start address low", effect::None},
      {"cursor location high", effect::None},
      {"cursor location low", effect::None},
      {"vertical retrace start", effect::Timing},
      {"vertical retrace end", effect::Timing | effect::Latch},
      {"vertical display end", effect::Timing | effect::Picture},
      {"offset", effect::Picture},
      {"underline location", effect::Picture},
      {"start vertical blanking", effect::None},
      {"end vertical blanking", effect::None},
      {"mode control", effect::Picture},
      {"line compare", effect::None},
  }};

  // Bit fields.
  static constexpr uint8_t DoubleScan = 0x80;      // maximum scan line
  static constexpr uint8_t ScanBits = 0x1F;        // maximum scan line: scans per row - 1
  static constexpr uint8_t RetraceEndBits = 0x0F;  // vertical retrace end
  static constexpr uint8_t LatchOn = 0x10;         // vertical retrace end: retraces set the latch
  static constexpr uint8_t Protect = 0x80;         // vertical retrace end: 00h-07h take no writes
  static constexpr uint8_t LineCompare8 = 0x10;    // overflow: the one bit protection leaves writable
  static constexpr uint8_t DoubleWordMode = 0x40;  // underline location
  static constexpr uint8_t ByteMode = 0x40;        // mode control
  static constexpr uint8_t WrapAt15 = 0x20;        // mode control: word addressing brings bit 15 in, not 13

  uint16_t startAddress() const {
    return static_cast<uint16_t>((reg[StartAddressHigh] << 8) | reg[StartAddressLow]);
  }
  int charactersPerLine() const { return reg[HorizontalTotal] + 5; }
  int displayedCharacters() const { return reg[HorizontalDisplayEnd] + 1; }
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
    const int end = reg[VerticalRetraceEnd] & RetraceEndBits;
    int line = start + 1;
    while ((line & 0x0F) != end) ++line;
    return line;
  }
  int displayedScanLines() const {
    const uint8_t o = reg[Overflow];
    return reg[VerticalDisplayEnd] + ((o & 0x02) << 7) + ((o & 0x40) << 3) + 1;
  }
  int scansPerRow() const {
    return ((reg[MaximumScanLine] & ScanBits) + 1) * ((reg[MaximumScanLine] & DoubleScan) ? 2 : 1);
  }
  bool writeProtected() const { return (reg[VerticalRetraceEnd] & Protect) != 0; }
  // Whether a vertical retrace sets the retrace interrupt latch (bit 4 clear
  // holds it clear).
  bool retraceLatchOn() const { return (reg[VerticalRetraceEnd] & LatchOn) != 0; }

  // The display address counter steps once a character clock; twice the
  // offset register from one displayed row to the next.
  uint32_t rowStride() const { return reg[Offset] * 2u; }
  // The plane offset that counter value `counter` fetches: in byte mode the
  // counter itself; in word mode shifted by one, bit 13 (or 15) coming in at
  // bit 0; in double-word mode shifted by two.
  enum class Addressing { Byte, Word, DoubleWord };
  Addressing addressing() const {
    if (reg[UnderlineLocation] & DoubleWordMode) return Addressing::DoubleWord;
    return (reg[ModeControl] & ByteMode) ? Addressing::Byte : Addressing::Word;
  }
  uint8_t wordWrapBit() const { return (reg[ModeControl] & WrapAt15) ? 15 : 13; }
  uint16_t PlaneAddress(uint32_t counter) const {
    switch (addressing()) {
      case Addressing::DoubleWord: return static_cast<uint16_t>(counter << 2);
      case Addressing::Byte: return static_cast<uint16_t>(counter);
      default: break;
    }
    return static_cast<uint16_t>((counter << 1) | ((counter >> wordWrapBit()) & 1));
  }

  uint8_t WriteData(uint8_t v) {
    if (index <= Overflow && writeProtected()) {
      if (index != Overflow) return effect::None;
      v = static_cast<uint8_t>((reg[Overflow] & ~LineCompare8) | (v & LineCompare8));
    }
    return Store(v, Map);
  }
};

}  // namespace zenoflux
