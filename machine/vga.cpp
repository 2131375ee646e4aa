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

}  // namespace

Vga::Vga() : vram_(65536, 0) { sequencer.reg[VgaSequencer::Reset] = 0x03; }

bool Vga::HandlesPort(uint16_t port) const {
  return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5 || port == 0x3DA;
}

uint8_t Vga::In(uint16_t port, uint64_t now) {
  switch (port) {
    case 0x3C0: return attribute.ReadIndex();
    case 0x3C1: return attribute.ReadData();
    case 0x3C4: return sequencer.ReadIndex();
    case 0x3C5: return sequencer.ReadData();
    case 0x3C6: return dac.pixelMask;
    case 0x3C7: return dac.ReadState();
    case 0x3C8: return dac.writeIndex;
    case 0x3C9: return dac.ReadData();
    case 0x3CC: return miscOutput;
    case 0x3CE: return graphicsController.ReadIndex();
    case 0x3CF: return graphicsController.ReadData();
    case 0x3D4: return crtc.ReadIndex();
    case 0x3D5: return crtc.ReadData();
    case 0x3DA: {
      // Input status 1: bit 3 vertical retrace, bit 0 display disabled.
      attribute.ResetFlipFlop();
      uint8_t status = 0;
      if (!displayRunning()) return 0x01;
      const uint64_t phase = (now - origin_) % ticksPerFrame();
      const uint64_t line = phase / ticksPerLine();
      const uint64_t dot = phase % ticksPerLine();
      if (InRetrace(now)) status |= 0x08;
      const uint64_t shownDots = uint64_t(crtc.displayedCharacters()) * sequencer.dotsPerCharacter();
      if (line >= uint64_t(crtc.displayedScanLines()) || dot >= shownDots) status |= 0x01;
      return status;
    }
    default: return 0xFF;
  }
}

