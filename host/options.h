// The command line of zenoflux.exe. Options belong to the emulated PC and its
// outputs; the show itself takes none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "player/crt_look.h"

namespace zenoflux {

struct KeyPress {
  uint64_t frame;
  std::string name;
  std::vector<uint8_t> make, brk;
};

// Width and height of a picture on the host, in pixels.
struct Size {
  int width = 0;
  int height = 0;
};

struct Options {
  bool help = false;
  bool headless = false;
  // Plays in the terminal instead of a window.
  bool terminal = false;
  // The initial size of the window; none lets the window pick one for the screen.
  std::optional<Size> windowSize;
  // A video file of the show (.mp4 or .mkv), and the picture size it has
  // (also that of PNG frames drawn with a look other than sharp).
  std::optional<std::string> recordPath;
  Size recordSize{1280, 960};
  // The look asked for with --look. Without it the window and the page take
  // auto, and files keep the sharp picture (PNG frames at the frame's own
  // size). The terminal is sharp only.
  std::optional<Look> look;
  Look WatchedLook() const { return look.value_or(Look{LookName::Auto}); }
  Look FileLook() const { return look.value_or(Look{LookName::Sharp}); }
  // A folder that receives every frame as a PNG.
  std::optional<std::string> framesDir;
  // One frame written as a PNG.
  std::optional<uint64_t> screenshotFrame;
  std::string screenshotPath;
  // The frames that are shown or stored: from `fromFrame` to `toFrame`.
  uint64_t fromFrame = 1;
  std::optional<uint64_t> toFrame;
  // The scene (1 to 12) --scene started the run at, which set fromFrame.
  std::optional<int> scene;
  std::optional<std::string> tracePath;
  // A CSV file of every frame's figures (player/study.h).
  std::optional<std::string> statsPath;
  std::optional<uint32_t> memory;
  // The host folder that the emulated DOS serves as its current directory;
  // none serves the folder that holds the program.
  std::optional<std::string> dosFolder;
  AdapterKind adapter = AdapterKind::Vga;
  std::optional<uint32_t> clockHundredths;
  std::vector<KeyPress> keys;

  // True when the run shows nothing live: no window, no terminal, no pacing.
  bool Unpaced() const { return headless || recordPath || framesDir || screenshotFrame; }
};

// Parses the arguments after the program name. On a bad option or value,
// returns nothing and sets `error` to a one-line message.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The make and break codes of a key name such as Esc, Enter, A, F5,
// Ctrl+Break or Ctrl+Alt+Del; false for a name it does not know.
bool KeyCodes(const std::string& name, std::vector<uint8_t>& make, std::vector<uint8_t>& brk);

// The text of --help.
std::string UsageText();

// Text as a message shows it, on one line: control characters written as
// \xHH, as in the values and paths a message quotes.
std::string Printable(const std::string& text);

// The largest picture of a video: H.264's highest level holds 139264
// macroblocks of 16x16 pixels (8192x4352, or 16384x2176); and no size on the
// command line, of a video or a window, has a side over 16384 pixels.
inline constexpr int LargestVideoMacroblocks = 139264;
inline constexpr int LargestVideoSide = 16384;

}  // namespace zenoflux
