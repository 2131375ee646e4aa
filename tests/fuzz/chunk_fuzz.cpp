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
//
// A scene that plays many frames before it first reads its chunk plays them
// once: the emulated PC is deterministic, and those frames are the same in
// every run. A process of the target's own (the zygote) plays the scene
// with the chunk of data/ up to the end of the last frame that does not read
// it, and waits there; for each input it forks, and the copy puts the
// fuzzed chunk into the chunk's buffer and plays the scene on from where it
// stands. Its coverage goes back to the fuzzer with its result. At the
// start, one input is played both ways, and the frames must agree: the
// frames before the fork must not have read the chunk.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "control/show.h"
#include "display/display.h"
#include "machine/pc.h"
#include "scenes/scenes.h"
#include "tests/fuzz/coverage_counters.h"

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
  int frames;  // frames the scene plays before the run is cut
  // The frames at the start of the scene that do not read the chunk, played
  // once by the zygote (0: every run plays the scene from its start).
  int unread;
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
    {1, 2, 0, StripLoads, WobblingStrip},  // 160 strip rows shown and the fade bands changed in frame 1
    {2, 240, 0, GridFloorLoads,
     GridFloor},  // copied for the banner's background at once, unrolled in 131..230
    {3, 940, 936, GridFloorLoads, GridFloor},    // the banner comes in at frame 937
    {4, 240, 0, GridFloorLoads, GridFloor},      // the sky unrolls in frames 131..230
    {5, 102, 0, SparkleLoads, Sparkles},         // copied at once, flown from frame 101 on
    {6, 120, 0, DotLoads, DotExplosion},         // drawn at once, zoomed in 51..59, bursting from 110 on
    {7, 1190, 1182, LensLoads, Lens},            // copied to the screen under the white flash, frame 1183
    {8, 90, 0, LensLoads, Lens},                 // slid in over frames 1..80, under the lens from frame 81 on
    {9, 2, 0, LensLoads, Lens},                  // loaded at once (stepped to red later, byte by byte)
    {10, 5, 0, WaveLoads, PaletteWaves},         // copied to the screen at once
    {11, 40, 0, ScrollerLoads, EndScroller},     // its rows come up from frame 11 on
    {12, 340, 309, ScrollerLoads, EndScroller},  // from frame 311 on
    {13, 640, 609, ScrollerLoads, EndScroller},  // from frame 611 on (its last line in 1121..1140)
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

void Put(Cpu& cpu, FarPtr at, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) cpu.Write8(at + static_cast<uint16_t>(i), bytes[i]);
}

// The chunks of data/, chunk n at [n - 1].
const std::vector<std::vector<uint8_t>>& ValidChunks() {
  static const std::vector<std::vector<uint8_t>> valid = [] {
    std::vector<std::vector<uint8_t>> all;
    for (int n = 1; n <= 13; ++n) all.push_back(ChunkOfData(n));
    return all;
  }();
  return valid;
}

// One machine for every run of a process: its memory is given back to DOS
// after each.
Pc& Machine() {
  static Pc pc;
  return pc;
}

// The interrupt vectors as the machine starts, which no scene may change.
const std::vector<uint8_t>& StartingVectors() {
  static const std::vector<uint8_t> vectors = [] {
    Machine().SetConsole([](std::string_view) {});
    std::vector<uint8_t> v(1024);
    for (uint16_t i = 0; i < 1024; ++i) v[i] = Machine().Read8(FarPtr{0, i});
    return v;
  }();
  return vectors;
}

// Hashes of frames, in order, for the check that a forked run plays the
// frames a run from the start plays.
struct FrameHashes {
  bool on = false;
  uint64_t value = 0;
  std::vector<uint8_t> rgb;
  void Add(const Frame& frame) {
    if (!on) return;
    rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
    frame.ToRgb(rgb.data());
    value = XXH3_64bits_withSeed(rgb.data(), rgb.size(), value ^ frame.number);
  }
};

