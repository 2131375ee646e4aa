#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/options.h"
#include "host/terminfo.h"
#include "player/scene_table.h"

namespace zenoflux {

// The tighter side decides, and the other is rounded to the nearest whole number. For 80x24,
// halfRows is 48 and 80 * 3 exceeds 48 * 4, so the height rules: 48 half rows and (192 + 1) / 3 =
// 64 columns. For 40x24 the width rules: 40 columns and (120 + 2) / 4 = 30 half rows.
CellPicture FitCells(int columns, int rows) {
  // A cell is as tall as two square pixels: 4:3 means width = halfRows * 4 / 3.
  CellPicture p;
  const int halfRows = 2 * rows;
  if (int64_t(columns) * 3 <= int64_t(halfRows) * 4) {
    p.width = columns;
    p.halfRows = std::min(halfRows, (columns * 3 + 2) / 4);
  } else {
    p.halfRows = halfRows;
    p.width = std::min(columns, (halfRows * 4 + 1) / 3);
  }
  return p;
}

std::optional<TerminalColours> ColoursOf(const std::string& colorterm, const std::string& term,
                                         int described) {
  std::string c = colorterm;
  for (char& ch : c) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (c == "truecolor" || c == "24bit") return TerminalColours::TrueColour;
  if (term.empty() || term == "dumb") return std::nullopt;
  if (described >= (1 << 24)) return TerminalColours::TrueColour;  // a "direct" colour terminal
  if (term.find("256color") != std::string::npos || described >= 8) return TerminalColours::Palette256;
  return std::nullopt;
}

int Nearest256(uint8_t r, uint8_t g, uint8_t b) {
  static constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
  const auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(Levels[i] - v) < std::abs(Levels[best] - v)) best = i;
    }
    return best;
  };
  const int ri = level(r), gi = level(g), bi = level(b);
  const auto distance = [&](int x, int y, int z) {
    return (x - r) * (x - r) + (y - g) * (y - g) + (z - b) * (z - b);
  };
  const int cube = distance(Levels[ri], Levels[gi], Levels[bi]);
  const int grey = std::clamp((int(r) + int(g) + int(b) - 24 + 15) / 30, 0, 23);
  const int greyLevel = 8 + 10 * grey;
  if (distance(greyLevel, greyLevel, greyLevel) < cube) return 232 + grey;
  return 16 + 36 * ri + 6 * gi + bi;
}

// Maps the byte to a key name and leaves the scan codes to KeyCodes. Both 8 and 127 count as
// Backspace, since terminals differ in which one they send. Other bytes, punctuation among them,
// return false.
bool TerminalKeyCodes(char c, std::vector<uint8_t>& make, std::vector<uint8_t>& brk) {
  std::string name;
  if (c == 27) {
    name = "esc";
  } else if (c == '\r' || c == '\n') {
    name = "enter";
  } else if (c == '\t') {
    name = "tab";
  } else if (c == ' ') {
    name = "space";
  } else if (c == 127 || c == 8) {
    name = "backspace";
  } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    name = std::string(1, c);
  } else {
    return false;
  }
  return KeyCodes(name, make, brk);
}

