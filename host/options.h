// The command line of zenoflux.exe. Options belong to the emulated PC and its
// outputs; the show itself takes none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace zenoflux {

struct KeyPress {
  uint64_t frame;
  std::string name;
  std::vector<uint8_t> make, brk;
};

struct Options {
  bool help = false;
  bool headless = false;
  std::optional<std::string> tracePath;
  std::optional<uint32_t> memory;
  AdapterKind adapter = AdapterKind::Vga;
  std::optional<uint32_t> clockHundredths;
  std::vector<KeyPress> keys;
};

// Parses the arguments after the program name. On a bad option or value,
// returns nothing and sets `error` to a one-line message.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The make and break codes of a key name such as Esc, Enter, A, F5,
// Ctrl+Break or Ctrl+Alt+Del; false for a name it does not know.
bool KeyCodes(const std::string& name, std::vector<uint8_t>& make, std::vector<uint8_t>& brk);

const char* UsageText();

}  // namespace zenoflux
