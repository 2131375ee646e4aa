// DOS as a program finds it: the chain of memory control blocks, the program
// segment prefix and environment, and the files it creates, deletes and
// renames in the folder DOS serves. The programs here are bare: they call
// DOS themselves, without the run-time library (which takes all the free
// memory for its heap).
//
// As the program starts (the DOS programmer's reference: memory control
// blocks, program segment prefix): its PSP is at 0B00h, its block's arena
// header at 0AFFh ('M', owner 0B00h, 13FFh paragraphs, up to 1EFFh), the free
// memory's header at 1EFFh ('Z', owner 0, 8100h paragraphs: 1F00h up to the
// top of 640 KiB at A000h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t Psp = 0x0B00;

Registers Dos(Pc& pc, uint16_t ax, uint16_t bx = 0, uint16_t es = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.es = es;
  pc.Intr(0x21, r);
  return r;
}

struct Header {
  char kind;
  uint16_t owner, size;
  friend bool operator==(const Header&, const Header&) = default;
};
std::ostream& operator<<(std::ostream& o, const Header& h) {
  return o << "'" << h.kind << "' owner " << std::hex << h.owner << " size " << h.size << std::dec;
}
Header HeaderAt(Pc& pc, uint16_t segment) {
  return Header{static_cast<char>(pc.Read8(FarPtr{segment, 0})), pc.Read16(FarPtr{segment, 1}),
                pc.Read16(FarPtr{segment, 3})};
}

// A program shrinks its own block to 1000h paragraphs. DOS first joins the
// free block after it (13FFh + 1 + 8100h = 9500h paragraphs), then cuts it:
// the rest, 9500h - 1000h - 1 = 84FFh paragraphs from 1B01h up to A000h, is
// one free block, the last, which the program then takes whole. Its own block cannot
// grow into the taken one; once that is freed, a block asked to grow past
// the top of memory grows as far as it can, A000h - 0B00h = 9500h, and says
// so with error 8.
TEST(DosMemory, AProgramResizesItsOwnBlockAndAllocatesWhatIsLeft) {
  Machine m;
  m.pc.Run([](Pc& pc) {
    EXPECT_EQ(HeaderAt(pc, 0x0AFF), (Header{'M', Psp, 0x13FF}));
    EXPECT_EQ(HeaderAt(pc, 0x1EFF), (Header{'Z', 0, 0x8100}));
    Registers r = Dos(pc, 0x4A00, 0x1000, Psp);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(HeaderAt(pc, 0x0AFF), (Header{'M', Psp, 0x1000}));
    EXPECT_EQ(HeaderAt(pc, 0x1B00), (Header{'Z', 0, 0x84FF}));

    r = Dos(pc, 0x4800, 0xFFFF);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, 0x84FF) << "the largest block";
    r = Dos(pc, 0x4800, 0x84FF);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 0x1B01);
    EXPECT_EQ(HeaderAt(pc, 0x1B00), (Header{'Z', Psp, 0x84FF}));
    r = Dos(pc, 0x4800, 0x0001);
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, 0) << "nothing is left";

    r = Dos(pc, 0x4A00, 0x2000, Psp);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, 0x1000) << "the block after it is taken";
    EXPECT_FALSE(Dos(pc, 0x4900, 0, 0x1B01).carry());
    r = Dos(pc, 0x4A00, 0xFFFF, Psp);
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, 0x9500);
    EXPECT_EQ(HeaderAt(pc, 0x0AFF), (Header{'Z', Psp, 0x9500})) << "as large as it can be";
    EXPECT_EQ(Dos(pc, 0x4800, 0xFFFF).bx, 0);
  });
  EXPECT_EQ(m.pc.dos.LargestFreeBlock(), 0x8100) << "DOS takes the program's memory back";
}

// Allocation takes the first free block large enough, walking the chain
// from its start and joining the free blocks it meets in a row: three blocks
// of 100h paragraphs at 1F00h, 2001h and 2102h, the first two freed, hold
// 100h + 1 + 100h = 201h paragraphs at 1F00h.
TEST(DosMemory, FirstFitJoinsTheFreeBlocksItWalksOver) {
  Machine m;
  m.pc.Run([](Pc& pc) {
    EXPECT_EQ(Dos(pc, 0x4800, 0x0100).ax, 0x1F00);
    EXPECT_EQ(Dos(pc, 0x4800, 0x0100).ax, 0x2001);
    EXPECT_EQ(Dos(pc, 0x4800, 0x0100).ax, 0x2102);
    Dos(pc, 0x4900, 0, 0x1F00);
    Dos(pc, 0x4900, 0, 0x2001);
    EXPECT_EQ(Dos(pc, 0x4800, 0x0202).ax, 0x2203) << "too large for the two: after the third";
    EXPECT_EQ(Dos(pc, 0x4800, 0x0201).ax, 0x1F00);
    EXPECT_EQ(HeaderAt(pc, 0x1EFF), (Header{'M', Psp, 0x0201}));
    EXPECT_EQ(HeaderAt(pc, 0x2101), (Header{'M', Psp, 0x0100}));
  });
}

