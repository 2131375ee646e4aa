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

// What --record writes, by the file's ending: a video (.mp4, .mkv) or an
// animated picture to share (.gif, .webp, .png as APNG).
enum class RecordKind { Video, Gif, Webp, Apng };

// How a video is encoded: H.264 small enough for the web, H.264 of high
// quality (the default), or every picture exactly as made.
enum class Quality { Web, High, Lossless };

// The picture size of a clip unless --size says otherwise.
inline constexpr Size ClipSize{640, 480};

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  // Plays in the terminal instead of a window.
  bool terminal = false;
  // The initial size of the window; none lets the window pick one for the screen.
  std::optional<Size> windowSize;
  // A video or a clip of the show, chosen by the file's ending, and the
  // picture size it has (1280x960 for a video and 640x480 for a clip unless
  // --size says otherwise; also that of PNG frames drawn with a look other
  // than sharp).
  std::optional<std::string> recordPath;
  RecordKind recordKind = RecordKind::Video;
  Quality quality = Quality::High;
  Size recordSize{1280, 960};
  // --size was given: screenshots and PNG frames are then written at that
  // size in the 4:3 shape, not at the frame's own size.
  bool sizeGiven = false;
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

// The program's version, as --version says it.
const char* VersionText();

// A frame of the show by its number ("2436") or by a time in the show
// ("1:15.5", "75s", "0:01:15.5"): the frame on the screen at that moment. A
// time at or after the end of the show gives the frame after the last;
// nothing for text that is neither.
std::optional<uint64_t> ParseFrameOrTime(const std::string& text);

// The text of --help, with `program` as the name it was started by.
std::string UsageText(const std::string& program = "zenoflux");

// Text as a message shows it, on one line: control characters written as
// \xHH, as in the values and paths a message quotes.
std::string Printable(const std::string& text);

// The largest picture of a video: H.264's highest level holds 139264
// macroblocks of 16x16 pixels (8192x4352, or 16384x2176); and no size on the
// command line, of a video or a window, has a side over 16384 pixels.
inline constexpr int LargestVideoMacroblocks = 139264;
inline constexpr int LargestVideoSide = 16384;

}  // namespace zenoflux
