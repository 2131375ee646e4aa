// The show in a terminal: each character cell shows two pixels, one above the
// other, as the upper half block in foreground and background colour: 24-bit
// colour where the terminal says it has it, otherwise the nearest colours of
// the 256-colour palette.
// The picture keeps the 4:3 shape (cells being about twice as tall as wide),
// fitted to the terminal's size and centred; only cells that change are sent.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/live_view.h"
#include "host/scale.h"
#include "host/signals.h"

namespace zenoflux {

// The picture's size in cells for a terminal of `columns` x `rows`:
// `width` columns and `halfRows` pixel rows (two per text row).
struct CellPicture {
  int width = 0;
  int halfRows = 0;
};
CellPicture FitCells(int columns, int rows);

// The colours a terminal shows.
enum class TerminalColours { TrueColour, Palette256 };
// What a terminal shows, by what its environment says: COLORTERM
// "truecolor" or "24bit" is 24-bit colour; otherwise a TERM that names 256
// colours, or whose description (`described`, -1 when there is none) gives
// it colours, takes the 256-colour palette; nothing for a terminal without
// colours (TERM "dumb", empty, or unknown).
std::optional<TerminalColours> ColoursOf(const std::string& colorterm, const std::string& term,
                                         int described);
// The nearest colour of the 256-colour palette to an RGB colour: one of the
// 6x6x6 cube (16 to 231, levels 0, 95, 135, 175, 215, 255) or of the 24
// greys (232 to 255, levels 8 to 238 by 10). The 16 colours below them are
// left out: every terminal has its own.
int Nearest256(uint8_t r, uint8_t g, uint8_t b);

// Key presses typed into the terminal, for the emulated keyboard: letters,
// digits, space, Enter, Tab, Backspace and Esc.
bool TerminalKeyCodes(char c, std::vector<uint8_t>& make, std::vector<uint8_t>& brk);

// What the terminal reports of its mouse: a button pressed or let go, the
// pointer moved (with a button held or none), or the wheel turned, at a
// cell (columns and rows from 1, the screen's top left cell 1, 1).
struct TerminalMouse {
  enum class Kind { Press, Release, Move, Wheel };
  Kind kind = Kind::Move;
  // Press, Release and Move: 0 left, 1 middle, 2 right, 3 none (a move with
  // no button held, or a release of the older form, which names none).
  // Wheel: 0 up, 1 down.
  int button = 3;
  int column = 0, row = 0;
  bool operator==(const TerminalMouse&) const = default;
};

// One key typed into the terminal: a request of the player's, or a key for
// the emulated keyboard; or a report of the mouse (no request, no key).
struct TerminalKey {
  std::optional<Request> request;
  std::vector<uint8_t> make, brk;
  std::optional<TerminalMouse> mouse;
};
// Reads the keys in what the terminal sent: single characters, and the
// escape sequences of the arrow keys, Home, End, Page Up and Down, Insert,
// Delete and F1 to F4; and the mouse's reports, in the extended form
// (ESC [ < button ; column ; row, then M, or m for a release) and in the
// older one (ESC [ M and three bytes, each 32 more than its number). Returns
// the bytes it used: a sequence cut off at the end waits for the rest,
// unless `complete` says nothing more is coming (a lone Esc is then the Esc
// key). Bytes that make no key are dropped.
size_t ReadTerminalKeys(std::string_view bytes, bool complete, std::vector<TerminalKey>& keys);

// The overlay as one status line: "5 · Star sky and grid floor · frame 2436
// · 0:34.74", the note after it.
std::string StatusLine(const Overlay& overlay);

// The sequences that ask the terminal for the mouse's reports (buttons,
// drags, every move, in the extended form), and that stop them again. A
// terminal that knows only some of these modes takes those: without moves
// the seek bar shows only while paused; without the extended form the
// reports come in the older one.
inline constexpr std::string_view MouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
inline constexpr std::string_view MouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

class TerminalView : public LiveView {
 public:
  // Takes over the terminal on `out` (alternate screen, hidden cursor, and,
  // when `in` is a terminal, no echo of keys typed there and the mouse's
  // reports); nothing, with `error` set, when `out` is not a terminal or
  // shows no colours (as the environment's COLORTERM and TERM say).
  static std::unique_ptr<TerminalView> Open(int out, int in, std::string& error);
  // Gives the terminal back as it was: mouse, cursor, colours, screen, line
  // editing and echo.
  ~TerminalView() override;
  // The same, at once and only once; safe to call from another thread when
  // the process has to end (nothing but writes, reads of what the terminal
  // still sends, and the terminal's settings).
  void GiveBack();
  // Ctrl+Z from now on gives the terminal back as GiveBack does, pauses the
  // show and stops the process; continued (fg), the view takes the terminal
  // again and shows the whole picture anew, the show still paused. `signals`
  // takes the signals; Poll carries them out, between frames. A continue
  // after a stop of another's (SIGSTOP) takes the terminal again alike.
  void HoldStops(SignalWatch& signals);
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  void Poll(Pc& pc, std::vector<Request>& requests) override;
  void WaitForInput(std::chrono::milliseconds limit) override;
  void Draw(const ViewPicture& picture, const Overlay* overlay) override;
  void Present() override;
  ViewFlag view() const override { return InTerminal; }
  // The seek bar, where the mouse is read.
  bool hasSeekBar() const override { return keyboard_; }
  TerminalColours colours() const { return colours_; }