// Errors as DOS gives them: a segment whose paragraph before is no arena
// header is no block (9); a chain whose walk meets a header that is none is
// destroyed (7), for an allocation and for a block that would join the
// blocks after it.
TEST(DosMemory, BlocksThatAreNoneAndAChainThatIsDamaged) {
  Machine m;
  m.pc.Run([](Pc& pc) {
    Registers r = Dos(pc, 0x4900, 0, 0x1234);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 9) << "free";
    r = Dos(pc, 0x4A00, 0x0010, 0x5000);
    EXPECT_EQ(r.ax, 9) << "resize";
    r = Dos(pc, 0x4800, 0x0100);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 0x1F00);
    EXPECT_EQ(HeaderAt(pc, 0x2000), (Header{'Z', 0, 0x8100 - 0x0100 - 1}));

    pc.Write8(FarPtr{0x2000, 0}, 'X');  // the free block's header
    r = Dos(pc, 0x4800, 0x0100);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 7) << "allocate";
    EXPECT_FALSE(Dos(pc, 0x4900, 0, 0x1F00).carry()) << "the block before the damage is a block";
    r = Dos(pc, 0x4A00, 0x0200, 0x1F00);
    EXPECT_EQ(r.ax, 7) << "resize, joining the damaged header";
    EXPECT_EQ(pc.dos.LargestFreeBlock(), 0);
  });
}

// With less memory free (--memory), the free block is as large as asked and
// DOS keeps what lies above it, up to the top, in a block of its own.
TEST(DosMemory, TheFreeBlockIsAsLargeAsTheMachineLeaves) {
  struct Case {
    std::optional<uint32_t> bytes;
    Header free, above;
  };
  const Case cases[] = {
      {std::nullopt, {'Z', 0, 0x8100}, {}},
      {300 * 1024, {'M', 0, 0x4B00}, {'Z', 0x0008, 0x8100 - 0x4B00 - 1}},
      {0x80FF * 16, {'M', 0, 0x80FF}, {'Z', 0x0008, 0}},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.freeMemory = c.bytes;
    Machine m(config);
    m.pc.Run([&](Pc& pc) {
      EXPECT_EQ(HeaderAt(pc, 0x1EFF), c.free);
      if (c.free.kind == 'M') {
        EXPECT_EQ(HeaderAt(pc, uint16_t(0x1F00 + c.free.size)), c.above);
      }
      EXPECT_EQ(Dos(pc, 0x4800, 0xFFFF).bx, c.free.size);
    });
  }
}

// The PSP as the DOS programmer's reference lays it out, found through 62h
// and 51h, with the environment it points at: the strings, a zero, a count
// of 1 and the program's own name.
TEST(DosProgram, ThePrefixAndTheEnvironment) {
  Machine m;
  m.pc.Run([](Pc& pc) {
    const FarPtr break23 = pc.Vector(0x23);
    EXPECT_EQ(Dos(pc, 0x6200).bx, Psp);
    EXPECT_EQ(Dos(pc, 0x5100).bx, Psp);
    EXPECT_EQ(pc.Read16(FarPtr{Psp, 0x00}), 0x20CD) << "INT 20h";
    EXPECT_EQ(pc.Read16(FarPtr{Psp, 0x02}), 0x1EFF) << "the paragraph after the program's memory";
    EXPECT_EQ(pc.Read16(FarPtr{Psp, 0x0E}), break23.offset) << "the break vector as the program started";
    EXPECT_EQ(pc.Read16(FarPtr{Psp, 0x10}), break23.segment);
    const uint8_t handles[20] = {1,    1,    1,    0,    2,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint16_t h = 0; h < 20; ++h) EXPECT_EQ(pc.Read8(FarPtr{Psp, uint16_t(0x18 + h)}), handles[h]) << h;
    EXPECT_EQ(pc.Read16(FarPtr{Psp, 0x32}), 20);
    EXPECT_EQ(pc.Read8(FarPtr{Psp, 0x80}), 0) << "no command tail";
    EXPECT_EQ(pc.Read8(FarPtr{Psp, 0x81}), 0x0D);
    std::string name;
    for (uint16_t i = 8; i < 16 && pc.Read8(FarPtr{0x0AFF, i}) != 0; ++i)
      name.push_back(char(pc.Read8(FarPtr{0x0AFF, i})));
    EXPECT_EQ(name, "ZENOFLUX") << "the arena header's owner name";

    const uint16_t environment = pc.Read16(FarPtr{Psp, 0x2C});
    std::string bytes;
    for (uint16_t i = 0; i < 64; ++i) bytes.push_back(char(pc.Read8(FarPtr{environment, i})));
    const std::string expected =
        std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0C:\\ZENOFLUX.EXE\0", 52);
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    EXPECT_EQ(HeaderAt(pc, uint16_t(environment - 1)).owner, Psp) << "the program owns its environment";
  });
}