namespace {

// A lone Esc that waits this long for the rest of a sequence is the Esc key.
constexpr auto EscWait = std::chrono::milliseconds(40);

// The cells the seek bar's track keeps clear at each end of the picture's row.
constexpr int SeekBarPadCells = 1;

// The player's key, when it asks something of the player in the terminal;
// otherwise nothing, and the key is the emulated keyboard's.
std::optional<TerminalKey> PlayerKey(Key key) {
  const Binding* binding = BindingOf(key, InTerminal);
  if (binding == nullptr) return std::nullopt;
  TerminalKey k;
  k.request = binding->request;
  return k;
}

// The player's key a character typed is, if any.
Key CharacterKey(char c) {
  switch (c) {
    case ' ': return Key::Space;
    case 'k':
    case 'K': return Key::K;
    case '.': return Key::Period;
    case ',': return Key::Comma;
    case 's':
    case 'S': return Key::S;
    case 'f':
    case 'F': return Key::F;
    case 'q':
    case 'Q': return Key::Q;
    case '?': return Key::Question;
    case 'h':
    case 'H': return Key::H;
    case 27: return Key::Escape;  // a lone Esc
    case '[': return Key::LeftBracket;
    case ']': return Key::RightBracket;
    default: return Key::None;
  }
}

// A key of the PC's keyboard by its scan code (extended ones behind E0h).
TerminalKey PcKey(uint8_t code, bool extended) {
  // The release code is the press code with bit 7 set: the up arrow, 48h extended, gives E0 48 on
  // press and E0 C8 on release.
  TerminalKey k;
  if (extended) k.make.push_back(0xE0), k.brk.push_back(0xE0);
  k.make.push_back(code);
  k.brk.push_back(uint8_t(code | 0x80));
  return k;
}

// The key of a whole escape sequence ("[C", "[5~", "OP"...), if it is one.
std::optional<TerminalKey> SequenceKey(std::string_view body) {
  if (body == "[C" || body == "OC") return PlayerKey(Key::Right);
  if (body == "[D" || body == "OD") return PlayerKey(Key::Left);
  if (body == "[H" || body == "OH" || body == "[1~" || body == "[7~") return PlayerKey(Key::Home);
  if (body == "[F" || body == "OF" || body == "[4~" || body == "[8~") return PlayerKey(Key::End);
  if (body == "[5~") return PlayerKey(Key::PageUp);
  if (body == "[6~") return PlayerKey(Key::PageDown);
  if (body == "[A" || body == "OA") return PcKey(0x48, true);
  if (body == "[B" || body == "OB") return PcKey(0x50, true);
  if (body == "[2~") return PcKey(0x52, true);
  if (body == "[3~") return PcKey(0x53, true);
  if (body == "OP" || body == "[11~") return PcKey(0x3B, false);
  if (body == "OQ" || body == "[12~") return PcKey(0x3C, false);
  if (body == "OR" || body == "[13~") return PcKey(0x3D, false);
  if (body == "OS" || body == "[14~") return PcKey(0x3E, false);
  return std::nullopt;
}

// A mouse report by its button number (as the terminal counts it: the
// button in the low two bits, 3 for none; 4, 8 and 16 for Shift, Alt and
// Ctrl held; 32 for a move; 64 for the wheel) at a cell; `release` when the
// extended form says the button was let go.
TerminalKey MouseKey(int code, int column, int row, bool release) {
  TerminalMouse m;
  m.column = column;
  m.row = row;
  m.button = code & 3;
  if ((code & 64) != 0) {
    m.kind = TerminalMouse::Kind::Wheel;
  } else if ((code & 32) != 0) {
    m.kind = TerminalMouse::Kind::Move;
  } else if (release || m.button == 3) {
    m.kind = TerminalMouse::Kind::Release;
  } else {
    m.kind = TerminalMouse::Kind::Press;
  }
  TerminalKey k;
  k.mouse = m;
  return k;
}

// The extended mouse report "[<b;x;yM" (or m), if the sequence is one.
std::optional<TerminalKey> ExtendedMouse(std::string_view body) {
  if (body.size() < 7 || body.substr(0, 2) != "[<" || (body.back() != 'M' && body.back() != 'm'))
    return std::nullopt;
  int numbers[3] = {0, 0, 0};
  size_t n = 0;
  bool digits = false;
  for (size_t i = 2; i + 1 < body.size(); ++i) {
    const char c = body[i];
    if (c >= '0' && c <= '9') {
      if (numbers[n] > 100000) return std::nullopt;
      numbers[n] = numbers[n] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits && n < 2) {
      ++n;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (n != 2 || !digits) return std::nullopt;
  return MouseKey(numbers[0], numbers[1], numbers[2], body.back() == 'm');
}

}  // namespace

size_t ReadTerminalKeys(std::string_view bytes, bool complete, std::vector<TerminalKey>& keys) {
  size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == 27) {
      // An escape sequence: ESC [ parameters final, or ESC O letter; a lone
      // Esc is the Esc key.
      if (i + 1 >= bytes.size()) {
        if (!complete) return i;
      } else if (bytes[i + 1] == '[' && i + 2 < bytes.size() && bytes[i + 2] == 'M') {
        // The older mouse report: ESC [ M and three bytes.
        if (i + 5 >= bytes.size()) {
          if (!complete) return i;
          i = bytes.size();
          continue;
        }
        const auto number = [&](size_t at) { return int(static_cast<unsigned char>(bytes[at])) - 32; };
        keys.push_back(MouseKey(number(i + 3), number(i + 4), number(i + 5), false));
        i += 6;
        continue;
      } else if (bytes[i + 1] == '[' || bytes[i + 1] == 'O') {
        size_t end = i + 2;
        if (bytes[i + 1] == '[') {
          while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        }
        if (end >= bytes.size()) {
          if (!complete) return i;
          i = bytes.size();  // cut off for good: dropped
          continue;
        }
        const std::string_view body = bytes.substr(i + 1, end - i);
        if (const auto key = SequenceKey(body)) {
          keys.push_back(*key);
        } else if (const auto mouse = ExtendedMouse(body)) {
          keys.push_back(*mouse);
        }
        i = end + 1;
        continue;
      }
    }
    ++i;
    if (const auto key = PlayerKey(CharacterKey(c))) {
      keys.push_back(*key);
      continue;
    }
    TerminalKey k;
    if (TerminalKeyCodes(c, k.make, k.brk)) keys.push_back(k);
  }
  return i;
}

