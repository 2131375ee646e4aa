#include "machine/vga/vga.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace zenoflux {

namespace {

// The monitor sense comparator trips when a gun is driven above about half
// of full scale.
constexpr uint8_t SenseLevel = 32;

}  // namespace

Vga::Vga(uint32_t* planes) : memory(planes, sequencer, graphicsController) {}

uint8_t Vga::In(uint16_t port, uint64_t now) {
  using namespace vga_port;
  if (Addressed(port)) {
    uint16_t colour = 0;
    if (!AddressedHere(port, colour)) return 0xFF;
    port = colour;
  }
  switch (port) {
    case Attribute: return attribute.ReadIndex();
    case AttributeData: return attribute.ReadData();
    case MiscOutput: return InputStatus0(now);
    case SequencerIndex: return sequencer.ReadIndex();
    case SequencerData: return sequencer.ReadData();
    case PixelMask: return dac.pixelMask;
    case DacReadAddress: return dac.ReadState();
    case DacWriteAddress: return dac.address;
    case DacData: return dac.ReadData();
    case FeatureControlRead: return featureControl;
    case MiscOutputRead: return miscOutput;
    case GraphicsIndex: return graphicsController.ReadIndex();
    case GraphicsData: return graphicsController.ReadData();
    case CrtcIndex: return crtc.ReadIndex();
    case CrtcData: return crtc.ReadData();
    case InputStatus1: return ReadInputStatus1(now);
    default: return 0xFF;
  }
}

// What is known of the beam's future holds while the timing the registers
// give stays the same.
void Vga::TimingOut(uint16_t port, uint8_t value, uint64_t now) {
  timing.Sync(now);
  uint8_t effects = effect::None;
  const bool wasRunning = sequencer.running();
  switch (port) {
    case vga_port::MiscOutput:
      if (miscOutput != value) effects = effect::Timing;
      miscOutput = value;
      break;
    case vga_port::SequencerData: effects = sequencer.WriteData(value); break;
    default:
      effects = crtc.WriteData(value);
      if ((effects & effect::Latch) && !crtc.retraceLatchOn()) retraceLatch_ = false;
      break;
  }
  Carry(effects);
  if (effects & effect::Timing) timing.SetRegisterTiming(TimingOf(sequencer, crtc, miscOutput));
  if (!(effects & effect::Reset)) return;
  // A synchronous reset stops the display: the frame shown so far ends; when
  // the reset is lifted the beam starts again at the top.
  if (wasRunning && !sequencer.running()) {
    EndFrame();
    timing.Stop();
  }
  if (!wasRunning && sequencer.running()) {
    timing.Start(now);
    latchedStart_ = crtc.startAddress();
  }
}

// Input status 0: bit 7 the retrace interrupt latch (the interrupt line
// itself is not wired), bit 4 the monitor sense, which sees the colour the
// adapter sends at that moment: none outside the picture, where the border is
// taken as blanked, and the colour of the pixel under the beam inside it.
uint8_t Vga::InputStatus0(uint64_t now) {
  timing.Sync(now);
  uint8_t status = retraceLatch_ ? 0x80 : 0x00;
  const uint32_t status1 = timing.Status(now);
  const int height = pictureHeight();
  if (timing.running() && graphicsDisplay() && height > 0 && !(status1 & DisplayDisabledBit)) {
    const CrtTiming& t = timing.timing();
    const int x = static_cast<int>(timing.TicksIntoLine(now) * uint64_t(pictureWidth()) / t.activeTicks);
    const int y = std::min(static_cast<int>(timing.Line(now)) / crtc.scansPerRow(), height - 1);
    const uint8_t value = PixelValue(latchedStart_, x, y);
    uint8_t index = 0;
    if (attribute.eightBitColour()) {
      index = static_cast<uint8_t>(((attribute.ColourIndex(static_cast<uint8_t>(value >> 4)) & 0x0F) << 4) |
                                   (attribute.ColourIndex(static_cast<uint8_t>(value & 0x0F)) & 0x0F));
    } else {
      index = attribute.ColourIndex(value);
    }
    const Rgb6Entry& e = dac.entry[index & dac.pixelMask];
    if (std::max({e.red, e.green, e.blue}) >= SenseLevel) status |= 0x10;
  }
  return status;
}

