// The whole show against what may happen to it: keys pressed in every frame,
// a program file cut short anywhere, and DataOffset records near 2^31 and
// outside the file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/show.h"
#include "host/trace.h"
#include "machine/bios.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr FarPtr BiosKeyboardHandler{0xF000, 0xE987};
constexpr uint32_t Clock = ((21 * 60 + 30) * 60) * 100;

struct Key {
  const char* name;
  std::vector<uint8_t> make, brk;
};

// Keys a person may press, the ones the BIOS acts on among them.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"Ctrl+Break", {0x1D, 0xE0, 0x46}, {0xE0, 0xC6, 0x9D}},
      {"Ctrl+Alt+Del", {0x1D, 0x38, 0x53}, {0xD3, 0xB8, 0x9D}},
      {"Esc", {0x01}, {0x81}},
      {"A", {0x1E}, {0x9E}},
      {"Enter", {0x1C}, {0x9C}},
      {"Space", {0x39}, {0xB9}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"Ctrl+C", {0x1D, 0x2E}, {0xAE, 0x9D}},
      {"Caps Lock", {0x3A}, {0xBA}},
      {"F1", {0x3B}, {0xBB}},
      {"Right", {0xE0, 0x4D}, {0xE0, 0xCD}},
  };
  return keys;
}

// A whole run of the built show with one key pressed in every frame: the line
// --trace writes for each frame.
struct KeyedRun {
  int code = 0;
  std::string console;
  std::vector<std::string> trace;
  ShowFolder folder;
  Machine machine;

  KeyedRun() : machine(Config(folder)) {
    std::vector<uint8_t> rgb;
    Pc& pc = machine.pc;
    pc.SetFrameSink([&](const Frame& f) {
      trace.push_back(TraceLine(f, FrameHash(f, rgb)));
      const Key& k = Keys()[f.number % Keys().size()];
      pc.ScheduleKey(f.number + 1, k.make, k.brk);
    });
    pc.ScheduleKey(1, Keys()[0].make, Keys()[0].brk);
    code = machine.RunShow();
    console = machine.console;
  }
  static MachineConfig Config(const ShowFolder& folder) {
    MachineConfig c;
    c.directory = folder.path();
    c.clockHundredths = Clock;
    return c;
  }
};

