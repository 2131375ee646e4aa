// The record of a frame: what a small program did between two retraces, as
// the adapter notes it when asked, and nothing when it is not asked.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <string>

#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

// Runs `setup`, then `body` in mode 13h (or 12h) between two retraces, and
// returns the record of the frame it ran in, or of the `later`-th frame after.
std::shared_ptr<const FrameRecord> RecordOf(const std::function<void(Runtime&)>& body, uint8_t mode = 0x13,
                                            const std::function<void(Runtime&)>& setup = {},
                                            size_t later = 0) {
  Pc pc;
  std::vector<std::shared_ptr<const FrameRecord>> records;
  pc.SetFrameSink([&](const Frame& f) { records.push_back(f.record); },
                  FrameContents{.picture = false, .record = true});
  pc.Run([&](Pc& machine) {
    Runtime rt(machine);
    SetVideoMode(rt, mode);
    WaitRetrace(rt);
    if (setup) setup(rt);
    WaitRetrace(rt);  // the frame of the body begins
    body(rt);
    WaitRetrace(rt);
    rt.Halt(0);
  });
  // The frame that began at the second wait.
  return records.size() >= 2 + later ? records[1 + later] : nullptr;
}

std::map<std::string, uint32_t> Registers(const FrameRecord& r) {
  std::map<std::string, uint32_t> names;
  for (int id = 0; id < vga_register::Count; ++id) {
    if (r.registerWrites[size_t(id)] != 0) names[VgaRegisterName(id)] = r.registerWrites[size_t(id)];
  }
  return names;
}

int Bits(const FrameRecord& r) {
  int n = 0;
  for (const uint64_t w : r.written) n += std::popcount(w);
  return n;
}

void SetAttribute(Runtime& rt, uint8_t index, uint8_t value) {
  rt.InPort(InputStatus1);  // the flip-flop to index
  rt.OutPort(0x3C0, static_cast<uint8_t>(index | 0x20));
  rt.OutPort(0x3C0, value);
}

TEST(VgaRecord, NamesTheRegistersWrittenAndCountsThePorts) {
  const auto r = RecordOf([](Runtime& rt) {
    SetRegister(rt, SequencerIndex, 0x02, 0x0F);
    SetRegister(rt, GraphicsIndex, 0x08, 0xFF);
    SetRegister(rt, GraphicsIndex, 0x08, 0xFF);  // the same value: written all the same
    SetRegister(rt, CrtcIndex, 0x0C, 0x00);
    SetAttribute(rt, 0x10, 0x41);
    rt.OutPort(0x3C2, 0x63);
    rt.OutPort(0x3C6, 0xFF);
    rt.OutPort(0x61, 0x00);  // not the adapter's: not in its record
  });
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Registers(*r), (std::map<std::string, uint32_t>{{"sequencer 02h map mask", 1},
                                                            {"graphics 08h bit mask", 2},
                                                            {"CRTC 0Ch start address high", 1},
                                                            {"attribute 10h mode control", 1},
                                                            {"misc output", 1},
                                                            {"pixel mask", 1}}));
  EXPECT_EQ(r->portWrites, 2u * 4 + 2 + 1 + 1);
  // The attribute's flip-flop read, and the retrace wait's reads.
  EXPECT_GE(r->statusReads, 2u);
}

TEST(VgaRecord, ColoursWrittenAndColoursChanged) {
  const auto r = RecordOf(
      [](Runtime& rt) {
        SetColor(rt, 1, 10, 20, 30);  // changed
        SetColor(rt, 2, 0, 0, 0);     // written as it was: not changed
        SetColor(rt, 3, 5, 5, 5);
        SetColor(rt, 3, 0, 0, 0);  // and back: not changed
        rt.OutPort(0x3C8, 4);
        rt.OutPort(0x3C9, 63);  // two levels only: no entry stored
        rt.OutPort(0x3C9, 63);
      },
      0x13,
      [](Runtime& rt) {
        for (uint8_t e = 1; e <= 3; ++e) SetColor(rt, e, 0, 0, 0);
      });
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->colourWrites, 4u);
  EXPECT_EQ(r->coloursWrittenCount(), 3);
  EXPECT_TRUE(r->ColourWritten(1) && r->ColourWritten(2) && r->ColourWritten(3));
  EXPECT_FALSE(r->ColourWritten(4));
  EXPECT_EQ(r->coloursChangedCount(), 1);
  EXPECT_TRUE(r->ColourChanged(1));
  EXPECT_EQ(r->colours[1], (Rgb6Entry{10, 20, 30}));
  EXPECT_EQ(Registers(*r), (std::map<std::string, uint32_t>{{"DAC write address", 5}, {"DAC data", 14}}));
}

