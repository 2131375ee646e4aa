// The show's start-up checks, its keyboard lock-out and the loads of the data
// block, on a machine whose current directory is a folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "control/show.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr char MemoryText[] = "\nThis need 192000 bytes of memory to load data.  Free them.\n";
constexpr char FileText[] = "\nThe name of this file must be changed to ZENOFLUX.EXE\n";
constexpr char AdapterText[] = "\nThis need VGA card. Buy it.\n";
constexpr FarPtr BiosKeyboardHandler{0xF000, 0xE987};

// A program file: the image (zeros) up to the data block, then `blockBytes`
// bytes of the block (zeros).
void MakeProgramFile(const std::string& path, size_t blockBytes) {
  WriteFile(path, std::vector<uint8_t>(size_t(DataOffset()) + blockBytes, 0));
}

MachineConfig In(const TempFolder& folder, std::optional<uint32_t> memory = std::nullopt) {
  MachineConfig c;
  c.directory = folder.path();
  c.freeMemory = memory;
  return c;
}

uint8_t Mode(Machine& m) { return m.pc.Read8(FarPtr{0x40, 0x49}); }

TEST(StartUp, MemoryCheckPassesAtExactly192000AndFailsBelow) {
  TempFolder folder;
  MakeProgramFile(folder.File("zenoflux.exe"), 0);

  Machine tooLittle(In(folder, 191999));
  EXPECT_EQ(tooLittle.RunShow(), 0);
  EXPECT_EQ(tooLittle.console, MemoryText);
  EXPECT_EQ(tooLittle.pc.dos.openRequests(), 0) << "the data file must not be touched";
  EXPECT_EQ(Mode(tooLittle), 0x03) << "the display must not be touched";
  EXPECT_TRUE(tooLittle.frames.empty());

  Machine enough(In(folder, 192000));
  EXPECT_EQ(enough.RunShow(), 100) << "passes the check, then finds no data block";
  EXPECT_EQ(enough.console.find("This need 192000"), std::string::npos);
}

TEST(StartUp, DataFileMustBeFoundUnderItsName) {
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> make;
  };
  const Case cases[] = {
      {"missing", [](const TempFolder&) {}},
      {"other name", [](const TempFolder& f) { MakeProgramFile(f.File("show.exe"), 0); }},
      {"unreadable (a folder)",
       [](const TempFolder& f) { std::filesystem::create_directory(f.File("zenoflux.exe")); }},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    c.make(folder);
    Machine m(In(folder));
    EXPECT_EQ(m.RunShow(), 0) << c.what;
    EXPECT_EQ(m.console, FileText) << c.what;
    EXPECT_EQ(Mode(m), 0x03) << c.what << ": the display must not be touched";
    EXPECT_TRUE(m.frames.empty()) << c.what;
  }
}

TEST(StartUp, AdapterWithoutMode13IsRefusedAfterTheAttempt) {
  TempFolder folder;
  MakeProgramFile(folder.File("zenoflux.exe"), size_t(DataBlockSize));
  MachineConfig config = In(folder);
  config.adapter = AdapterKind::Ega;
  Machine m(config);
  EXPECT_EQ(m.RunShow(), 0);
  EXPECT_EQ(m.console, AdapterText);
  EXPECT_EQ(Mode(m), 0x03) << "the EGA stays in the mode the attempt left";
  EXPECT_TRUE(m.frames.empty());
  EXPECT_EQ(m.pc.Vector(9), BiosKeyboardHandler) << "the keyboard was never taken";
}

// A short block ends the show at the first chunk that runs past the end of
// the file, with the error report, exit code 100 and the keyboard given back.
// The name is found in capitals too, and the file is opened for reading only.
TEST(StartUp, TruncatedBlockEndsWithError100AtTheFirstShortChunk) {
  struct Case {
    const char* fileName;
    size_t blockBytes;
    int chunk;  // the first chunk that does not fit
  };
  const Case cases[] = {
      {"ZENOFLUX.EXE", 0, 1}, {"zenoflux.exe", 40600 + 100, 2}, {"Zenoflux.Exe", 212872 + 63999, 8}};
  for (const Case& c : cases) {
    TempFolder folder;
    MakeProgramFile(folder.File(c.fileName), c.blockBytes);
    Machine m(In(folder));
    m.keepPixels = [](uint64_t) { return false; };
    EXPECT_EQ(m.RunShow(), 100) << c.fileName;
    const Chunk& chunk = Chunks[c.chunk - 1];
    const std::string report = "Runtime error 100 at reading " + std::to_string(chunk.size) +
                               " bytes from zenoflux.exe at position " +
                               std::to_string(DataOffset() + chunk.offset) + ".\n";
    EXPECT_EQ(m.console, report) << c.fileName;
    EXPECT_EQ(m.pc.Vector(9), BiosKeyboardHandler) << c.fileName;
    EXPECT_EQ(m.pc.dos.lastOpenAccess(), 0) << "the data file is opened for reading only";
    EXPECT_GE(m.frames.size(), 362u) << "the opening scenes play before the first load";
  }
}