// Plays the row's scene from its start with `bytes` as the chunk. At the end
// of each frame `atFrame` is called with the frame and the buffer that holds
// the chunk.
void PlayScene(const FuzzedChunk& row, const std::vector<uint8_t>& bytes,
               const std::function<void(const Frame&, FarPtr chunk)>& atFrame) {
  Pc& pc = Machine();
  StartingVectors();
  FarPtr chunkAt{};
  int frames = 0;
  pc.SetFrameSink([&](const Frame& frame) {
    atFrame(frame, chunkAt);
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
        const bool fuzzed = l.chunk == row.chunk;
        const std::vector<uint8_t>& loaded = fuzzed ? bytes : ValidChunks()[size_t(l.chunk - 1)];
        FarPtr at{};
        switch (l.into) {
          case Into::A: at = b.A; break;
          case Into::FirstB: at = b.firstB; break;
          case Into::SecondB: at = b.B = b.secondB; break;
          case Into::C: at = b.C; break;
        }
        Put(machine, at, loaded);
        if (fuzzed) chunkAt = at;
      }
      row.play(rt, b);
      rt.Halt(0);
    });
  } catch (const Cut&) {
  }
}

// After a run: the memory it took is given back and the vectors are as they
// were, but the one the BIOS sets with a mode.
void CheckTheMachineAfterTheRun(const FuzzedChunk& row) {
  Pc& pc = Machine();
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
  // The BIOS points vector 43h at the font of each graphics mode it sets.
  constexpr uint16_t GraphicsFontVector = 0x43 * 4;
  for (uint16_t i = 0; i < 1024; ++i) {
    if (i >= GraphicsFontVector && i < GraphicsFontVector + 4) continue;
    if (pc.Read8(FarPtr{0, i}) != StartingVectors()[i]) {
      std::fprintf(stderr, "the scene of chunk %d changed the interrupt vectors (byte %u)\n", row.chunk, i);
      std::abort();
    }
  }
}

// What the fuzzer's process and the zygote share: the chunk of a run, and
// what the run gives back; the run's coverage counters follow it.
struct Shared {
  uint32_t size = 0;
  uint8_t chunk[65536];
  bool hashing = false;
  uint64_t prefixHash = 0;  // the zygote's frames before the fork
  uint64_t hash = 0;        // the forked run's frames
  uint8_t* counters() { return reinterpret_cast<uint8_t*>(this) + sizeof(Shared); }
};

