// The show in a terminal: each character cell shows two pixels, one above the
// other, as the upper half block in 24-bit foreground and background colour.
// The picture keeps the 4:3 shape (cells being about twice as tall as wide),
// fitted to the terminal's size and centred; only cells that change are sent.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/live_view.h"
#include "host/scale.h"

namespace zenoflux {

// The picture's size in cells for a terminal of `columns` x `rows`:
// `width` columns and `halfRows` pixel rows (two per text row).
struct CellPicture {
  int width = 0;
  int halfRows = 0;
};
CellPicture FitCells(int columns, int rows);

// Key presses typed into the terminal, for the emulated keyboard: letters,
// digits, space, Enter, Tab, Backspace and Esc.
bool TerminalKeyCodes(char c, std::vector<uint8_t>& make, std::vector<uint8_t>& brk);

// One key typed into the terminal: a request of the player's, or a key for
// the emulated keyboard.
struct TerminalKey {
  std::optional<Request> request;
  std::vector<uint8_t> make, brk;
};
// Reads the keys in what the terminal sent: single characters, and the
// escape sequences of the arrow keys, Home, End, Page Up and Down, Insert,
// Delete and F1 to F4. Returns the bytes it used: a sequence cut off at the
// end waits for the rest, unless `complete` says nothing more is coming
// (a lone Esc is then the Esc key). Bytes that make no key are dropped.
size_t ReadTerminalKeys(std::string_view bytes, bool complete, std::vector<TerminalKey>& keys);

// The overlay as one status line: "5 · Star sky and grid floor · frame 2436
// · 0:34.74", the note after it.
std::string StatusLine(const Overlay& overlay);

class TerminalView : public LiveView {
 public:
  // Takes over the terminal on `out` (alternate screen, hidden cursor, and
  // no echo of keys typed on `in` when that is a terminal); nothing, with
  // `error` set, when `out` is not a terminal.
  static std::unique_ptr<TerminalView> Open(int out, int in, std::string& error);
  // Gives the terminal back as it was: cursor, colours and screen.
  ~TerminalView() override;
  // The same, at once and only once; safe to call from another thread when
  // the process has to end (nothing but writes and the terminal's settings).
  void GiveBack();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  void Poll(Pc& pc, std::vector<Request>& requests) override;
  void WaitForInput(std::chrono::milliseconds limit) override;
  void Draw(const ViewPicture& picture, const Overlay* overlay) override;
  void Present() override;

 private:
  TerminalView() = default;
  void Write(const std::string& text);
  bool Size(int& columns, int& rows) const;

  int out_ = -1;
  int in_ = -1;
  bool keyboard_ = false;  // `in` is a terminal whose settings were changed
  std::atomic<bool> given_{false};
  termios saved_{};
  int columns_ = 0, rows_ = 0;  // the terminal's size when last drawn
  CellPicture cells_;
  SharpScaler scaler_;
  std::vector<uint8_t> small_;  // the picture at cells_ size, RGB24
  std::vector<uint8_t> shown_;  // what the terminal shows now, RGB24, one entry per pixel
  bool redraw_ = true;
  std::string pending_;
  std::string input_;  // bytes typed that do not make a key yet
  std::chrono::steady_clock::time_point inputSince_{};
  int statusCells_ = 0;  // cells of the picture's first row that the status line covers
};

}  // namespace zenoflux
