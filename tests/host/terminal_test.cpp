// The terminal view under tmux: the picture read back from the pane's cells
// and colours is the captions' frame in the 4:3 shape, centred; the terminal
// is given back as it was at the end and after Ctrl+C.
#include "host/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "host/scale.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

using namespace std::chrono_literals;

// A shell script of these lines.
std::string Lines(const std::vector<std::string>& lines) {
  std::string script;
  for (const std::string& l : lines) script += l + "\n";
  return script;
}

// A tmux server of the test's own (its own socket), killed with the object.
class Tmux {
 public:
  explicit Tmux(const TempFolder& folder) : socket_(folder.File("tmux.sock")) {}
  ~Tmux() { Output(Command("kill-server") + " 2>/dev/null"); }
  std::string Command(const std::string& what) const { return "tmux -S '" + socket_ + "' " + what; }
  // Starts a session of `columns` x `rows` running the shell script `script`.
  bool Start(int columns, int rows, const std::string& script) const {
    const std::string file = socket_ + ".sh";
    WriteFile(file, std::vector<uint8_t>(script.begin(), script.end()));
    int code = -1;
    Output(Command("-f /dev/null new-session -d -s show -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " \"bash '" + file + "'\""),
           &code);
    return code == 0;
  }
  std::string Capture(bool colours) const {
    return Output(Command(std::string("capture-pane -p -N ") + (colours ? "-e " : "") + "-t show"));
  }
  std::string Format(const std::string& format) const {
    return Output(Command("display-message -p -t show '" + format + "'"));
  }
  void Keys(const std::string& keys) const { Output(Command("send-keys -t show " + keys)); }
  // Types these bytes as they are (the mouse's reports, say).
  void Type(const std::string& bytes) const {
    std::string quoted = "'";
    for (char c : bytes) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    Output(Command("send-keys -t show -l " + quoted + "'"));
  }
  // Everything the program in the pane writes from now on goes to `file`.
  bool PipeTo(const std::string& file) const {
    int code = -1;
    Output(Command("pipe-pane -O -t show \"cat >'" + file + "'\""), &code);
    return code == 0;
  }
  // The pane's mouse modes: any reporting, and the extended form.
  std::string MouseModes() const { return Format("#{mouse_any_flag} #{mouse_sgr_flag}"); }
  // Waits up to `limit` for the alternate screen: the show has the pane.
  bool Playing(std::chrono::milliseconds limit) const {
    return WaitFor([&] { return Format("#{alternate_on}") == "1\n"; }, limit);
  }
  // Waits up to `limit` for the pane's text to hold `text`; `capture` is the
  // pane as last read.
  bool Shows(const std::string& text, std::string& capture, std::chrono::milliseconds limit) const {
    return WaitFor(
        [&] {
          capture = Capture(false);
          return capture.find(text) != std::string::npos;
        },
        limit);
  }
  // Starts a session of `columns` x `rows` in an interactive shell, with job
  // control (Ctrl+Z and fg), whose prompt is "prompt$ ".
  bool StartShell(int columns, int rows) const {
    return Start(columns, rows, "exec env PS1='prompt$ ' HISTFILE=/dev/null bash --norc --noprofile -i\n");
  }
  // Types a line into the shell of the pane, and Enter.
  void TypeLine(const std::string& line) const {
    Type(line);
    Keys("Enter");
  }

 private:
  std::string socket_;
};

// Waits up to `limit` for the file at `path` to hold `bytes` bytes or more
// (the lines a shell writes when the show has ended).
bool Written(const std::string& path, std::chrono::milliseconds limit, uintmax_t bytes = 1) {
  return WaitFor([&] { return std::filesystem::exists(path) && std::filesystem::file_size(path) >= bytes; },
                 limit);
}

// The pane as pixels: two per cell (the upper half block in the foreground
// colour over the background colour), `columns` x 2 * rows, RGB24.
std::vector<uint8_t> CellsToPixels(const std::string& capture, int columns, int rows) {
  std::vector<uint8_t> pixels(size_t(columns) * size_t(rows) * 2 * 3, 0);
  std::istringstream lines(capture);
  std::string line;
  for (int row = 0; row < rows && std::getline(lines, line); ++row) {
    int fg[3] = {0, 0, 0}, bg[3] = {0, 0, 0};
    int column = 0;
    for (size_t i = 0; i < line.size() && column < columns;) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const size_t end = line.find('m', i);
        std::vector<int> codes;
        std::istringstream params(line.substr(i + 2, end - i - 2));
        std::string p;
        while (std::getline(params, p, ';')) codes.push_back(p.empty() ? 0 : std::stoi(p));
        for (size_t c = 0; c < codes.size(); ++c) {
          if ((codes[c] == 38 || codes[c] == 48) && c + 4 < codes.size() + 0 && codes[c + 1] == 2) {
            int* into = codes[c] == 38 ? fg : bg;
            into[0] = codes[c + 2], into[1] = codes[c + 3], into[2] = codes[c + 4];
            c += 4;
          } else if (codes[c] == 0) {
            fg[0] = fg[1] = fg[2] = bg[0] = bg[1] = bg[2] = 0;
          } else if (codes[c] == 39) {
            fg[0] = fg[1] = fg[2] = 0;
          } else if (codes[c] == 49) {
            bg[0] = bg[1] = bg[2] = 0;
          }
        }
        i = end + 1;
        continue;
      }
      const bool upperHalf = line.compare(i, 3, "\xe2\x96\x80") == 0;
      const int* top = upperHalf ? fg : bg;
      for (int c = 0; c < 3; ++c) {
        pixels[(size_t(2 * row) * size_t(columns) + size_t(column)) * 3 + size_t(c)] = uint8_t(top[c]);
        pixels[(size_t(2 * row + 1) * size_t(columns) + size_t(column)) * 3 + size_t(c)] = uint8_t(bg[c]);
      }
      ++column;
      i += upperHalf ? 3 : 1;
    }
  }
  return pixels;
}