// --- files ------------------------------------------------------------------------

// Calls a file service with the name(s) in the program's memory: DS:DX the
// first, ES:DI the second.
Registers FileCall(Pc& pc, uint16_t ax, const std::string& name, const std::string& other = "",
                   uint16_t cx = 0) {
  const FarPtr first{0x1000, 0}, second{0x1000, 0x100};
  for (size_t i = 0; i <= name.size(); ++i)
    pc.Write8(first + uint16_t(i), i < name.size() ? uint8_t(name[i]) : 0);
  for (size_t i = 0; i <= other.size(); ++i)
    pc.Write8(second + uint16_t(i), i < other.size() ? uint8_t(other[i]) : 0);
  Registers r;
  r.ax = ax;
  r.cx = cx;
  r.ds = first.segment;
  r.dx = first.offset;
  r.es = second.segment;
  r.di = second.offset;
  pc.Intr(0x21, r);
  return r;
}

void WriteText(Pc& pc, uint16_t handle, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) pc.Write8(FarPtr{0x1000, uint16_t(0x200 + i)}, uint8_t(text[i]));
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = uint16_t(text.size());
  r.ds = 0x1000;
  r.dx = 0x200;
  pc.Intr(0x21, r);
  EXPECT_EQ(r.ax, text.size());
}

uint16_t CloseFile(Pc& pc, uint16_t handle) { return Dos(pc, 0x3E00, handle).ax; }

// 3Ch creates a file (or empties the one of that name), 56h renames and 41h
// deletes, in the folder DOS serves; names are DOS's: capitals, eight and
// three characters, longer parts cut short.
TEST(DosFiles, CreateRenameAndDeleteInTheFolder) {
  TempFolder folder;
  MachineConfig config;
  config.directory = folder.path();
  Machine m(config);
  m.pc.Run([&](Pc& pc) {
    Registers r = FileCall(pc, 0x3C00, "new.txt");
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(pc.Read8(FarPtr{Psp, uint16_t(0x18 + r.ax)}), r.ax)
        << "the handle's entry in the job file table";
    WriteText(pc, r.ax, "first");
    CloseFile(pc, r.ax);
    EXPECT_EQ(Text(folder.File("NEW.TXT")), "first");
    r = FileCall(pc, 0x3C00, "NEW.txt");
    WriteText(pc, r.ax, "again");
    CloseFile(pc, r.ax);
    EXPECT_EQ(Text(folder.File("NEW.TXT")), "again") << "emptied and written anew";

    r = FileCall(pc, 0x3C00, "longfilename.text");
    CloseFile(pc, r.ax);
    EXPECT_TRUE(fs::exists(folder.File("LONGFILE.TEX")));

    EXPECT_FALSE(FileCall(pc, 0x5600, "new.txt", "old.txt").carry());
    EXPECT_FALSE(fs::exists(folder.File("NEW.TXT")));
    EXPECT_EQ(Text(folder.File("OLD.TXT")), "again");
    r = FileCall(pc, 0x5600, "old.txt", "longfile.tex");
    EXPECT_EQ(r.ax, 5) << "a name that is taken";
    EXPECT_EQ(FileCall(pc, 0x5600, "none.txt", "other.txt").ax, 2);

    EXPECT_FALSE(FileCall(pc, 0x4100, "OLD.TXT").carry());
    EXPECT_FALSE(fs::exists(folder.File("OLD.TXT")));
    EXPECT_EQ(FileCall(pc, 0x4100, "OLD.TXT").ax, 2) << "gone";

    // A read-only file (attribute bit 0): it opens for reading only, and
    // cannot be emptied or deleted.
    r = FileCall(pc, 0x3C00, "keep.txt", "", 0x0001);
    WriteText(pc, r.ax, "kept");
    CloseFile(pc, r.ax);
    EXPECT_EQ(FileCall(pc, 0x3D01, "keep.txt").ax, 5);
    EXPECT_FALSE(FileCall(pc, 0x3D00, "keep.txt").carry());
    EXPECT_EQ(FileCall(pc, 0x3C00, "keep.txt").ax, 5);
    EXPECT_EQ(FileCall(pc, 0x4100, "keep.txt").ax, 5);
    EXPECT_EQ(Text(folder.File("KEEP.TXT")), "kept");
  });
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KEEP.TXT", "LONGFILE.TEX"}));
}

