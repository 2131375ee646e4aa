/*
 * Turns the command line into an Options value or one error message, and builds the help text.
 * ParseOptions walks the arguments once from left to right, converts each value with the small
 * parsers and stops at the first mistake by setting the error and returning nothing. Rules that
 * join several options wait until the walk is over, when CheckCombination tests them, so the order
 * of the arguments does not matter to them. Given carries the user's own spelling from the walk to
 * those checks, for the messages. Frame numbers and times share one parser, and times beyond the
 * show become the frame after the last, which the later checks refuse.
 */
#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>

#include "player/controls.h"
#include "player/overlay_text.h"
#include "player/scene_table.h"

namespace zenoflux {

namespace {

// Works on a copy, so callers still have the user's spelling for messages, and keeps the length,
// so an index into the result fits the original. The lambda takes an unsigned char because tolower
// is undefined for a negative value other than EOF, which a plain char of 0x80 or above may be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A value as a message quotes it: between single quotes, on one line, with
// control characters written as \xHH.
std::string Quote(const std::string& text) {
  std::string q = "'";
  for (const char c : text) {
    // Where char is signed, a byte of 0x80 or above would be negative and fall under 0x20. Read as
    // unsigned it is copied as it is, so UTF-8 file names stay readable.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static constexpr char Hex[] = "0123456789ABCDEF";
      // A line feed, 0x0A, gives the digits at 0 and 10 of the table and so becomes \x0A.
      // Backslashes and quotes in the text are not escaped.
      q += "\\x";
      q += Hex[u >> 4];
      q += Hex[u & 15];
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Accepts digits alone: no sign, no space, no empty text, and nothing after the number. A number
// over 64 bits is refused by ec. After a false result value must not be used, since 12x has
// already stored 12 by the time the leftover x is noticed.
bool ParseUnsigned(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}

// Set-1 scan codes of the plain keys.
const std::map<std::string, uint8_t>& ScanCodes() {
  // Built at the first call and shared from then on. The names are in lower case, so a caller has
  // to lower what it looks up. The codes all lie below 0x80, which leaves the top bit free for
  // KeyCodes to mark a release.
  static const std::map<std::string, uint8_t> codes = [] {
    std::map<std::string, uint8_t> m{
        {"esc", 0x01},        {"escape", 0x01}, {"enter", 0x1C},     {"return", 0x1C},
        {"space", 0x39},      {"tab", 0x0F},    {"backspace", 0x0E}, {"ctrl", 0x1D},
        {"alt", 0x38},        {"shift", 0x2A},  {"capslock", 0x3A},  {"numlock", 0x45},
        {"scrolllock", 0x46}, {"pause", 0x45},  {"del", 0x53},       {"delete", 0x53}};
    // Scan codes run on from left to right within a row of the keyboard, so a row needs only its
    // first code: 1 is 0x02 and 0, the tenth, 0x0B; q is 0x10 and p 0x19. The two arrays must keep
    // the same order.
    const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const uint8_t firsts[] = {0x02, 0x10, 0x1E, 0x2C};
    for (int r = 0; r < 4; ++r) {
      for (int i = 0; rows[r][i]; ++i) m[std::string(1, rows[r][i])] = static_cast<uint8_t>(firsts[r] + i);
    }
    // F1 is 0x3A + 1 = 0x3B and F10 is 0x44. F11 and F12 do not continue this run and are set by
    // hand below.
    for (int f = 1; f <= 10; ++f) m["f" + std::to_string(f)] = static_cast<uint8_t>(0x3A + f);
    m["f11"] = 0x57;
    m["f12"] = 0x58;
    return m;
  }();
  return codes;
}

// "WxH" with both parts whole numbers; `what` is the option. On a value of
// the wrong shape or out of range, sets `error` to say what is wrong.
bool ParseSize(const std::string& what, const std::string& text, Size& size, std::string& error) {
  // Searching the lowered copy lets 1280X960 pass as well. The split is at the first x, so in
  // 1x2x3 the second part is 2x3, which is no number, and the value is refused; an absent side is
  // refused in the same way.
  const size_t x = Lower(text).find('x');
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseUnsigned(text.substr(0, x), w) ||
      !ParseUnsigned(text.substr(x + 1), h)) {
    error = what + " takes a size WxH such as 1280x960, not " + Quote(text);
    return false;
  }
  // Tested while the sides are still 64 bits wide, so the narrowing to int below cannot change
  // them. Sides that are too small, zero included, pass here and are left to CheckCombination. The
  // size is written only on success.
  if (w > uint64_t(LargestVideoSide) || h > uint64_t(LargestVideoSide)) {
    error = what + " " + Quote(text) + " is too large: neither side may be over " +
            std::to_string(LargestVideoSide) + " pixels";
    return false;
  }
  size = Size{int(w), int(h)};
  return true;
}

// Only the text is lowered, so end must be given in lower case. The length is compared first
// because the subtraction is unsigned and would wrap for a text shorter than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

// The kind of file --record writes, by its ending.
std::optional<RecordKind> RecordKindOf(const std::string& path) {
  if (EndsWith(path, ".mp4") || EndsWith(path, ".mkv")) return RecordKind::Video;
  if (EndsWith(path, ".gif")) return RecordKind::Gif;
  if (EndsWith(path, ".webp")) return RecordKind::Webp;
  if (EndsWith(path, ".png")) return RecordKind::Apng;
  return std::nullopt;
}

// "11333 frames (2:45.43)".
std::string ShowLengthText() {
  // The time is taken at the frame after the last one, so that the last frame's own duration
  // counts in the length.
  return std::to_string(LastShowFrame) + " frames (" + ShowTimeText(ShowTimeOfFrame(LastShowFrame + 1)) + ")";
}

// The options that take a value, but --keys.
bool TakesOneValue(const std::string& option) {
  // ParseOptions refuses a repetition only for the names listed here, so a new option with a value
  // has to be added. The flags are left out because setting one twice changes nothing.
  // --screenshot is in the list although it takes two values: it too may come only once.
  static const std::set<std::string> options = {
      "--window", "--size",  "--record", "--quality", "--frames",  "--screenshot", "--from",  "--scene",
      "--to",     "--trace", "--stats",  "--memory",  "--adapter", "--dos-folder", "--clock", "--look"};
  return options.count(option) != 0;
}

// What the command line said, as it said it, for the messages.
struct Given {
  // Kept apart from the quality itself, because asking for the default quality must be told from
  // not asking when there is no video to encode.
  bool quality = false;
  std::string from, to, screenshot;
};

// " (frame K)" after a time that stood for frame K; nothing after a number.
std::string FrameNote(const std::string& text, uint64_t frame) {
  // For 75s the message gains the frame that time fell on, which the user never typed; for 100 the
  // frame would only repeat the number.
  const bool number =
      !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  return number ? std::string() : " (frame " + std::to_string(frame) + ")";
}

// The checks that concern several options together.
bool CheckCombination(const Options& o, const Given& given, std::string& error) {
  // Runs after the whole command line is read and stops at the first rule broken, so the order of
  // the tests decides which message the user sees. The size tested is the one the run would use,
  // given or default, so a changed default has to pass these tests too.
  const Size s = o.recordSize;
  const bool video = o.recordPath && o.recordKind == RecordKind::Video;
  if (s.width < 64 || s.height < 48) {
    error = "--size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
            " is too small: at least 64x48, such as 1280x960";
    return false;
  }
  // Only a video is held to even sides; a clip or PNG pictures may have odd ones. If both sides
  // are odd the message names the width.
  if (video && (s.width % 2 != 0 || s.height % 2 != 0)) {
    error = "--size " + std::to_string(s.width) + "x" + std::to_string(s.height) + " has an odd " +
            (s.width % 2 != 0 ? "width" : "height") +
            ": a video's width and height are even numbers, such as 1280x960";
    return false;
  }
  // In live play --size is accepted without any output option, since the S key's pictures are
  // written at that size. What is refused is an unpaced run that makes no picture, such as
  // --headless with only --trace.
  const bool live = !o.Unpaced();
  if (o.sizeGiven && !o.recordPath && !o.framesDir && !o.screenshotFrame && !live) {
    error =
        "--size sets the picture size of a video, a clip, a screenshot or PNG frames; give one of --record, "
        "--screenshot or --frames";
    return false;
  }
  // Adding 15 before dividing rounds up, so a block only partly covered counts whole: 1280x960 is
  // 80 x 60 = 4800 blocks, while 1282 wide needs 81 across. The size in the message, 8192x4352, is
  // 512 x 272 = 139264. PNG frames and screenshots are not held to this limit.
  if (o.recordPath && ((s.width + 15) / 16) * ((s.height + 15) / 16) > LargestVideoMacroblocks) {
    // A clip is held to the same picture as a video: its frames are made at
    // that size in memory, a few at a time.
    error = "--size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
            (video ? " is more than an H.264 video holds" : " is more than a clip is made at") +
            ": at most " + std::to_string(LargestVideoMacroblocks) +
            " blocks of 16x16 pixels, such as 8192x4352";
    return false;
  }
  // Only crt asked for by name is refused; auto passes with --terminal.
  if (o.terminal && o.look && o.look->name == LookName::Crt) {
    error = "--terminal shows the sharp picture only; --look crt needs a window, a video or PNG frames";
    return false;
  }
  // Also reached with --record and a clip, because video is true for .mp4 and .mkv alone.
  if (given.quality && !video) {
    error = "--quality sets how a video (.mp4 or .mkv) is encoded, so it needs --record FILE.mp4 or FILE.mkv";
    return false;
  }
  // The window has its own smallest-size test, since recordSize, tested above, does not hold the
  // value of --window.
  if (o.windowSize && (o.windowSize->width < 64 || o.windowSize->height < 48)) {
    error = "--window takes a size of at least 64x48, such as 960x720";
    return false;
  }
  // Comes before the --window test below, so --terminal with --window and --headless is explained
  // as a matter of the terminal.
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
  // Every frame named lies within the show.
  const auto beyond = [&](const std::string& what, uint64_t frame) {
    // True means that an error was set, the opposite of the function around it, which is why the
    // calls below return false on true. A time past the end arrives here as LastShowFrame + 1 and
    // a plain number as it was typed; both are caught.
    if (frame <= LastShowFrame) return false;
    error = what + " lies beyond the end of the show, which has " + ShowLengthText();
    return true;
  };
  // With --scene the user typed no frame, so the message names the option alone; given.from is
  // empty then.
  if (beyond(o.scene ? "--scene" : "--from " + given.from, o.fromFrame)) return false;
  if (o.toFrame && beyond("--to " + given.to, *o.toFrame)) return false;
  if (o.screenshotFrame && beyond("--screenshot " + given.screenshot, *o.screenshotFrame)) return false;
  // Equal frames are allowed and make a run that shows one frame. After --scene the message spells
  // out the scene's first frame, because the number typed was that of the scene and could not be
  // compared with --to by eye.
  if (o.toFrame && *o.toFrame < o.fromFrame) {
    const std::string start = o.scene ? "the first frame of --scene " + std::to_string(*o.scene) + " (" +
                                            std::to_string(o.fromFrame) + ")"
                                      : "--from " + given.from + FrameNote(given.from, o.fromFrame);
    error = "--to " + given.to + FrameNote(given.to, *o.toFrame) + " comes before " + start;
    return false;
  }
  // Both ends count as inside: --from 100 --to 200 accepts a screenshot of frame 100 and of frame
  // 200.
  if (o.screenshotFrame &&
      (*o.screenshotFrame < o.fromFrame || (o.toFrame && *o.toFrame < *o.screenshotFrame))) {
    error = "--screenshot " + given.screenshot + FrameNote(given.screenshot, *o.screenshotFrame) +
            " lies outside the frames --from and --to select";
    return false;
  }
  return true;
}

}  // namespace

// Escapes by the same rule as Quote but adds no quotes around the text, for use outside this file.
// Bytes of 0x80 and above pass unchanged. The reserve is only a first estimate, as an escaped
// character grows to four.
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

// Fills make with the bytes for pressing the key or chord and brk with those for letting go. Both
// are emptied first and written only when every part is known, so after a false result they are
// empty and hold no half of a chord.
bool KeyCodes(const std::string& name, std::vector<uint8_t>& make, std::vector<uint8_t>& brk) {
  make.clear();
  brk.clear();
  const std::string key = Lower(name);
  // Taken as a whole because break is not in the table, and because its key sends an 0xE0 prefix
  // that has to stay in front of its code on release too; the reversal below would put it behind.
  // Any other chord with break in it is refused.
  if (key == "ctrl+break") {
    make = {0x1D, 0xE0, 0x46};
    brk = {0xE0, 0xC6, 0x9D};
    return true;
  }
  // Modifiers joined with '+', then one key: pressed in order, released in reverse.
  std::vector<uint8_t> codes;
  size_t start = 0;
  while (true) {
    // Each round takes the text up to the next plus. A plus at the end leaves an empty last part,
    // which the table does not know, so ctrl+ is refused. The parts need not be modifiers: any
    // keys of the table may be joined.
    const size_t plus = key.find('+', start);
    const std::string part = key.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    const auto it = ScanCodes().find(part);
    if (it == ScanCodes().end()) return false;
    codes.push_back(it->second);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  make = codes;
  // Ctrl+Alt+Del presses 1D 38 53 and so releases D3 B8 9D: the last key goes up first, each code
  // with its top bit set.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) brk.push_back(static_cast<uint8_t>(*it | 0x80));
  return true;
}

// Digits alone are a frame and anything else must be a time, so 75 is frame 75 while 75s is a
// moment in the show. A plain number comes back unchecked, 0 and those past the end included; a
// time past the end gives LastShowFrame + 1. Nothing is returned for text of neither form.
std::optional<uint64_t> ParseFrameOrTime(const std::string& text) {
  uint64_t frame = 0;
  if (ParseUnsigned(text, frame)) return frame;
  // A time: [[H:]M:]S[.fraction] or S[.fraction]s, counted exactly in
  // dot-clock ticks (a fraction of up to nine digits).
  std::string t = text;
  const bool suffixed = !t.empty() && (t.back() == 's' || t.back() == 'S');
  if (suffixed) t.pop_back();
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t colon = t.find(':', start);
    parts.push_back(t.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // Refuses a fourth part, an s together with colons (1:15s), and a lone number with neither,
  // which gets here as something like 1.5 that is not a frame number.
  if (parts.size() > 3 || (suffixed && parts.size() > 1) || (!suffixed && parts.size() == 1))
    return std::nullopt;
  std::string seconds = parts.back();
  std::string fraction;
  // A dot must have digits after it, so 15.s is refused. Nine digits keep f below 10^9, which
  // bounds the product with TicksPerSecond further down.
  if (const size_t dot = seconds.find('.'); dot != std::string::npos) {
    fraction = seconds.substr(dot + 1);
    seconds = seconds.substr(0, dot);
    if (fraction.empty() || fraction.size() > 9) return std::nullopt;
  }
  uint64_t s = 0, f = 0;
  if (!ParseUnsigned(seconds, s) || (!fraction.empty() && !ParseUnsigned(fraction, f))) return std::nullopt;
  // After a colon the seconds are two digits up to 59, so 1:05 is right and 1:5 is not. With the s
  // form they are free: 75s and 100s are both fine.
  if (parts.size() > 1 && (seconds.size() != 2 || s > 59)) return std::nullopt;
  uint64_t whole = s;
  uint64_t scale = 1;  // minutes, then hours
  // Goes from the part before the seconds to the left. In 0:01:15.5 whole starts at 15, the
  // minutes add 1 x 60 to make 75, and the hours add 0 x 3600. Only the leftmost part may have any
  // number of digits or pass 59, so 90:00 is 5400 seconds.
  for (size_t i = parts.size() - 1; i-- > 0;) {
    scale *= 60;
    uint64_t n = 0;
    if (!ParseUnsigned(parts[i], n) || (i > 0 && (parts[i].size() != 2 || n > 59))) return std::nullopt;
    // Tested before the multiplication, so that n * scale, at most 1000000 x 3600, cannot wrap.
    if (n > 1000000) return std::nullopt;
    whole += n * scale;
  }
  // A time this long is taken as past the end at once, before it is multiplied by the ticks in a
  // second.
  if (whole > 1000000) return LastShowFrame + 1;
  uint64_t ten = 1;
  // The divisor follows the number of digits and not the value, so zeros at the front count: .5 is
  // 5 over 10 and .05 is 5 over 100. For 1:15.5 the ticks are those of 75 seconds plus half of
  // TicksPerSecond, with no floating point to round them.
  for (size_t i = 0; i < fraction.size(); ++i) ten *= 10;
  const uint64_t ticks = whole * TicksPerSecond + f * TicksPerSecond / ten;
  // The moment at which the last frame ends already belongs to no frame of the show, hence the
  // equal sign.
  if (ticks >= TicksBeforeFrame(LastShowFrame + 1)) return LastShowFrame + 1;
  return FrameAtTicks(ticks);
}

// The list must not hold the program's own name, as its first element is read like the rest. On
// failure nothing is returned and error says why; on success error is left as it was. --help and
// --version only set flags, so the arguments after them are still read and checked.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  Given given;
  std::string startGiven;  // --from or --scene, whichever came
  // Each option that takes a value is given once: a second value would
  // replace the first without a word (and the file the first names would
  // never be made). --keys alone may come again, its lists adding up.
  std::set<std::string> once;
  for (size_t i = 0; i < args.size(); ++i) {
    // --option=value as well as --option value.
    std::string a = args[i];
    std::optional<std::string> attached;
    if (a.rfind("--", 0) == 0) {
      // Splits at the first equals sign, so a value may contain others: --record=a=b.mp4 names
      // a=b.mp4. With nothing after the sign the value is empty but present, so the next argument
      // is not taken in its place.
      if (const size_t eq = a.find('='); eq != std::string::npos) {
        attached = a.substr(eq + 1);
        a = a.substr(0, eq);
      }
    }
    // Comes after the split, so --size=640x480 and --size 640x480 count as the same option.
    if (TakesOneValue(a) && !once.insert(a).second) {
      error = a + " is given twice";
      return std::nullopt;
    }
    auto value = [&](const char* what) -> std::optional<std::string> {
      // Hands out the attached value once; a second call within the same option moves on to the
      // next argument. That is what lets --screenshot=100 shot.png work. The reset is needed
      // because an optional that has been moved from still counts as holding a value.
      if (attached) {
        std::optional<std::string> v = std::move(attached);
        attached.reset();
        return v;
      }
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return std::nullopt;
      }
      // Advances the loop's own index, so the value is not read again as an option. It is taken
      // whatever it looks like, even with dashes in front.
      return args[++i];
    };
    // A frame: its number (1 or more) or a time in the show; `text` keeps
    // the value as given.
    auto frameOrTime = [&](uint64_t& number, std::string& text) {
      const auto v = value("a frame number or a time in the show");
      if (!v) return false;
      const auto frame = ParseFrameOrTime(*v);
      // Only the lower end is tested here, as frames count from 1. Whether the frame lies within
      // the show is left to CheckCombination, which sees the start and the end together.
      if (!frame || *frame == 0) {
        error = a + " takes a frame number from 1 on or a time in the show such as 1:15.5 or 75s, not " +
                Quote(*v);
        return false;
      }
      number = *frame;
      text = *v;
      return true;
    };
    // Options without a value refuse one.
    auto flag = [&](bool& set) {
      if (attached) {
        error = a + " takes no value, not " + Quote(*attached);
        return false;
      }
      set = true;
      return true;
    };
    if (a == "--help" || a == "-h") {
      if (!flag(o.help)) return std::nullopt;
    } else if (a == "--version" || a == "-V") {
      if (!flag(o.version)) return std::nullopt;
    } else if (a == "--headless") {
      if (!flag(o.headless)) return std::nullopt;
    } else if (a == "--terminal") {
      if (!flag(o.terminal)) return std::nullopt;
    } else if (a == "--window" || a == "--size") {
      auto v = value("a size WxH");
      if (!v) return std::nullopt;
      Size size;
      if (!ParseSize(a, *v, size, error)) return std::nullopt;
      // Both options share the parser and differ in where the size goes. The sizeGiven mark lets
      // the end of this function tell a size that was asked for from the default.
      if (a == "--size") {
        o.recordSize = size;
        o.sizeGiven = true;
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
      auto v = value("a file name ending in .mp4, .mkv, .gif, .webp or .png");
      if (!v) return std::nullopt;
      // Decided from the name alone, before any file is touched. Here .png means an animated
      // picture, whereas --screenshot uses the same ending for a single one.
      const auto kind = RecordKindOf(*v);
      if (!kind) {
        error =
            "--record writes a video (.mp4 or .mkv) or a clip (.gif, .webp or .png), chosen by the file's "
            "ending; " +
            Quote(*v) + " has none of these";
        return std::nullopt;
      }
      o.recordPath = *v;
      o.recordKind = *kind;
    } else if (a == "--quality") {
      auto v = value("web, high or lossless");
      if (!v) return std::nullopt;
      // Lowered for the comparison only; the message quotes the value as typed.
      const std::string q = Lower(*v);
      if (q == "web") {
        o.quality = Quality::Web;
      } else if (q == "high") {
        o.quality = Quality::High;
      } else if (q == "lossless") {
        o.quality = Quality::Lossless;
      } else {
        error = "--quality takes web, high or lossless, not " + Quote(*v);
        return std::nullopt;
      }
      given.quality = true;
    } else if (a == "--frames") {
      auto v = value("a folder");
      if (!v) return std::nullopt;
      o.framesDir = *v;
    } else if (a == "--screenshot") {
      uint64_t k = 0;
      // The frame comes first and the file second, each through its own call of value. Both are
      // stored only after the file name has passed, so a frame is never set without its path.
      if (!frameOrTime(k, given.screenshot)) return std::nullopt;
      auto v = value("a frame and a file name");
      if (!v) return std::nullopt;
      if (!EndsWith(*v, ".png")) {
        error = "--screenshot writes a PNG file, whose name ends in .png; " + Quote(*v) + " does not";
        return std::nullopt;
      }
      o.screenshotFrame = k;
      o.screenshotPath = *v;
    } else if (a == "--from" || a == "--scene") {
      // The set above works by name and cannot see that these two options set the same start; this
      // catches the pair in either order.
      if (!startGiven.empty()) {
        error = startGiven == a ? a + " is given twice"
                                : "--from and --scene both say where the run starts; give one";
        return std::nullopt;
      }
      startGiven = a;
      if (a == "--from") {
        if (!frameOrTime(o.fromFrame, given.from)) return std::nullopt;
      } else {
        const auto v = value("a scene number from 1 to 12");
        if (!v) return std::nullopt;
        uint64_t n = 0;
        // The range is tested before the narrowing to int and before n - 1 is used as an index.
        // The limit comes from the table, but the 12 in the messages and in the help is written
        // out and has to be changed along with it.
        if (!ParseUnsigned(*v, n) || n < 1 || n > SceneTable.size()) {
          error = "--scene takes a scene number from 1 to 12, not " + Quote(*v);
          return std::nullopt;
        }
        o.scene = int(n);
        // From here on a scene is just a start frame, as if --from had named it; o.scene is kept
        // so that the messages can speak of the scene.
        o.fromFrame = SceneTable[size_t(n - 1)].firstFrame;
      }
    } else if (a == "--to") {
      uint64_t k = 0;
      if (!frameOrTime(k, given.to)) return std::nullopt;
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
      // Without a suffix n may reach 655360, with K 655360 / 1024 = 640. So 300K gives 307200
      // bytes and 641K is refused. A lone K leaves no digits and fails as a number.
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
      auto v = value("a time of day HH:MM:SS");
      if (!v) return std::nullopt;
      const std::string& t = *v;
      // The hundredths start at 0 and keep that value when the shorter form is given.
      uint64_t h = 0, m = 0, s = 0, c = 0;
      // HH:MM:SS, with hundredths .hh or without them.
      const bool shaped = (t.size() == 8 || (t.size() == 11 && t[8] == '.')) && t[2] == ':' && t[5] == ':';
      // The shape is tested first, and the rest is skipped if it is wrong, so the substr calls run
      // only on texts of 8 or 11 characters. Two digits cannot exceed 99, so c needs no range
      // test.
      if (!shaped || !ParseUnsigned(t.substr(0, 2), h) || !ParseUnsigned(t.substr(3, 2), m) ||
          !ParseUnsigned(t.substr(6, 2), s) || (t.size() == 11 && !ParseUnsigned(t.substr(9, 2), c)) ||
          h > 23 || m > 59 || s > 59) {
        error = "--clock takes a time of day HH:MM:SS or HH:MM:SS.hh, such as 21:30:00, not " + Quote(t);
        return std::nullopt;
      }
      // 21:30:00 is 1290 minutes, 77400 seconds and so 7740000 hundredths. The latest time,
      // 23:59:59.99, gives 8639999, well within 32 bits.
      o.clockHundredths = static_cast<uint32_t>(((h * 60 + m) * 60 + s) * 100 + c);
    } else if (a == "--keys") {
      auto v = value("a list FRAME:KEY,...");
      if (!v) return std::nullopt;
      size_t start = 0;
      const std::string& list = *v;
      // The equal sign lets the loop run once for an empty list and once more after a comma at the
      // end. Both give an empty item, which is refused below and not skipped.
      while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = item.find(':');
        KeyPress k;
        // KeyCodes fills make and brk as the last of the tests, so a key is added only when all of
        // it is right. That the frame lies within the show is not tested.
        if (colon == std::string::npos || !ParseUnsigned(item.substr(0, colon), k.frame) || k.frame == 0 ||
            !KeyCodes(item.substr(colon + 1), k.make, k.brk)) {
          error =
              "--keys takes FRAME:KEY items such as 100:Esc,250:Ctrl+Break; " + Quote(item) + " is not one";
          return std::nullopt;
        }
        k.name = item.substr(colon + 1);
        // Presses are kept in the order typed, across repeated --keys options too; they are not
        // sorted by frame here.
        o.keys.push_back(k);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      // Quotes the argument as it came, since a has already lost any =value part.
      error = (a.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") + Quote(args[i]) +
              " (see --help)";
      return std::nullopt;
    }
  }
  // Waits for the end of the loop because --size may come after --record. It must precede
  // CheckCombination, which tests recordSize. A size the user gave is left alone.
  if (o.recordPath && o.recordKind != RecordKind::Video && !o.sizeGiven) o.recordSize = ClipSize;
  if (!CheckCombination(o, given, error)) return std::nullopt;
  return o;
}

const char* VersionText() { return ZENOFLUX_VERSION; }

// The show's length, the scenes and the player's keys are fetched from where they are defined, so
// they follow changes there. The options, defaults and limits in between are fixed text and must
// be edited by hand whenever ParseOptions or CheckCombination changes.
std::string UsageText(const std::string& program) {
  std::string text = "Usage: " + program +
                     " [OPTION]...\n"
                     "Plays ZENOFLUX, a VGA graphics show of twelve scenes (" +
                     ShowTimeText(ShowTimeOfFrame(LastShowFrame + 1)) +
                     "), on an emulated\n"
                     "PC: in a window, in this terminal, or into a video, a clip, PNG pictures or a\n"
                     "trace.\n"
                     "\n"
                     "Options take their value as --option VALUE or --option=VALUE. The files they\n"
                     "name are taken from the current directory of this shell. The emulated DOS finds\n"
                     "the show's data in this program's own file, which it serves as ZENOFLUX.EXE in\n"
                     "a read-only folder of its own, wherever the program is and whatever its name.\n"
                     "\n"
                     "With no options it plays the show in a window, in real time. These keys\n"
                     "control the player, in the window and in the terminal; every other key goes\n"
                     "to the emulated keyboard:\n";
  text += NativeKeysText();
  text +=
      "In the window, and in a terminal that reports the mouse (most do), a click on\n"
      "the picture pauses and plays on, and a seek bar with the scenes marked shows at\n"
      "the bottom while the mouse moves or the show is paused: a click or a drag there\n"
      "seeks. A double click toggles full screen in the window; a terminal has no\n"
      "full screen, so there it is two clicks, which leave the show as it was. While\n"
      "paused and just after a seek, the scene, the frame and the time in the show\n"
      "are shown over the picture (never in a video, a clip, a PNG or a trace).\n"
      "\n"
      "Watching:\n"
      "  --terminal             play in this terminal (half blocks in 24-bit colour, or\n"
      "                         in the 256-colour palette when COLORTERM does not say\n"
      "                         truecolor); also chosen when no display can be opened\n"
      "  --window WxH           open the window at this size (default: fitted to the\n"
      "                         screen)\n"
      "  --look LOOK            sharp (square pixels), crt (as a VGA monitor showed\n"
      "                         it: scan lines, the beam's glow, and at 4K a shadow\n"
      "                         mask) or auto (crt where the output has at least 2.5\n"
      "                         pixels per scan line, so 13h from 1000 lines of\n"
      "                         picture and 12h from 1200; else sharp); +curve and\n"
      "                         +vignette add a curved glass and darker corners.\n"
      "                         Videos, clips and PNG frames take it (default: sharp);\n"
      "                         the window and the page take auto, and key L steps\n"
      "                         through the three; the terminal is sharp only\n"
      "\n"
      "Recording (no window, faster than real time):\n"
      "  --record FILE          write a video, FILE.mp4 (H.264) or FILE.mkv, with the\n"
      "                         scenes as chapters; or a clip to share: FILE.gif,\n"
      "                         FILE.webp or FILE.png (animated PNG)\n"
      "  --quality web|high|lossless\n"
      "                         how a video is encoded: smaller, for the web; high (the\n"
      "                         default); or every picture exact (FFV1 in .mkv, H.264\n"
      "                         in RGB in .mp4)\n"
      "  --size WxH             the picture size of a video (default 1280x960, even\n"
      "                         numbers) or a clip (default 640x480); a screenshot,\n"
      "                         the S key's pictures and --frames are then written at\n"
      "                         this size in the monitor's 4:3 shape too (and with a\n"
      "                         --look other than sharp, at 1280x960 without it)\n"
      "  --frames DIR           write each frame K as DIR/frame-KKKKK.png (by default\n"
      "                         at its own size, with its pixel aspect)\n"
      "  --screenshot K FILE    write frame K (a number or a time) as the PNG FILE\n"
      "  --headless             no window and no pacing: run as fast as possible\n"
      "  --trace FILE           write one line per frame: number, mode, XXH3-64 of its\n"
      "                         RGB24 picture\n"
      "  --stats FILE           write one CSV line per frame: what the program wrote to\n"
      "                         the adapter (bytes of display memory, colours changed,\n"
      "                         port writes, status reads) and where it is in the show\n"
      "\n"
      "With every output (K is a frame number, or a time in the show such as 1:15.5,\n"
      "0:01:15.5 or 75s, which stands for the frame on the screen at that time):\n"
      "  --from K               run frames 1 to K-1 at full speed unseen; show or store\n"
      "                         from frame K on\n"
      "  --scene N              the same from the first frame of scene N (1 to 12)\n"
      "  --to K                 end the run after frame K\n"
      "\n"
      "The emulated PC:\n"
      "  --memory BYTES         largest free memory block DOS leaves (K suffix allowed;\n"
      "                         default 516K)\n"
      "  --adapter vga|ega      the display adapter (default vga)\n"
      "  --dos-folder DIR       serve the folder DIR to DOS as its current directory,\n"
      "                         instead of a folder of this program's file alone\n"
      "  --clock HH:MM:SS       time of day at power-on, hundredths allowed (.hh;\n"
      "                         default: the host's local time)\n"
      "  --keys FRAME:KEY,...   press keys at the start of the given frames\n"
      "                         (Esc, Enter, Space, Tab, A-Z, 0-9, F1-F12, Ctrl+Break,\n"
      "                         Ctrl+Alt+Del)\n"
      "  -h, --help             this text\n"
      "  -V, --version          the program's version\n"
      "\n"
      "The scenes, " +
      ShowLengthText() + " in all:\n";
  // The number printed is i + 1, the same that --scene takes, which reads the entry at n - 1.
  for (size_t i = 0; i < SceneTable.size(); ++i) {
    char line[96];
    // The width 28 pads a short name but does not cut a long one, which would push its columns to
    // the right. A line over 95 characters would be cut by snprintf and lose its line end. The
    // cast gives %llu the type it expects, since uint64_t is a different type on some platforms.
    std::snprintf(line, sizeof line, "  %2zu  %-28s frame %5llu  %s\n", i + 1, SceneTable[i].name,
                  static_cast<unsigned long long>(SceneTable[i].firstFrame),
                  ShowTimeText(ShowTimeOfFrame(SceneTable[i].firstFrame)).c_str());
    text += line;
  }
  text +=
      "\n"
      "Exit status:\n"
      "  0    the show played to its end, to --to, or until the viewer quit\n"
      "  2    a bad command line, no window or terminal to play in, an output that\n"
      "       could not be written, or a show that ended before the frames asked for\n"
      "  3    the show could not start (too little memory, no VGA, its file not found);\n"
      "       it says why\n"
      "  4    the emulated PC stopped the program (it waited for what never comes)\n"
      "  100, 203 ...  a run-time error of the show: 100 when its data block is cut\n"
      "       short, 203 when memory runs out\n"
      "  killed by SIGINT or SIGTERM when ended by one, after closing every output\n";
  return text;
}

}  // namespace zenoflux