TEST(HostTerminal, PlaysTheCaptionsInHalfBlocksAndGivesTheTerminalBack) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  const std::string rc = folder.File("rc");
  // 80x24: a picture of 64 columns and 48 pixel rows, 8 columns in.
  ASSERT_TRUE(tmux.Start(
      80, 24,
      Lines({"cd '" + BuildDir() + "'",
             "COLORTERM=truecolor ./zenoflux.exe --terminal --clock 21:30:00.00 --from 150 --to 290",
             "echo $? >'" + rc + "'", "echo done", "sleep 30"})));
  ASSERT_TRUE(tmux.Playing(5s)) << "the alternate screen";
  std::this_thread::sleep_for(800ms);
  const std::string capture = tmux.Capture(true);
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "0\n") << "no cursor while it plays";
  ASSERT_TRUE(Written(rc, 10s));
  EXPECT_EQ(ReadFile(rc), std::vector<uint8_t>({'0', '\n'}));

  const std::vector<uint8_t> pane = CellsToPixels(capture, 80, 24);
  const CellPicture cells = FitCells(80, 24);
  ASSERT_EQ(cells.width, 64);
  ASSERT_EQ(cells.halfRows, 48);
  std::vector<uint8_t> seen(64 * 48 * 3);
  for (int y = 0; y < 48; ++y)
    std::memcpy(&seen[size_t(y) * 64 * 3], &pane[(size_t(y) * 80 + 8) * 3], 64 * 3);
  int outside = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x : {0, 7, 72, 79}) outside += pane[(size_t(y) * 80 + size_t(x)) * 3];
  }
  EXPECT_EQ(outside, 0) << "nothing beside the picture";

  // The pane may be caught between two frames (the terminal takes a frame in
  // several reads), so each text row is matched to its best frame of the
  // range: the rows' places and contents must all fit.
  const auto frames = ShowFrames(150, 290);
  SharpScaler scaler;
  std::vector<uint8_t> expected(seen.size());
  const size_t rowBytes = 64 * 2 * 3;
  std::vector<double> bestRow(24, 1e18);
  double levels = 0;
  for (const auto& f : frames) {
    scaler.Scale(f.data(), 320, 200, expected.data(), 64, 48);
    double sum = 0;
    for (size_t r = 0; r < 24; ++r) {
      double differ = 0;
      for (size_t i = r * rowBytes; i < (r + 1) * rowBytes; ++i) {
        differ += std::abs(int(seen[i]) - int(expected[i]));
        sum += expected[i];
      }
      bestRow[r] = std::min(bestRow[r], differ);
    }
    levels = std::max(levels, sum);
  }
  double differ = 0;
  for (double d : bestRow) differ += d;
  EXPECT_LT(differ / levels, 0.02) << "the pane shows the frames of the range";
  EXPECT_GT(levels, 1000) << "frames with a caption to see, not black ones";

  // Given back: the normal screen with its cursor, plain colours.
  EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
  const std::string after = tmux.Capture(true);
  EXPECT_NE(after.find("done"), std::string::npos) << after;
  EXPECT_EQ(after.find("\x1b[38;2"), std::string::npos) << "no colour left on the screen";
}

// Ctrl+C, and SIGTERM sent from elsewhere, end the run at once and give
// the terminal back: screen, cursor, mouse, line editing and echo.
TEST(HostTerminal, CtrlCAndSignalsGiveTheTerminalBack) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* how;
    std::string code;  // the exit status: 128 + the signal
  };
  for (const Case& c : {Case{"Ctrl+C", "130\n"}, Case{"SIGTERM", "143\n"}}) {
    TempFolder folder;
    Tmux tmux(folder);
    const std::string rc = folder.File("rc"), pid = folder.File("pid");
    // The shell goes on after the signal (its traps) to say how the run
    // ended; the program runs in the foreground as the shell's child, its
    // process number written first.
    ASSERT_TRUE(
        tmux.Start(60, 20,
                   Lines({"trap true INT TERM", "cd '" + BuildDir() + "'",
                          "bash -c 'echo $$ >\"" + pid + "\"; exec ./zenoflux.exe --terminal'",
                          "echo $? >'" + rc + "'", "stty -a >'" + folder.File("stty") + "'", "sleep 30"})));
    ASSERT_TRUE(tmux.Playing(5s)) << c.how;
    EXPECT_EQ(tmux.MouseModes(), "1 1\n") << "the mouse is reported while it plays";
    std::this_thread::sleep_for(300ms);
    if (std::string(c.how) == "Ctrl+C") {
      tmux.Keys("C-c");
    } else {
      ASSERT_EQ(::kill(pid_t(std::stol(Text(pid))), SIGTERM), 0);
    }
    ASSERT_TRUE(Written(rc, 2s)) << c.how << " ends the run at once";
    EXPECT_EQ(Text(rc), c.code) << c.how;
    EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag}"), "0 1\n") << c.how;
    EXPECT_EQ(tmux.MouseModes(), "0 0\n") << c.how << ": the mouse is no longer reported";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder.File("stty")); }, 2s));
    const std::string modes = Text(folder.File("stty"));
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << c.how << ": line editing is back";
    EXPECT_NE(modes.find(" echo "), std::string::npos) << c.how << ": typed keys show again";
  }
}

// The frame the status line names ("frame K"), or 0 when it shows none.
uint64_t StatusFrame(const std::string& capture) {
  std::smatch m;
  if (!std::regex_search(capture, m, std::regex("frame (\\d+) "))) return 0;
  return std::stoull(m[1]);
}

