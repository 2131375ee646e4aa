// The same keys land on the same frames in the window, the terminal and the
// web page. Each front-end plays the show from a starting frame, paused
// there, and takes one key as its own input code (an SDL scan code, the
// bytes a terminal sends, the browser's key name); the picture it comes to
// rest on must be the frame worked out by hand, with that frame's picture.
//
// The frames were worked out from the seek rule (player/playback.h) and the
// frame periods: frames 1 to 9789 last 449 × 800 = 359200 dot-clock ticks
// (mode 13h), frames 9790 to 11333 last 525 × 800 = 420000; frame K begins
// (K − 1) × 359200 ticks into the show up to frame 9790 (at 3516208800),
// and 5 s are 125875000 ticks.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "control/show.h"
#include "host/player.h"
#include "host/terminal.h"
#include "host/window.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"
#include "web/player.h"

namespace zenoflux::testing {
namespace {

struct Case {
  const char* what;
  uint64_t from;
  uint64_t to;  // --to (0: none; the page has no such setting)
  SDL_Scancode windowKey;
  const char* terminalBytes;
  const char* pageKey;
  uint64_t lands;
};

const Case Cases[] = {
    // 3516208800 + 125875000 = 3642083800: 299.70 periods of 12h after
    // frame 9790 begins, nearer the start of frame 10090 (+126000000) than
    // that of 10089 (+125580000).
    {"5 s forward from the first 12h frame", 9790, 0, SDL_SCANCODE_RIGHT, "\x1b[C", "ArrowRight", 10090},
    // 3516208800 − 125875000 = 3390333800 = 9438.57 periods of 13h: nearer
    // the start of frame 9440 (9439 × 359200 = 3390488800) than of 9439.
    {"5 s back from the first 12h frame", 9790, 0, SDL_SCANCODE_LEFT, "\x1b[D", "ArrowLeft", 9440},
    // 362 × 359200 + 125875000 = 255905400 = 712.43 periods: frame 713; and
    // 712 × 359200 − 125875000 = 129875400 = 361.57 periods: frame 363 again.
    {"5 s forward in 13h", 363, 0, SDL_SCANCODE_RIGHT, "\x1b[C", "ArrowRight", 713},
    {"5 s back in 13h", 713, 0, SDL_SCANCODE_LEFT, "\x1b[D", "ArrowLeft", 363},
    {"5 s back from frame 1", 1, 0, SDL_SCANCODE_LEFT, "\x1b[D", "ArrowLeft", 1},
    // Frame 11000 begins 1210 × 420000 after frame 9790; 5 s on is 1509.70
    // periods after it, nearest the start of frame 11300.
    {"5 s forward near the end", 11000, 0, SDL_SCANCODE_RIGHT, "\x1b[C", "ArrowRight", 11300},
    // Frame 11200 begins 1410 periods after 9790; 5 s on lies beyond the
    // start of the last frame (1543 periods after it).
    {"5 s forward past the end", 11200, 0, SDL_SCANCODE_RIGHT, "\x1b[C", "ArrowRight", 11333},
    // Scene 5 begins at 2436: frame 2506 begins 70 × 359200 = 25144000
    // ticks later, within the scene's first second (25175000 ticks); 2507
    // begins 25503200 later.
    {"previous scene within its first second", 2506, 0, SDL_SCANCODE_PAGEUP, "\x1b[5~", "PageUp", 1396},
    {"previous scene after its first second", 2507, 0, SDL_SCANCODE_PAGEUP, "\x1b[5~", "PageUp", 2436},
    // Scene 12 begins at 9790, in 12h: 59 × 420000 = 24780000 ticks is
    // within its first second, 60 × 420000 = 25200000 is not.
    {"previous scene within the first second, 12h", 9849, 0, SDL_SCANCODE_PAGEUP, "\x1b[5~", "PageUp", 8078},
    {"previous scene after the first second, 12h", 9850, 0, SDL_SCANCODE_PAGEUP, "\x1b[5~", "PageUp", 9790},
    {"next scene", 2000, 0, SDL_SCANCODE_PAGEDOWN, "\x1b[6~", "PageDown", 2436},
    {"next scene from the last scene", 10000, 0, SDL_SCANCODE_PAGEDOWN, "\x1b[6~", "PageDown", 10000},
    {"one frame back from frame 1", 1, 0, SDL_SCANCODE_COMMA, ",", ",", 1},
    {"one frame forward", 9789, 0, SDL_SCANCODE_PERIOD, ".", ".", 9790},
    {"the first frame", 5000, 0, SDL_SCANCODE_HOME, "\x1b[H", "Home", 1},
    {"the last frame", 5000, 0, SDL_SCANCODE_END, "\x1b[F", "End", 11333},
    {"the last frame with --to", 5000, 6000, SDL_SCANCODE_END, "\x1b[F", "End", 6000},
};

// Where a front-end came to rest: the frame last drawn, and its picture's hash.
struct Rest {
  uint64_t frame = 0;
  std::string hash;
};

std::string Hex(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The window or the terminal: once the starting frame is on the screen the
// viewer pauses there and gives the key's requests; once the picture rests,
// paused, the view closes.
class KeyAtStart : public LiveView {
 public:
  KeyAtStart(uint64_t start, std::vector<Request> key) : start_(start), key_(std::move(key)) {}
  void Poll(Pc&, std::vector<Request>& requests) override {
    if (given_ || rest.frame != start_) return;
    requests.push_back(Request{Command::TogglePause});
    requests.insert(requests.end(), key_.begin(), key_.end());
    given_ = true;
  }
  void WaitForInput(std::chrono::milliseconds) override {
    if (given_) throw StopRun{0, 0};
  }
  void Draw(const ViewPicture& picture, const Overlay*) override {
    rest = Rest{picture.frame,
                HashText(std::vector<uint8_t>(
                    picture.rgb, picture.rgb + size_t(picture.width) * size_t(picture.height) * 3))};
  }
  void Present() override {}
  Rest rest;

 private:
  uint64_t start_;
  std::vector<Request> key_;
  bool given_ = false;
};

// The show's program and its data block as this test program reads them.
const ShowFolder& Show() {
  static const ShowFolder folder;
  return folder;
}

Rest OnNativeView(const Case& c, std::vector<Request> key) {
  Options options;
  options.fromFrame = c.from;
  if (c.to != 0) options.toFrame = c.to;
  KeyAtStart view(c.from, std::move(key));
  Player::Outputs outputs;
  outputs.view = &view;
  Player player(options, outputs);
  const MachineConfig config = GoldenRunConfig(Show().path());
  try {
    player.Run([&] { return std::make_unique<Pc>(config); }, ZenofluxMain, [](std::string_view) {});
  } catch (const StopRun&) {
  }
  return view.rest;
}

Rest InWindow(const Case& c) {
  const std::optional<Request> request = WindowRequest(c.windowKey, 0, false);
  if (!request) return {};
  return OnNativeView(c, {*request});
}

Rest InTerminal(const Case& c) {
  std::vector<TerminalKey> keys;
  ReadTerminalKeys(c.terminalBytes, true, keys);
  std::vector<Request> requests;
  for (const TerminalKey& k : keys) {
    if (!k.request) return {};  // a key for the emulated keyboard
    requests.push_back(*k.request);
  }
  return OnNativeView(c, requests);
}

// The page's key map as the page's script receives it from the module: the
// binding whose key has that browser name.
std::optional<Request> PageRequest(const std::string& name) {
  for (const Binding& b : Bindings) {
    if ((b.views & OnPage) == 0) continue;
    for (const Key key : b.keys) {
      const char* page = PageKeyName(key);
      if (key != Key::None && page != nullptr && name == page) return b.request;
    }
  }
  return std::nullopt;
}

struct PageClosed {};

// A page that started paused at the starting frame: the key is its first
// command; when the player waits for another, the page closes.
class KeyedPage : public web::PageHost {
 public:
  explicit KeyedPage(std::optional<Request> key) : key_(key) {}
  double Now() override { return now_; }
  double NextAnimationFrame() override { return now_ += 1000.0 / 60; }
  void Breathe() override {}
  void WaitForCommand() override {
    if (!key_) throw PageClosed{};
    pending_ = key_;
    key_.reset();
  }
  bool TakeRequest(Request& request) override {
    if (!pending_) return false;
    request = *pending_;
    pending_.reset();
    return true;
  }
  void Present(const web::Presented& p) override { rest = Rest{p.frame, Hex(p.hash)}; }
  void Publish(const web::Status&) override {}
  void Trace(const std::string&) override {}
  void Console(const std::string&) override {}
  Rest rest;

 private:
  double now_ = 1000;
  std::optional<Request> key_, pending_;
};

Rest OnPage(const Case& c) {
  const std::optional<Request> request = PageRequest(c.pageKey);
  if (!request) return {};
  KeyedPage page(request);
  web::Player::Settings settings;
  settings.machine.directory = Show().path();
  settings.machine.clockHundredths = GoldenClock;
  settings.startFrame = c.from;
  settings.startPaused = true;
  web::Player player(settings, page);
  try {
    player.Run();
  } catch (const PageClosed&) {
  }
  return page.rest;
}

enum class FrontEnd { Window, Terminal, Page };

class FrontEnds : public ::testing::TestWithParam<FrontEnd> {};

TEST_P(FrontEnds, TheSameKeyLandsOnTheSameFrame) {
  const auto& golden = GoldenHashes();
  for (const Case& c : Cases) {
    Rest rest;
    switch (GetParam()) {
      case FrontEnd::Window: rest = InWindow(c); break;
      case FrontEnd::Terminal: rest = InTerminal(c); break;
      case FrontEnd::Page:
        if (c.to != 0) continue;  // the page plays the whole show
        rest = OnPage(c);
        break;
    }
    EXPECT_EQ(rest.frame, c.lands) << c.what << ", from frame " << c.from;
    ASSERT_LT(c.lands, golden.size());
    EXPECT_EQ(rest.hash, golden[c.lands]) << c.what << ": the picture of frame " << c.lands;
  }
}

INSTANTIATE_TEST_SUITE_P(Player, FrontEnds,
                         ::testing::Values(FrontEnd::Window, FrontEnd::Terminal, FrontEnd::Page),
                         [](const ::testing::TestParamInfo<FrontEnd>& p) {
                           switch (p.param) {
                             case FrontEnd::Window: return std::string("Window");
                             case FrontEnd::Terminal: return std::string("Terminal");
                             default: return std::string("Page");
                           }
                         });

}  // namespace
}  // namespace zenoflux::testing
