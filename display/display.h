// The display primitives of the 320x200 256-colour mode that the main body
// and every scene share, and the adapter's ports and window. The small ones
// are inline: the scenes call them for every byte or register they write.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace zenoflux {

// The adapter's memory window.
inline constexpr uint16_t VideoMemory = 0xA000;

// Adapter ports.
inline constexpr uint16_t InputStatusPort = 0x3DA;  // bit 3: vertical retrace
inline constexpr uint16_t DacWriteIndexPort = 0x3C8;
inline constexpr uint16_t DacDataPort = 0x3C9;
inline constexpr uint16_t CrtcIndexPort = 0x3D4;
inline constexpr uint16_t CrtcDataPort = 0x3D5;
inline constexpr uint16_t GraphicsIndexPort = 0x3CE;
inline constexpr uint16_t GraphicsDataPort = 0x3CF;
inline constexpr uint8_t RetraceBit = 0x08;
// CRT controller registers.
inline constexpr uint8_t StartAddressHigh = 0x0C;
inline constexpr uint8_t StartAddressLow = 0x0D;

// Writes colour at offset y * 320 + x of VideoMemory, modulo 65536.
void PutPixel(Runtime& rt, int16_t x, int16_t y, uint8_t colour);
// Writes colour at `offset` of VideoMemory.
inline void PutByte(Runtime& rt, uint16_t offset, uint8_t colour) {
  rt.pc.Write8(FarPtr{VideoMemory, offset}, colour);
}
// Writes `value` over `count` bytes of VideoMemory from `offset`, a byte at a
// time (the offset wraps at the end of the window).
inline void FillVideo(Runtime& rt, uint16_t offset, uint16_t count, uint8_t value) {
  for (uint16_t i = 0; i < count; ++i) PutByte(rt, static_cast<uint16_t>(offset + i), value);
}
// Copies `count` bytes from `source` to VideoMemory at `offset`, a byte at a
// time.
inline void CopyToVideo(Runtime& rt, FarPtr source, uint16_t offset, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    PutByte(rt, static_cast<uint16_t>(offset + i), rt.pc.Read8(source + i));
}
// Returns at the start of the next vertical retrace, never within the one it
// was called in.
void WaitRetrace(Runtime& rt);
// Sets one entry of the colour table; levels 0..63.
void SetColor(Runtime& rt, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Sets a register of the CRT controller or the graphics controller: its
// index to the index port, then the value to the data port.
inline void SetCrtcRegister(Runtime& rt, uint8_t index, uint8_t value) {
  rt.OutPort(CrtcIndexPort, index);
  rt.OutPort(CrtcDataPort, value);
}
inline void SetGraphicsRegister(Runtime& rt, uint8_t index, uint8_t value) {
  rt.OutPort(GraphicsIndexPort, index);
  rt.OutPort(GraphicsDataPort, value);
}
// Sets the display start address, low byte first; the display takes it at
// the next retrace.
void SetStartAddress(Runtime& rt, uint16_t start);
// Switches to mode 13h through the BIOS: memory cleared, default colours.
void SetMode13(Runtime& rt);
// Writes 64000 zero bytes from offset 0 of segment.
void ClearBuffer(Runtime& rt, uint16_t segment);
// Copies 64000 bytes from offset 0 of source to offset 0 of destination.
void CopyBuffer(Runtime& rt, uint16_t source, uint16_t destination);

}  // namespace zenoflux