TEST(HostTerminal, KeysPauseSeekAndSayWhereInAStatusLine) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  const std::string rc = folder.File("rc");
  ASSERT_TRUE(tmux.Start(
      80, 24,
      Lines({"cd '" + folder.path() + "'",
             "COLORTERM=truecolor '" + BuiltProgram() + "' --terminal --clock 21:30:00.00 --to 3000",
             "echo $? >'" + rc + "'", "sleep 30"})));
  ASSERT_TRUE(tmux.Playing(20s)) << "the alternate screen";
  const auto& golden = GoldenHashes();
  const auto shot = [&](uint64_t k) {
    char name[64];
    std::snprintf(name, sizeof name, "zenoflux-frame-%05llu.png", static_cast<unsigned long long>(k));
    const std::string path = folder.File(name);
    if (!WaitFor([&] { return ReadPng(path).read; }, 20s)) return std::string("no screenshot of ") + name;
    return HashText(ReadPng(path).rgb);
  };
  // Waits for the status line to name frame K; the pane then.
  const auto showing = [&](uint64_t k) {
    std::string capture;
    WaitFor(
        [&] {
          capture = tmux.Capture(false);
          return StatusFrame(capture) == k;
        },
        20s);
    return capture;
  };

  // Paused: the status line says where, and the pane and the emulated time
  // hold while it is.
  tmux.Keys("Space");
  std::string capture;
  ASSERT_TRUE(tmux.Shows("paused", capture, 20s)) << capture;
  const uint64_t k = StatusFrame(capture);
  ASSERT_GT(k, 0u) << capture;
  EXPECT_NE(capture.find("1 \xc2\xb7 Opening captions"), std::string::npos) << capture;
  const std::string before = tmux.Capture(true);
  std::this_thread::sleep_for(600ms);  // 42 frames' time, in which nothing may move
  EXPECT_EQ(tmux.Capture(true), before) << "the picture and the status line hold";
  tmux.Keys("s");
  EXPECT_EQ(shot(k), golden[k]) << "the frame on the screen, " << k;

  // To scene 5 and back to scene 2, five seconds on: the status line names
  // each landing, and the screenshots are the uninterrupted run's frames.
  tmux.Keys("NPage NPage NPage NPage");
  capture = showing(2436);
  ASSERT_NE(capture.find("5 \xc2\xb7 Star sky and grid floor"), std::string::npos) << capture;
  tmux.Keys("s");
  EXPECT_EQ(shot(2436), golden[2436]);
  tmux.Keys("PPage PPage PPage");
  showing(363);
  tmux.Keys("s");
  EXPECT_EQ(shot(363), golden[363]);
  tmux.Keys("Right");
  showing(713);
  tmux.Keys("s");
  EXPECT_EQ(shot(713), golden[713]);
  {
    // The pane between the status line and the seek bar (which shows while
    // paused) is frame 713 in cells.
    const std::vector<uint8_t> pane = CellsToPixels(tmux.Capture(true), 80, 24);
    const auto frame = ShowFrames(713, 713);
    SharpScaler scaler;
    std::vector<uint8_t> expected(64 * 48 * 3);
    scaler.Scale(frame[0].data(), 320, 200, expected.data(), 64, 48);
    double differ = 0, levels = 1;
    for (size_t y = 2; y < 46; ++y) {
      for (size_t i = 0; i < 64 * 3; ++i) {
        differ += std::abs(int(pane[(y * 80 + 8) * 3 + i]) - int(expected[y * 64 * 3 + i]));
        levels += expected[y * 64 * 3 + i];
      }
    }
    EXPECT_LT(differ / levels, 0.02);
    EXPECT_GT(levels, 1000) << "a frame with something to see";
  }

  // Playing on, the status line goes away by itself; End ends the range.
  tmux.Keys("Space");
  EXPECT_TRUE(WaitFor([&] { return StatusFrame(tmux.Capture(false)) == 0; }, 20s)) << tmux.Capture(false);
  tmux.Keys("End");
  ASSERT_TRUE(Written(rc, 20s));
  EXPECT_EQ(ReadFile(rc), std::vector<uint8_t>({'0', '\n'}));
}

// The mouse's reports come as reports, never as keys: in the extended form
// (button code; column; row; M, or m when let go) and in the older one
// (ESC [ M, then the code, the column and the row, each plus 32), whose
// bytes may be any letter (q, say, which would quit).
TEST(HostTerminal, MouseReportsAreReadAsTheMouseAndNeverAsKeys) {
  using K = TerminalMouse::Kind;
  const auto mouse = [](K kind, int button, int column, int row) {
    return TerminalMouse{kind, button, column, row};
  };
  struct Case {
    std::string bytes;
    bool complete;
    size_t used;
    std::vector<TerminalMouse> reports;
    std::vector<std::optional<Request>> keys;  // what else was read, in order
  };
  const Request pause{Command::TogglePause};
  const Case cases[] = {
      {"\x1b[<0;10;5M", true, 10, {mouse(K::Press, 0, 10, 5)}, {}},
      {"\x1b[<0;10;5m", true, 10, {mouse(K::Release, 0, 10, 5)}, {}},
      {"\x1b[<2;1;1M", true, 9, {mouse(K::Press, 2, 1, 1)}, {}},
      {"\x1b[<16;7;8M", true, 10, {mouse(K::Press, 0, 7, 8)}, {}},   // with Ctrl held
      {"\x1b[<32;12;5M", true, 11, {mouse(K::Move, 0, 12, 5)}, {}},  // a drag
      {"\x1b[<35;212;50M", true, 13, {mouse(K::Move, 3, 212, 50)}, {}},
      {"\x1b[<64;3;4M\x1b[<65;3;4M", true, 20, {mouse(K::Wheel, 0, 3, 4), mouse(K::Wheel, 1, 3, 4)}, {}},
      {"\x1b[M *%", true, 6, {mouse(K::Press, 0, 10, 5)}, {}},
      {"\x1b[M#*%", true, 6, {mouse(K::Release, 3, 10, 5)}, {}},
      {"\x1b[M@*%", true, 6, {mouse(K::Move, 0, 10, 5)}, {}},
      {"\x1b[M qq", true, 6, {mouse(K::Press, 0, 81, 81)}, {}},
      {"\x1b[M \xff\x21", true, 6, {mouse(K::Press, 0, 223, 1)}, {}},
      {" \x1b[<0;1;1M ", true, 11, {mouse(K::Press, 0, 1, 1)}, {pause, pause}},
      // Cut off: the rest may follow, or never does.
      {"\x1b[<0;10", false, 0, {}, {}},
      {"\x1b[<0;10", true, 7, {}, {}},
      {"\x1b[M *", false, 0, {}, {}},
      {"\x1b[M *", true, 5, {}, {}},
      {"\x1b[", false, 0, {}, {}},
      // Not a report: dropped.
      {"\x1b[<0;10M", true, 8, {}, {}},
      {"\x1b[<0;1;2;3M", true, 11, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<TerminalKey> keys;
    EXPECT_EQ(ReadTerminalKeys(c.bytes, c.complete, keys), c.used) << c.bytes;
    std::vector<TerminalMouse> reports;
    std::vector<std::optional<Request>> others;
    for (const TerminalKey& k : keys) {
      if (k.mouse) {
        reports.push_back(*k.mouse);
        EXPECT_FALSE(k.request) << c.bytes;
        EXPECT_TRUE(k.make.empty()) << c.bytes << ": a report reaches no keyboard";
      } else {
        others.push_back(k.request);
      }
    }
    EXPECT_EQ(reports, c.reports) << c.bytes;
    EXPECT_EQ(others, c.keys) << c.bytes;
  }
}

// The characters of row `row` (from 1) of a capture of the pane, from
// column `from` (from 1), `count` of them; spaces where the line ends.
std::string PaneCells(const std::string& capture, int row, int from, int count) {
  std::istringstream lines(capture);
  std::string line;
  for (int r = 0; r < row && std::getline(lines, line); ++r) {
  }
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 || cells.empty()) {
      cells.emplace_back(1, line[i]);
    } else {
      cells.back() += line[i];
    }
  }
  std::string text;
  for (int c = from - 1; c < from - 1 + count; ++c) text += c < int(cells.size()) ? cells[size_t(c)] : " ";
  return text;
}