// Nothing outside the folder: a name with a drive or a path, or a name DOS
// refuses, is not found (3); a device's name is no file there, and the
// program's own file is read-only (access denied, 5), as is a link that leads
// out of the folder.
TEST(DosFiles, NothingOutsideTheFolderAndNotTheProgramsOwnFile) {
  TempFolder outside;
  const std::string folderPath = outside.File("served");
  fs::create_directory(folderPath);
  WriteFile(folderPath + "/zenoflux.exe", std::vector<uint8_t>(16, 0x90));
  WriteFile(outside.File("target.txt"), {'x'});
  fs::create_symlink(outside.File("target.txt"), folderPath + "/LINK.TXT");
  MachineConfig config;
  config.directory = folderPath;
  Machine m(config);
  m.pc.Run([&](Pc& pc) {
    struct Case {
      const char* name;
      uint16_t error;
    };
    const Case cases[] = {{"..\\OUT.TXT", 3},  {"C:\\OUT.TXT", 3}, {"SUB/OUT.TXT", 3},
                          {"../OUT.TXT", 3},   {"A*.TXT", 3},      {"", 3},
                          {"..", 3},           {"NUL", 5},         {"CON.TXT", 5},
                          {"ZENOFLUX.EXE", 5}, {"zenoflux.exe", 5}};
    for (const Case& c : cases) {
      EXPECT_EQ(FileCall(pc, 0x3C00, c.name).ax, c.error) << "create " << c.name;
      EXPECT_EQ(FileCall(pc, 0x4100, c.name).ax, c.error) << "delete " << c.name;
      EXPECT_EQ(FileCall(pc, 0x5600, c.name, "OTHER.TXT").ax, c.error) << "rename " << c.name;
    }
    EXPECT_EQ(FileCall(pc, 0x3D02, "zenoflux.exe").ax, 5) << "opened for writing";
    const Registers read = FileCall(pc, 0x3D00, "zenoflux.exe");
    EXPECT_FALSE(read.carry()) << "opened for reading";
    CloseFile(pc, read.ax);
    EXPECT_FALSE(FileCall(pc, 0x3C00, "NEW.TXT").carry());
    EXPECT_EQ(FileCall(pc, 0x5600, "NEW.TXT", "ZENOFLUX.EXE").ax, 5) << "renamed onto";
    EXPECT_EQ(FileCall(pc, 0x3C00, "LINK.TXT").ax, 5) << "created over the link";
    EXPECT_EQ(FileCall(pc, 0x3D01, "LINK.TXT").ax, 5) << "written through the link";
    EXPECT_FALSE(FileCall(pc, 0x4100, "LINK.TXT").carry()) << "the link itself is deleted";
  });
  EXPECT_EQ(ReadFile(outside.File("target.txt")), std::vector<uint8_t>{'x'})
      << "what the link led to is untouched";
  EXPECT_FALSE(fs::exists(outside.File("OUT.TXT")));
  EXPECT_FALSE(fs::exists(folderPath + "/LINK.TXT"));
  EXPECT_EQ(ReadFile(folderPath + "/zenoflux.exe"), std::vector<uint8_t>(16, 0x90));
}

// --- a folder of served files -------------------------------------------------------
//
// DOS's current directory as a folder on read-only media that holds one
// served file: its name is found without regard to case, it opens for
// reading, and nothing can be written, made, deleted or renamed there.

