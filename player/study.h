// How a frame is made, as the study view shows it and --stats writes it: the
// figures of a frame's record (machine/vga/record.h) with the frame's place in
// the show, the panel that every front-end draws its own way, and the counts
// of the whole show for the timeline under the picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/frame.h"
#include "machine/pc.h"

namespace zenoflux {

// One frame's figures.
struct FrameFigures {
  uint64_t frame = 0;
  int scene = 0;  // from 1
  std::string stage;
  uint32_t stageFrame = 1, stageFrames = 1;
  uint8_t mode = 0;
  uint16_t start = 0, previousStart = 0;
  uint64_t memoryWrites = 0, memoryReads = 0;
  int coloursWritten = 0, coloursChanged = 0;
  uint64_t portWrites = 0, statusReads = 0;
  bool operator==(const FrameFigures&) const = default;
};

// The figures of a frame that carries a record.
FrameFigures FiguresOf(const Frame& frame);

// --stats: a header line, then one line per frame.
std::string StatsHeader();
std::string StatsLine(const FrameFigures& f);

// The study panel of a frame: its lines of text, the colour table with the
// entries that changed, and the registers written by name.
struct StudyPanel {
  FrameFigures figures;
  std::vector<std::string> place;    // scene, stage, frame within it
  std::vector<std::string> adapter;  // mode, start address and its change
  std::vector<std::string> counts;   // memory, colours, ports
  std::vector<std::string>
      registers;  // "CRTC 0Ch start address high ×1", in the order of the adapter's units
  std::array<Rgb6Entry, 256> colours{};
  std::array<bool, 256> changed{};
  std::array<bool, 256> written{};
  // Mode 12h: the colour-table entry each of the 16 pixel values selects
  // (through the attribute controller and the pixel mask), each value's label,
  // the value and then its entry in hex ("6 14h"), and the entries selected.
  bool sixteenColours = false;
  std::array<uint8_t, 16> entryOfValue{};
  std::vector<std::string> values;  // mode 12h only, value 0 first
  std::array<bool, 256> selected{};
  bool operator==(const StudyPanel&) const = default;
};
StudyPanel PanelOf(const Frame& frame);

// The written layer of a frame: for each pixel, whether its byte of display
// memory was written since the frame before (width * height bytes, 0 or 1).
std::vector<uint8_t> WrittenLayer(const Frame& frame);

// A picture with its written layer laid over it: the pixels written since the
// frame before halfway to a warm amber, the others at a third of their light.
// `stride` is 3 for RGB24, 4 for RGBA (whose alpha it leaves as it is).
void TintWritten(uint8_t* pixels, const uint8_t* written, size_t count, size_t stride);

// The counts of every frame of the show, for the timeline: entry K - 1 for
// frame K.
struct ShowCounts {
  std::vector<uint32_t> memoryWrites, coloursChanged, portWrites;
  size_t frames() const { return memoryWrites.size(); }
};
// Runs `program` on a PC of `config` headless from power-on to its end,
// recording every frame.
ShowCounts CountWholeShow(const MachineConfig& config, const Pc::Program& program);

}  // namespace zenoflux
