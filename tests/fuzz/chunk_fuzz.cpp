// One chunk of the data block, arbitrary, consumed by its scene on the
// emulated PC while every other chunk is the one data/ holds. The chunk is
// chosen by ZENOFLUX_FUZZ_CHUNK (1..13) and must have a row in the table;
// ZENOFLUX_FUZZ_CHUNK=list prints the chunks of the table.
//
// The input: byte 0 even, then patches of three bytes (offset low, offset
// high, value; the offset taken modulo the chunk's size) applied to the
// chunk of data/; byte 0 odd, then a pattern repeated over the whole chunk.
//
// The scene starts as the main body starts it (mode 13h, the work buffers
// allocated in its order, the chunks of its step loaded) and plays the
// number of frames its row gives, then the run is cut: the frames the scene
// takes to reach the part where it reads the chunk, and some more. A run
// must neither fault nor touch the interrupt vectors.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "control/show.h"
#include "display/display.h"
#include "scenes/scenes.h"

using namespace zenoflux;

namespace {

// The work buffers as the main body holds them: BufferB's first block of
// 32000 bytes and the block of 64000 that replaces it after the grid floor.
struct Buffers {
  FarPtr A, B, C;
  FarPtr firstB, secondB;
};
enum class Into { A, FirstB, SecondB, C };

struct Load {
  int chunk;
  Into into;
};

struct FuzzedChunk {
  int chunk;
  int frames;               // frames the scene plays before the run is cut
  std::vector<Load> loads;  // the chunks the main body loads for the scene, in its order
  void (*play)(Runtime& rt, Buffers& b);
};

// The scenes as the main body calls them, with the chunks it loads for each.
void WobblingStrip(Runtime& rt, Buffers& b) { WobblingStripScene(rt, b.A); }
void GridFloor(Runtime& rt, Buffers& b) { GridFloorScene(rt, b.A, b.B, b.C); }
void Sparkles(Runtime& rt, Buffers& b) { SparkleScene(rt, b.C, b.A); }
// The explosion reads the dot picture itself (the grid before it only
// colours fixed places with it), so the dot picture is fuzzed there.
void DotExplosion(Runtime& rt, Buffers& b) { DotExplosionScene(rt, b.A); }
void Lens(Runtime& rt, Buffers& b) { LensScene(rt, b.A, b.B, b.C); }
void PaletteWaves(Runtime& rt, Buffers& b) { PaletteWaveScene(rt, b.A); }
void EndScroller(Runtime& rt, Buffers& b) { EndScrollerScene(rt, b.A, b.B, b.C); }
const std::vector<Load> StripLoads = {{1, Into::A}};
const std::vector<Load> GridFloorLoads = {{2, Into::A}, {3, Into::FirstB}, {4, Into::C}};
const std::vector<Load> SparkleLoads = {{4, Into::C}, {5, Into::A}};
const std::vector<Load> DotLoads = {{6, Into::A}};
const std::vector<Load> LensLoads = {{7, Into::A}, {8, Into::SecondB}, {9, Into::C}};
const std::vector<Load> WaveLoads = {{10, Into::A}};
const std::vector<Load> ScrollerLoads = {{11, Into::A}, {12, Into::SecondB}, {13, Into::C}};

// One row per chunk, with the frames up to and a little past those in which
// its scene reads it.
const FuzzedChunk Table[] = {
    {1, 2, StripLoads, WobblingStrip},     // 160 strip rows shown and the fade bands changed in frame 1
    {2, 240, GridFloorLoads, GridFloor},   // copied for the banner's background at once, unrolled in 131..230
    {3, 940, GridFloorLoads, GridFloor},   // the banner comes in at frame 937
    {4, 240, GridFloorLoads, GridFloor},   // the sky unrolls in frames 131..230
    {5, 102, SparkleLoads, Sparkles},      // copied at once, flown from frame 101 on
    {6, 120, DotLoads, DotExplosion},      // drawn at once, zoomed in 51..59, bursting from 110 on
    {7, 1190, LensLoads, Lens},            // copied to the screen under the white flash, frame 1183
    {8, 90, LensLoads, Lens},              // slid in over frames 1..80, under the lens from frame 81 on
    {9, 2, LensLoads, Lens},               // loaded at once (stepped to red later, byte by byte)
    {10, 5, WaveLoads, PaletteWaves},      // copied to the screen at once
    {11, 40, ScrollerLoads, EndScroller},  // its rows come up from frame 11 on
    {12, 340, ScrollerLoads, EndScroller},  // from frame 311 on
    {13, 640, ScrollerLoads, EndScroller},  // from frame 611 on (its last line in 1121..1140)
};

struct Cut {};

std::vector<uint8_t> ChunkOfData(int n) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "chunk%02d-", n);
  std::vector<uint8_t> bytes(Chunks[n - 1].size, 0);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ZENOFLUX_SOURCE_DIR "/data", ec)) {
    if (e.path().filename().string().rfind(prefix, 0) != 0 || e.path().extension() != ".bin") continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (file.size() == bytes.size()) bytes = std::move(file);
  }
  return bytes;
}

