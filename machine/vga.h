// The VGA adapter: display memory in four 64 KiB planes behind the graphics
// controller, the sequencer, CRT controller, attribute controller and colour
// table, the beam's timing, and the picture it sends out.
//
// Ports: 3C0h/3C1h attribute, 3C2h misc output (write) / input status 0
// (read), 3C4h/3C5h sequencer, 3C6h-3C9h colour table, 3CAh feature control
// (read), 3CCh misc output (read), 3CEh/3CFh graphics controller, 3D4h/3D5h
// CRT controller, 3DAh input status 1 (read) / feature control (write).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "machine/frame.h"
#include "machine/picture.h"
#include "machine/vga_attribute.h"
#include "machine/vga_crtc.h"
#include "machine/vga_dac.h"
#include "machine/vga_graphics.h"
#include "machine/vga_sequencer.h"
#include "machine/vga_timing.h"

namespace zenoflux {

class Vga {
 public:
  // Takes each frame as it ends; the machine finishes it (its mode number)
  // and hands it on.
  using FrameSink = std::function<void(Frame&)>;

  // `planes`: display memory, 65536 zeroed words, kept by the owner.
  explicit Vga(uint32_t* planes);
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  bool HandlesPort(uint16_t port) const {
    return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5 || port == 0x3DA;
  }
  // The ports whose registers shape the beam's timing (misc output,
  // sequencer data, CRT controller data).
  static constexpr bool ShapesTiming(uint16_t port) {
    return port == 0x3C2 || port == 0x3C5 || port == 0x3D5;
  }
  uint8_t In(uint16_t port, uint64_t now);
  void Out(uint16_t port, uint8_t value, uint64_t now) {
    switch (port) {
      case 0x3C0: return AttributeOut(value);
      case 0x3C2:
      case 0x3C5:
      case 0x3D5: return TimingOut(port, value, now);
      case 0x3C4: return sequencer.WriteIndex(value);
      case 0x3C6:
        if (dac.pixelMask != value) PictureChanged();
        dac.pixelMask = value;
        return;
      case 0x3C7: return dac.SetReadAddress(value);
      case 0x3C8: return dac.SetWriteAddress(value);
      case 0x3C9: {
        const uint8_t at = dac.address;
        const Rgb6Entry before = dac.entry[at];
        dac.WriteData(value);
        if (!(dac.entry[at] == before)) PictureChanged();
        return;
      }
      case 0x3CE: return graphicsController.WriteIndex(value);
      case 0x3CF:
        if (graphicsController.index == VgaGraphics::Miscellaneous &&
            graphicsController.reg[VgaGraphics::Miscellaneous] != value) {
          PictureChanged();
        }
        graphicsController.WriteData(value);
        return UpdateAccess();
      case 0x3D4: return crtc.WriteIndex(value);
      case 0x3DA: featureControl = value & 0x0B; return;
      default: return;
    }
  }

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

  void SetFrameSink(FrameSink sink, FrameContents contents = {}) {
    sink_ = std::move(sink);
    contents_ = contents;
  }
  uint64_t framesShown() const { return framesShown_; }
  // The timing of the frame cycle the beam is in.
  const CrtTiming& timing() const { return beam_.timing(); }
  // The start and timing of the cycle the beam is in at `now`; false while
  // the display is stopped.
  bool CycleAt(uint64_t now, uint64_t& start, CrtTiming& timing) {
    beam_.Sync(now, registerTiming_);
    start = beam_.cycleStart();
    timing = beam_.timing();
    return beam_.running();
  }

  // Geometry of the picture the current registers produce.
  bool graphicsDisplay() const;
  int pictureWidth() const;
  int pictureHeight() const;

  // The planes, plane p in byte lane p of each 32-bit word.
  uint32_t plane32(uint16_t offset) const { return vram_[CellIndex(offset)]; }
  uint8_t planeByte(int plane, uint16_t offset) const {
    return static_cast<uint8_t>(vram_[CellIndex(offset)] >> (8 * plane));
  }
  uint32_t latches() const { return latches_; }
  void ClearMemory();

