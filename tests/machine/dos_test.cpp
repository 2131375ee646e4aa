// DOS's current directory as a folder on read-only media that holds one
// served file: its name is found without regard to case, it opens for
// reading (and for reading and writing, as for reading), and nothing can be
// written, made, deleted or renamed there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr uint16_t NameSegment = 0x2000;
constexpr uint16_t BufferSegment = 0x3000;

// A DOS call with a name at NameSegment:0000 (when given): the registers it returns.
Registers Call(Runtime& rt, Registers r, const std::string& name = "") {
  for (size_t i = 0; i <= name.size(); ++i)
    rt.pc.Write8(FarPtr{NameSegment, uint16_t(i)}, i < name.size() ? uint8_t(name[i]) : 0);
  r.ds = NameSegment;
  r.dx = 0;
  rt.pc.Intr(0x21, r);
  return r;
}

Registers Open(Runtime& rt, const std::string& name, uint8_t access) {
  Registers r;
  r.ax = uint16_t(0x3D00 | access);
  return Call(rt, r, name);
}

TEST(Dos, AServedFolderOpensItsFileForReadingAndRefusesEveryChange) {
  TempFolder folder;
  WriteFile(folder.File("host-name"), {'Z', 'E', 'N', 'O'});
  MachineConfig config;
  config.directory = folder.path();  // not served: the served files are
  config.servedFiles = {ServedFile{"ZENOFLUX.EXE", folder.File("host-name")}};
  WriteFile(folder.File("other.txt"), {'x'});
  Machine m(config);
  m.RunProgram(
      [](Runtime& rt) {
        struct OpenCase {
          const char* name;
          uint8_t access;
          bool opens;
          uint16_t error;  // when it does not
        };
        const OpenCase opens[] = {
            {"ZENOFLUX.EXE", 0, true, 0},
            {"zenoflux.exe", 2, true, 0},  // reading and writing: granted for reading
            {"Zenoflux.Exe", 1, false, dos_error::AccessDenied},
            {"host-name", 0, false, dos_error::FileNotFound},
            {"other.txt", 0, false, dos_error::FileNotFound},  // the host folder is not served
        };
        for (const OpenCase& c : opens) {
          const Registers r = Open(rt, c.name, c.access);
          EXPECT_EQ(!r.carry(), c.opens) << c.name << " access " << int(c.access);
          if (!c.opens) {
            EXPECT_EQ(r.ax, c.error) << c.name;
          }
        }

        // Opened for reading and writing, the file reads as the host file and
        // takes no write.
        const uint16_t handle = Open(rt, "zenoflux.exe", 2).ax;
        Registers read;
        read.ax = 0x3F00;
        read.bx = handle;
        read.cx = 16;
        read.ds = BufferSegment;
        read.dx = 0;
        rt.pc.Intr(0x21, read);
        ASSERT_FALSE(read.carry());
        EXPECT_EQ(read.ax, 4);
        EXPECT_EQ(rt.pc.Read8(FarPtr{BufferSegment, 0}), 'Z');
        EXPECT_EQ(rt.pc.Read8(FarPtr{BufferSegment, 3}), 'O');
        Registers write = read;
        write.ax = 0x4000;
        write.cx = 2;
        write.flags = 0;
        rt.pc.Intr(0x21, write);
        EXPECT_TRUE(write.carry());
        EXPECT_EQ(write.ax, dos_error::AccessDenied);

        // Create, create new, delete and rename.
        for (const uint16_t function : {0x3C00, 0x5B00, 0x4100, 0x5600}) {
          Registers r;
          r.ax = function;
          r = Call(rt, r, "NEW.TXT");
          EXPECT_TRUE(r.carry()) << std::hex << function;
          EXPECT_EQ(r.ax, dos_error::AccessDenied) << std::hex << function;
        }
      },
      false);
  EXPECT_EQ(ReadFile(folder.File("host-name")), (std::vector<uint8_t>{'Z', 'E', 'N', 'O'}));
  EXPECT_FALSE(std::filesystem::exists(folder.File("NEW.TXT")));
}

// A served folder whose file runs the show: the show plays as from a folder
// that holds it under its own name.
TEST(Dos, TheShowPlaysFromAServedFileWhateverItsHostName) {
  const ShowFolder show;
  std::filesystem::rename(show.File("zenoflux.exe"), show.File("a name of its own"));
  MachineConfig config;
  config.servedFiles = {ServedFile{"ZENOFLUX.EXE", show.File("a name of its own")}};
  config.directory = show.path();
  Machine m(config);
  m.keepPixels = [](uint64_t) { return false; };
  m.frameLimit = 1400;  // past the first read of the data block, at frame 1396
  EXPECT_THROW(m.RunShow(), FrameLimitReached);
  EXPECT_EQ(m.console, "");
  EXPECT_EQ(m.frames.size(), 1401u) << "the limit stops the run at the frame after it";
}

}  // namespace
}  // namespace zenoflux::testing