TEST(VgaRecord, MarksTheBytesOfThePlanesWritten) {
  struct Case {
    const char* what;
    uint8_t mode;
    std::function<void(Runtime&)> body;
    uint64_t writes, reads;
    std::map<uint32_t, uint8_t> planes;  // cell -> planes written
  };
  const Case cases[] = {
      {"chained bytes: byte a is plane a & 3 at offset a & ~3",
       0x13,
       [](Runtime& rt) {
         PutByte(rt, 0, 1);
         PutByte(rt, 6, 1);
         PutByte(rt, 7, 1);
       },
       3,
       0,
       {{VgaMemory::CellIndex(0), 0x1}, {VgaMemory::CellIndex(4), 0xC}}},
      {"a planar byte through the map mask",
       0x12,
       [](Runtime& rt) {
         SetRegister(rt, SequencerIndex, 0x02, 0x05);
         rt.pc.Write8(FarPtr{Screen, 81}, 0xFF);
       },
       1,
       0,
       {{VgaMemory::CellIndex(81), 0x5}}},
      {"a write no plane takes",
       0x12,
       [](Runtime& rt) {
         SetRegister(rt, SequencerIndex, 0x02, 0x00);
         rt.pc.Write8(FarPtr{Screen, 81}, 0xFF);
       },
       0,
       0,
       {}},
      {"a read and a write back through the latches",
       0x12,
       [](Runtime& rt) {
         const uint8_t v = rt.pc.Read8(FarPtr{Screen, 38400});
         rt.pc.Write8(FarPtr{Screen, 38400}, v);
       },
       1,
       1,
       {{VgaMemory::CellIndex(38400), 0xF}}},
      {"a word copied to the chained window",
       0x13,
       [](Runtime& rt) {
         rt.pc.MoveWords(FarPtr{0x2000, 0}, FarPtr{Screen, 320}, 2);
       },
       4,
       0,
       {{VgaMemory::CellIndex(320), 0xF}}},
  };
  for (const Case& c : cases) {
    const auto r = RecordOf(c.body, c.mode);
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ(r->memoryWrites, c.writes) << c.what;
    EXPECT_EQ(r->memoryReads, c.reads) << c.what;
    int bits = 0;
    for (const auto& [cell, planes] : c.planes) {
      EXPECT_EQ(r->WrittenPlanes(cell), planes) << c.what << ": cell " << cell;
      bits += std::popcount(planes);
    }
    EXPECT_EQ(Bits(*r), bits) << c.what;
  }
}

// The mode set stops the display, which ends the frame; the cleared memory
// shows in the next frame, which carries it.
TEST(VgaRecord, AModeSetWritesAllOfDisplayMemory) {
  const auto r = RecordOf([](Runtime& rt) { SetVideoMode(rt, 0x13); }, 0x13, {}, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Bits(*r), 4 * 65536);
  EXPECT_EQ(r->memoryWrites, 4u * 65536);
}

TEST(VgaRecord, NoRecordUnlessAskedAndAskedFromTheNextFrame) {
  Pc pc;
  std::vector<bool> recorded;
  pc.SetFrameSink([&](const Frame& f) {
    recorded.push_back(f.record != nullptr);
    // Records for the frames from the third on.
    pc.SetFrameContents(FrameContents{.picture = false, .record = f.number >= 2});
  });
  pc.Run([](Pc& machine) {
    Runtime rt(machine);
    SetMode13(rt);
    for (int i = 0; i < 5; ++i) {
      PutByte(rt, uint16_t(i), 1);
      WaitRetrace(rt);
    }
    rt.Halt(0);
  });
  EXPECT_EQ(recorded, (std::vector<bool>{false, false, true, true, true}));
}

}  // namespace
}  // namespace zenoflux::testing