 private:
  TerminalView() = default;
  // Puts the terminal into the view's modes (the keys' settings when
  // `keys`, the alternate screen, the mouse's reports) and has everything
  // sent again; puts it back as it was.
  void Take(bool keys);
  void Restore();
  // Ctrl+Z: the terminal given back, the process stopped, and the terminal
  // taken again once it is continued.
  void Suspend();
  void Write(const std::string& text);
  // Turns a report of the mouse into requests.
  void Mouse(const TerminalMouse& mouse, std::vector<Request>& requests);
  // The seek bar's row of cells for frame K, `width` cells wide.
  void DrawSeekBar(uint64_t frame, int width);
  bool Size(int& columns, int& rows) const;
  // The escape sequence that sets the foreground (or background) colour
  // (SetColour adds it to what is to be sent), and the colour as the
  // terminal is told it (which two pixels may share).
  std::string ColourSequence(bool foreground, const uint8_t* rgb) const;
  void SetColour(bool foreground, const uint8_t* rgb);
  int ColourCode(const uint8_t* rgb) const;
  // The panel of the keys, centred in the terminal, in rows of text.
  void LayOutHelp(const std::vector<HelpLine>& lines);

  int out_ = -1;
  int in_ = -1;
  bool keyboard_ = false;  // `in` is a terminal whose settings were changed
  // Guards the terminal's modes: given back for good (`given_`), or for a
  // stop of the process, from the thread that draws or from the one that
  // ends the process.
  std::mutex modes_;
  bool given_ = false;
  termios saved_{};
  SignalWatch* signals_ = nullptr;  // takes Ctrl+Z and SIGCONT, when stops are held
  int columns_ = 0, rows_ = 0;      // the terminal's size when last drawn
  CellPicture cells_;
  SharpScaler scaler_;
  std::vector<uint8_t> small_;  // the picture at cells_ size, RGB24
  std::vector<uint8_t> shown_;  // what the terminal shows now, RGB24, one entry per pixel
  bool redraw_ = true;
  std::string pending_;
  std::string input_;  // bytes typed that do not make a key yet
  std::chrono::steady_clock::time_point inputSince_{};
  int statusCells_ = 0;  // cells of the picture's first row that the status line covers
  // The seek bar as last drawn over the picture's last row: where it is (a
  // screen row and column from 1, 0 while hidden), its width in cells and
  // what was sent of it; whether a press on it is being dragged.
  int barRow_ = 0, barLeft_ = 0, barWidth_ = 0;
  std::string barSent_;
  bool dragging_ = false;
  TerminalColours colours_ = TerminalColours::TrueColour;
  // The panel of the keys: its lines, the rows of text it is drawn in and
  // the cells it covers (screen columns and rows from 1), none while hidden.
  std::vector<HelpLine> helpFor_;
  std::vector<std::string> helpText_;
  int helpKeys_ = 0;  // the width of its column of keys
  int helpLeft_ = 0, helpTop_ = 0, helpWidth_ = 0, helpRows_ = 0;
};

}  // namespace zenoflux