// The extended report of the mouse: button code `code` (0 the left button,
// 32 more for a move, 35 a move with no button held) at a cell, pressed or
// moved, or let go.
std::string MouseReport(int code, int column, int row, bool release = false) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) +
         (release ? "m" : "M");
}
std::string Click(int column, int row) {
  return MouseReport(0, column, row) + MouseReport(0, column, row, true);
}

// The seek bar on the 64 cells of an 80x24 terminal's picture, its knob at
// place `knob`: a cell clear at each end and a track of 62 places, 1 to 62,
// frame 1 at place 1 and frame 11333 at 62, so frame K at
// 1 + round((K - 1) × 61 / 11332). The scenes after the first begin at
// frames 363, 1079, 1396, 2436, 3975, 4239, 4800, 5309, 7450, 8078 and 9790,
// so at places 3 (1.95 steps), 7 (5.80), 9 (7.51), 14, 22, 24, 27, 30, 41, 44
// and 54 (52.69).
std::string SeekBarRow(int knob) {
  const std::vector<int> marks = {3, 7, 9, 14, 22, 24, 27, 30, 41, 44, 54};
  std::string row = " ";
  for (int p = 1; p <= 62; ++p) {
    const bool mark = std::find(marks.begin(), marks.end(), p) != marks.end();
    if (p == knob) {
      row += "\u25cf";
    } else if (mark) {
      row += p < knob ? "\u253f" : "\u253c";
    } else {
      row += p < knob ? "\u2501" : "\u2500";
    }
  }
  return row + " ";
}

