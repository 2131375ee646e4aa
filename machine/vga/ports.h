// The adapter's ports, and the unit that decodes each. Some ports are one
// register for reads and another for writes.
//
//   port   read                     write                    unit
//   3B4h   CRT controller index     CRT controller index     crtc.h      (monochrome addressing)
//   3B5h   CRT controller data      CRT controller data      crtc.h      (monochrome addressing)
//   3BAh   input status 1           feature control          timing.h / vga.h (monochrome addressing)
//   3C0h   attribute index          attribute index / data   attribute.h (a flip-flop alternates)
//   3C1h   attribute data           -                        attribute.h
//   3C2h   input status 0           misc output              vga.cpp (monitor sense) / vga.h
//   3C4h   sequencer index          sequencer index          sequencer.h
//   3C5h   sequencer data           sequencer data           sequencer.h
//   3C6h   pixel mask               pixel mask               dac.h
//   3C7h   colour table state       read address             dac.h
//   3C8h   write address            write address            dac.h
//   3C9h   colour data              colour data              dac.h
//   3CAh   feature control          -                        vga.h
//   3CCh   misc output              -                        vga.h
//   3CEh   graphics index           graphics index           graphics.h
//   3CFh   graphics data            graphics data            graphics.h
//   3D4h   CRT controller index     CRT controller index     crtc.h      (colour addressing)
//   3D5h   CRT controller data      CRT controller data      crtc.h      (colour addressing)
//   3DAh   input status 1           feature control          timing.h (the beam) / vga.h (colour)
//
// Misc output bit 0 picks the addresses of the CRT controller, input status 1
// and feature control: 3Bxh when clear (monochrome), 3Dxh when set (colour);
// the other three do not answer.
//
// The CPU reaches display memory through the window at A0000h-BFFFFh
// (memory.h); the graphics controller's memory map picks its part.
#pragma once

#include <cstdint>

namespace zenoflux::vga_port {

inline constexpr uint16_t Attribute = 0x3C0;
inline constexpr uint16_t AttributeData = 0x3C1;
inline constexpr uint16_t MiscOutput = 0x3C2;  // write; reads give input status 0
inline constexpr uint16_t SequencerIndex = 0x3C4;
inline constexpr uint16_t SequencerData = 0x3C5;
inline constexpr uint16_t PixelMask = 0x3C6;
inline constexpr uint16_t DacReadAddress = 0x3C7;  // write; reads give the table's state
inline constexpr uint16_t DacWriteAddress = 0x3C8;
inline constexpr uint16_t DacData = 0x3C9;
inline constexpr uint16_t FeatureControlRead = 0x3CA;
inline constexpr uint16_t MiscOutputRead = 0x3CC;
inline constexpr uint16_t GraphicsIndex = 0x3CE;
inline constexpr uint16_t GraphicsData = 0x3CF;
inline constexpr uint16_t CrtcIndex = 0x3D4;
inline constexpr uint16_t CrtcData = 0x3D5;
inline constexpr uint16_t InputStatus1 = 0x3DA;  // read; writes go to feature control
inline constexpr uint16_t MonoCrtcIndex = 0x3B4;
inline constexpr uint16_t MonoCrtcData = 0x3B5;
inline constexpr uint16_t MonoInputStatus1 = 0x3BA;
// From a monochrome address to its colour one.
inline constexpr uint16_t MonoToColour = CrtcIndex - MonoCrtcIndex;

// Whether the adapter may answer at a port (those of one addressing answer
// only while misc output selects it).
constexpr bool Decodes(uint16_t port) {
  return (port >= Attribute && port <= GraphicsData) || port == CrtcIndex || port == CrtcData ||
         port == InputStatus1 || port == MonoCrtcIndex || port == MonoCrtcData || port == MonoInputStatus1;
}
// The ports that move with misc output's bit 0.
constexpr bool Addressed(uint16_t port) { return port < Attribute || port > GraphicsData; }

// The ports whose registers shape the beam's timing.
constexpr bool ShapesTiming(uint16_t port) {
  return port == MiscOutput || port == SequencerData || port == CrtcData || port == MonoCrtcData;
}

}  // namespace zenoflux::vga_port