// Moves `size` bytes through a pipe with read or write, taking up a call
// that a signal interrupted (the fuzzer's timer rings every few seconds).
template <typename Call, typename Bytes>
bool Transfer(Call call, int fd, Bytes* bytes, size_t size) {
  auto* at = reinterpret_cast<std::conditional_t<std::is_const_v<Bytes>, const char*, char*>>(bytes);
  while (size > 0) {
    const ssize_t n = call(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
  }
  return true;
}

class Zygote {
 public:
  explicit Zygote(const FuzzedChunk& row) : row_(row) {
    const size_t bytes = sizeof(Shared) + CoverageCounterCount();
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) Fail("cannot share memory with the zygote");
    shared_ = new (at) Shared;
    int toZygote[2], fromZygote[2];
    if (pipe(toZygote) != 0 || pipe(fromZygote) != 0) Fail("cannot make the zygote's pipes");
    const pid_t parent = getpid();
    std::fflush(nullptr);
    const pid_t zygote = fork();
    if (zygote < 0) Fail("cannot start the zygote");
    if (zygote == 0) {
      // Ends with the fuzzer's process, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      close(toZygote[1]);
      close(fromZygote[0]);
      Serve(toZygote[0], fromZygote[1]);
    }
    close(toZygote[0]);
    close(fromZygote[1]);
    commands_ = toZygote[1];
    results_ = fromZygote[0];
  }

  // Plays the scene on from the zygote's frame with `bytes` as the chunk,
  // and takes the run's coverage into the fuzzer's counters.
  void Run(const std::vector<uint8_t>& bytes, bool hashing) {
    shared_->size = uint32_t(bytes.size());
    std::memcpy(shared_->chunk, bytes.data(), bytes.size());
    shared_->hashing = hashing;
    const char go = 1;
    int status = 0;
    if (!Transfer(write, commands_, &go, 1) || !Transfer(read, results_, &status, sizeof status)) {
      Fail("the zygote is gone");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the run of chunk %d from frame %d failed (wait status %d); see above\n",
                   row_.chunk, row_.unread + 1, status);
      std::abort();
    }
    uint8_t* counters = CoverageCounters();
    for (size_t i = 0; i < CoverageCounterCount(); ++i) {
      counters[i] = uint8_t(std::min(255, counters[i] + shared_->counters()[i]));
    }
  }
  const Shared& shared() const { return *shared_; }

 private:
  [[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "chunk %d: %s\n", row_.chunk, what);
    std::abort();
  }

  // The zygote: plays the scene up to the end of frame `unread` with the
  // chunk of data/, then forks a run for each command.
  [[noreturn]] void Serve(int commands, int results) {
    FrameHashes prefix;
    prefix.on = true;
    bool forked = false;
    FrameHashes rest;
    PlayScene(row_, ValidChunks()[size_t(row_.chunk - 1)], [&](const Frame& frame, FarPtr chunk) {
      if (forked) {
        rest.Add(frame);
        return;
      }
      prefix.Add(frame);
      if (int(frame.number) != row_.unread) return;
      shared_->prefixHash = prefix.value;
      for (;;) {
        char go = 0;
        if (!Transfer(read, commands, &go, 1)) _exit(0);
        std::fflush(nullptr);
        const pid_t run = fork();
        if (run == 0) {
          prctl(PR_SET_PDEATHSIG, SIGKILL);
          close(commands);
          close(results);
          forked = true;
          rest.on = shared_->hashing;
          std::memset(CoverageCounters(), 0, CoverageCounterCount());
          Put(Machine(), chunk, std::vector<uint8_t>(shared_->chunk, shared_->chunk + shared_->size));
          return;  // the scene plays on
        }
        int status = -1;
        pid_t waited = -1;
        while (run > 0 && (waited = waitpid(run, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited != run) status = -1;
        if (!Transfer(write, results, &status, sizeof status)) _exit(0);
      }
    });
    // The forked run, at its end.
    CheckTheMachineAfterTheRun(row_);
    shared_->hash = rest.value;
    std::memcpy(shared_->counters(), CoverageCounters(), CoverageCounterCount());
    _exit(0);
  }

  const FuzzedChunk& row_;
  Shared* shared_ = nullptr;
  int commands_ = -1;
  int results_ = -1;
};

// The zygote of a row that has one; checked once against a run from the
// start with a chunk unlike that of data/.
Zygote* ZygoteOf(const FuzzedChunk& row) {
  if (row.unread == 0 || std::getenv("ZENOFLUX_FUZZ_FROM_START") != nullptr) return nullptr;
  static Zygote* zygote = [&row] {
    auto* z = new Zygote(row);
    std::vector<uint8_t> odd = ValidChunks()[size_t(row.chunk - 1)];
    for (size_t i = 0; i < odd.size(); ++i) odd[i] = uint8_t(odd[i] * 167 + i);
    FrameHashes before, after;
    before.on = true;
    PlayScene(row, odd, [&](const Frame& frame, FarPtr) {
      if (int(frame.number) == row.unread + 1) after.on = true;
      (after.on ? after : before).Add(frame);
    });
    CheckTheMachineAfterTheRun(row);
    z->Run(odd, true);
    if (z->shared().prefixHash != before.value || z->shared().hash != after.value) {
      std::fprintf(stderr,
                   "chunk %d: a run forked at the end of frame %d differs from a run from the start; the "
                   "scene reads the chunk before (frames before %s, frames after %s)\n",
                   row.chunk, row.unread, z->shared().prefixHash == before.value ? "agree" : "differ",
                   z->shared().hash == after.value ? "agree" : "differ");
      std::abort();
    }
    return z;
  }();
  return zygote;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* chosen = std::getenv("ZENOFLUX_FUZZ_CHUNK");
  if (chosen != nullptr && std::strcmp(chosen, "list") == 0) {
    for (const FuzzedChunk& r : Table) std::printf("%d\n", r.chunk);
    std::exit(0);
  }
  ZygoteOf(Row());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzedChunk& row = Row();
  const std::vector<uint8_t> fuzzed = FuzzedBytes(ValidChunks()[size_t(row.chunk - 1)], data, size);
  if (Zygote* zygote = ZygoteOf(row)) {
    zygote->Run(fuzzed, false);
    return 0;
  }
  PlayScene(row, fuzzed, [](const Frame&, FarPtr) {});
  CheckTheMachineAfterTheRun(row);
  return 0;
}