// A click on the picture pauses and plays on; on the seek bar at the foot
// of the picture (while paused, or for a while after the mouse moved) a
// click or a drag seeks; the mouse is let go at the end.
TEST(HostTerminal, TheMousePausesAndSeeksOnTheBar) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  const std::string rc = folder.File("rc"), go = folder.File("go"), out = folder.File("out");
  // It starts once everything it writes goes to `out`.
  ASSERT_TRUE(
      tmux.Start(80, 24,
                 Lines({"cd '" + folder.path() + "'", "while [ ! -e '" + go + "' ]; do sleep 0.05; done",
                        "COLORTERM=truecolor '" + BuiltProgram() + "' --terminal --clock 21:30:00.00",
                        "echo $? >'" + rc + "'", "sleep 30"})));
  ASSERT_TRUE(tmux.PipeTo(out));
  WriteFile(go, {});
  ASSERT_TRUE(tmux.Playing(20s)) << "the alternate screen";
  EXPECT_EQ(tmux.MouseModes(), "1 1\n") << "every move of the mouse reported, in the extended form";
  // 80x24: the picture is 64 cells wide from column 9, 24 rows tall; the
  // bar lies over its last row.
  const auto bar = [&] { return PaneCells(tmux.Capture(false), 24, 9, 64); };
  const auto barShows = [&] { return bar().find("\u25cf") != std::string::npos; };
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(barShows()) << "no bar while it plays untouched: " << bar();

  // A click on the picture pauses; the bar shows while paused.
  tmux.Type(Click(40, 10));
  std::string capture;
  ASSERT_TRUE(tmux.Shows("paused", capture, 20s)) << capture;
  EXPECT_TRUE(barShows()) << bar();

  // A click on the bar's cell 31 seeks to frame 1 + round(30 × 11332 / 61)
  // = 5574, and the show stays paused there.
  tmux.Type(Click(40, 24));
  ASSERT_TRUE(WaitFor(
      [&] {
        capture = tmux.Capture(false);
        return StatusFrame(capture) == 5574;
      },
      20s))
      << capture;
  EXPECT_NE(capture.find("paused"), std::string::npos) << capture;
  EXPECT_EQ(bar(), SeekBarRow(31));

  // A drag from cell 11 (frame 1859) goes on seeking where the pointer goes,
  // off the bar too, to cell 17: frame 1 + round(16 × 11332 / 61) = 2973.
  // Once let go, a move seeks nothing.
  tmux.Type(MouseReport(0, 20, 24) + MouseReport(32, 23, 22) + MouseReport(32, 26, 20) +
            MouseReport(0, 26, 20, true) + MouseReport(35, 60, 24));
  ASSERT_TRUE(WaitFor([&] { return StatusFrame(tmux.Capture(false)) == 2973; }, 20s)) << tmux.Capture(false);
  std::this_thread::sleep_for(300ms);
  capture = tmux.Capture(false);
  EXPECT_EQ(StatusFrame(capture), 2973u) << capture;
  EXPECT_EQ(bar(), SeekBarRow(17));

  // Another click on the picture plays on; the bar goes, and comes back for
  // a while when the mouse moves.
  tmux.Type(Click(40, 10));
  ASSERT_TRUE(WaitFor([&] { return tmux.Capture(false).find("paused") == std::string::npos; }, 20s));
  EXPECT_TRUE(WaitFor([&] { return !barShows(); }, 10s)) << bar();
  tmux.Type(MouseReport(35, 50, 12));
  EXPECT_TRUE(WaitFor(barShows, 10s)) << "a move shows the bar: " << bar();
  EXPECT_EQ(tmux.Capture(false).find("paused"), std::string::npos) << "still playing";
  EXPECT_TRUE(WaitFor([&] { return !barShows(); }, 10s)) << "and it goes again: " << bar();

  // Q quits: the terminal's mouse modes are switched off again, before the
  // screen is given back, as the last bytes written say.
  tmux.Keys("q");
  ASSERT_TRUE(
      WaitFor([&] { return std::filesystem::exists(rc) && std::filesystem::file_size(rc) > 0; }, 20s));
  EXPECT_EQ(ReadFile(rc), std::vector<uint8_t>({'0', '\n'}));
  EXPECT_EQ(tmux.MouseModes(), "0 0\n");
  const std::string on = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
  const std::string given =
      "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
  std::string written;
  WaitFor(
      [&] {
        const std::vector<uint8_t> bytes = ReadFile(out);
        written.assign(bytes.begin(), bytes.end());
        return written.size() >= given.size() &&
               written.compare(written.size() - given.size(), given.size(), given) == 0;
      },
      5s);
  ASSERT_GE(written.size(), given.size());
  EXPECT_EQ(written.substr(written.size() - given.size()), given) << "the end of what was written";
  EXPECT_NE(written.find(on), std::string::npos) << "the mouse was asked for";
}

// What the environment says of the terminal's colours, and the nearest
// colours of the 256-colour palette: the cube's levels are 0, 95, 135, 175,
// 215 and 255 (index 16 + 36 r + 6 g + b), the greys 8 + 10 n (232 + n).
TEST(HostTerminal, ColoursAsTheTerminalSaysItHasThem) {
  using T = TerminalColours;
  struct Case {
    const char* colorterm;
    const char* term;
    int described;  // colours by the terminal's description, -1 for none
    std::optional<TerminalColours> colours;
  };
  const Case cases[] = {
      {"truecolor", "xterm", 8, T::TrueColour},
      {"24bit", "screen", 8, T::TrueColour},
      {"", "xterm-256color", 256, T::Palette256},
      {"", "rxvt-256color", -1, T::Palette256},  // named so, though not described
      {"", "xterm", 8, T::Palette256},
      {"", "linux", 8, T::Palette256},
      {"", "xterm-direct", 16777216, T::TrueColour},
      {"", "dumb", -1, std::nullopt},
      {"", "vt100", 0, std::nullopt},  // described, without colours
      {"", "", -1, std::nullopt},
      {"", "nonesuch", -1, std::nullopt},
      {"truecolor", "dumb", -1, T::TrueColour},  // COLORTERM says it
  };
  for (const Case& c : cases) EXPECT_EQ(ColoursOf(c.colorterm, c.term, c.described), c.colours) << c.term;

  struct Colour {
    uint8_t r, g, b;
    int index;
  };
  const Colour colours[] = {
      {0, 0, 0, 16},         // the cube's black, nearer than grey 8
      {255, 255, 255, 231},  // the cube's white, the greys ending at 238
      {255, 0, 0, 196},      // 16 + 36 × 5
      {95, 135, 175, 67},    // 16 + 36 + 6 × 2 + 3, exactly
      {128, 128, 128, 244},  // grey 8 + 10 × 12 = 128, nearer than the cube's 135
      {14, 17, 24, 233},     // the status line's ground: grey 18
      {238, 241, 246, 255},  // its text: grey 238
      {200, 60, 30, 166},    // 215, 95, 0: 16 + 36 × 4 + 6 × 1
  };
  for (const Colour& c : colours) {
    EXPECT_EQ(Nearest256(c.r, c.g, c.b), c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// Under a TERM of 256 colours and no COLORTERM the picture comes in the
// palette's colours; a terminal without colours is refused, in one line.
TEST(HostTerminal, The256ColourPaletteAndATerminalWithoutColours) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  const std::string rc = folder.File("rc");
  ASSERT_TRUE(tmux.Start(
      80, 24,
      Lines({"cd '" + folder.path() + "'",
             "env -u COLORTERM TERM=xterm-256color '" + BuiltProgram() +
                 "' --terminal --clock 21:30:00.00 --from 150 --to 290",
             "echo $? >'" + rc + "'",
             "env -u COLORTERM TERM=dumb '" + BuiltProgram() + "' --terminal 2>'" + folder.File("dumb") + "'",
             "echo $? >>'" + rc + "'", "sleep 30"})));
  ASSERT_TRUE(tmux.Playing(20s));
  std::this_thread::sleep_for(600ms);
  const std::string capture = tmux.Capture(true);
  ASSERT_TRUE(Written(rc, 20s, 4));
  EXPECT_EQ(ReadFile(rc), std::vector<uint8_t>({'0', '\n', '2', '\n'}));
  EXPECT_NE(capture.find("38;5;"), std::string::npos) << "colours of the palette";
  EXPECT_EQ(capture.find("38;2;"), std::string::npos) << "no 24-bit colours";
  // The captions' greys come as the palette's greys (232 to 255) or the
  // cube's own (16, 59, 102, 145, 188, 231) and nothing else.
  std::smatch m;
  std::string rest = capture;
  int colours = 0;
  while (std::regex_search(rest, m, std::regex("[34]8;5;(\\d+)"))) {
    const int n = std::stoi(m[1]);
    EXPECT_TRUE(n >= 232 || n == 16 || n == 59 || n == 102 || n == 145 || n == 188 || n == 231) << n;
    ++colours;
    rest = m.suffix();
  }
  EXPECT_GT(colours, 10);
  const std::string message = Text(folder.File("dumb"));
  EXPECT_EQ(message,
            "zenoflux.exe: --terminal: this terminal shows no colours (TERM is dumb); set TERM to one with "
            "colours, "
            "such as xterm-256color, or COLORTERM=truecolor\n");
}

// ? shows the keys over the picture and H hides them; Q quits, and so does Esc.
TEST(HostTerminal, TheKeysPanelAndQuitting) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  for (const char* quit : {"q", "Escape"}) {
    TempFolder folder;
    Tmux tmux(folder);
    const std::string rc = folder.File("rc");
    ASSERT_TRUE(
        tmux.Start(100, 30,
                   Lines({"cd '" + folder.path() + "'",
                          "COLORTERM=truecolor '" + BuiltProgram() + "' --terminal --clock 21:30:00.00",
                          "echo $? >'" + rc + "'", "sleep 30"})));
    ASSERT_TRUE(tmux.Playing(20s));
    tmux.Keys("'?'");
    std::string capture;
    EXPECT_TRUE(tmux.Shows("Keys", capture, 10s)) << capture;
    for (const char* line :
         {"Space or K", "pause and play on", "Q or Esc", "quit", "? or H", "show the keys, and hide them"})
      EXPECT_NE(capture.find(line), std::string::npos) << line << "\n" << capture;
    EXPECT_EQ(capture.find("full screen"), std::string::npos) << "none of the terminal's";
    tmux.Keys("h");
    EXPECT_TRUE(
        WaitFor([&] { return tmux.Capture(false).find("pause and play on") == std::string::npos; }, 10s));
    tmux.Keys(quit);
    ASSERT_TRUE(Written(rc, 10s)) << quit << " ends the run";
    EXPECT_EQ(ReadFile(rc), std::vector<uint8_t>({'0', '\n'})) << quit;
    EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag}"), "0 1\n") << "the terminal given back";
  }
}

