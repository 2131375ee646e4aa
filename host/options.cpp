#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>

#include "player/controls.h"
#include "player/scene_table.h"

namespace zenoflux {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A value as a message quotes it: between single quotes, on one line.
std::string Quote(const std::string& text) { return "'" + Printable(text) + "'"; }

bool ParseUnsigned(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}

// Set-1 scan codes of the plain keys.
const std::map<std::string, uint8_t>& ScanCodes() {
  static const std::map<std::string, uint8_t> codes = [] {
    std::map<std::string, uint8_t> m{
        {"esc", 0x01},        {"escape", 0x01}, {"enter", 0x1C},     {"return", 0x1C},
        {"space", 0x39},      {"tab", 0x0F},    {"backspace", 0x0E}, {"ctrl", 0x1D},
        {"alt", 0x38},        {"shift", 0x2A},  {"capslock", 0x3A},  {"numlock", 0x45},
        {"scrolllock", 0x46}, {"pause", 0x45},  {"del", 0x53},       {"delete", 0x53}};
    const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const uint8_t firsts[] = {0x02, 0x10, 0x1E, 0x2C};
    for (int r = 0; r < 4; ++r) {
      for (int i = 0; rows[r][i]; ++i) m[std::string(1, rows[r][i])] = static_cast<uint8_t>(firsts[r] + i);
    }
    for (int f = 1; f <= 10; ++f) m["f" + std::to_string(f)] = static_cast<uint8_t>(0x3A + f);
    m["f11"] = 0x57;
    m["f12"] = 0x58;
    return m;
  }();
  return codes;
}

// "WxH" with both parts whole numbers.
bool ParseSize(const std::string& text, Size& size) {
  const size_t x = Lower(text).find('x');
  if (x == std::string::npos) return false;
  uint64_t w = 0, h = 0;
  if (!ParseUnsigned(text.substr(0, x), w) || !ParseUnsigned(text.substr(x + 1), h)) return false;
  if (w > uint64_t(LargestVideoSide) || h > uint64_t(LargestVideoSide)) return false;
  size = Size{int(w), int(h)};
  return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

// The options that take a value, but --keys.
bool TakesOneValue(const std::string& option) {
  static const std::set<std::string> options = {
      "--window", "--size",  "--record", "--frames",  "--screenshot", "--from",  "--scene",
      "--to",     "--trace", "--memory", "--adapter", "--dos-folder", "--clock", "--look"};
  return options.count(option) != 0;
}

// The checks that concern several options together.
bool CheckCombination(const Options& o, bool sizeGiven, std::string& error) {
  if (o.recordPath && !EndsWith(*o.recordPath, ".mp4") && !EndsWith(*o.recordPath, ".mkv")) {
    error = "--record writes .mp4 or .mkv files, chosen by the file's ending; " + Quote(*o.recordPath) +
            " is neither";
    return false;
  }
  const bool drawnPngs = (o.framesDir || o.screenshotFrame) && o.FileLook().name != LookName::Sharp;
  if (sizeGiven && !o.recordPath && !drawnPngs) {
    error =
        "--size sets the picture size of a video, or of PNG frames drawn with --look crt or auto, so it "
        "needs "
        "--record FILE, or --frames or --screenshot with such a --look";
    return false;
  }
  if (o.terminal && o.look && o.look->name == LookName::Crt) {
    error = "--terminal shows the sharp picture only; --look crt needs a window, a video or PNG frames";
    return false;
  }
  const Size s = o.recordSize;
  if (s.width < 64 || s.height < 48 || s.width % 2 != 0 || s.height % 2 != 0) {
    error = "--size takes an even width of at least 64 and an even height of at least 48, such as 1280x960";
    return false;
  }
  if (((s.width + 15) / 16) * ((s.height + 15) / 16) > LargestVideoMacroblocks) {
    error = "--size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
            " is more than an H.264 video holds: at most " + std::to_string(LargestVideoMacroblocks) +
            " blocks of 16x16 pixels, such as 8192x4352";
    return false;
  }
  if (o.windowSize && (o.windowSize->width < 64 || o.windowSize->height < 48)) {
    error = "--window takes a size of at least 64x48, such as 960x720";
    return false;
  }
  if (o.terminal && (o.Unpaced() || o.windowSize)) {
    error =
        "--terminal plays the show live; it cannot be combined with --headless, --window, --record, --frames "
        "or --screenshot";
    return false;
  }
  if (o.windowSize && o.Unpaced()) {
    error =
        "--window sets the size of the window, which --headless, --record, --frames and --screenshot do not "
        "open";
    return false;
  }
  if (o.toFrame && *o.toFrame < o.fromFrame) {
    const std::string start = o.scene ? "the first frame of --scene " + std::to_string(*o.scene) + " (" +
                                            std::to_string(o.fromFrame) + ")"
                                      : "--from " + std::to_string(o.fromFrame);
    error = "--to " + std::to_string(*o.toFrame) + " comes before " + start;
    return false;
  }
  if (o.screenshotFrame &&
      (*o.screenshotFrame < o.fromFrame || (o.toFrame && *o.screenshotFrame > *o.toFrame))) {
    error = "--screenshot " + std::to_string(*o.screenshotFrame) +
            " lies outside the frames --from and --to select";
    return false;
  }
  return true;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string p;
  p.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static constexpr char Hex[] = "0123456789ABCDEF";
      p += "\\x";
      p += Hex[u >> 4];
      p += Hex[u & 15];
    } else {
      p += c;
    }
  }
  return p;
}