// The show without keys at the same clock, as the golden trace holds it.
std::vector<std::string> QuietTrace() {
  std::ifstream in(SourceDir() + "/tests/golden/show-trace.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ShowUnderKeys, AKeyInEveryFrameChangesNoFrameAndLeavesNothingBehind) {
  const std::vector<std::string> quiet = QuietTrace();
  ASSERT_FALSE(quiet.empty()) << "tests/golden/show-trace.txt";
  KeyedRun pressed;
  EXPECT_EQ(pressed.code, 0) << pressed.console;
  EXPECT_EQ(pressed.console, "");
  ASSERT_EQ(pressed.trace.size(), quiet.size()) << "the keys neither stop nor lengthen the show";
  for (size_t i = 0; i < quiet.size(); ++i) {
    ASSERT_EQ(pressed.trace[i], quiet[i]) << "frame " << i + 1 << " changed";
  }
  Pc& pc = pressed.machine.pc;
  EXPECT_EQ(pc.Read16(FarPtr{0x40, 0x1A}), pc.Read16(FarPtr{0x40, 0x1C}))
      << "the BIOS keyboard buffer is empty";
  EXPECT_EQ(pc.Read8(FarPtr{0x40, bda::BreakFlag}), 0) << "Ctrl+Break went unseen";
  EXPECT_FALSE(pc.bios.rebootRequested()) << "Ctrl+Alt+Del went unseen";
  EXPECT_EQ(pc.Vector(9), BiosKeyboardHandler);
  EXPECT_EQ(pc.Read8(FarPtr{0x40, 0x17}), 0x20) << "the flags stay as the start-up set them";
}

// What a run on a program file cut at `cut` bytes into the block did.
struct CutResult {
  int code = -1;
  bool vectorBack = false;
  std::string console;
};

// The program file is cut at every chunk boundary and inside every chunk:
// the show plays until the first chunk that runs past the end of the file and
// ends there with error 100, the keyboard given back. A run of the show on the
// whole block watches every seek of the data file through the DOS vector; at
// the seek of each chunk it forks a process for each cut in that chunk, which
// goes on with the data file cut there. So the show plays once, however long
// it grows.
TEST(ShowCutShort, EveryCutEndsWithError100AtItsChunk) {
  TempFolder folder;
  const std::string program = folder.File("zenoflux.exe");
  // The block is scrambled bytes, which break every property the scenes
  // rely on (colour ranges, offsets inside the screen, counts of stars and
  // pixels): whole, it still plays to the end.
  const size_t image = size_t(DataOffset());
  std::vector<uint8_t> file(image + size_t(DataBlockSize), 0);
  for (size_t i = 0; i < size_t(DataBlockSize); ++i) file[image + i] = uint8_t((i * 2654435761u) >> 13);
  WriteFile(program, file);

  struct Cut {
    int chunk;
    int32_t at;  // bytes of the block the file keeps
  };
  std::vector<Cut> cuts;
  for (int n = 1; n <= 13; ++n) {
    const Chunk& c = Chunks[n - 1];
    for (int32_t at : {c.offset, c.offset + 1, c.offset + c.size / 2, c.offset + c.size - 1}) {
      cuts.push_back(Cut{n, at});
    }
  }

  MachineConfig config;
  config.directory = folder.path();
  config.clockHundredths = Clock;
  Machine m(config);
  m.keepPixels = [](uint64_t) { return false; };
  std::vector<int> sought;  // the chunk of each seek of the data file, in order
  std::vector<std::vector<CutResult>> results(cuts.size());
  bool inChild = false;
  int childPipe = -1;
  bool reopened = false;
  const FarPtr dos = m.pc.Vector(0x21);
  const FarPtr watch{0x0060, 0x0000};
  m.pc.DefineRoutine(watch, [&](Pc& pc) {
    if (!inChild && pc.regs.ah() == 0x42) {
      const int32_t position = int32_t((uint32_t(pc.regs.cx) << 16) | pc.regs.dx);
      int chunk = 0;
      for (int n = 1; n <= 13; ++n) {
        if (int64_t(position) == int64_t(DataOffset()) + Chunks[n - 1].offset) chunk = n;
      }
      sought.push_back(chunk);
      for (size_t i = 0; i < cuts.size(); ++i) {
        if (cuts[i].chunk != chunk) continue;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
          // From here on the data file is one cut at this point: the show's
          // handle is closed and the cut file opened under it, through DOS,
          // so that nothing read before is served again.
          close(fds[0]);
          const std::string name = "CUT" + std::to_string(i) + ".BIN";
          WriteFile(folder.File(name),
                    std::vector<uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(image) + cuts[i].at));
          const Registers seek = pc.regs;
          inChild = true;
          childPipe = fds[1];
          Registers r;
          r.set_ah(0x3E);
          r.bx = seek.bx;
          pc.Intr(0x21, r);
          const FarPtr nameAt{0x0050, 0x0000};
          for (size_t k = 0; k <= name.size(); ++k) {
            pc.Write8(nameAt + uint16_t(k), k < name.size() ? uint8_t(name[k]) : 0);
          }
          r = Registers{};
          r.ax = 0x3D00;
          r.ds = nameAt.segment;
          r.dx = nameAt.offset;
          pc.Intr(0x21, r);
          reopened = !r.carry() && r.ax == seek.bx;
          pc.regs = seek;
          break;
        }
        close(fds[1]);
        std::string report;
        char buffer[512];
        ssize_t n = 0;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        CutResult r;
        r.vectorBack = report.size() > 1 && report[0] == '1';
        if (report.size() > 1) {
          const size_t space = report.find(' ');
          r.code = std::atoi(report.c_str() + 2);
          r.console = report.substr(report.find(' ', space + 1) + 1);
        }
        results[i].push_back(r);
      }
    }
    pc.Call(dos);
  });
  m.pc.SetVector(0x21, watch);

  const int code = m.RunShow();
  if (inChild) {
    const bool back = reopened && m.pc.Vector(9) == BiosKeyboardHandler;
    const std::string report = std::string(back ? "1" : "0") + " " + std::to_string(code) + " " + m.console;
    (void)!write(childPipe, report.data(), report.size());
    close(childPipe);
    _exit(0);
  }

  EXPECT_EQ(code, 0) << "the whole block plays to the end: " << m.console;
  EXPECT_EQ(m.console, "");
  EXPECT_EQ(m.pc.Vector(9), BiosKeyboardHandler);
  std::vector<int> inOrder;
  for (int n = 1; n <= 13; ++n) inOrder.push_back(n);
  EXPECT_EQ(sought, inOrder) << "each chunk is sought once, in order";
  for (size_t i = 0; i < cuts.size(); ++i) {
    const Cut& c = cuts[i];
    const std::string where = "cut at " + std::to_string(c.at) + " (chunk " + std::to_string(c.chunk) + ")";
    ASSERT_EQ(results[i].size(), 1u) << where;
    const CutResult& r = results[i][0];
    EXPECT_EQ(r.code, 100) << where;
    const Chunk& chunk = Chunks[c.chunk - 1];
    EXPECT_EQ(r.console, "Runtime error 100 at reading " + std::to_string(chunk.size) +
                             " bytes from zenoflux.exe at position " +
                             std::to_string(DataOffset() + chunk.offset) + ".\n")
        << where;
    EXPECT_TRUE(r.vectorBack) << where
                              << ": vector 9 is given back (and the cut file took the show's handle)";
  }
}

