// The VGA adapter: display memory in four 64 KiB planes behind the graphics
// controller, the sequencer, CRT controller, attribute controller and colour
// table, the beam's timing, and the picture it sends out.
//
// Ports: 3C0h/3C1h attribute, 3C2h misc output (write) / input status 0
// (read), 3C4h/3C5h sequencer, 3C6h-3C9h colour table, 3CAh feature control
// (read), 3CCh misc output (read), 3CEh/3CFh graphics controller, 3D4h/3D5h
// CRT controller, 3DAh input status 1 (read) / feature control (write).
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
#include "machine/vga_timing.h"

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

  // Frame timing, all from the beam's one timeline. The start of the next
  // vertical retrace at or after `now`: Never while the sequencer holds the
  // display in reset, or while the retrace start lies beyond the vertical
  // total, where the beam never gets.
  uint64_t NextRetraceStart(uint64_t now);
  // The first tick after `now` at which input status 1 changes (Never if it
  // will not).
  uint64_t NextStatusChange(uint64_t now);
  bool InRetrace(uint64_t now);
  // Called by the machine at the moment a vertical retrace begins: finishes
  // the frame shown so far and latches the start address for the next one.
  void BeginRetrace(uint64_t now);
  // Finishes the frame in progress (program end).
  void EndFrame();

  void SetFrameSink(FrameSink sink) { sink_ = std::move(sink); }
  // The BIOS keeps its mode number where the frame reports can read it.
  void SetModeNumber(uint8_t mode) { modeNumber_ = mode; }
  uint64_t framesShown() const { return framesShown_; }
  // The timing of the frame cycle the beam is in.
  const CrtTiming& timing() const { return beam_.timing(); }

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
  uint8_t featureControl = 0;  // bits 0-1 feature outputs, bit 3 vertical sync select

 private:
  bool displayRunning() const { return (sequencer.reg[VgaSequencer::Reset] & 0x03) == 0x03; }
  CrtTiming RegisterTiming() const;
  uint64_t DotTicks(uint64_t dots) const;
  uint8_t InputStatus0(uint64_t now);
  uint16_t PlaneOffset(uint32_t linear, int* plane) const;
  // The colour-table entry a pixel value shows: through the attribute
  // palette (in 256-colour mode each half of the byte) and the pixel mask.
  uint8_t ColourIndex(uint8_t value) const;
  void BuildColourMap(uint8_t (*rgb)[3], int count) const;
  uint8_t PixelValue(uint16_t start, int x, int y) const;
  // The plane offsets that `count` character clocks of a displayed row fetch,
  // from display address counter value `row` on.
  static constexpr int MaxFetches = 512;
  void RowAddresses(uint32_t row, int count, uint16_t* addresses) const;

  std::vector<uint32_t> vram_;
  uint32_t latches_ = 0;
  // Input status 1 as last worked out, and the tick of its next change; the
  // next retrace start. Both hold until a port is written or the retrace
  // begins.
  void RefreshStatus(uint64_t now);
  void Invalidate() {
    statusUntil_ = 0;
    retraceKnown_ = false;
  }
  CrtBeam beam_;
  CrtTiming registerTiming_;  // what the registers give now: the next cycle's timing
  uint8_t status_ = 0;
  uint64_t statusUntil_ = 0;
  bool retraceKnown_ = false;
  uint64_t nextRetrace_ = Never;
  uint16_t latchedStart_ = 0;
  bool retraceLatch_ = false;  // the retrace interrupt latch, input status 0 bit 7
  bool frameInProgress_ = false;
  Frame current_{};
  uint64_t framesShown_ = 0;
  uint8_t modeNumber_ = 3;
  FrameSink sink_;
};

}  // namespace zenoflux