  // Where the four plane bytes of a plane offset are kept: the words are held
  // in four banks by the offset's two low bits, so that the words of offsets
  // 0, 4, 8, ... lie side by side. In chain 4, where the CPU's byte a is
  // plane a & 3 at offset a & ~3, the CPU's byte a is then byte a of the
  // first bank: the window is plain memory.
  static constexpr uint32_t CellIndex(uint16_t offset) {
    return (uint32_t(offset & 3) << 14) | (offset >> 2);
  }

  // CPU access to the first 64 KiB of the window at A0000h in chain 4, byte
  // `a` of it; `a + 1` for the 16-bit forms. A read loads the latches as any
  // read does. Writes take this way only while they are plain (all planes
  // enabled, write mode 0 without Set/Reset, rotation, logical function or bit
  // mask), so that a byte written is the byte stored.
  bool chainedReads() const { return chainedRead_ != nullptr; }
  bool chainedWrites() const { return chainedWrite_ != nullptr; }
  uint8_t ReadChained8(uint32_t a) {
    const uint8_t* bank = chainedRead_;
    std::memcpy(&latches_, bank + (a & ~3u), 4);
    return bank[a];
  }
  uint16_t ReadChained16(uint32_t a) {
    const uint8_t* bank = chainedRead_;
    std::memcpy(&latches_, bank + ((a + 1) & ~3u), 4);
    uint16_t v;
    std::memcpy(&v, bank + a, 2);
    return v;
  }
  void WriteChained8(uint32_t a, uint8_t value) {
    MarkWritten();
    chainedWrite_[a] = value;
  }
  void WriteChained16(uint32_t a, uint16_t value) {
    MarkWritten();
    std::memcpy(chainedWrite_ + a, &value, 2);
  }
  // The owner keeps display memory right above conventional memory, the
  // first bank at A0000h: below this linear address a CPU write is a plain
  // store into that block. It takes in the chained window only while its
  // writes are plain and display memory is already marked written since the
  // picture version was last taken, so that the first write of each frame
  // marks it.
  uint32_t straightWriteLimit() const { return straightWriteLimit_; }

  // Input status 1 as a read sees it (the read also sets the attribute
  // flip-flop to index), and the tick of its next change.
  uint8_t ReadInputStatus1(uint64_t now) {
    attribute.ResetFlipFlop();
    RefreshStatus(now);
    return static_cast<uint8_t>(status_);
  }
  uint64_t statusUntil() const { return statusUntil_; }
  // The next retrace start as last worked out, or Never when it must be
  // worked out again (NextRetraceStart does).
  bool retraceKnown() const { return retraceKnown_; }
  uint64_t knownRetrace() const { return nextRetrace_; }

  // A number that changes whenever anything the picture is made of may have
  // changed: display memory written, a change of the colour table, the pixel
  // mask or the registers that shape the picture (the start address aside,
  // which each frame reports). Two frames with the same number and start
  // address show the same picture.
  uint64_t PictureVersion() {
    if (memoryWritten_) {
      ++pictureVersion_;
      ++memoryVersion_;
      memoryWritten_ = false;
      straightWriteLimit_ = 0xA0000;
    }
    return pictureVersion_;
  }
  // The same for display memory alone, as of the last PictureVersion: two
  // frames with the same number read the same bytes.
  uint64_t memoryVersion() const { return memoryVersion_; }

  VgaSequencer sequencer;
  VgaGraphics graphicsController;
  VgaCrtc crtc;
  VgaAttribute attribute;
  VgaDac dac;
  uint8_t miscOutput = 0x67;
  uint8_t featureControl = 0;  // bits 0-1 feature outputs, bit 3 vertical sync select