// The separator is a middle dot in UTF-8, put in only when something stands before it, so empty
// parts leave no stray dots.
std::string StatusLine(const Overlay& overlay) {
  std::string line = overlay.title;
  if (!overlay.detail.empty()) line += (line.empty() ? "" : " \xc2\xb7 ") + overlay.detail;
  if (!overlay.note.empty()) line += (line.empty() ? "" : " \xc2\xb7 ") + overlay.note;
  return line;
}

namespace {

// Sets the terminal's settings `saved` so that keys arrive one by one and
// are not echoed; Ctrl+C and Ctrl+Z still send their signals.
bool KeysOneByOne(int in, const termios& saved) {
  termios raw = saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(in, TCSANOW, &raw) == 0;
}

}  // namespace

std::unique_ptr<TerminalView> TerminalView::Open(int out, int in, std::string& error) {
  if (!isatty(out)) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  const char* colorterm = std::getenv("COLORTERM");
  const char* term = std::getenv("TERM");
  const std::string termName = term != nullptr ? term : "";
  const auto colours = ColoursOf(colorterm != nullptr ? colorterm : "", termName, TerminfoColours(termName));
  if (!colours) {
    error = "this terminal shows no colours (TERM is " +
            (termName.empty() ? std::string("not set") : termName) +
            "); set TERM to one with colours, such as xterm-256color, or COLORTERM=truecolor";
    return nullptr;
  }
  std::unique_ptr<TerminalView> t(new TerminalView());
  t->colours_ = *colours;
  t->out_ = out;
  t->in_ = in;
  t->keyboard_ = isatty(in) && tcgetattr(in, &t->saved_) == 0 && KeysOneByOne(in, t->saved_);
  t->Take(false);
  return t;
}

TerminalView::~TerminalView() {
  GiveBack();
  // A Ctrl+Z that came as the run ended stops the process now, the terminal given back.
  if (signals_ != nullptr) signals_->ReleaseStops();
}

void TerminalView::HoldStops(SignalWatch& signals) {
  signals_ = &signals;
  signals.HoldStops();
}

void TerminalView::Take(bool keys) {
  // The keys' settings first: continued in the background (bg), the process
  // is stopped there by the system before it sends anything to the screen.
  if (keys && keyboard_) KeysOneByOne(in_, saved_);
  // The alternate screen, no cursor, no line wrap; the mouse's reports
  // where the keys are read, so that they never reach a terminal that would
  // echo them.
  Write("\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J");
  if (keyboard_) Write(std::string(MouseOn));
  // The screen is blank: the next picture is sent whole, what was typed
  // before is gone.
  columns_ = rows_ = 0;
  input_.clear();
  dragging_ = false;
}