// A viewer who seeks back before --from and leaves there ends the run as
// any viewer who leaves: status 0, nothing said.
TEST(HostTerminal, LeavingBeforeTheRangeAfterASeekBackIsNoFailure) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  const std::string rc = folder.File("rc"), err = folder.File("err");
  ASSERT_TRUE(tmux.Start(100, 30,
                         Lines({"cd '" + folder.path() + "'",
                                "COLORTERM=truecolor '" + BuiltProgram() +
                                    "' --terminal --clock 21:30:00.00 --from 3000 2>'" + err + "'",
                                "echo $? >'" + rc + "'", "sleep 30"})));
  ASSERT_TRUE(tmux.Playing(20s));
  tmux.Keys("Space");  // paused, the status line saying where
  std::string capture;
  ASSERT_TRUE(tmux.Shows("frame 30", capture, 10s)) << capture;
  tmux.Keys("Home");  // back to the show's start
  ASSERT_TRUE(tmux.Shows("frame 1 ", capture, 10s)) << capture;
  tmux.Keys("q");
  ASSERT_TRUE(Written(rc, 10s));
  EXPECT_EQ(Text(rc), "0\n");
  EXPECT_EQ(Text(err), "");
}

// With a display named that cannot be opened, the show plays in the terminal
// instead, and says so in one line.
TEST(HostTerminal, ADisplayThatCannotBeOpenedSendsTheShowToTheTerminal) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  const std::string rc = folder.File("rc");
  ASSERT_TRUE(tmux.Start(80, 24,
                         Lines({"cd '" + folder.path() + "'",
                                "env -u WAYLAND_DISPLAY DISPLAY=127.0.0.1:97 COLORTERM=truecolor '" +
                                    BuiltProgram() + "' --clock 21:30:00.00 --to 60 2>err",
                                "echo $? >'" + rc + "'", "sleep 30"})));
  ASSERT_TRUE(Written(rc, 20s));
  EXPECT_EQ(ReadFile(rc), std::vector<uint8_t>({'0', '\n'}));
  const std::string said = Text(folder.File("err"));
  // (On a loaded host a line may follow on frames that came too late.)
  const std::string first = said.substr(0, said.find('\n') + 1);
  EXPECT_TRUE(
      std::regex_match(first, std::regex("zenoflux\\.exe: the display 127\\.0\\.0\\.1:97 cannot be opened "
                                         "\\([^\n]*\\); playing in this terminal instead\n")))
      << said;
}

// How far the pane between the status line and the seek bar (80x24: the
// picture is 64 cells wide from column 9) is from frame K in cells, as a
// share of the frame's levels; and those levels.
std::pair<double, double> PaneFromFrame(const std::string& capture, uint64_t k) {
  const std::vector<uint8_t> pane = CellsToPixels(capture, 80, 24);
  const auto frame = ShowFrames(k, k);
  SharpScaler scaler;
  std::vector<uint8_t> expected(64 * 48 * 3);
  scaler.Scale(frame[0].data(), 320, 200, expected.data(), 64, 48);
  double differ = 0, levels = 1;
  for (size_t y = 2; y < 46; ++y) {
    for (size_t i = 0; i < 64 * 3; ++i) {
      differ += std::abs(int(pane[(y * 80 + 8) * 3 + i]) - int(expected[y * 64 * 3 + i]));
      levels += expected[y * 64 * 3 + i];
    }
  }
  return {differ / levels, levels};
}