 private:
  void TimingOut(uint16_t port, uint8_t value, uint64_t now);
  void AttributeOut(uint8_t value);
  bool displayRunning() const { return (sequencer.reg[VgaSequencer::Reset] & 0x03) == 0x03; }
  CrtTiming RegisterTiming() const;
  uint64_t DotTicks(uint64_t dots) const;
  uint8_t InputStatus0(uint64_t now);
  uint16_t PlaneOffset(uint32_t linear, int* plane) const;
  // The colour-table entry a pixel value shows: through the attribute
  // palette (in 256-colour mode each half of the byte) and the pixel mask.
  uint8_t ColourIndex(uint8_t value) const;
  uint8_t PixelValue(uint16_t start, int x, int y) const;
  // The picture the registers give from `start`, looking at display memory
  // as it stands.
  void MakePicture(uint16_t start, Picture& picture);
  // Hands a frame that has ended to the sink.
  void Deliver(Frame& frame);
  // The most character clocks of a displayed row that a picture shows.
  static constexpr int MaxFetches = 512;

  static_assert(std::endian::native == std::endian::little, "plane p is byte p of a word");
  // Works out which ways of CPU access are plain after a register change.
  void UpdateAccess();
  void PictureChanged() {
    ++pictureVersion_;
    coloursKnown_ = false;
  }

  void MarkWritten() {
    memoryWritten_ = true;
    straightWriteLimit_ = chainedWrite_ != nullptr ? 0xB0000 : 0xA0000;
  }

  uint32_t* vram_;
  uint32_t latches_ = 0;
  // The first bank while reads or writes in chain 4 are plain; null otherwise.
  uint8_t* chainedRead_ = nullptr;
  uint8_t* chainedWrite_ = nullptr;
  bool memoryWritten_ = false;  // since the version was last taken
  uint32_t straightWriteLimit_ = 0xA0000;
  uint64_t pictureVersion_ = 0;
  uint64_t memoryVersion_ = 0;
  // The colour of each pixel value, as last worked out; pictures share it.
  std::shared_ptr<PictureColours> colours_;
  bool coloursKnown_ = false;
  bool coloursEightBit_ = false;
  // Input status 1 as last worked out, and the tick of its next change; the
  // next retrace start. Both hold until a port is written or the retrace
  // begins.
  void RefreshStatus(uint64_t now) {
    if (now < statusUntil_) return;
    // A polling loop comes to the next change: the stretch after it, unless
    // that is the cycle's last, whose end depends on the next cycle's timing.
    const StatusStep* next = step_;
    const uint64_t end = statusCycle_ + next->end;
    if (now < end) {
      status_ = next->status;
      statusUntil_ = end;
      step_ = next + 1;
      return;
    }
    WorkOutStatus(now);
  }
  void WorkOutStatus(uint64_t now);
  void Invalidate() {
    statusUntil_ = 0;
    step_ = &NoStep;
    retraceKnown_ = false;
  }
  CrtBeam beam_;
  // One stretch of the cycle's list of changes that a polling loop steps
  // into: its status and the tick its end lies at from the cycle's start. An
  // end of 0 marks the end of the list (the cycle's last stretch is not
  // stepped into, its end depending on the next cycle's timing).
  struct StatusStep {
    uint64_t end;
    uint32_t status;
  };
  static constexpr StatusStep NoStep{0, 0};
  // The changes of the timing of the beam's cycle as steps, and the next
  // step a polling loop takes inside the cycle that began at statusCycle_.
  CrtTiming changesTiming_{};
  std::vector<uint64_t> at_;  // the tick each stretch begins at, from the cycle's start
  std::vector<StatusStep> steps_;
  bool stepsKnown_ = false;
  uint64_t statusCycle_ = 0;
  const StatusStep* step_ = &NoStep;
  CrtTiming registerTiming_;  // what the registers give now: the next cycle's timing
  uint32_t status_ = 0;  // wider than the port's byte: its stores are no char stores, that may alias anything
  uint64_t statusUntil_ = 0;
  bool retraceKnown_ = false;
  uint64_t nextRetrace_ = Never;
  uint16_t latchedStart_ = 0;
  bool retraceLatch_ = false;  // the retrace interrupt latch, input status 0 bit 7
  bool frameInProgress_ = false;
  Frame current_{};
  uint64_t framesShown_ = 0;
  FrameSink sink_;
  FrameContents contents_;
};

}  // namespace zenoflux