// --- frames -----------------------------------------------------------------------

void Vga::BeginRetrace(uint64_t now) {
  timing.RetraceBegun(now);
  if (crtc.retraceLatchOn()) retraceLatch_ = true;
  latchedStart_ = crtc.startAddress();
  const bool ended = frameInProgress_;
  Frame endedFrame;
  if (ended) endedFrame = std::move(current_);
  frameInProgress_ = graphicsDisplay();
  if (frameInProgress_) {
    current_ = Frame{};
    current_.number = ++framesShown_;
    current_.beganAt = now;
    current_.period = timing.timing().cycleTicks();
    current_.linesPerFrame = static_cast<int>(timing.timing().lines);
    current_.startAddress = latchedStart_;
  }
  if (ended) Deliver(endedFrame);
}

void Vga::EndFrame() {
  if (!frameInProgress_) return;
  frameInProgress_ = false;
  Deliver(current_);
}

// The frame's picture is what display memory and the colours hold as it
// ends, through the start address latched when it began. Its record ends
// with it, and the next frame's begins.
void Vga::Deliver(Frame& frame) {
  // The size of the picture as the frame ends, which is the picture handed
  // over: a program may move the display's ends within the frame.
  frame.width = pictureWidth();
  frame.height = pictureHeight();
  frame.pictureVersion = PictureVersion();
  frame.memoryVersion = memory.version();
  lastStart_ = frame.startAddress;
  if (record_) {
    FrameRecord& r = *record_;
    for (int e = 0; e < 256; ++e) {
      if (r.ColourWritten(e) && !(dac.entry[size_t(e)] == coloursBefore_[size_t(e)]))
        r.coloursChanged[size_t(e) >> 6] |= uint64_t{1} << (e & 63);
    }
    r.colours = dac.entry;
    for (uint8_t v = 0; v < 16; ++v) r.entryOfValue[v] = attribute.ColourIndex(v) & dac.pixelMask;
    frame.record = std::move(record_);
    BeginRecord();
  }
  if (!sink_) return;
  if (contents_.picture) MakePicture(frame.startAddress, frame.picture);
  sink_(frame);
}

// --- records ----------------------------------------------------------------------

void Vga::SetFrameContents(FrameContents contents) {
  contents_ = contents;
  if (contents.record && !record_) BeginRecord();
  if (!contents.record && record_) {
    record_.reset();
    memory.SetRecord(nullptr);
  }
}

void Vga::BeginRecord() {
  record_ = std::make_shared<FrameRecord>();
  record_->previousStart = lastStart_;
  memory.SetRecord(record_.get());
}

void Vga::NoteWrite(uint16_t port) {
  using namespace vga_port;
  FrameRecord& r = *record_;
  ++r.portWrites;
  int id = -1;
  switch (port) {
    case Attribute:
      // Every other write is an index.
      if (attribute.expectData && (attribute.index & VgaAttribute::IndexBits) < attribute.reg.size())
        id = vga_register::Attribute + (attribute.index & VgaAttribute::IndexBits);
      break;
    case MiscOutput: id = vga_register::MiscOutput; break;
    case SequencerData:
      if (sequencer.index < sequencer.reg.size()) id = vga_register::Sequencer + sequencer.index;
      break;
    case PixelMask: id = vga_register::PixelMask; break;
    case DacReadAddress: id = vga_register::DacReadAddress; break;
    case DacWriteAddress: id = vga_register::DacWriteAddress; break;
    case DacData:
      id = vga_register::DacData;
      if (dac.step == 2) {
        // The third level: the entry at the address is stored.
        const int e = dac.address;
        if (!r.ColourWritten(e)) {
          coloursBefore_[size_t(e)] = dac.entry[size_t(e)];
          r.coloursWritten[size_t(e) >> 6] |= uint64_t{1} << (e & 63);
        }
        ++r.colourWrites;
      }
      break;
    case GraphicsData:
      if (graphicsController.index < graphicsController.reg.size())
        id = vga_register::Graphics + graphicsController.index;
      break;
    case CrtcData:
      if (crtc.index < crtc.reg.size()) id = vga_register::Crtc + crtc.index;
      break;
    case InputStatus1: id = vga_register::FeatureControl; break;
    default: break;
  }
  if (id >= 0) ++r.registerWrites[size_t(id)];
}

