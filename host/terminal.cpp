#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "host/options.h"

namespace zenoflux {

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
    case '[': return Key::LeftBracket;
    case ']': return Key::RightBracket;
    default: return Key::None;
  }
}

// A key of the PC's keyboard by its scan code (extended ones behind E0h).
TerminalKey PcKey(uint8_t code, bool extended) {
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

}  // namespace

size_t ReadTerminalKeys(std::string_view bytes, bool complete, std::vector<TerminalKey>& keys) {
  size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == 27) {
      // An escape sequence: ESC [ parameters final, or ESC O letter.
      if (i + 1 >= bytes.size()) {
        if (!complete) return i;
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
        if (const auto key = SequenceKey(bytes.substr(i + 1, end - i))) keys.push_back(*key);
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

std::string StatusLine(const Overlay& overlay) {
  std::string line = overlay.title;
  if (!overlay.detail.empty()) line += (line.empty() ? "" : " \xc2\xb7 ") + overlay.detail;
  if (!overlay.note.empty()) line += (line.empty() ? "" : " \xc2\xb7 ") + overlay.note;
  return line;
}

std::unique_ptr<TerminalView> TerminalView::Open(int out, int in, std::string& error) {
  if (!isatty(out)) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  std::unique_ptr<TerminalView> t(new TerminalView());
  t->out_ = out;
  t->in_ = in;
  if (isatty(in) && tcgetattr(in, &t->saved_) == 0) {
    termios raw = t->saved_;
    // Keys arrive one by one and are not echoed; Ctrl+C still interrupts.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    t->keyboard_ = tcsetattr(in, TCSANOW, &raw) == 0;
  }
  // The alternate screen, no cursor, no line wrap.
  t->Write("\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J");
  return t;
}

TerminalView::~TerminalView() { GiveBack(); }

void TerminalView::GiveBack() {
  if (given_.exchange(true)) return;
  static constexpr char Restore[] = "\x1b[0m\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
  size_t done = 0;
  while (done < sizeof Restore - 1) {
    const ssize_t n = ::write(out_, Restore + done, sizeof Restore - 1 - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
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

bool TerminalView::Size(int& columns, int& rows) const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

void TerminalView::Poll(Pc& pc, std::vector<Request>& requests) {
  int columns = 0, rows = 0;
  if (Size(columns, rows) && (columns != columns_ || rows != rows_))
    requests.push_back(Request{Command::Redraw});
  if (!keyboard_) return;
  char bytes[256];
  const ssize_t n = ::read(in_, bytes, sizeof bytes);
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
  inputSince_ = now;
  for (const TerminalKey& k : keys) {
    if (k.request) {
      requests.push_back(*k.request);
    } else {
      pc.PressKey(k.make, k.brk);
    }
  }
}

void TerminalView::WaitForInput(std::chrono::milliseconds limit) {
  if (!keyboard_) {
    std::this_thread::sleep_for(limit);
    return;
  }
  pollfd in{in_, POLLIN, 0};
  ::poll(&in, 1, int(limit.count()));
}

void TerminalView::Draw(const ViewPicture& frame, const Overlay* overlay) {
  const uint8_t* rgb = frame.rgb;
  int columns = 80, rows = 24;
  Size(columns, rows);
  pending_.clear();
  if (columns != columns_ || rows != rows_) {
    columns_ = columns;
    rows_ = rows;
    cells_ = FitCells(columns, rows);
    redraw_ = true;
    pending_ += "\x1b[0m\x1b[2J";
  }
  const int w = cells_.width, h = cells_.halfRows;
  if (w <= 0 || h <= 0) return;
  small_.resize(size_t(w) * size_t(h) * 3);
  // Each cell pixel is the mean of the frame's pixels it covers.
  scaler_.Scale(rgb, frame.width, frame.height, small_.data(), w, h);
  if (redraw_) shown_.assign(small_.size(), 0);

  const int textRows = (h + 1) / 2;
  const int left = (columns - w) / 2 + 1, top = (rows - textRows) / 2 + 1;
  // The status line lies over the start of the picture's first row; the
  // cells it no longer covers are sent again.
  std::string status;
  int cover = 0;
  if (overlay != nullptr && overlay->opacity >= 128 && w >= 4) {
    const std::string text = StatusLine(*overlay);
    int cells = 0;
    size_t end = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        if (cells == w - 2) break;
        ++cells;
      }
      end = i + 1;
    }
    status = " " + text.substr(0, end) + " ";
    cover = cells + 2;
  }
  const int uncovered = statusCells_;
  int fg = -1, bg = -1;  // the colours the terminal has set, packed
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
      if (r == 0 && c < cover) {
        placed = false;
        continue;
      }
      const bool same = !redraw_ && !(r == 0 && c < uncovered) && std::memcmp(a, &shown_[upper], 3) == 0 &&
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
      const int upperColour = (a[0] << 16) | (a[1] << 8) | a[2];
      const int lowerColour = (b[0] << 16) | (b[1] << 8) | b[2];
      if (upperColour != fg) {
        std::snprintf(code, sizeof code, "\x1b[38;2;%d;%d;%dm", a[0], a[1], a[2]);
        pending_ += code;
        fg = upperColour;
      }
      if (lowerColour != bg) {
        std::snprintf(code, sizeof code, "\x1b[48;2;%d;%d;%dm", b[0], b[1], b[2]);
        pending_ += code;
        bg = lowerColour;
      }
      pending_ += "\xe2\x96\x80";  // U+2580 upper half block
    }
  }
  if (cover > 0) {
    std::snprintf(code, sizeof code, "\x1b[%d;%dH\x1b[38;2;238;241;246m\x1b[48;2;14;17;24m", top, left);
    pending_ += code;
    pending_ += status;
  }
  statusCells_ = cover;
  redraw_ = false;
}

void TerminalView::Present() {
  if (pending_.empty()) return;
  Write(pending_);
  pending_.clear();
}

}  // namespace zenoflux