bool KeyCodes(const std::string& name, std::vector<uint8_t>& make, std::vector<uint8_t>& brk) {
  make.clear();
  brk.clear();
  const std::string key = Lower(name);
  if (key == "ctrl+break") {
    make = {0x1D, 0xE0, 0x46};
    brk = {0xE0, 0xC6, 0x9D};
    return true;
  }
  // Modifiers joined with '+', then one key: pressed in order, released in reverse.
  std::vector<uint8_t> codes;
  size_t start = 0;
  while (true) {
    const size_t plus = key.find('+', start);
    const std::string part = key.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    const auto it = ScanCodes().find(part);
    if (it == ScanCodes().end()) return false;
    codes.push_back(it->second);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  make = codes;
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) brk.push_back(static_cast<uint8_t>(*it | 0x80));
  return true;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  bool sizeGiven = false;
  bool startGiven = false;  // --from or --scene
  // Each option that takes a value is given once: a second value would
  // replace the first without a word (and the file the first names would
  // never be made). --keys alone may come again, its lists adding up.
  std::set<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (TakesOneValue(a) && !given.insert(a).second) {
      error = a + " is given twice";
      return std::nullopt;
    }
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return std::nullopt;
      }
      return args[++i];
    };
    // A frame number, 1 or more.
    auto frameNumber = [&](uint64_t& number) {
      const auto v = value("a frame number");
      if (!v) return false;
      if (!ParseUnsigned(*v, number) || number == 0) {
        error = a + " takes a frame number from 1 on, not " + Quote(*v);
        return false;
      }
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--terminal") {
      o.terminal = true;
    } else if (a == "--window" || a == "--size") {
      auto v = value("a size WxH");
      if (!v) return std::nullopt;
      Size size;
      if (!ParseSize(*v, size)) {
        error = a + " takes a size WxH such as 1280x960, not " + Quote(*v);
        return std::nullopt;
      }
      if (a == "--size") {
        o.recordSize = size;
        sizeGiven = true;
      } else {
        o.windowSize = size;
      }
    } else if (a == "--look") {
      auto v = value("sharp, crt or auto");
      if (!v) return std::nullopt;
      Look look;
      if (!ParseLook(*v, look)) {
        error = "--look takes sharp, crt or auto, each with +curve or +vignette if wanted, not " + Quote(*v);
        return std::nullopt;
      }
      o.look = look;
    } else if (a == "--record") {
      auto v = value("a file name ending in .mp4 or .mkv");
      if (!v) return std::nullopt;
      o.recordPath = *v;
    } else if (a == "--frames") {
      auto v = value("a folder");
      if (!v) return std::nullopt;
      o.framesDir = *v;
    } else if (a == "--screenshot") {
      uint64_t k = 0;
      if (!frameNumber(k)) return std::nullopt;
      auto v = value("a frame number and a file name");
      if (!v) return std::nullopt;
      if (!EndsWith(*v, ".png")) {
        error = "--screenshot writes a PNG file, whose name ends in .png; " + Quote(*v) + " does not";
        return std::nullopt;
      }
      o.screenshotFrame = k;
      o.screenshotPath = *v;
    } else if (a == "--from" || a == "--scene") {
      if (startGiven) {
        error = "--from and --scene both say where the run starts; give one";
        return std::nullopt;
      }
      startGiven = true;
      if (a == "--from") {
        if (!frameNumber(o.fromFrame)) return std::nullopt;
      } else {
        const auto v = value("a scene number from 1 to 12");
        if (!v) return std::nullopt;
        uint64_t n = 0;
        if (!ParseUnsigned(*v, n) || n < 1 || n > SceneTable.size()) {
          error = "--scene takes a scene number from 1 to 12, not " + Quote(*v);
          return std::nullopt;
        }
        o.scene = int(n);
        o.fromFrame = SceneTable[size_t(n - 1)].firstFrame;
      }
    } else if (a == "--to") {
      uint64_t k = 0;
      if (!frameNumber(k)) return std::nullopt;
      o.toFrame = k;
    } else if (a == "--trace") {
      auto v = value("a file name");
      if (!v) return std::nullopt;
      o.tracePath = *v;
    } else if (a == "--stats") {
      auto v = value("a file name");
      if (!v) return std::nullopt;
      o.statsPath = *v;
    } else if (a == "--memory") {
      auto v = value("a number of bytes");
      if (!v) return std::nullopt;
      std::string digits = *v;
      uint64_t scale = 1;
      if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) {
        scale = 1024;
        digits.pop_back();
      }
      // The range is checked before the suffix multiplies, which cannot then wrap.
      constexpr uint64_t Largest = 640 * 1024;
      uint64_t n = 0;
      if (!ParseUnsigned(digits, n) || n > Largest / scale) {
        error = "--memory takes a number of bytes up to 640K, such as 192000 or 300K, not " + Quote(*v);
        return std::nullopt;
      }
      o.memory = static_cast<uint32_t>(n * scale);
    } else if (a == "--dos-folder") {
      auto v = value("a folder");
      if (!v) return std::nullopt;
      o.dosFolder = *v;
    } else if (a == "--adapter") {
      auto v = value("vga or ega");
      if (!v) return std::nullopt;
      const std::string kind = Lower(*v);
      if (kind == "vga") {
        o.adapter = AdapterKind::Vga;
      } else if (kind == "ega") {
        o.adapter = AdapterKind::Ega;
      } else {
        error = "--adapter takes vga or ega, not " + Quote(*v);
        return std::nullopt;
      }
    } else if (a == "--clock") {
      auto v = value("a time HH:MM:SS.hh");
      if (!v) return std::nullopt;
      const std::string& t = *v;
      uint64_t h = 0, m = 0, s = 0, c = 0;
      const bool shaped = t.size() == 11 && t[2] == ':' && t[5] == ':' && t[8] == '.';
      if (!shaped || !ParseUnsigned(t.substr(0, 2), h) || !ParseUnsigned(t.substr(3, 2), m) ||
          !ParseUnsigned(t.substr(6, 2), s) || !ParseUnsigned(t.substr(9, 2), c) || h > 23 || m > 59 ||
          s > 59) {
        error = "--clock takes a time of day HH:MM:SS.hh, such as 21:30:00.00, not " + Quote(t);
        return std::nullopt;
      }
      o.clockHundredths = static_cast<uint32_t>(((h * 60 + m) * 60 + s) * 100 + c);
    } else if (a == "--keys") {
      auto v = value("a list FRAME:KEY,...");
      if (!v) return std::nullopt;
      size_t start = 0;
      const std::string& list = *v;
      while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = item.find(':');
        KeyPress k;
        if (colon == std::string::npos || !ParseUnsigned(item.substr(0, colon), k.frame) || k.frame == 0 ||
            !KeyCodes(item.substr(colon + 1), k.make, k.brk)) {
          error =
              "--keys takes FRAME:KEY items such as 100:Esc,250:Ctrl+Break; " + Quote(item) + " is not one";
          return std::nullopt;
        }
        k.name = item.substr(colon + 1);
        o.keys.push_back(k);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      error = "unknown option " + Quote(a) + " (see --help)";
      return std::nullopt;
    }
  }
  if (!CheckCombination(o, sizeGiven, error)) return std::nullopt;
  return o;
}