TEST(StartUp, ExactlyEnoughMemoryEndsWithError203WhenBufferBIsReplaced) {
  TempFolder folder;
  MakeProgramFile(folder.File("zenoflux.exe"), size_t(DataBlockSize));
  Machine m(In(folder, 192000));
  m.keepPixels = [](uint64_t) { return false; };
  EXPECT_EQ(m.RunShow(), 203);
  EXPECT_EQ(m.console, "Runtime error 203 at allocating 64000 bytes.\n");
  EXPECT_EQ(m.pc.Vector(9), BiosKeyboardHandler);
}

// The whole show on an empty block: keys pressed during it reach nobody, and
// once it has ended the BIOS handler queues keys again.
TEST(Keyboard, LockedOutDuringTheShowAndBackAfterIt) {
  TempFolder folder;
  MakeProgramFile(folder.File("zenoflux.exe"), size_t(DataBlockSize));
  Machine m(In(folder));
  m.keepPixels = [](uint64_t) { return false; };
  for (const auto& [frame, make, brk] :
       std::vector<std::tuple<uint64_t, std::vector<uint8_t>, std::vector<uint8_t>>>{
           {5, {0x1E}, {0x9E}},                            // A
           {40, {0x01}, {0x81}},                           // Esc
           {120, {0x1D, 0xE0, 0x46}, {0xE0, 0xC6, 0x9D}},  // Ctrl+Break
           {200, {0x1D, 0x38, 0x53}, {0xD3, 0xB8, 0x9D}},  // Ctrl+Alt+Del
       }) {
    m.pc.ScheduleKey(frame, make, brk);
  }
  EXPECT_EQ(m.RunShow(), 0);
  EXPECT_EQ(m.console, "");
  const FarPtr head{0x40, 0x1A}, tail{0x40, 0x1C};
  EXPECT_EQ(m.pc.Read16(head), m.pc.Read16(tail)) << "nothing may reach the BIOS keyboard buffer";
  EXPECT_EQ(m.pc.Read8(FarPtr{0x40, 0x71}), 0) << "Ctrl+Break went unseen";
  EXPECT_FALSE(m.pc.bios.rebootRequested()) << "Ctrl+Alt+Del went unseen";
  EXPECT_TRUE(m.pc.keyboard.queue.empty());
  EXPECT_EQ(m.pc.Vector(9), BiosKeyboardHandler);

  // The lights and flags stay as the start-up set them.
  EXPECT_EQ(m.pc.keyboard.leds, Keyboard::NumLockLed);
  EXPECT_EQ(m.pc.Read8(FarPtr{0x40, 0x17}), 0x20);
  EXPECT_EQ(m.pc.Read8(FarPtr{0x40, 0x18}), 0x00);

  m.pc.PressKey({0x1E}, {0x9E});
  EXPECT_EQ(m.pc.Read16(FarPtr{0x40, m.pc.Read16(head)}), 0x1E61) << "after the end, A is queued as 'a'";
}

TEST(Keyboard, StartUpSetsTheLightsBeforeTakingTheKeyboard) {
  TempFolder folder;
  MakeProgramFile(folder.File("zenoflux.exe"), 0);
  Machine m(In(folder));
  m.pc.Write8(FarPtr{0x40, 0x17}, 0x43);  // Caps Lock and both shifts, as a user might leave them
  m.pc.Write8(FarPtr{0x40, 0x18}, 0x40);
  m.RunShow();
  EXPECT_EQ(m.pc.keyboard.commandsReceived, 2u) << "the set-indicators command and its byte";
  EXPECT_EQ(m.pc.keyboard.leds, Keyboard::NumLockLed);
  EXPECT_EQ(m.pc.Read8(FarPtr{0x40, 0x17}), 0x20);
  EXPECT_EQ(m.pc.Read8(FarPtr{0x40, 0x18}), 0x00);
  // The keyboard's acknowledges went to the BIOS handler, which queued nothing.
  EXPECT_EQ(m.pc.Read16(FarPtr{0x40, 0x1A}), m.pc.Read16(FarPtr{0x40, 0x1C}));
}

}  // namespace
}  // namespace zenoflux::testing
