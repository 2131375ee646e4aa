// The terminal view under tmux: the picture read back from the pane's cells
// and colours is the captions' frame in the 4:3 shape, centred; the terminal
// is given back as it was at the end and after Ctrl+C.
#include "host/terminal.h"

#include <gtest/gtest.h>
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

TEST(HostTerminal, CtrlCGivesTheTerminalBack) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  Tmux tmux(folder);
  const std::string rc = folder.File("rc");
  // The shell goes on after Ctrl+C (its trap) to say how the run ended.
  ASSERT_TRUE(
      tmux.Start(60, 20,
                 Lines({"trap true INT", "cd '" + BuildDir() + "'", "./zenoflux.exe --terminal",
                        "echo $? >'" + rc + "'", "stty -a >'" + folder.File("stty") + "'", "sleep 30"})));
  ASSERT_TRUE(tmux.Playing(5s));
  std::this_thread::sleep_for(300ms);
  tmux.Keys("C-c");
  ASSERT_TRUE(Written(rc, 2s)) << "Ctrl+C ends the run at once";
  EXPECT_EQ(ReadFile(rc), std::vector<uint8_t>({'1', '3', '0', '\n'})) << "ended by SIGINT";
  EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder.File("stty")); }, 2s));
  const std::string modes = Text(folder.File("stty"));
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << "line editing is back";
  EXPECT_NE(modes.find(" echo "), std::string::npos) << "typed keys show again";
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
    // The pane below the status line is frame 713 in cells.
    const std::vector<uint8_t> pane = CellsToPixels(tmux.Capture(true), 80, 24);
    const auto frame = ShowFrames(713, 713);
    SharpScaler scaler;
    std::vector<uint8_t> expected(64 * 48 * 3);
    scaler.Scale(frame[0].data(), 320, 200, expected.data(), 64, 48);
    double differ = 0, levels = 1;
    for (size_t y = 2; y < 48; ++y) {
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
         {"Space or K", "pause and play on", "Q", "quit", "? or H", "show the keys, and hide them"})
      EXPECT_NE(capture.find(line), std::string::npos) << line << "\n" << capture;
    EXPECT_EQ(capture.find("full screen on and off"), std::string::npos) << "not the terminal's";
    tmux.Keys("h");
    EXPECT_TRUE(
        WaitFor([&] { return tmux.Capture(false).find("pause and play on") == std::string::npos; }, 10s));
    tmux.Keys(quit);
    ASSERT_TRUE(Written(rc, 10s)) << quit << " ends the run";
    EXPECT_EQ(ReadFile(rc), std::vector<uint8_t>({'0', '\n'})) << quit;
    EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag}"), "0 1\n") << "the terminal given back";
  }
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

}  // namespace
}  // namespace zenoflux::testing
