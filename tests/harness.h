// Test fixtures: a fresh machine per test, programs run on it, and the frames
// it shows kept for inspection.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "machine/runtime.h"

namespace zenoflux::testing {

// One frame as the display showed it.
struct ShownFrame {
  uint64_t number = 0;
  uint8_t mode = 0;
  int width = 0, height = 0;
  uint16_t startAddress = 0;
  uint64_t beganAt = 0;
  uint64_t period = 0;
  std::array<Rgb6Entry, 256> palette{};
  std::vector<uint8_t> pixels;  // colour-table indices, empty unless kept

  Rgb6Entry Colour(int x, int y) const { return palette[pixels[size_t(y) * width + x]]; }
  uint8_t Index(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});

  Pc pc;
  std::vector<ShownFrame> frames;
  std::string console;
  // Which frames keep their pixels (all by default; the palette is always kept).
  std::function<bool(uint64_t frame)> keepPixels = [](uint64_t) { return true; };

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

// The built zenoflux.exe and the source tree.
std::string BuiltProgram();
std::string SourceDir();

// Writes `bytes` to a file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// Writes a frame as a PNG (for a person to look at when a test fails).
void SavePng(const ShownFrame& frame, const std::string& path);

}  // namespace zenoflux::testing