void Vga::Out(uint16_t port, uint8_t value, uint64_t now) {
  switch (port) {
    case 0x3C0: attribute.Write(value); break;
    case 0x3C2: miscOutput = value; break;
    case 0x3C4: sequencer.WriteIndex(value); break;
    case 0x3C5: {
      const bool wasRunning = displayRunning();
      sequencer.WriteData(value);
      // A synchronous reset stops the display: the frame shown so far ends;
      // when the reset is lifted the frame restarts at the top.
      if (wasRunning && !displayRunning()) EndFrame();
      if (!wasRunning && displayRunning()) RestartTiming(now);
      break;
    }
    case 0x3C6: dac.pixelMask = value; break;
    case 0x3C7: dac.SetReadIndex(value); break;
    case 0x3C8: dac.SetWriteIndex(value); break;
    case 0x3C9: dac.WriteData(value); break;
    case 0x3CE: graphicsController.WriteIndex(value); break;
    case 0x3CF: graphicsController.WriteData(value); break;
    case 0x3D4: crtc.WriteIndex(value); break;
    case 0x3D5: crtc.WriteData(value); break;
    default: break;
  }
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

uint64_t Vga::ticksPerLine() const {
  const uint64_t dots = uint64_t(crtc.charactersPerLine()) * sequencer.dotsPerCharacter();
  // Misc output bits 2-3 select the 25.175 MHz or the 28.322 MHz dot clock.
  if (((miscOutput >> 2) & 0x03) == 1) return (dots * 25175 + 14161) / 28322;
  return dots;
}

uint64_t Vga::ticksPerFrame() const { return ticksPerLine() * crtc.linesPerFrame(); }

bool Vga::InRetrace(uint64_t now) const {
  if (!displayRunning()) return false;
  const uint64_t line = ((now - origin_) % ticksPerFrame()) / ticksPerLine();
  return line >= uint64_t(crtc.retraceStartLine()) && line < uint64_t(crtc.retraceEndLine());
}

uint64_t Vga::NextRetraceEdge(uint64_t now) const {
  const uint64_t frame = ticksPerFrame();
  const uint64_t line = ticksPerLine();
  const uint64_t cycleStart = now - (now - origin_) % frame;
  const uint64_t start = cycleStart + crtc.retraceStartLine() * line;
  const uint64_t end = cycleStart + crtc.retraceEndLine() * line;
  if (now < start) return start;
  if (now < end) return end;
  return start + frame;
}

std::optional<uint64_t> Vga::NextRetraceStart() const {
  if (!displayRunning()) return std::nullopt;
  return nextRetrace_;
}

void Vga::RestartTiming(uint64_t now) {
  origin_ = now;
  nextRetrace_ = now + crtc.retraceStartLine() * ticksPerLine();
}

void Vga::BeginRetrace(uint64_t now) {
  EndFrame();
  nextRetrace_ = now + ticksPerFrame();
  if (!graphicsDisplay()) return;
  current_ = Frame{};
  current_.number = ++framesShown_;
  current_.mode = modeNumber_;
  current_.width = pictureWidth();
  current_.height = pictureHeight();
  current_.beganAt = now;
  current_.period = ticksPerFrame();
  current_.linesPerFrame = crtc.linesPerFrame();
  current_.startAddress = crtc.startAddress();
  current_.vga = this;
  frameInProgress_ = true;
}

void Vga::EndFrame() {
  if (!frameInProgress_) return;
  frameInProgress_ = false;
  if (sink_) sink_(current_);
}

bool Vga::graphicsDisplay() const { return graphicsController.graphics() && attribute.graphics(); }

int Vga::pictureWidth() const {
  const int dots = crtc.displayedCharacters() * sequencer.dotsPerCharacter();
  return attribute.eightBitColour() ? dots / 2 : dots;
}

int Vga::pictureHeight() const { return crtc.displayedScanLines() / crtc.scansPerRow(); }

// The colour of each pixel value as RGB24: through the attribute palette (in
// 256-colour mode it maps each half of the byte), the pixel mask and the DAC.
void Vga::BuildColourMap(uint8_t (*rgb)[3], int count) const {
  for (int v = 0; v < count; ++v) {
    uint8_t index = 0;
    if (attribute.eightBitColour()) {
      index = static_cast<uint8_t>(((attribute.ColourIndex(static_cast<uint8_t>(v >> 4)) & 0x0F) << 4) |
                                   (attribute.ColourIndex(static_cast<uint8_t>(v & 0x0F)) & 0x0F));
    } else {
      index = attribute.ColourIndex(static_cast<uint8_t>(v));
    }
    const Rgb6Entry& e = dac.entry[index & dac.pixelMask];
    rgb[v][0] = Widen(e.red);
    rgb[v][1] = Widen(e.green);
    rgb[v][2] = Widen(e.blue);
  }
}

void Vga::RenderIndexed(uint16_t start, uint8_t* out) const {
  const int width = pictureWidth();
  const int height = pictureHeight();
  const int pitch = crtc.rowPitch();
  if (attribute.eightBitColour()) {
    // Double-word addressing: a start-address step is four pixels.
    for (int y = 0; y < height; ++y) {
      const uint32_t row = uint32_t(start) * 4 + uint32_t(y) * pitch;
      for (int x = 0; x < width; ++x) {
        const uint16_t linear = static_cast<uint16_t>(row + x);
        *out++ = static_cast<uint8_t>(vram_[linear & 0xFFFC] >> (8 * (linear & 3)));
      }
    }
    return;
  }
  for (int y = 0; y < height; ++y) {
    const uint32_t row = start + uint32_t(y) * pitch;
    for (int b = 0; b < width / 8; ++b) {
      const uint64_t pixels = PlanarPixels(vram_[static_cast<uint16_t>(row + b)]);
      for (int i = 0; i < 8; ++i) *out++ = static_cast<uint8_t>(pixels >> (8 * i));
    }
  }
}

void Vga::RenderRgb(uint16_t start, uint8_t* out) const {
  const int count = attribute.eightBitColour() ? 256 : 16;
  uint8_t map[256][3];
  BuildColourMap(map, count);
  const int width = pictureWidth();
  const int height = pictureHeight();
  const int pitch = crtc.rowPitch();
  if (attribute.eightBitColour()) {
    for (int y = 0; y < height; ++y) {
      const uint32_t row = uint32_t(start) * 4 + uint32_t(y) * pitch;
      const uint16_t first = static_cast<uint16_t>(row);
      if (first <= 65536 - width && (first & 3) == 0) {
        // The whole row lies in one stretch of memory: four pixels a word.
        const uint32_t* words = &vram_[first];
        for (int x = 0; x < width; x += 4) {
          const uint32_t w = words[x];
          for (int lane = 0; lane < 4; ++lane) {
            const uint8_t* c = map[(w >> (8 * lane)) & 0xFF];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            out += 3;
          }
        }
        continue;
      }
      for (int x = 0; x < width; ++x) {
        const uint16_t linear = static_cast<uint16_t>(row + x);
        const uint8_t* c = map[(vram_[linear & 0xFFFC] >> (8 * (linear & 3))) & 0xFF];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        out += 3;
      }
    }
    return;
  }
  for (int y = 0; y < height; ++y) {
    const uint32_t row = start + uint32_t(y) * pitch;
    for (int b = 0; b < width / 8; ++b) {
      const uint64_t pixels = PlanarPixels(vram_[static_cast<uint16_t>(row + b)]);
      for (int i = 0; i < 8; ++i) {
        const int v = static_cast<int>((pixels >> (8 * i)) & 0x0F);
        out[0] = map[v][0];
        out[1] = map[v][1];
        out[2] = map[v][2];
        out += 3;
      }
    }
  }
}

void Frame::ToRgb(uint8_t* out) const { vga->RenderRgb(startAddress, out); }
void Frame::ToIndexed(uint8_t* out) const { vga->RenderIndexed(startAddress, out); }

}  // namespace zenoflux
