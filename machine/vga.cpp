#include "machine/vga.h"

#include <algorithm>
#include <cassert>

namespace zenoflux {

namespace {

constexpr uint8_t Widen(uint8_t level) {
  const uint8_t v = level & 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The monitor sense comparator trips when a gun is driven above about half
// of full scale.
constexpr uint8_t SenseLevel = 32;

}  // namespace

Vga::Vga(uint32_t* planes) : vram_(planes) {
  sequencer.reg[VgaSequencer::Reset] = 0x03;
  UpdateAccess();
}

void Vga::UpdateAccess() {
  const VgaGraphics& g = graphicsController;
  const bool reads = sequencer.chain4() && g.memoryMap() <= 1;
  const bool writes = reads && sequencer.mapMask() == 0x0F && g.writeMode() == 0 &&
                      (g.reg[VgaGraphics::EnableSetReset] & 0x0F) == 0 &&
                      (g.reg[VgaGraphics::DataRotate] & 0x1F) == 0 && g.reg[VgaGraphics::BitMask] == 0xFF;
  uint8_t* bank = reinterpret_cast<uint8_t*>(vram_);
  chainedRead_ = reads ? bank : nullptr;
  chainedWrite_ = writes ? bank : nullptr;
  straightWriteLimit_ = writes && memoryWritten_ ? 0xB0000 : 0xA0000;
}

uint8_t Vga::In(uint16_t port, uint64_t now) {
  switch (port) {
    case 0x3C0: return attribute.ReadIndex();
    case 0x3C1: return attribute.ReadData();
    case 0x3C2: return InputStatus0(now);
    case 0x3C4: return sequencer.ReadIndex();
    case 0x3C5: return sequencer.ReadData();
    case 0x3C6: return dac.pixelMask;
    case 0x3C7: return dac.ReadState();
    case 0x3C8: return dac.address;
    case 0x3C9: return dac.ReadData();
    case 0x3CA: return featureControl;
    case 0x3CC: return miscOutput;
    case 0x3CE: return graphicsController.ReadIndex();
    case 0x3CF: return graphicsController.ReadData();
    case 0x3D4: return crtc.ReadIndex();
    case 0x3D5: return crtc.ReadData();
    case 0x3DA:
      // Input status 1: bit 3 vertical retrace, bit 0 the beam outside the
      // picture. The read also sets the attribute flip-flop to index.
      attribute.ResetFlipFlop();
      RefreshStatus(now);
      return static_cast<uint8_t>(status_);
    default: return 0xFF;
  }
}

void Vga::AttributeOut(uint8_t value) {
  const auto before = attribute.reg;
  attribute.Write(value);
  if (attribute.reg != before) PictureChanged();
}

// The registers that the beam's timing comes from. The beam runs on to now
// under the registers as they were; what is known of its future holds while
// the timing they give stays the same.
void Vga::TimingOut(uint16_t port, uint8_t value, uint64_t now) {
  beam_.Sync(now, registerTiming_);
  switch (port) {
    case 0x3C2:
      if (miscOutput != value) PictureChanged();
      miscOutput = value;
      break;
    case 0x3C5: {
      const bool wasRunning = displayRunning();
      const auto before = sequencer.reg;
      sequencer.WriteData(value);
      if (sequencer.reg != before) PictureChanged();
      UpdateAccess();
      registerTiming_ = RegisterTiming();
      Invalidate();
      // A synchronous reset stops the display: the frame shown so far ends;
      // when the reset is lifted the beam starts again at the top.
      if (wasRunning && !displayRunning()) {
        EndFrame();
        beam_.Stop();
      }
      if (!wasRunning && displayRunning()) {
        beam_.Start(now, registerTiming_);
        latchedStart_ = crtc.startAddress();
      }
      return;
    }
    case 0x3D5: {
      const uint8_t index = crtc.index;
      const uint8_t before = index < crtc.reg.size() ? crtc.reg[index] : 0;
      crtc.WriteData(value);
      if (!crtc.retraceLatchOn()) retraceLatch_ = false;
      // The start address is latched at each retrace and reported with the
      // frame; the picture itself does not change with it.
      const bool start = index == VgaCrtc::StartAddressHigh || index == VgaCrtc::StartAddressLow;
      if (!start && index < crtc.reg.size() && crtc.reg[index] != before) PictureChanged();
      break;
    }
    default: break;
  }
  const CrtTiming timing = RegisterTiming();
  if (!(timing == registerTiming_)) {
    registerTiming_ = timing;
    Invalidate();
  }
}

// Input status 0: bit 7 the retrace interrupt latch (the interrupt line
// itself is not wired), bit 4 the monitor sense, which sees the colour the
// adapter sends at that moment: none outside the picture, where the border is
// taken as blanked, and the colour of the pixel under the beam inside it.
uint8_t Vga::InputStatus0(uint64_t now) {
  beam_.Sync(now, registerTiming_);
  uint8_t status = retraceLatch_ ? 0x80 : 0x00;
  RefreshStatus(now);
  const int height = pictureHeight();
  if (beam_.running() && graphicsDisplay() && height > 0 && !(status_ & DisplayDisabledBit)) {
    const CrtTiming& t = beam_.timing();
    const int x = static_cast<int>(beam_.TicksIntoLine(now) * uint64_t(pictureWidth()) / t.activeTicks);
    const int y = std::min(static_cast<int>(beam_.Line(now)) / crtc.scansPerRow(), height - 1);
    const Rgb6Entry& e = dac.entry[ColourIndex(PixelValue(latchedStart_, x, y))];
    if (std::max({e.red, e.green, e.blue}) >= SenseLevel) status |= 0x10;
  }
  return status;
}

bool Vga::MapsAddress(uint32_t linear) const {
  switch (graphicsController.memoryMap()) {
    case 0: return linear >= 0xA0000 && linear < 0xC0000;
    case 1: return linear >= 0xA0000 && linear < 0xB0000;
    case 2: return linear >= 0xB0000 && linear < 0xB8000;
    default: return linear >= 0xB8000 && linear < 0xC0000;
  }
}

// Where a CPU address lands. Chain 4: the two low address bits pick the plane
// and the address with those bits cleared is the offset in it. Odd/even: the
// lowest bit picks plane 0 or 1. Otherwise the plane comes from the map mask
// (writes) or the read map select (reads).
uint16_t Vga::PlaneOffset(uint32_t linear, int* plane) const {
  static constexpr uint32_t Base[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  const uint32_t address = (linear - Base[graphicsController.memoryMap()]) & 0xFFFF;
  if (sequencer.chain4()) {
    *plane = static_cast<int>(address & 3);
    return static_cast<uint16_t>(address & 0xFFFC);
  }
  if ((sequencer.reg[VgaSequencer::MemoryMode] & 0x04) == 0) {
    *plane = static_cast<int>(address & 1);
    return static_cast<uint16_t>(address & 0xFFFE);
  }
  *plane = -1;
  return static_cast<uint16_t>(address);
}

uint8_t Vga::CpuRead(uint32_t linear) {
  int plane = 0;
  const uint16_t offset = PlaneOffset(linear, &plane);
  latches_ = vram_[CellIndex(offset)];
  if (plane >= 0) return static_cast<uint8_t>(latches_ >> (8 * plane));
  return graphicsController.ReadValue(latches_);
}

void Vga::CpuWrite(uint32_t linear, uint8_t value) {
  int plane = 0;
  const uint16_t offset = PlaneOffset(linear, &plane);
  // The planes the map mask lets the write reach, of those it addresses.
  uint32_t lanes = PlaneLanes(sequencer.mapMask());
  if (plane >= 0) lanes &= 0xFFu << (8 * plane);
  if (lanes == 0) return;
  const uint32_t value32 = graphicsController.WriteValue(value, latches_);
  uint32_t& cell = vram_[CellIndex(offset)];
  cell = (cell & ~lanes) | (value32 & lanes);
  MarkWritten();
}

void Vga::ClearMemory() {
  std::fill(vram_, vram_ + 65536, 0u);
  ++memoryVersion_;
  PictureChanged();
}

// --- timing ----------------------------------------------------------------------

uint64_t Vga::DotTicks(uint64_t dots) const {
  // Misc output bits 2-3 select the 25.175 MHz or the 28.322 MHz dot clock.
  if (((miscOutput >> 2) & 0x03) == 1) return (dots * 25175 + 14161) / 28322;
  return dots;
}

// The geometry the registers give a frame cycle.
CrtTiming Vga::RegisterTiming() const {
  CrtTiming t;
  const uint64_t perCharacter = uint64_t(sequencer.clocksPerCharacter());
  t.lineTicks = DotTicks(uint64_t(crtc.charactersPerLine()) * perCharacter);
  t.activeTicks = DotTicks(uint64_t(crtc.displayedCharacters()) * perCharacter);
  t.lines = static_cast<uint32_t>(crtc.linesPerFrame());
  t.displayLines = std::min(static_cast<uint32_t>(crtc.displayedScanLines()), t.lines);
  const uint32_t start = static_cast<uint32_t>(crtc.retraceStartLine());
  t.retraceStart = std::min(start, t.lines);
  t.retraceEnd = start < t.lines ? std::min(static_cast<uint32_t>(crtc.retraceEndLine()), t.lines) : t.lines;
  return t;
}

uint64_t Vga::NextRetraceStart(uint64_t now) {
  if (!retraceKnown_) {
    beam_.Sync(now, registerTiming_);
    nextRetrace_ = beam_.NextRetraceStart(now, registerTiming_);
    retraceKnown_ = true;
  }
  return nextRetrace_;
}

// The status at `now` from the beam itself, and where it lies in the list of
// the cycle's changes.
void Vga::WorkOutStatus(uint64_t now) {
  beam_.Sync(now, registerTiming_);
  const CrtStatus s = beam_.Status(now, registerTiming_);
  status_ = s.status;
  statusUntil_ = s.nextChange;
  step_ = &NoStep;
  if (!beam_.running()) return;
  if (!stepsKnown_ || !(beam_.timing() == changesTiming_)) {
    changesTiming_ = beam_.timing();
    stepsKnown_ = true;
    const CrtChanges changes = CrtChanges::Of(changesTiming_);
    at_ = changes.at;
    steps_.clear();
    for (size_t i = 1; i + 1 < changes.at.size(); ++i)
      steps_.push_back(StatusStep{changes.at[i + 1], changes.status[i]});
    steps_.push_back(NoStep);
  }
  const auto stretch = std::upper_bound(at_.begin(), at_.end(), now - beam_.cycleStart());
  if (stretch == at_.begin()) return;
  const size_t stretchNow = size_t(stretch - at_.begin()) - 1;
  statusCycle_ = beam_.cycleStart();
  if (stretchNow + 2 >= at_.size()) return;
  assert(statusUntil_ == statusCycle_ + at_[stretchNow + 1]);
  step_ = steps_.data() + stretchNow;
}

uint64_t Vga::NextStatusChange(uint64_t now) {
  RefreshStatus(now);
  return statusUntil_;
}

bool Vga::InRetrace(uint64_t now) {
  RefreshStatus(now);
  return (status_ & VerticalRetraceBit) != 0;
}

void Vga::BeginRetrace(uint64_t now) {
  beam_.Sync(now, registerTiming_);
  beam_.RetraceBegun();
  retraceKnown_ = false;
  if (crtc.retraceLatchOn()) retraceLatch_ = true;
  latchedStart_ = crtc.startAddress();
  const bool ended = frameInProgress_;
  Frame endedFrame;
  if (ended) endedFrame = std::move(current_);
  frameInProgress_ = graphicsDisplay();
  if (frameInProgress_) {
    current_ = Frame{};
    current_.number = ++framesShown_;
    current_.width = pictureWidth();
    current_.height = pictureHeight();
    current_.beganAt = now;
    current_.period = beam_.timing().cycleTicks();
    current_.linesPerFrame = static_cast<int>(beam_.timing().lines);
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
// ends, through the start address latched when it began.
void Vga::Deliver(Frame& frame) {
  frame.pictureVersion = PictureVersion();
  frame.memoryVersion = memoryVersion_;
  if (!sink_) return;
  if (contents_.picture) MakePicture(frame.startAddress, frame.picture);
  sink_(frame);
}

// --- the picture ------------------------------------------------------------------

bool Vga::graphicsDisplay() const { return graphicsController.graphics() && attribute.graphics(); }

int Vga::pictureWidth() const {
  const int dots = crtc.displayedCharacters() * sequencer.dotsPerCharacter();
  return attribute.eightBitColour() ? dots / 2 : dots;
}

int Vga::pictureHeight() const { return crtc.displayedScanLines() / crtc.scansPerRow(); }

namespace {

// In 256-colour mode the palette's indices of a value's two nibbles, four bits
// of each, make the colour-table index.
uint8_t NibbleIndices(uint8_t high, uint8_t low) {
  return static_cast<uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
}

}  // namespace

uint8_t Vga::ColourIndex(uint8_t value) const {
  uint8_t index = 0;
  if (attribute.eightBitColour()) {
    index = NibbleIndices(attribute.ColourIndex(static_cast<uint8_t>(value >> 4)),
                          attribute.ColourIndex(static_cast<uint8_t>(value & 0x0F)));
  } else {
    index = attribute.ColourIndex(value);
  }
  return index & dac.pixelMask;
}

// The display address counter runs from the start address, a row stride
// further for each row. In 256-colour mode one character clock fetches the
// four planes at one address: four pixels, plane 0 leftmost. In 16-colour
// mode it fetches eight pixels, bit 7 of each plane leftmost.
uint8_t Vga::PixelValue(uint16_t start, int x, int y) const {
  const uint32_t row = start + uint32_t(y) * crtc.rowStride();
  if (attribute.eightBitColour()) {
    return static_cast<uint8_t>(vram_[CellIndex(crtc.PlaneAddress(row + uint32_t(x) / 4))] >> (8 * (x & 3)));
  }
  const uint64_t pixels = PlanarPixels(vram_[CellIndex(crtc.PlaneAddress(row + uint32_t(x) / 8))]);
  return static_cast<uint8_t>(pixels >> (8 * (x & 7)));
}

void Vga::MakePicture(uint16_t start, Picture& picture) {
  const bool eightBit = attribute.eightBitColour();
  picture.width = pictureWidth();
  picture.height = pictureHeight();
  picture.eightBit = eightBit;
  picture.fetches = std::min(eightBit ? picture.width / 4 : picture.width / 8, MaxFetches);
  picture.start = start;
  picture.rowStride = crtc.rowStride();
  picture.addressing = crtc.addressing();
  picture.wordWrapBit = (crtc.reg[VgaCrtc::ModeControl] & 0x20) ? 15 : 13;
  if (!colours_ || !coloursKnown_ || coloursEightBit_ != eightBit) {
    // Pictures still held keep the colours they were given.
    if (colours_.use_count() != 1) colours_ = std::make_shared<PictureColours>();
    // The colour of each pixel value as RGB24, red in the low byte. A
    // 256-colour value goes through the attribute palette a nibble at a
    // time, so the sixteen nibbles are looked up once.
    uint8_t nibbles[16];
    for (int n = 0; n < 16; ++n) nibbles[n] = attribute.ColourIndex(static_cast<uint8_t>(n));
    for (int v = 0; v < (eightBit ? 256 : 16); ++v) {
      const uint8_t index = eightBit ? NibbleIndices(nibbles[v >> 4], nibbles[v & 0x0F]) : nibbles[v];
      const Rgb6Entry& e = dac.entry[index & dac.pixelMask];
      (*colours_)[size_t(v)] =
          uint32_t(Widen(e.red)) | (uint32_t(Widen(e.green)) << 8) | (uint32_t(Widen(e.blue)) << 16);
    }
    coloursKnown_ = true;
    coloursEightBit_ = eightBit;
  }
  picture.colours = colours_;
  // Display memory itself, which the picture does not own.
  picture.memory = std::shared_ptr<const uint32_t>(std::shared_ptr<const uint32_t>(), vram_);
}

}  // namespace zenoflux
