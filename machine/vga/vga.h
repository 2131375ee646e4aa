// The VGA adapter: display memory in four planes behind the graphics
// controller, the sequencer, CRT controller, attribute controller and colour
// table, the beam's timing, and the frames it sends out. Each unit decodes its
// own ports (ports.h lists them all) and says what a write of each of its
// registers changes besides the register; the adapter carries that out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "machine/frame.h"
#include "machine/vga/attribute.h"
#include "machine/vga/crtc.h"
#include "machine/vga/dac.h"
#include "machine/vga/graphics.h"
#include "machine/vga/memory.h"
#include "machine/vga/picture.h"
#include "machine/vga/ports.h"
#include "machine/vga/record.h"
#include "machine/vga/sequencer.h"
#include "machine/vga/timing.h"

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

  uint8_t In(uint16_t port, uint64_t now);
  void Out(uint16_t port, uint8_t value, uint64_t now) {
    using namespace vga_port;
    if (Addressed(port)) {
      uint16_t colour = 0;
      if (!AddressedHere(port, colour)) return;
      port = colour;
    }
    if (record_) [[unlikely]]
      NoteWrite(port);
    switch (port) {
      case Attribute: return Carry(attribute.Write(value));
      case MiscOutput:
      case SequencerData:
      case CrtcData: return TimingOut(port, value, now);
      case SequencerIndex: return sequencer.WriteIndex(value);
      case PixelMask: return Carry(dac.WritePixelMask(value));
      case DacReadAddress: return dac.SetReadAddress(value);
      case DacWriteAddress: return dac.SetWriteAddress(value);
      case DacData: return Carry(dac.WriteData(value));
      case GraphicsIndex: return graphicsController.WriteIndex(value);
      case GraphicsData: return Carry(graphicsController.WriteData(value));
      case CrtcIndex: return crtc.WriteIndex(value);
      case InputStatus1: featureControl = value & 0x0B; return;
      default: return;
    }
  }
  // Misc output bit 0: the CRT controller, input status 1 and feature control
  // at 3Dxh (colour) rather than 3Bxh (monochrome).
  bool colourAddressing() const { return (miscOutput & 0x01) != 0; }
  // Whether a port of the CRT controller, input status 1 or feature control
  // answers at the addressing misc output selects; `colour` is the port at
  // its colour address.
  bool AddressedHere(uint16_t port, uint16_t& colour) const {
    const bool mono = port < vga_port::Attribute;
    colour = mono ? static_cast<uint16_t>(port + vga_port::MonoToColour) : port;
    return mono != colourAddressing();
  }

  // Input status 1 as a read sees it: bit 3 vertical retrace, bit 0 the beam
  // outside the picture. The read also sets the attribute flip-flop to index.
  uint8_t ReadInputStatus1(uint64_t now) {
    attribute.ResetFlipFlop();
    return static_cast<uint8_t>(timing.Status(now));
  }

  // Called by the machine at the moment a vertical retrace begins: finishes
  // the frame shown so far and latches the start address for the next one.
  void BeginRetrace(uint64_t now);
  // Finishes the frame in progress (program end).
  void EndFrame();
  void SetFrameSink(FrameSink sink, FrameContents contents = {}) {
    sink_ = std::move(sink);
    SetFrameContents(contents);
  }
  // What the frames carry from now on; a record asked for begins at once and
  // ends with the frame in progress. A sink may call it for the frames after
  // its own.
  void SetFrameContents(FrameContents contents);

  // Whether the frame in progress is being recorded; the machine's own part
  // of the record (the reads of input status 1, which the machine serves).
  bool recording() const { return record_ != nullptr; }
  void NoteStatusRead() { ++record_->statusReads; }
  uint64_t framesShown() const { return framesShown_; }

  // A number that changes whenever anything the picture is made of may have
  // changed: display memory written, a change of the colour table, the pixel
  // mask or the registers that shape the picture (the start address aside,
  // which each frame reports). Two frames with the same number and start
  // address show the same picture.
  uint64_t PictureVersion() {
    if (memory.TakeWritten()) ++pictureVersion_;
    return pictureVersion_;
  }

  VgaSequencer sequencer;
  VgaGraphics graphicsController;
  VgaCrtc crtc;
  VgaAttribute attribute;
  VgaDac dac;
  VgaMemory memory;
  VgaTiming timing;
  uint8_t miscOutput = 0x67;   // bits 2-3 the dot clock
  uint8_t featureControl = 0;  // bits 0-1 feature outputs, bit 3 vertical sync select

 private:
  // Carries out what a register write changed that needs no clock.
  void Carry(uint8_t effects) {
    if (effects & effect::Picture) PictureChanged();
    if (effects & effect::Addressing) memory.UpdateAddressing();
    if (effects & effect::Access) memory.UpdateAccess();
  }
  // The registers that the beam's timing comes from: the beam runs on to now
  // under the registers as they were.
  void TimingOut(uint16_t port, uint8_t value, uint64_t now);
  void PictureChanged() {
    ++pictureVersion_;
    coloursKnown_ = false;
  }
  uint8_t InputStatus0(uint64_t now);
  bool graphicsDisplay() const { return graphicsController.graphics() && attribute.graphics(); }
  int pictureWidth() const;
  int pictureHeight() const;
  // The pixel value at (x, y) of the picture from `start`.
  uint8_t PixelValue(uint16_t start, int x, int y) const;
  // The picture the registers give from `start`, looking at display memory
  // as it stands.
  void MakePicture(uint16_t start, Picture& picture);
  // Hands a frame that has ended to the sink.
  void Deliver(Frame& frame);
  // A record of what the program does begins, from the adapter as it stands.
  void BeginRecord();
  // Notes a write of a port in the record.
  void NoteWrite(uint16_t port);

  uint64_t pictureVersion_ = 0;
  // The colour of each pixel value, as last worked out; pictures share it.
  std::shared_ptr<PictureColours> colours_;
  bool coloursKnown_ = false;
  uint16_t latchedStart_ = 0;
  bool retraceLatch_ = false;  // the retrace interrupt latch, input status 0 bit 7
  bool frameInProgress_ = false;
  Frame current_{};
  uint64_t framesShown_ = 0;
  FrameSink sink_;
  FrameContents contents_;
  // The record of the frame in progress, while one is asked for, and the
  // levels each colour entry written in it had before its first write.
  std::shared_ptr<FrameRecord> record_;
  std::array<Rgb6Entry, 256> coloursBefore_{};
  uint16_t lastStart_ = 0;  // the start address of the last frame handed over
};

}  // namespace zenoflux
