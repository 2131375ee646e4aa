#include "host/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

void TerminalView::Poll(Pc& pc) {
  if (!keyboard_) return;
  char keys[64];
  const ssize_t n = ::read(in_, keys, sizeof keys);
  for (ssize_t i = 0; i < n; ++i) {
    std::vector<uint8_t> make, brk;
    if (TerminalKeyCodes(keys[i], make, brk)) pc.PressKey(make, brk);
  }
}

void TerminalView::Draw(const Frame& frame, const uint8_t* rgb) {
  winsize ws{};
  int columns = 80, rows = 24;
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
  }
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
      const bool same = !redraw_ && std::memcmp(a, &shown_[upper], 3) == 0 &&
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
  redraw_ = false;
}

void TerminalView::Present() {
  if (pending_.empty()) return;
  Write(pending_);
  pending_.clear();
}

}  // namespace zenoflux