const FuzzedChunk& Row() {
  static const FuzzedChunk* row = [] {
    const char* chosen = std::getenv("ZENOFLUX_FUZZ_CHUNK");
    const int n = chosen != nullptr ? std::atoi(chosen) : 0;
    for (const FuzzedChunk& r : Table) {
      if (r.chunk == n) return &r;
    }
    std::fprintf(stderr, "set ZENOFLUX_FUZZ_CHUNK to a chunk of the table:");
    for (const FuzzedChunk& r : Table) std::fprintf(stderr, " %d", r.chunk);
    std::fprintf(stderr, "\n");
    std::exit(1);
  }();
  return *row;
}

std::vector<uint8_t> FuzzedBytes(const std::vector<uint8_t>& valid, const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = valid;
  if (size == 0) return bytes;
  if (data[0] % 2 == 0) {
    for (size_t i = 1; i + 3 <= size; i += 3) {
      bytes[size_t(data[i] | (data[i + 1] << 8)) % bytes.size()] = data[i + 2];
    }
  } else if (size > 1) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = data[1 + i % (size - 1)];
  }
  return bytes;
}

void Put(Runtime& rt, FarPtr at, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) rt.pc.Write8(at + static_cast<uint16_t>(i), bytes[i]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* chosen = std::getenv("ZENOFLUX_FUZZ_CHUNK");
  if (chosen != nullptr && std::strcmp(chosen, "list") == 0) {
    for (const FuzzedChunk& r : Table) std::printf("%d\n", r.chunk);
    std::exit(0);
  }
  Row();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzedChunk& row = Row();
  static std::vector<std::vector<uint8_t>> valid = [] {
    std::vector<std::vector<uint8_t>> all;
    for (int n = 1; n <= 13; ++n) all.push_back(ChunkOfData(n));
    return all;
  }();
  const std::vector<uint8_t> fuzzed = FuzzedBytes(valid[size_t(row.chunk - 1)], data, size);

  // One machine for every run: its memory is given back to DOS after each.
  static Pc pc;
  static std::vector<uint8_t> vectors = [] {
    pc.SetConsole([](std::string_view) {});
    std::vector<uint8_t> v(1024);
    for (uint16_t i = 0; i < 1024; ++i) v[i] = pc.Read8(FarPtr{0, i});
    return v;
  }();
  int frames = 0;
  pc.SetFrameSink([&](const Frame&) {
    if (++frames >= row.frames) throw Cut{};
  });
  try {
    pc.Run([&](Pc& machine) {
      Runtime rt(machine);
      SetMode13(rt);
      Buffers b;
      b.A = rt.GetMem(64000);
      b.firstB = rt.GetMem(32000);
      b.C = rt.GetMem(64000);
      b.B = b.firstB;
      b.secondB = rt.GetMem(64000);
      for (const Load& l : row.loads) {
        const std::vector<uint8_t>& bytes = l.chunk == row.chunk ? fuzzed : valid[size_t(l.chunk - 1)];
        switch (l.into) {
          case Into::A: Put(rt, b.A, bytes); break;
          case Into::FirstB: Put(rt, b.firstB, bytes); break;
          case Into::SecondB: Put(rt, b.secondB, bytes), b.B = b.secondB; break;
          case Into::C: Put(rt, b.C, bytes); break;
        }
      }
      row.play(rt, b);
      rt.Halt(0);
    });
  } catch (const Cut&) {
  }
  // The run-time took the largest free block, which DOS lays at the start of
  // the free memory; DOS gives it back when the program ends, else it is
  // freed here.
  const uint16_t all = TopOfMemorySegment - ProgramEndSegment;
  if (pc.dos.LargestFreeBlock() != all) {
    Registers r;
    r.ax = 0x4900;
    r.es = ProgramEndSegment;
    pc.Intr(0x21, r);
  }
  if (pc.dos.LargestFreeBlock() != all) {
    std::fprintf(stderr, "the memory of the run was not given back\n");
    std::abort();
  }
  for (uint16_t i = 0; i < 1024; ++i) {
    if (pc.Read8(FarPtr{0, i}) != vectors[i]) {
      std::fprintf(stderr, "the scene of chunk %d changed the interrupt vectors (byte %u)\n", row.chunk, i);
      std::abort();
    }
  }
  return 0;
}
