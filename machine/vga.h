// The VGA adapter: display memory in four 64 KiB planes behind the graphics
// controller, the sequencer, CRT controller, attribute controller and colour
// table, the frame timing of the CRT controller, and the picture it sends out.
//
// Ports: 3C0h/3C1h attribute, 3C2h misc output (write) / 3CCh (read),
// 3C4h/3C5h sequencer, 3C6h-3C9h colour table, 3CEh/3CFh graphics controller,
// 3D4h/3D5h CRT controller, 3DAh input status 1 (read).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "machine/frame.h"
#include "machine/vga_attribute.h"
#include "machine/vga_crtc.h"
#include "machine/vga_dac.h"
#include "machine/vga_graphics.h"
#include "machine/vga_sequencer.h"

namespace zenoflux {

// The clock that drives every time in the machine: the 25.175 MHz dot clock.
inline constexpr uint64_t TicksPerSecond = 25175000;

class Vga {
 public:
  using FrameSink = std::function<void(const Frame&)>;

  Vga();

  bool HandlesPort(uint16_t port) const;
  uint8_t In(uint16_t port, uint64_t now);
  void Out(uint16_t port, uint8_t value, uint64_t now);

  // CPU access to the memory window A0000h-BFFFFh, by linear address.
  bool MapsAddress(uint32_t linear) const;
  uint8_t CpuRead(uint32_t linear);
  void CpuWrite(uint32_t linear, uint8_t value);

  // Frame timing. The next vertical retrace start at or after `now` (none
  // while the sequencer holds the display in reset).
  std::optional<uint64_t> NextRetraceStart() const;
  // Called by the machine at the moment a vertical retrace begins: finishes
  // the frame shown so far and latches the start address for the next one.
  void BeginRetrace(uint64_t now);
  // Finishes the frame in progress (program end).
  void EndFrame();
  // Tick at which input status bit 3 next changes, seen from `now`.
  uint64_t NextRetraceEdge(uint64_t now) const;
  bool InRetrace(uint64_t now) const;

  void SetFrameSink(FrameSink sink) { sink_ = std::move(sink); }
  // The BIOS keeps its mode number where the frame reports can read it.
  void SetModeNumber(uint8_t mode) { modeNumber_ = mode; }
  uint64_t framesShown() const { return framesShown_; }
  uint64_t ticksPerLine() const;
  uint64_t ticksPerFrame() const;

  // Geometry of the picture the current registers produce.
  bool graphicsDisplay() const;
  int pictureWidth() const;
  int pictureHeight() const;
  void RenderRgb(uint16_t start, uint8_t* out) const;
  void RenderIndexed(uint16_t start, uint8_t* out) const;

  // The planes, plane p in byte lane p of each 32-bit word.
  uint32_t plane32(uint16_t offset) const { return vram_[offset]; }
  uint8_t planeByte(int plane, uint16_t offset) const {
    return static_cast<uint8_t>(vram_[offset] >> (8 * plane));
  }
  uint32_t latches() const { return latches_; }
  void ClearMemory();

  VgaSequencer sequencer;
  VgaGraphics graphicsController;
  VgaCrtc crtc;
  VgaAttribute attribute;
  VgaDac dac;
  uint8_t miscOutput = 0x67;

 private:
  bool displayRunning() const { return (sequencer.reg[VgaSequencer::Reset] & 0x03) == 0x03; }
  void RestartTiming(uint64_t now);
  uint16_t PlaneOffset(uint32_t linear, int* plane) const;
  void BuildColourMap(uint8_t (*rgb)[3], int count) const;

  std::vector<uint32_t> vram_;
  uint32_t latches_ = 0;
  uint64_t origin_ = 0;  // tick at which line 0 of the current frame cadence began
  uint64_t nextRetrace_ = 0;
  bool frameInProgress_ = false;
  Frame current_{};
  uint64_t framesShown_ = 0;
  uint8_t modeNumber_ = 3;
  FrameSink sink_;
};

}  // namespace zenoflux
