// Small routines for the test programs that probe the emulated PC, written as
// a program of the period reaches its hardware: ports, memory and interrupts.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace zenoflux::testing {

inline constexpr uint16_t Screen = 0xA000;
inline constexpr uint16_t SequencerIndex = 0x3C4;
inline constexpr uint16_t GraphicsIndex = 0x3CE;
inline constexpr uint16_t CrtcIndex = 0x3D4;
inline constexpr uint16_t InputStatus1 = 0x3DA;
inline constexpr uint8_t DisplayOff = 0x01;  // input status 1: no picture being sent
inline constexpr uint8_t Retrace = 0x08;     // input status 1: vertical retrace

// Interrupt 10h with AX and, where the function takes them, BX, CX, DX.
inline Registers Video(Runtime& rt, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  rt.Intr(0x10, r);
  return r;
}

inline void SetVideoMode(Runtime& rt, uint8_t mode) { Video(rt, mode); }

// A register behind an index port and the data port after it.
inline void SetRegister(Runtime& rt, uint16_t indexPort, uint8_t index, uint8_t value) {
  rt.OutPort(indexPort, index);
  rt.OutPort(static_cast<uint16_t>(indexPort + 1), value);
}

inline uint8_t GetRegister(Runtime& rt, uint16_t indexPort, uint8_t index) {
  rt.OutPort(indexPort, index);
  return rt.InPort(static_cast<uint16_t>(indexPort + 1));
}

// Lifts the CRT controller's write protection of registers 00h-07h.
inline void UnprotectCrtc(Runtime& rt) {
  SetRegister(rt, CrtcIndex, 0x11, static_cast<uint8_t>(GetRegister(rt, CrtcIndex, 0x11) & 0x7F));
}

inline uint8_t Status(Runtime& rt) { return rt.InPort(InputStatus1); }

}  // namespace zenoflux::testing