namespace {

// Writes all of `text`, or as much as the terminal takes.
void WriteAll(int out, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(out, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

// Reads and drops what the terminal sends until it has been quiet for
// `quiet`, or for at most `limit`: the mouse's reports sent before it took
// the sequences that stop them, which the shell would otherwise read as
// typed. (Over a slow link they go on coming until those sequences have
// arrived, and each one is waited for.)
void DropWhileSending(int in, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  using std::chrono::steady_clock;
  const auto until = steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{in, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(std::min(left, quiet).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0) return;
    char bytes[256];
    const ssize_t n = ::read(in, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

}  // namespace

void TerminalView::GiveBack() {
  std::lock_guard<std::mutex> lock(modes_);
  if (given_) return;
  given_ = true;
  Restore();
}

void TerminalView::Suspend() {
  {
    std::lock_guard<std::mutex> lock(modes_);
    if (given_) return;
    Restore();
  }
  signals_->Stop();
  std::lock_guard<std::mutex> lock(modes_);
  if (!given_) Take(true);
}

void TerminalView::Restore() {
  if (keyboard_) {
    // The mouse first: what it sent meanwhile is read and dropped while the
    // keys are still not echoed.
    WriteAll(out_, MouseOff);
    DropWhileSending(in_, std::chrono::milliseconds(50), std::chrono::milliseconds(500));
  }
  WriteAll(out_, "\x1b[0m\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l");
  if (keyboard_) tcsetattr(in_, TCSANOW, &saved_);
}

void TerminalView::Write(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(out_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to show
    done += size_t(n);
  }
}

// On failure both arguments stay untouched, which lets Draw keep its 80x24 default.
bool TerminalView::Size(int& columns, int& rows) const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

void TerminalView::Poll(Pc& pc, std::vector<Request>& requests) {
  if (signals_ != nullptr) {
    // After a stop the show waits, paused, where it was: the emulated time
    // goes on from the frame on the screen, whatever time went by.
    if (signals_->StopAsked()) {
      Suspend();
      requests.push_back(Request{Command::Pause});
      requests.push_back(Request{Command::Redraw});
    } else if (signals_->Continued()) {
      // Continued after a stop of another's: the shell may have set the
      // terminal its own way meanwhile.
      {
        std::lock_guard<std::mutex> lock(modes_);
        if (!given_) Take(true);
      }
      requests.push_back(Request{Command::Pause});
      requests.push_back(Request{Command::Redraw});
    }
  }
  int columns = 0, rows = 0;
  if (Size(columns, rows) && (columns != columns_ || rows != rows_))
    requests.push_back(Request{Command::Redraw});
  if (!keyboard_) return;
  // Only what has come: in the line editing that a shell may have put back
  // while the process was stopped by another's signal, until the continue is
  // taken, a read would wait for a whole line.
  char bytes[256];
  ssize_t n = 0;
  pollfd ready{in_, POLLIN, 0};
  if (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) n = ::read(in_, bytes, sizeof bytes);
  const auto now = std::chrono::steady_clock::now();
  if (n > 0) {
    if (input_.empty()) inputSince_ = now;
    input_.append(bytes, size_t(n));
  }
  if (input_.empty()) return;
  // A sequence cut off waits for its rest a moment, then counts as typed.
  std::vector<TerminalKey> keys;
  const size_t used = ReadTerminalKeys(input_, now - inputSince_ >= EscWait, keys);
  input_.erase(0, used);
  // What is left waits from now (a lone Esc from when it came, however
  // often the terminal is read meanwhile).
  if (used > 0) inputSince_ = now;
  for (const TerminalKey& k : keys) {
    if (k.mouse) {
      Mouse(*k.mouse, requests);
    } else if (k.request) {
      requests.push_back(*k.request);
    } else {
      pc.PressKey(k.make, k.brk);
    }
  }
}

void TerminalView::Mouse(const TerminalMouse& m, std::vector<Request>& requests) {
  using Kind = TerminalMouse::Kind;
  const auto barFrame = [&] {
    return double(SeekBarFrameAt(m.column - barLeft_, barWidth_, SeekBarPadCells));
  };
  if (m.kind == Kind::Move) {
    requests.push_back(Request{Command::ShowControls});
    // A drag goes on seeking while the left button is held, wherever the
    // pointer is; a move with none held ends it (the release went amiss).
    if (dragging_ && m.button == 0) requests.push_back(Request{Command::SeekFrame, barFrame()});
    if (m.button != 0) dragging_ = false;
    return;
  }
  if (m.kind == Kind::Release) {
    dragging_ = false;
    return;
  }
  if (m.kind != Kind::Press || m.button != 0) return;
  requests.push_back(Request{Command::ShowControls});
  // On the seek bar a press seeks, and a drag goes on seeking.
  if (barRow_ > 0 && m.row == barRow_ && m.column >= barLeft_ && m.column < barLeft_ + barWidth_) {
    dragging_ = true;
    requests.push_back(Request{Command::SeekFrame, barFrame()});
    return;
  }
  // Elsewhere a click pauses and plays on. There is no full screen to
  // toggle: the two clicks of a double click give the play state back.
  requests.push_back(Request{Command::TogglePause});
}

void TerminalView::WaitForInput(std::chrono::milliseconds limit) {
  // Without a keyboard, the input may be a file or an ended pipe, for which poll() would return at
  // once and turn the wait into a busy loop.
  if (!keyboard_) {
    std::this_thread::sleep_for(limit);
    return;
  }
  pollfd in{in_, POLLIN, 0};
  ::poll(&in, 1, int(limit.count()));
}

namespace {

// The colours of the status line, the panel of the keys and the seek bar:
// its track, the part played, the scenes' marks and the knob (the title's
// colour). In the 256-colour palette they come as greys 18, 88, 218 and
// 238 and the light blue 175, 215, 255, each told from the others.
constexpr uint8_t PanelBack[3] = {14, 17, 24};
constexpr uint8_t TitleText[3] = {238, 241, 246};
constexpr uint8_t DetailText[3] = {174, 182, 194};
constexpr uint8_t NoteText[3] = {156, 199, 255};
constexpr uint8_t BarTrack[3] = {74, 82, 96};
constexpr uint8_t BarPlayed[3] = {156, 199, 255};
constexpr uint8_t BarMark[3] = {216, 221, 230};

// The characters of UTF-8 text (each a code point's bytes).
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || chars.empty()) {
      chars.emplace_back(1, text[i]);
    } else {
      chars.back() += text[i];
    }
  }
  return chars;
}

}  // namespace

int TerminalView::ColourCode(const uint8_t* rgb) const {
  if (colours_ == TerminalColours::Palette256) return Nearest256(rgb[0], rgb[1], rgb[2]);
  return (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}

std::string TerminalView::ColourSequence(bool foreground, const uint8_t* rgb) const {
  char code[32];
  if (colours_ == TerminalColours::Palette256) {
    std::snprintf(code, sizeof code, "\x1b[%d;5;%dm", foreground ? 38 : 48,
                  Nearest256(rgb[0], rgb[1], rgb[2]));
  } else {
    std::snprintf(code, sizeof code, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48, rgb[0], rgb[1], rgb[2]);
  }
  return code;
}

void TerminalView::SetColour(bool foreground, const uint8_t* rgb) {
  pending_ += ColourSequence(foreground, rgb);
}

void TerminalView::LayOutHelp(const std::vector<HelpLine>& lines) {
  helpText_.clear();
  helpWidth_ = helpRows_ = 0;
  if (lines.empty()) return;
  size_t keys = 0;
  for (const HelpLine& l : lines) keys = std::max(keys, Characters(l.keys).size());
  // " keys  what it does " in at most the terminal's width, the title above.
  const int wrap = std::max(16, std::min(56, columns_ - int(keys) - 4));
  std::vector<std::pair<std::string, std::string>> rows = {{"Keys", ""}};
  for (const HelpLine& l : lines) {
    const std::vector<std::string> does =
        WrapWords(l.does, wrap, [](const std::string& t) { return int(Characters(t).size()); });
    for (size_t i = 0; i < does.size(); ++i) rows.push_back({i == 0 ? l.keys : "", does[i]});
  }
  if (int(rows.size()) > rows_) rows.resize(size_t(std::max(0, rows_)));
  size_t width = 0;
  for (const auto& [k, d] : rows) {
    std::string row = " " + k + std::string(keys - Characters(k).size(), ' ') + "  " + d;
    width = std::max(width, Characters(row).size() + 1);
    helpText_.push_back(row);
  }
  for (std::string& row : helpText_) row += std::string(width - Characters(row).size(), ' ');
  helpKeys_ = int(keys);
  helpWidth_ = std::min(int(width), columns_);
  helpRows_ = int(rows.size());
  helpLeft_ = (columns_ - helpWidth_) / 2 + 1;
  helpTop_ = (rows_ - helpRows_) / 2 + 1;
}

void TerminalView::Draw(const ViewPicture& frame, const Overlay* overlay) {
  const uint8_t* rgb = frame.rgb;
  int columns = 80, rows = 24;
  Size(columns, rows);
  pending_.clear();
  const std::vector<HelpLine> help = overlay != nullptr ? overlay->help : std::vector<HelpLine>{};
  if (columns != columns_ || rows != rows_) {
    columns_ = columns;
    rows_ = rows;
    cells_ = FitCells(columns, rows);
    redraw_ = true;
    pending_ += "\x1b[0m\x1b[2J";
    helpFor_.clear();
  }
  if (help != helpFor_) {
    // The panel of the keys came, went or changed: everything is sent again.
    if (!helpFor_.empty()) {
      pending_ += "\x1b[0m\x1b[2J";
      redraw_ = true;
    }
    helpFor_ = help;
    LayOutHelp(help);
  }
  const int w = cells_.width, h = cells_.halfRows;
  if (w <= 0 || h <= 0) return;
  small_.resize(size_t(w) * size_t(h) * 3);
  // Each cell pixel is the mean of the frame's pixels it covers.
  scaler_.Scale(rgb, frame.width, frame.height, small_.data(), w, h);
  if (redraw_) shown_.assign(small_.size(), 0);

  const int textRows = (h + 1) / 2;
  const int left = (columns - w) / 2 + 1, top = (rows - textRows) / 2 + 1;
  // The seek bar lies over the picture's last row, below the status line;
  // when it goes, that row is sent again.
  const bool bar = overlay != nullptr && overlay->barFrame != 0 && hasSeekBar() && textRows >= 2 &&
                   w > 2 * SeekBarPadCells + 1;
  const int barWas = barRow_ > 0 ? barRow_ - top : -1;
  const int barRow = bar ? textRows - 1 : -1;
  // The status line lies over the start of the picture's first row; the
  // cells it no longer covers are sent again.
  std::string status;
  int cover = 0;
  if (overlay != nullptr && !overlay->title.empty() && overlay->opacity >= 128 && w >= 4) {
    const std::vector<std::string> text = Characters(StatusLine(*overlay));
    const size_t cells = std::min(text.size(), size_t(w - 2));
    status = " ";
    for (size_t i = 0; i < cells; ++i) status += text[i];
    status += " ";
    cover = int(cells) + 2;
  }
  const auto underHelp = [&](int row, int column) {
    return helpRows_ > 0 && row >= helpTop_ && row < helpTop_ + helpRows_ && column >= helpLeft_ &&
           column < helpLeft_ + helpWidth_;
  };
  const int uncovered = statusCells_;
  int fg = -1, bg = -1;  // the colours the terminal has set, as codes
  bool placed = false;   // the cursor stands where the next cell goes
  char code[64];
  for (int r = 0; r < textRows; ++r) {
    placed = false;
    for (int c = 0; c < w; ++c) {
      const size_t upper = (size_t(2 * r) * size_t(w) + size_t(c)) * 3;
      const bool hasLower = 2 * r + 1 < h;
      const size_t lower = upper + size_t(w) * 3;
      const uint8_t* a = &small_[upper];
      static constexpr uint8_t black[3] = {0, 0, 0};
      const uint8_t* b = hasLower ? &small_[lower] : black;
      if ((r == 0 && c < cover) || r == barRow || underHelp(top + r, left + c)) {
        placed = false;
        continue;
      }
      const bool same = !redraw_ && !(r == 0 && c < uncovered) && r != barWas &&
                        std::memcmp(a, &shown_[upper], 3) == 0 &&
                        (!hasLower || std::memcmp(b, &shown_[lower], 3) == 0);
      if (same) {
        placed = false;
        continue;
      }
      std::memcpy(&shown_[upper], a, 3);
      if (hasLower) std::memcpy(&shown_[lower], b, 3);
      if (!placed) {
        std::snprintf(code, sizeof code, "\x1b[%d;%dH", top + r, left + c);
        pending_ += code;
        placed = true;
      }
      const int upperColour = ColourCode(a), lowerColour = ColourCode(b);
      if (upperColour != fg) {
        SetColour(true, a);
        fg = upperColour;
      }
      if (lowerColour != bg) {
        SetColour(false, b);
        bg = lowerColour;
      }
      pending_ += "\xe2\x96\x80";  // U+2580 upper half block
    }
  }
  if (cover > 0) {
    std::snprintf(code, sizeof code, "\x1b[%d;%dH", top, left);
    pending_ += code;
    SetColour(true, TitleText);
    SetColour(false, PanelBack);
    pending_ += status;
  }
  statusCells_ = cover;
  if (bar) {
    barRow_ = top + barRow;
    barLeft_ = left;
    barWidth_ = w;
    DrawSeekBar(overlay->barFrame, w);
  } else {
    barRow_ = 0;
    barSent_.clear();
  }
  // The panel of the keys over everything, sent each time: it is small.
  for (int r = 0; r < helpRows_; ++r) {
    std::snprintf(code, sizeof code, "\x1b[%d;%dH", helpTop_ + r, helpLeft_);
    pending_ += code;
    SetColour(false, PanelBack);
    const std::vector<std::string> chars = Characters(helpText_[size_t(r)]);
    for (size_t i = 0; i < chars.size() && int(i) < helpWidth_; ++i) {
      if (i == 0) SetColour(true, r == 0 ? NoteText : TitleText);
      if (r > 0 && int(i) == helpKeys_ + 1) SetColour(true, DetailText);
      pending_ += chars[i];
    }
  }
  redraw_ = false;
}

void TerminalView::DrawSeekBar(uint64_t frame, int width) {
  // A thin line across the row: heavy and bright up to the knob at the
  // frame, light and dim after it, crossed where each scene after the
  // first begins; a cell clear at each end.
  const int knob = SeekBarPlace(frame, width, SeekBarPadCells);
  std::vector<bool> marks(size_t(width), false);
  for (size_t i = 1; i < SceneTable.size(); ++i)
    marks[size_t(SeekBarPlace(SceneTable[i].firstFrame, width, SeekBarPadCells))] = true;
  std::string row;
  const uint8_t* colour = nullptr;
  const auto put = [&](const uint8_t* rgb, const char* text) {
    if (rgb != colour) {
      row += ColourSequence(true, rgb);
      colour = rgb;
    }
    row += text;
  };
  for (int p = 0; p < width; ++p) {
    if (p < SeekBarPadCells || p >= width - SeekBarPadCells) {
      row += ' ';
    } else if (p == knob) {
      put(TitleText, "\xe2\x97\x8f");  // U+25CF black circle
    } else if (marks[size_t(p)]) {
      put(BarMark, p < knob ? "\xe2\x94\xbf" : "\xe2\x94\xbc");  // U+253F, U+253C crossings
    } else if (p < knob) {
      put(BarPlayed, "\xe2\x94\x81");  // U+2501 heavy horizontal
    } else {
      put(BarTrack, "\xe2\x94\x80");  // U+2500 light horizontal
    }
  }
  if (!redraw_ && row == barSent_) return;
  barSent_ = row;
  char code[32];
  std::snprintf(code, sizeof code, "\x1b[%d;%dH", barRow_, barLeft_);
  pending_ += code;
  SetColour(false, PanelBack);
  pending_ += row;
}

void TerminalView::Present() {
  if (pending_.empty()) return;
  Write(pending_);
  pending_.clear();
}

}  // namespace zenoflux