std::string UsageText() {
  return std::string(
             "Usage: zenoflux.exe [options]\n"
             "Plays the show on an emulated VGA PC. The emulated DOS serves the folder that\n"
             "holds this program as its current directory, where the show reads its data\n"
             "from zenoflux.exe. The options set up the emulated PC and its outputs; the\n"
             "files they name are taken from the current directory of this shell.\n"
             "\n"
             "With no options it plays the show in a window, in real time. These keys\n"
             "control the player, in the window and in the terminal; every other key goes\n"
             "to the emulated keyboard:\n") +
         NativeKeysText() +
         "While paused and just after a seek, the scene, the frame and the time in the\n"
         "show are shown over the picture (never in a video, a PNG or a trace).\n"
         "\n"
         "Watching:\n"
         "  --terminal             play in this terminal (24-bit colour, half blocks), also\n"
         "                         chosen when no display can be opened\n"
         "  --window WxH           open the window at this size (default: fitted to the screen)\n"
         "  --look LOOK            sharp (square pixels), crt (as a VGA monitor showed it:\n"
         "                         scan lines, the beam's glow, and at 4K a shadow mask) or\n"
         "                         auto (crt where the output has at least 2.5 pixels per\n"
         "                         scan line, so 13h from 1000 lines of picture and 12h from\n"
         "                         1200; else sharp); +curve and +vignette add a curved glass\n"
         "                         and darker corners. Videos and PNG frames take it (default:\n"
         "                         sharp); the window and the page take auto, and key L steps\n"
         "                         through the three; the terminal is sharp only\n"
         "\n"
         "Recording (no window, faster than real time):\n"
         "  --record FILE          write a video: FILE.mp4 (H.264) or FILE.mkv\n"
         "  --size WxH             the video's picture size (default 1280x960; even numbers),\n"
         "                         and that of PNG frames with --look crt or auto\n"
         "  --frames DIR           write each frame K as DIR/frame-KKKKK.png (native size,\n"
         "                         with its pixel aspect; at --size with --look crt or auto)\n"
         "  --screenshot K FILE    write frame K as the PNG FILE\n"
         "  --headless             no window and no pacing: run as fast as possible\n"
         "  --trace FILE           write one line per frame: number, mode, XXH3-64 of its\n"
         "                         RGB24 picture\n"
         "  --stats FILE           write one CSV line per frame: what the program wrote to\n"
         "                         the adapter (bytes of display memory, colours changed,\n"
         "                         port writes, status reads) and where it is in the show\n"
         "\n"
         "With every output:\n"
         "  --from K               run frames 1 to K-1 at full speed unseen; show or store\n"
         "                         from frame K on\n"
         "  --scene N              the same from the first frame of scene N (1 to 12)\n"
         "  --to K                 end the run after frame K (exit code 0)\n"
         "\n"
         "The emulated PC:\n"
         "  --memory BYTES         largest free memory block DOS leaves (K suffix allowed; default 516K)\n"
         "  --adapter vga|ega      the display adapter (default vga)\n"
         "  --dos-folder DIR       the folder DOS serves as its current directory (default:\n"
         "                         the folder that holds this program)\n"
         "  --clock HH:MM:SS.hh    time of day at power-on (default: the host's local time)\n"
         "  --keys FRAME:KEY,...   press keys at the start of the given frames\n"
         "                         (Esc, Enter, Space, Tab, A-Z, 0-9, F1-F12, Ctrl+Break, Ctrl+Alt+Del)\n"
         "  --help                 this text\n";
}

}  // namespace zenoflux