// A program file whose DataOffset record was patched to lie near 2^31: the
// first chunk still has a position (the file is sparse up to it), the second
// does not. The run ends with error 100 at the second chunk's true position.
TEST(ShowCutShort, ADataOffsetNearTwoToThe31EndsWithError100) {
  TempFolder folder;
  std::vector<uint8_t> file = ReadFile(BuiltProgram());
  ASSERT_GT(file.size(), size_t(DataBlockSize));
  file.resize(file.size() - size_t(DataBlockSize));
  const DataOffsetField record = FindDataOffsetField(file);
  ASSERT_LT(record.at, file.size());
  const uint32_t offset = 0x7FFFFFFFu - 20000;  // chunk 1 crosses 2^31, chunk 2 lies beyond it
  const size_t p = record.at + DataOffsetMarkerSize;
  for (int b = 0; b < 4; ++b) file[p + size_t(b)] = uint8_t(offset >> (8 * b));
  const std::string program = folder.File("zenoflux.exe");
  WriteFile(program, file);
  std::filesystem::resize_file(program, uintmax_t(offset) + uintmax_t(DataBlockSize));
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);

  const ShellResult r = Shell(folder.path(), "./zenoflux.exe --headless --clock 21:30:00.00");
  EXPECT_EQ(r.code, 100) << r.out << r.err;
  EXPECT_EQ(r.out, "Runtime error 100 at reading 32000 bytes from zenoflux.exe at position " +
                       std::to_string(uint64_t(offset) + uint64_t(Chunks[1].offset)) + ".\n");
}

// The built program with its data block cut off and its DataOffset record
// set to `offset`, as zenoflux.exe in `folder`.
void WriteProgramWithDataOffset(const TempFolder& folder, int32_t offset) {
  std::vector<uint8_t> file = ReadFile(BuiltProgram());
  ASSERT_GT(file.size(), size_t(DataBlockSize));
  file.resize(file.size() - size_t(DataBlockSize));
  const std::string marker = "ZENOFLUX-DATAAT=";
  const auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
  ASSERT_NE(at, file.end());
  const size_t p = size_t(at - file.begin()) + marker.size();
  for (int b = 0; b < 4; ++b) file[p + size_t(b)] = uint8_t(uint32_t(offset) >> (8 * b));
  const std::string program = folder.File("zenoflux.exe");
  WriteFile(program, file);
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
}

// A DataOffset record at which the file holds no block, before its start or
// at or past its end, is a block that is not there: the first chunk read, of
// chunk 1's 40600 bytes at the offset itself, ends the run with error 100.
TEST(ShowCutShort, ADataOffsetOutsideTheFileEndsWithError100AtTheFirstChunk) {
  const auto image = int32_t(ReadFile(BuiltProgram()).size() - size_t(DataBlockSize));
  const int32_t offsets[] = {-1, -40600, INT32_MIN, image, image + 1000000};
  for (const int32_t offset : offsets) {
    TempFolder folder;
    WriteProgramWithDataOffset(folder, offset);
    const ShellResult r = Shell(folder.path(), "./zenoflux.exe --headless --clock 21:30:00.00");
    EXPECT_EQ(r.code, 100) << offset << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "Runtime error 100 at reading 40600 bytes from zenoflux.exe at position " +
                         std::to_string(offset) + ".\n");
    EXPECT_EQ(r.err, "") << offset;
  }
}

}  // namespace
}  // namespace zenoflux::testing
