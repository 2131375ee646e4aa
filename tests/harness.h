// Test fixtures: a fresh machine per test, programs run on it, and the frames
// it shows kept for inspection.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "runtime/runtime.h"

namespace zenoflux::testing {

// One frame as the display showed it.
struct ShownFrame {
  uint64_t number = 0;
  uint8_t mode = 0;
  int width = 0, height = 0;
  uint16_t startAddress = 0;
  uint64_t pictureVersion = 0;  // changes whenever what the picture is made of does
  uint64_t beganAt = 0;
  uint64_t period = 0;
  std::array<Rgb6Entry, 256> palette{};
  std::vector<uint8_t> pixels;  // colour-table indices, empty unless kept

  Rgb6Entry Colour(int x, int y) const { return palette[pixels[size_t(y) * width + x]]; }
  uint8_t Index(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The PC a test program runs on, which its run-time reaches as the program's
// CPU.
inline Pc& PcOf(Runtime& rt) { return static_cast<Pc&>(rt.pc); }

// Thrown from the frame callback when a run shows more frames than its limit.
struct FrameLimitReached {};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});

  Pc pc;
  std::vector<ShownFrame> frames;
  std::string console;
  // Which frames keep their pixels (all by default; the palette is always kept).
  std::function<bool(uint64_t frame)> keepPixels = [](uint64_t) { return true; };
  // A run that shows more frames than this ends with FrameLimitReached (0: no limit), so that a
  // program that never gets out of a wait fails its test rather than hanging it.
  uint64_t frameLimit = 0;

  // Runs the whole show program.
  int RunShow();
  // Runs `body` as a program on the machine with its run-time; when `mode13`
  // is set the display is switched to mode 13h first, as the show's start-up
  // leaves it. Returns the exit code.
  int RunProgram(const std::function<void(Runtime&)>& body, bool mode13 = true);
};

// A folder of its own for one test, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A folder of its own holding zenoflux.exe laid out as the show in this test
// program reads it: the built program's data block behind an image of
// DataOffset() bytes (the test program's DataOffset record is not patched).
class ShowFolder : public TempFolder {
 public:
  ShowFolder();
};

// A stand-in for a linked program, for the packer: its DataOffset record is
// all the packer needs of it.
std::vector<uint8_t> StandInProgram();
// The offset the DataOffset record of a program file holds: where it lies,
// and whether it occurs once only.
struct DataOffsetField {
  size_t at = 0;  // the record's offset in the file; the file's size if it has none
  bool once = false;
  int32_t value = 0;
};
DataOffsetField FindDataOffsetField(const std::vector<uint8_t>& file);

// The built zenoflux.exe and the source tree.
std::string BuiltProgram();
std::string SourceDir();
// The folder holding zenoflux.exe (and the other built programs).
std::string BuildDir();

// What a shell command did: its exit code (-1 if it did not exit) and what it
// wrote to standard output and error.
struct ShellResult {
  int code;
  std::string out, err;
};

// Runs a command through the shell in `folder`, reading from /dev/null.
ShellResult Shell(const std::string& folder, const std::string& command);

// A process of the test's own, ended (by its id) when the object goes.
class Child {
 public:
  // Starts `args` in `folder` with `env` added to the environment, standard
  // output and error to the file `out`, and `extraFd` (if any) as its fd 3.
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
        const std::string& folder = "/", int extraFd = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits up to `limit` for the process to end; its wait status (also
  // after it was reaped), or -1.
  int Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;  // once exited
};

// Whether the external tool `tool` is on the PATH.
bool Have(const std::string& tool);

// A virtual X display of the test's own (Xvfb), `screen` as Xvfb takes it
// ("1024x768x24"). Its number comes from the test process's id, so that
// tests running side by side never reach for the same one: Xvfb's own search
// for a free number races when servers start together, and a server that
// loses the race can take another's socket with it as it goes. A number that
// is taken makes the next one tried. The name is empty when no server could
// be started.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const TempFolder& folder, const std::string& screen = "1024x768x24");
  // The server is asked to end, so that it takes its socket and lock file
  // away with it (a server killed outright leaves them for the next one).
  ~VirtualDisplay() { Stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return display_; }

 private:
  void Stop();
  std::unique_ptr<Child> server_;
  std::string display_;
};

// What the packer did: its exit code, its error text and whether it wrote
// the program.
struct PackRun {
  int code;
  std::string err;
  bool built;
};

// Runs the packer on the chunk files in the folder `data`, appending them to
// `program` and writing `out`; every chunk that has no file in `data` is
// given to the packer explicitly, as the file of data/ in the source tree.
PackRun RunPacker(const std::string& program, const std::string& data, const std::string& out);
// The same with the chunk files of `data` alone.
PackRun RunPackerAlone(const std::string& program, const std::string& data, const std::string& out);
// The file of chunk `n` in `folder` (chunkNN-*.bin), or empty.
std::string ChunkFile(const std::string& folder, int n);

// Success when the packer did what a case of chunks asks: with no `message`
// it exits 0 and writes the program; with one it exits with an error, writes
// nothing and its error text holds `message`.
::testing::AssertionResult PackedAsExpected(const PackRun& r, const std::string& message);

// Writes `bytes` to a file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
// The same as text (empty when the file cannot be read).
std::string Text(const std::string& path);
// Its lines, without their ends.
std::vector<std::string> FileLines(const std::string& path);

// What a shell command writes to its standard output; its exit status in
// `code`, when asked for (-1 when it did not exit).
std::string Output(const std::string& command, int* code = nullptr);
// Waits up to `limit` for `done`, asking every 20 ms; whether it came.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Writes a frame as a PNG (for a person to look at when a test fails).
void SavePng(const ShownFrame& frame, const std::string& path);

// A PNG file as read back: its header and pHYs values as the file has them,
// and its picture as 8-bit RGB (any other kind of picture converted).
struct Png {
  bool read = false;  // false when the file is missing or not a PNG
  int width = 0, height = 0, colourType = -1, bitDepth = 0;
  uint32_t xPerUnit = 0, yPerUnit = 0;
  int unit = -1;
  std::vector<uint8_t> rgb;
};

Png ReadPng(const std::string& path);

// Frames `from` to `to` of the show as RGB24, computed on a machine of the
// test's own that starts at 21:30:00.00 in the build folder.
std::vector<std::vector<uint8_t>> ShowFrames(uint64_t from, uint64_t to);

// An RGB24 picture and its size.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
// The same frames with their sizes.
std::vector<RgbPicture> ShowPictures(uint64_t from, uint64_t to);
// Frame K alone (empty when the show has none).
RgbPicture ShowPicture(uint64_t k);

}  // namespace zenoflux::testing