const char* VgaRegisterName(int id) {
  static const std::array<std::string, vga_register::Count> names = [] {
    std::array<std::string, vga_register::Count> n;
    const auto hex = [](size_t i) {
      char text[8];
      std::snprintf(text, sizeof text, "%02zXh", i);
      return std::string(text);
    };
    for (size_t i = 0; i < VgaSequencer::Map.size(); ++i)
      n[vga_register::Sequencer + i] = "sequencer " + hex(i) + " " + VgaSequencer::Map[i].name;
    for (size_t i = 0; i < VgaGraphics::Map.size(); ++i)
      n[vga_register::Graphics + i] = "graphics " + hex(i) + " " + VgaGraphics::Map[i].name;
    for (size_t i = 0; i < VgaCrtc::Map.size(); ++i)
      n[vga_register::Crtc + i] = "CRTC " + hex(i) + " " + VgaCrtc::Map[i].name;
    for (size_t i = 0; i < VgaAttribute::Map.size(); ++i)
      n[vga_register::Attribute + i] = "attribute " + hex(i) + " " + VgaAttribute::Map[i].name;
    n[vga_register::MiscOutput] = "misc output";
    n[vga_register::FeatureControl] = "feature control";
    n[vga_register::PixelMask] = "pixel mask";
    n[vga_register::DacReadAddress] = "DAC read address";
    n[vga_register::DacWriteAddress] = "DAC write address";
    n[vga_register::DacData] = "DAC data";
    return n;
  }();
  return id >= 0 && id < vga_register::Count ? names[size_t(id)].c_str() : "";
}

// --- the picture ------------------------------------------------------------------

int Vga::pictureWidth() const {
  const int dots = crtc.displayedCharacters() * sequencer.dotsPerCharacter();
  return attribute.eightBitColour() ? dots / 2 : dots;
}

int Vga::pictureHeight() const { return crtc.displayedScanLines() / crtc.scansPerRow(); }

// The display address counter runs from the start address, a row stride
// further for each row. In 256-colour mode one character clock fetches the
// four planes at one address: four pixels, plane 0 leftmost. In 16-colour
// mode it fetches eight pixels, bit 7 of each plane leftmost.
uint8_t Vga::PixelValue(uint16_t start, int x, int y) const {
  const uint32_t row = start + uint32_t(y) * crtc.rowStride();
  const uint32_t* cells = memory.cells();
  if (attribute.eightBitColour()) {
    return static_cast<uint8_t>(cells[VgaMemory::CellIndex(crtc.PlaneAddress(row + uint32_t(x) / 4))] >>
                                (8 * (x & 3)));
  }
  const uint64_t pixels = PlanarPixels(cells[VgaMemory::CellIndex(crtc.PlaneAddress(row + uint32_t(x) / 8))]);
  return static_cast<uint8_t>(pixels >> (8 * (x & 7)));
}

void Vga::MakePicture(uint16_t start, Picture& picture) {
  const bool eightBit = attribute.eightBitColour();
  picture.width = pictureWidth();
  picture.height = pictureHeight();
  picture.eightBit = eightBit;
  picture.fetches = std::min(eightBit ? picture.width / 4 : picture.width / 8, MaxPictureFetches);
  picture.start = start;
  picture.rowStride = crtc.rowStride();
  picture.addressing = crtc.addressing();
  picture.wordWrapBit = crtc.wordWrapBit();
  if (!colours_ || !coloursKnown_) {
    // Pictures still held keep the colours they were given.
    if (colours_.use_count() != 1) colours_ = std::make_shared<PictureColours>();
    WorkOutColours(attribute, dac, *colours_);
    coloursKnown_ = true;
  }
  picture.colours = colours_;
  // Display memory itself, which the picture does not own.
  picture.memory = std::shared_ptr<const uint32_t>(std::shared_ptr<const uint32_t>(), memory.cells());
}

}  // namespace zenoflux
