#include "machine/vga.h"

#include <algorithm>

namespace zenoflux {

namespace {

constexpr uint8_t Widen(uint8_t level) {
  const uint8_t v = level & 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// A plane byte spread over eight pixel bytes, leftmost pixel (bit 7) first:
// byte i of the result holds bit 7 - i of the plane byte.
struct PlaneSpread {
  uint64_t bytes[256];
  constexpr PlaneSpread() : bytes() {
    for (int v = 0; v < 256; ++v) {
      uint64_t r = 0;
      for (int i = 0; i < 8; ++i) r |= uint64_t((v >> (7 - i)) & 1) << (8 * i);
      bytes[v] = r;
    }
  }
};
constexpr PlaneSpread Spread{};

// The eight four-bit pixel values of one address of the four planes.
inline uint64_t PlanarPixels(uint32_t planes) {
  return Spread.bytes[planes & 0xFF] | (Spread.bytes[(planes >> 8) & 0xFF] << 1) |
         (Spread.bytes[(planes >> 16) & 0xFF] << 2) | (Spread.bytes[planes >> 24] << 3);
}

// The monitor sense comparator trips when a gun is driven above about half
// of full scale.
constexpr uint8_t SenseLevel = 32;

}  // namespace

Vga::Vga() : vram_(65536, 0) { sequencer.reg[VgaSequencer::Reset] = 0x03; }

bool Vga::HandlesPort(uint16_t port) const {
  return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5 || port == 0x3DA;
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
      return status_;
    default: return 0xFF;
  }
}

void Vga::Out(uint16_t port, uint8_t value, uint64_t now) {
  // The beam runs on to now under the registers as they were.
  beam_.Sync(now, registerTiming_);
  Invalidate();
  switch (port) {
    case 0x3C0: attribute.Write(value); break;
    case 0x3C2: miscOutput = value; break;
    case 0x3C4: sequencer.WriteIndex(value); break;
    case 0x3C5: {
      const bool wasRunning = displayRunning();
      sequencer.WriteData(value);
      registerTiming_ = RegisterTiming();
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
    case 0x3C6: dac.pixelMask = value; break;
    case 0x3C7: dac.SetReadAddress(value); break;
    case 0x3C8: dac.SetWriteAddress(value); break;
    case 0x3C9: dac.WriteData(value); break;
    case 0x3CE: graphicsController.WriteIndex(value); break;
    case 0x3CF: graphicsController.WriteData(value); break;
    case 0x3D4: crtc.WriteIndex(value); break;
    case 0x3D5:
      crtc.WriteData(value);
      if (!crtc.retraceLatchOn()) retraceLatch_ = false;
      break;
    case 0x3DA: featureControl = value & 0x0B; break;
    default: break;
  }
  if (port == 0x3C2 || port == 0x3D5) registerTiming_ = RegisterTiming();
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
  latches_ = vram_[offset];
  if (plane >= 0) return static_cast<uint8_t>(latches_ >> (8 * plane));
  return graphicsController.ReadValue(latches_);
}

void Vga::CpuWrite(uint32_t linear, uint8_t value) {
  int plane = 0;
  const uint16_t offset = PlaneOffset(linear, &plane);
  uint32_t lanes = 0;
  if (plane >= 0) {
    lanes = (0xFFu << (8 * plane)) & ((sequencer.mapMask() >> plane) & 1 ? 0xFFFFFFFFu : 0);
  } else {
    for (int p = 0; p < 4; ++p) {
      if ((sequencer.mapMask() >> p) & 1) lanes |= 0xFFu << (8 * p);
    }
  }
  if (lanes == 0) return;
  const uint32_t value32 = graphicsController.WriteValue(value, latches_);
  vram_[offset] = (vram_[offset] & ~lanes) | (value32 & lanes);
}

void Vga::ClearMemory() { std::fill(vram_.begin(), vram_.end(), 0u); }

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

void Vga::RefreshStatus(uint64_t now) {
  if (now < statusUntil_) return;
  beam_.Sync(now, registerTiming_);
  const CrtStatus s = beam_.Status(now, registerTiming_);
  status_ = s.status;
  statusUntil_ = s.nextChange;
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
  const Frame endedFrame = current_;
  frameInProgress_ = graphicsDisplay();
  if (frameInProgress_) {
    current_ = Frame{};
    current_.number = ++framesShown_;
    current_.mode = modeNumber_;
    current_.width = pictureWidth();
    current_.height = pictureHeight();
    current_.beganAt = now;
    current_.period = beam_.timing().cycleTicks();
    current_.linesPerFrame = static_cast<int>(beam_.timing().lines);
    current_.startAddress = latchedStart_;
    current_.vga = this;
  }
  if (ended && sink_) sink_(endedFrame);
}

void Vga::EndFrame() {
  if (!frameInProgress_) return;
  frameInProgress_ = false;
  if (sink_) sink_(current_);
}

// --- the picture ------------------------------------------------------------------

bool Vga::graphicsDisplay() const { return graphicsController.graphics() && attribute.graphics(); }

int Vga::pictureWidth() const {
  const int dots = crtc.displayedCharacters() * sequencer.dotsPerCharacter();
  return attribute.eightBitColour() ? dots / 2 : dots;
}

int Vga::pictureHeight() const { return crtc.displayedScanLines() / crtc.scansPerRow(); }

uint8_t Vga::ColourIndex(uint8_t value) const {
  uint8_t index = 0;
  if (attribute.eightBitColour()) {
    index = static_cast<uint8_t>(((attribute.ColourIndex(static_cast<uint8_t>(value >> 4)) & 0x0F) << 4) |
                                 (attribute.ColourIndex(static_cast<uint8_t>(value & 0x0F)) & 0x0F));
  } else {
    index = attribute.ColourIndex(value);
  }
  return index & dac.pixelMask;
}

// The colour of each pixel value as RGB24.
void Vga::BuildColourMap(uint8_t (*rgb)[3], int count) const {
  for (int v = 0; v < count; ++v) {
    const Rgb6Entry& e = dac.entry[ColourIndex(static_cast<uint8_t>(v))];
    rgb[v][0] = Widen(e.red);
    rgb[v][1] = Widen(e.green);
    rgb[v][2] = Widen(e.blue);
  }
}

// The display address counter runs from the start address, a row stride
// further for each row. In 256-colour mode one character clock fetches the
// four planes at one address: four pixels, plane 0 leftmost. In 16-colour
// mode it fetches eight pixels, bit 7 of each plane leftmost.
uint8_t Vga::PixelValue(uint16_t start, int x, int y) const {
  const uint32_t row = start + uint32_t(y) * crtc.rowStride();
  if (attribute.eightBitColour()) {
    return static_cast<uint8_t>(vram_[crtc.PlaneAddress(row + uint32_t(x) / 4)] >> (8 * (x & 3)));
  }
  const uint64_t pixels = PlanarPixels(vram_[crtc.PlaneAddress(row + uint32_t(x) / 8)]);
  return static_cast<uint8_t>(pixels >> (8 * (x & 7)));
}

void Vga::RowAddresses(uint32_t row, int count, uint16_t* addresses) const {
  switch (crtc.addressing()) {
    case VgaCrtc::Addressing::DoubleWord:
      for (int i = 0; i < count; ++i) addresses[i] = static_cast<uint16_t>((row + uint32_t(i)) << 2);
      return;
    case VgaCrtc::Addressing::Byte:
      for (int i = 0; i < count; ++i) addresses[i] = static_cast<uint16_t>(row + uint32_t(i));
      return;
    case VgaCrtc::Addressing::Word:
      for (int i = 0; i < count; ++i) {
        addresses[i] = crtc.PlaneAddress(VgaCrtc::Addressing::Word, row + uint32_t(i));
      }
      return;
  }
}

void Vga::RenderIndexed(uint16_t start, uint8_t* out) const {
  const int width = pictureWidth();
  const int height = pictureHeight();
  const bool eightBit = attribute.eightBitColour();
  const int count = std::min(eightBit ? width / 4 : width / 8, MaxFetches);
  const uint32_t* memory = vram_.data();
  uint16_t addresses[MaxFetches];
  for (int y = 0; y < height; ++y) {
    RowAddresses(start + uint32_t(y) * crtc.rowStride(), count, addresses);
    for (int i = 0; i < count; ++i) {
      const uint32_t planes = memory[addresses[i]];
      if (eightBit) {
        for (int lane = 0; lane < 4; ++lane) *out++ = static_cast<uint8_t>(planes >> (8 * lane));
      } else {
        const uint64_t pixels = PlanarPixels(planes);
        for (int b = 0; b < 8; ++b) *out++ = static_cast<uint8_t>(pixels >> (8 * b));
      }
    }
  }
}

void Vga::RenderRgb(uint16_t start, uint8_t* out) const {
  const bool eightBit = attribute.eightBitColour();
  uint8_t map[256][3];
  BuildColourMap(map, eightBit ? 256 : 16);
  const int width = pictureWidth();
  const int height = pictureHeight();
  const int count = std::min(eightBit ? width / 4 : width / 8, MaxFetches);
  const uint32_t* memory = vram_.data();
  uint16_t addresses[MaxFetches];
  for (int y = 0; y < height; ++y) {
    RowAddresses(start + uint32_t(y) * crtc.rowStride(), count, addresses);
    if (eightBit) {
      for (int i = 0; i < count; ++i) {
        const uint32_t planes = memory[addresses[i]];
        for (int lane = 0; lane < 4; ++lane) {
          const uint8_t* c = map[(planes >> (8 * lane)) & 0xFF];
          out[0] = c[0];
          out[1] = c[1];
          out[2] = c[2];
          out += 3;
        }
      }
      continue;
    }
    for (int i = 0; i < count; ++i) {
      const uint64_t pixels = PlanarPixels(memory[addresses[i]]);
      for (int b = 0; b < 8; ++b) {
        const uint8_t* c = map[(pixels >> (8 * b)) & 0x0F];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        out += 3;
      }
    }
  }
}

void Frame::ToRgb(uint8_t* out) const { vga->RenderRgb(startAddress, out); }
void Frame::ToIndexed(uint8_t* out) const { vga->RenderIndexed(startAddress, out); }

}  // namespace zenoflux
