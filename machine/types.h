// Basic real-mode types shared by the emulated PC and the program that runs on it.
#pragma once

#include <cstdint>

namespace zenoflux {

// A real-mode far pointer. The offset is 16-bit and wraps inside its segment;
// the linear address is segment * 16 + offset within the 1 MiB address space.
struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;

  constexpr uint32_t Linear() const { return ((uint32_t{segment} << 4) + offset) & 0xFFFFF; }
  // The pointer `delta` bytes further on inside the same segment (16-bit wrap).
  constexpr FarPtr operator+(uint16_t delta) const {
    return FarPtr{segment, static_cast<uint16_t>(offset + delta)};
  }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// The clock tick of an event that will not come.
inline constexpr uint64_t Never = UINT64_MAX;

// Bits of the FLAGS register that the machine looks at.
inline constexpr uint16_t CarryFlag = 0x0001;
inline constexpr uint16_t ZeroFlag = 0x0040;
inline constexpr uint16_t InterruptFlag = 0x0200;

// The register record handed to software interrupts: ten 16-bit fields in the
// order AX, BX, CX, DX, BP, SI, DI, DS, ES, Flags. AL/AH and friends are the
// byte halves of the general registers.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }

  bool carry() const { return (flags & CarryFlag) != 0; }
  void set_carry(bool on) { flags = static_cast<uint16_t>(on ? (flags | CarryFlag) : (flags & ~CarryFlag)); }
};

}  // namespace zenoflux