// The state of the process whose number the file `pid` holds, as the system
// says it: "S" sleeping, "T" stopped, "R" running...; "gone" when there is none.
std::string ProcessState(const std::string& pid) {
  const std::vector<uint8_t> number = ReadFile(pid);
  std::string n(number.begin(), number.end());
  n.erase(n.find_last_not_of("\n ") + 1);
  const std::vector<uint8_t> text = ReadFile("/proc/" + n + "/status");
  const std::string status(text.begin(), text.end());
  std::smatch m;
  return std::regex_search(status, m, std::regex("State:\\s+(\\S)")) ? m[1].str() : std::string("gone");
}

// Whether the file `path` holds something.
bool Written(const std::string& path) {
  std::error_code ec;
  return std::filesystem::file_size(path, ec) > 0 && !ec;
}

// The last line of the pane that holds something, without the spaces after it.
std::string LastLine(const std::string& capture) {
  std::istringstream lines(capture);
  std::string line, last;
  while (std::getline(lines, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) last = line;
  }
  return last;
}

// Ctrl+Z gives the shell its terminal back as every way out does, and stops
// the process; fg takes the terminal again, the whole picture shown anew and
// the show paused where it was, the keys read at once. The frames are those
// of an uninterrupted run.
TEST(HostTerminal, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  ASSERT_TRUE(tmux.StartShell(80, 24));
  ASSERT_TRUE(WaitFor([&] { return LastLine(tmux.Capture(false)) == "prompt$"; }, 5s)) << tmux.Capture(false);
  const std::string trace = folder.File("trace.txt");
  tmux.TypeLine("cd '" + folder.path() + "' && COLORTERM=truecolor '" + BuiltProgram() +
                "' --terminal --clock 21:30:00.00 --from 220 --to 700 --trace trace.txt");
  ASSERT_TRUE(tmux.Playing(20s)) << "the alternate screen";
  ASSERT_EQ(tmux.MouseModes(), "1 1\n");
  std::this_thread::sleep_for(400ms);  // playing

  tmux.Keys("C-z");
  ASSERT_TRUE(WaitFor([&] { return tmux.Format("#{alternate_on}") == "0\n"; }, 5s)) << "the normal screen";
  ASSERT_TRUE(WaitFor([&] { return LastLine(tmux.Capture(false)) == "prompt$"; }, 5s)) << tmux.Capture(false);
  const std::string stopped = tmux.Capture(true);
  EXPECT_TRUE(std::regex_search(stopped, std::regex("\\[1\\]\\+ +Stopped +[^ (]"))) << stopped;
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1\n") << "the cursor shows";
  EXPECT_EQ(tmux.MouseModes(), "0 0\n") << "the mouse is no longer reported to the shell";
  EXPECT_EQ(stopped.find("\x1b[38;2"), std::string::npos) << "no colour left on the screen";
  // The shell has its line editing and echo back.
  tmux.TypeLine("stty -a >stty");
  ASSERT_TRUE(WaitFor([&] { return Written(folder.File("stty")); }, 5s)) << tmux.Capture(false);
  const std::vector<uint8_t> stty = ReadFile(folder.File("stty"));
  const std::string modes(stty.begin(), stty.end());
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  tmux.TypeLine("jobs -p >job");
  ASSERT_TRUE(WaitFor([&] { return Written(folder.File("job")); }, 5s));
  std::this_thread::sleep_for(1500ms);  // 105 frames' time, in which nothing may run
  EXPECT_EQ(ProcessState(folder.File("job")), "T") << "the process is stopped";

  // fg: the view's screen, mouse and keys again, the show paused where it
  // stopped, and its whole picture.
  tmux.TypeLine("fg");
  ASSERT_TRUE(tmux.Playing(5s)) << "the alternate screen";
  EXPECT_EQ(tmux.MouseModes(), "1 1\n");
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "0\n");
  std::string capture;
  ASSERT_TRUE(tmux.Shows("paused", capture, 5s)) << capture;
  const uint64_t k = StatusFrame(capture);
  ASSERT_GT(k, 0u) << capture;
  ASSERT_GT(k, 220u) << capture;
  ASSERT_LT(k, 700u) << capture;
  EXPECT_NE(capture.find("1 \xc2\xb7 Opening captions"), std::string::npos) << capture;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(StatusFrame(tmux.Capture(false)), k) << "still paused";
  {
    const auto [differ, levels] = PaneFromFrame(tmux.Capture(true), k);
    EXPECT_LT(differ, 0.02) << "frame " << k << ", whole";
    EXPECT_GT(levels, 1000) << "a frame of the first caption, " << k;
  }

  // The keys work at once, with no Enter: each period one frame on.
  uint64_t at = k;
  for (const int steps : {1, 1, 40}) {
    for (int i = 0; i < steps; ++i) tmux.Keys(".");
    at += uint64_t(steps);
    EXPECT_TRUE(WaitFor([&] { return StatusFrame(tmux.Capture(false)) == at; }, 3s)) << "frame " << at << "\n"
                                                                                     << tmux.Capture(false);
  }
  std::this_thread::sleep_for(200ms);
  const auto [differ, levels] = PaneFromFrame(tmux.Capture(true), at);
  EXPECT_LT(differ, 0.02) << "frame " << at;
  EXPECT_GT(levels, 1000) << "a frame with something to see";

  // To the end of the range, and on: the run ends there. The trace holds
  // the uninterrupted run's frames.
  tmux.Keys("End");
  EXPECT_TRUE(WaitFor([&] { return StatusFrame(tmux.Capture(false)) == 700; }, 10s)) << tmux.Capture(false);
  tmux.Keys("Space");
  ASSERT_TRUE(WaitFor([&] { return tmux.Format("#{alternate_on}") == "0\n"; }, 20s));
  ASSERT_TRUE(WaitFor([&] { return LastLine(tmux.Capture(false)) == "prompt$"; }, 5s)) << tmux.Capture(false);
  tmux.TypeLine("echo $? >rc");
  ASSERT_TRUE(WaitFor([&] { return Written(folder.File("rc")); }, 5s));
  EXPECT_EQ(ReadFile(folder.File("rc")), std::vector<uint8_t>({'0', '\n'}));
  const std::vector<TraceRecord> records = ReadTraceFile(trace);
  const std::vector<TraceRecord> golden = ReadTraceFile(SourceDir() + "/tests/golden/show-trace.txt");
  ASSERT_EQ(records.size(), 481u) << "frames 220 to 700";
  for (size_t i = 0; i < records.size(); ++i) {
    const TraceRecord& g = golden[219 + i];
    ASSERT_EQ(records[i].number, g.number) << "line " << i + 1;
    ASSERT_EQ(records[i].mode, g.mode) << "line " << i + 1;
    ASSERT_EQ(records[i].hash, g.hash) << "line " << i + 1;
  }
}

