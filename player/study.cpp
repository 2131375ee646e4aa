/*
 * Turns a frame and its record into numbers, text and pixel masks. FiguresOf gathers the numbers;
 * PanelOf builds the panel on them, and StatsLine writes part of them as comma-separated fields.
 * WrittenLayer makes the mask that TintWritten blends by. CountWholeShow stands apart, running a
 * PC of its own and collecting counts as its frames arrive. A frame without a record gives
 * defaults, not an error.
 */
#include "player/study.h"

#include <cstdio>

#include "player/scene_table.h"

namespace zenoflux {

namespace {

std::string Hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", v);
  return text;
}

// "12h", "0Dh": a mode or a colour-table entry.
std::string Hex2(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v);
  return text;
}

// "1 byte", "800 bytes".
std::string Many(uint64_t n, const char* one, const char* more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

}  // namespace

FrameFigures FiguresOf(const Frame& frame) {
  FrameFigures f;
  f.frame = frame.number;
  const StagePlace place = StageOfFrame(frame.number);
  // StageOfFrame counts scenes from 0, the figures from 1; PanelOf takes the 1 off again to index
  // SceneTable.
  f.scene = place.scene + 1;
  f.stage = place.name;
  f.stageFrame = place.frame;
  f.stageFrames = place.frames;
  f.mode = frame.mode;
  f.start = frame.startAddress;
  if (const FrameRecord* r = frame.record.get()) {
    f.previousStart = r->previousStart;
    f.memoryWrites = r->memoryWrites;
    f.memoryReads = r->memoryReads;
    f.coloursWritten = r->coloursWrittenCount();
    f.coloursChanged = r->coloursChangedCount();
    f.portWrites = r->portWrites;
    f.statusReads = r->statusReads;
  } else {
    // With no record the figures take this frame's own start as the previous one, so PanelOf gets
    // a step of 0 and says "unchanged".
    f.previousStart = frame.startAddress;
  }
  return f;
}

std::string StatsHeader() {
  return "frame,scene,stage,mode,start_address,bytes_written,colours_changed,port_writes,status_reads";
}

std::string StatsLine(const FrameFigures& f) {
  // The fields must keep the order of StatsHeader. The stage goes in unquoted, so a name with a
  // comma would shift the columns after it.
  return std::to_string(f.frame) + "," + std::to_string(f.scene) + "," + f.stage + "," + Hex2(f.mode) + "," +
         std::to_string(f.start) + "," + std::to_string(f.memoryWrites) + "," +
         std::to_string(f.coloursChanged) + "," + std::to_string(f.portWrites) + "," +
         std::to_string(f.statusReads);
}

StudyPanel PanelOf(const Frame& frame) {
  StudyPanel p;
  const FrameFigures& f = p.figures = FiguresOf(frame);
  const SceneEntry& scene = SceneTable[size_t(f.scene - 1)];
  p.place = {std::to_string(f.scene) + " \xc2\xb7 " + scene.name,
             f.stage + " \xc2\xb7 " + std::to_string(f.stageFrame) + " of " + std::to_string(f.stageFrames),
             "frame " + std::to_string(f.frame)};
  // The difference is cut to 16 bits and read as signed, so a start that wraps round gives the
  // short step: FFB0h to 0000h is +80, not -65456.
  const int step = int16_t(uint16_t(f.start - f.previousStart));
  std::string change = step == 0 ? "unchanged" : (step > 0 ? "+" : "") + std::to_string(step);
  p.adapter = {"mode " + Hex2(f.mode), "start " + Hex4(f.start) + " \xc2\xb7 " + change};
  p.counts = {"memory " + Many(f.memoryWrites, "byte", "bytes") + " written, " +
                  std::to_string(f.memoryReads) + " read",
              "colours " + std::to_string(f.coloursWritten) + " written, " +
                  std::to_string(f.coloursChanged) + " changed",
              "ports " + Many(f.portWrites, "write", "writes") + ", " +
                  Many(f.statusReads, "status read", "status reads")};
  if (const FrameRecord* r = frame.record.get()) {
    for (int id = 0; id < vga_register::Count; ++id) {
      const uint32_t n = r->registerWrites[size_t(id)];
      if (n != 0) p.registers.push_back(std::string(VgaRegisterName(id)) + " \xc3\x97" + std::to_string(n));
    }
    p.colours = r->colours;
    for (int e = 0; e < 256; ++e) {
      p.changed[size_t(e)] = r->ColourChanged(e);
      p.written[size_t(e)] = r->ColourWritten(e);
    }
    p.entryOfValue = r->entryOfValue;
  }
  // The picture's own format decides when there is one; the mode stands in only for a frame
  // without a picture.
  p.sixteenColours = frame.picture ? !frame.picture.eightBit : frame.mode == 0x12;
  if (p.sixteenColours && frame.record) {
    for (int v = 0; v < 16; ++v) {
      const uint8_t e = p.entryOfValue[size_t(v)];
      p.values.push_back(std::to_string(v) + " " + Hex2(e));
      p.selected[e] = true;
    }
  }
  return p;
}

std::vector<uint8_t> WrittenLayer(const Frame& frame) {
  std::vector<uint8_t> layer(size_t(frame.width) * size_t(frame.height), 0);
  // Without both a record and a picture the layer stays all 0, which TintWritten shows as a
  // picture dimmed throughout.
  if (frame.record && frame.picture) frame.picture.ToWritten(*frame.record, layer.data());
  return layer;
}

void TintWritten(uint8_t* pixels, const uint8_t* written, size_t count, size_t stride) {
  constexpr int Tint[3] = {255, 190, 70};
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * stride;
    // The sum is an int, so it cannot overflow a byte before it is halved. A written black pixel
    // becomes 127, 95, 35; an unwritten white one 85, 85, 85.
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(written[i] != 0 ? (p[c] + Tint[c]) / 2 : p[c] / 3);
  }
}

ShowCounts CountWholeShow(const MachineConfig& config, const Pc::Program& program) {
  ShowCounts counts;
  Pc pc(config);
  pc.SetConsole([](std::string_view) {});
  pc.SetFrameSink(
      [&](const Frame& frame) {
        const FrameRecord* r = frame.record.get();
        // Returning before the first push keeps the three lists the same length.
        if (r == nullptr) return;
        counts.memoryWrites.push_back(uint32_t(r->memoryWrites));
        counts.coloursChanged.push_back(uint32_t(r->coloursChangedCount()));
        counts.portWrites.push_back(uint32_t(r->portWrites));
      },
      FrameContents{.picture = false, .record = true});
  try {
    pc.Run(program);
  } catch (...) {
    // A run that fails keeps the frames it had.
  }
  return counts;
}

}  // namespace zenoflux