namespace served {

constexpr uint16_t NameSegment = 0x2000;
constexpr uint16_t BufferSegment = 0x3000;

// A DOS call with a name at NameSegment:0000 (and the same at ES:DI for a
// renaming): the registers it returns.
Registers Call(Runtime& rt, Registers r, const std::string& name) {
  for (size_t i = 0; i <= name.size(); ++i)
    rt.pc.Write8(FarPtr{NameSegment, uint16_t(i)}, i < name.size() ? uint8_t(name[i]) : 0);
  r.ds = r.es = NameSegment;
  r.dx = r.di = 0;
  rt.pc.Intr(0x21, r);
  return r;
}

Registers Open(Runtime& rt, const std::string& name, uint8_t access) {
  Registers r;
  r.ax = uint16_t(0x3D00 | access);
  return Call(rt, r, name);
}

}  // namespace served

TEST(DosServedFolder, ItsFileOpensForReadingAndNothingCanBeChanged) {
  TempFolder folder;
  WriteFile(folder.File("host-name"), {'Z', 'E', 'N', 'O'});
  WriteFile(folder.File("other.txt"), {'x'});
  MachineConfig config;
  config.directory = folder.path();  // not served: the served files are
  config.servedFiles = {ServedFile{"ZENOFLUX.EXE", folder.File("host-name")}};
  Machine m(config);
  m.RunProgram(
      [](Runtime& rt) {
        struct OpenCase {
          const char* name;
          uint8_t access;
          uint16_t error;  // 0 when it opens
        };
        const OpenCase opens[] = {
            {"ZENOFLUX.EXE", 0, 0},
            {"zenoflux.exe", 0, 0},
            {"Zenoflux.Exe", 1, dos_error::AccessDenied},
            {"ZENOFLUX.EXE", 2, dos_error::AccessDenied},
            {"host-name", 0, dos_error::FileNotFound},
            {"other.txt", 0, dos_error::FileNotFound},  // the host folder is not served
        };
        for (const OpenCase& c : opens) {
          const Registers r = served::Open(rt, c.name, c.access);
          EXPECT_EQ(r.carry(), c.error != 0) << c.name << " access " << int(c.access);
          if (c.error != 0) {
            EXPECT_EQ(r.ax, c.error) << c.name;
          }
        }

        // The file reads as the host file and takes no write.
        const uint16_t handle = served::Open(rt, "zenoflux.exe", 0).ax;
        Registers read;
        read.ax = 0x3F00;
        read.bx = handle;
        read.cx = 16;
        read.ds = served::BufferSegment;
        read.dx = 0;
        rt.pc.Intr(0x21, read);
        ASSERT_FALSE(read.carry());
        EXPECT_EQ(read.ax, 4);
        EXPECT_EQ(rt.pc.Read8(FarPtr{served::BufferSegment, 0}), 'Z');
        EXPECT_EQ(rt.pc.Read8(FarPtr{served::BufferSegment, 3}), 'O');
        Registers write = read;
        write.ax = 0x4000;
        write.cx = 2;
        write.flags = 0;
        rt.pc.Intr(0x21, write);
        EXPECT_TRUE(write.carry());
        EXPECT_EQ(write.ax, dos_error::AccessDenied);

        // Create, delete and rename.
        struct ChangeCase {
          uint16_t function;
          const char* name;
          uint16_t error;
        };
        const ChangeCase changes[] = {
            {0x3C00, "NEW.TXT", dos_error::AccessDenied},       // create
            {0x3C00, "ZENOFLUX.EXE", dos_error::AccessDenied},  // create over it
            {0x4100, "ZENOFLUX.EXE", dos_error::AccessDenied},  // delete
            {0x4100, "NEW.TXT", dos_error::FileNotFound},
            {0x5600, "ZENOFLUX.EXE", dos_error::AccessDenied},  // rename (to itself)
        };
        for (const ChangeCase& c : changes) {
          Registers r;
          r.ax = c.function;
          r = served::Call(rt, r, c.name);
          EXPECT_TRUE(r.carry()) << std::hex << c.function << " " << c.name;
          EXPECT_EQ(r.ax, c.error) << std::hex << c.function << " " << c.name;
        }
      },
      false);
  EXPECT_EQ(ReadFile(folder.File("host-name")), (std::vector<uint8_t>{'Z', 'E', 'N', 'O'}));
  EXPECT_FALSE(std::filesystem::exists(folder.File("NEW.TXT")));
}

// A served folder whose file holds the show: the show plays as from a folder
// that holds it under its own name.
TEST(DosServedFolder, TheShowPlaysFromAServedFileWhateverItsHostName) {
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