// Stopped by another's signal (SIGSTOP), which it cannot see coming, and
// continued by fg: the view takes the terminal again from the shell's line
// editing, never waiting for a whole line, and pauses the show.
TEST(HostTerminal, AContinueAfterAStopOfAnothersTakesTheTerminalAgain) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  ASSERT_TRUE(tmux.StartShell(80, 24));
  ASSERT_TRUE(WaitFor([&] { return LastLine(tmux.Capture(false)) == "prompt$"; }, 5s)) << tmux.Capture(false);
  const std::string pid = folder.File("pid");
  tmux.TypeLine("cd '" + folder.path() +
                "' && COLORTERM=truecolor bash -c 'echo $$ >pid; exec \"$0\" \"$@\"' '" + BuiltProgram() +
                "' --terminal --clock 21:30:00.00 --from 220");
  ASSERT_TRUE(tmux.Playing(20s)) << "the alternate screen";
  std::this_thread::sleep_for(300ms);
  const std::vector<uint8_t> number = ReadFile(pid);
  ASSERT_EQ(::kill(pid_t(std::stol(std::string(number.begin(), number.end()))), SIGSTOP), 0);
  // (The shell's prompt lands on the view's screen, which nothing gave back.)
  ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == "T"; }, 5s));
  std::this_thread::sleep_for(300ms);
  tmux.TypeLine("fg");
  std::string capture;
  ASSERT_TRUE(tmux.Shows("paused", capture, 5s)) << capture;
  const uint64_t k = StatusFrame(capture);
  ASSERT_GT(k, 220u) << capture;
  tmux.Keys(".");
  EXPECT_TRUE(WaitFor([&] { return StatusFrame(tmux.Capture(false)) == k + 1; }, 3s)) << tmux.Capture(false);
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(PaneFromFrame(tmux.Capture(true), k + 1).first, 0.02) << "frame " << k + 1 << ", whole";
  tmux.Keys("q");
  ASSERT_TRUE(WaitFor([&] { return LastLine(tmux.Capture(false)) == "prompt$"; }, 5s)) << tmux.Capture(false);
  EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
  EXPECT_EQ(tmux.MouseModes(), "0 0\n");
}

// Outside the terminal view Ctrl+Z stops the process at once, as it does
// any program, even while the run waits in a call that does not come back
// (here: the program's file, a pipe that nothing writes into); fg goes on
// with it, and Ctrl+C still ends it.
TEST(HostTerminal, CtrlZStopsAHeadlessRunAtOnce) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  std::filesystem::create_directory(folder.File("dos"));
  ASSERT_EQ(mkfifo(folder.File("dos/zenoflux.exe").c_str(), 0644), 0);
  Tmux tmux(folder);
  ASSERT_TRUE(tmux.StartShell(80, 24));
  ASSERT_TRUE(WaitFor([&] { return LastLine(tmux.Capture(false)) == "prompt$"; }, 5s)) << tmux.Capture(false);
  const std::string pid = folder.File("pid");
  tmux.TypeLine("cd '" + folder.path() + "' && bash -c 'echo $$ >pid; exec \"$0\" \"$@\"' '" +
                BuiltProgram() + "' --headless --dos-folder dos --trace trace.txt");
  ASSERT_TRUE(
      WaitFor([&] { return std::filesystem::exists(pid) && std::filesystem::file_size(pid) > 0; }, 5s));
  const auto state = [&] { return ProcessState(pid); };
  ASSERT_TRUE(WaitFor([&] { return state() == "S"; }, 5s)) << "waiting for its file";
  std::this_thread::sleep_for(200ms);

  tmux.Keys("C-z");
  EXPECT_TRUE(WaitFor([&] { return state() == "T"; }, 5s)) << "stopped: " << state();
  ASSERT_TRUE(WaitFor([&] { return LastLine(tmux.Capture(false)) == "prompt$"; }, 5s)) << tmux.Capture(false);
  EXPECT_TRUE(std::regex_search(tmux.Capture(false), std::regex("\\[1\\]\\+ +Stopped +[^ (]")))
      << tmux.Capture(false);
  tmux.TypeLine("fg");
  EXPECT_TRUE(WaitFor([&] { return state() == "S"; }, 5s)) << "going on: " << state();
  std::this_thread::sleep_for(200ms);
  tmux.Keys("C-c");
  ASSERT_TRUE(WaitFor([&] { return LastLine(tmux.Capture(false)) == "prompt$"; }, 5s)) << tmux.Capture(false);
  tmux.TypeLine("echo $? >rc");
  ASSERT_TRUE(WaitFor([&] { return Written(folder.File("rc")); }, 5s));
  EXPECT_EQ(ReadFile(folder.File("rc")), std::vector<uint8_t>({'1', '3', '0', '\n'})) << "ended by Ctrl+C";
  EXPECT_FALSE(std::filesystem::exists(folder.File("trace.txt"))) << "no trace of a run without frames";
}

}  // namespace
}  // namespace zenoflux::testing
