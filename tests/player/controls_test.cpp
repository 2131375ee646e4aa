// The key map: which keys are the player's in each view, and the texts that
// --help and the README make of it.
#include "player/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "tests/harness.h"

namespace zenoflux {
namespace {

TEST(PlayerControls, EachViewTakesItsKeys) {
  struct Case {
    Key key;
    ViewFlag view;
    std::optional<Request> expected;  // none: the key is the emulated keyboard's
  };
  const Case cases[] = {
      {Key::Space, InTerminal, Request{Command::TogglePause}},
      {Key::K, OnPage, Request{Command::TogglePause}},
      {Key::Right, InWindow, Request{Command::SeekSeconds, 5}},
      {Key::Left, OnPage, Request{Command::SeekSeconds, -5}},
      {Key::End, InTerminal, Request{Command::LastFrame}},
      {Key::S, InWindow, Request{Command::Screenshot}},
      {Key::S, OnPage, std::nullopt},  // the page saves no files
      {Key::F, InWindow, Request{Command::FullScreen}},
      {Key::F, OnPage, Request{Command::FullScreen}},
      {Key::F, InTerminal, std::nullopt},  // a terminal has no full screen of its own
      {Key::AltEnter, InTerminal, std::nullopt},
      {Key::None, InWindow, std::nullopt},
      {Key::L, InWindow, Request{Command::CycleLook}},
      {Key::L, OnPage, Request{Command::CycleLook}},
      {Key::L, InTerminal, std::nullopt},  // the terminal is sharp only
      {Key::Escape, InWindow, Request{Command::Back}},
      {Key::Escape, InTerminal, Request{Command::Quit}},  // no full screen to leave there
      {Key::Escape, OnPage, std::nullopt},                // the browser's own
  };
  for (const Case& c : cases) {
    const Binding* b = BindingOf(c.key, c.view);
    const std::optional<Request> got = b != nullptr ? std::optional(b->request) : std::nullopt;
    EXPECT_EQ(got, c.expected) << KeyLabel(c.key) << " in view " << int(c.view);
  }
  // The page's script knows the commands and the keys by these names.
  EXPECT_STREQ(CommandName(Command::SeekFrame), "SeekFrame");
  EXPECT_STREQ(CommandName(Command::Scene), "Scene");
  EXPECT_STREQ(CommandName(Command::TogglePause), "TogglePause");
  EXPECT_STREQ(PageKeyName(Key::Right), "ArrowRight");
  EXPECT_EQ(PageKeyName(Key::F11), nullptr);
}

TEST(PlayerControls, NoKeyAsksTwoThingsInOneView) {
  for (const ViewFlag view : {InWindow, InTerminal, OnPage}) {
    std::set<Key> seen;
    for (const Binding& b : Bindings) {
      if ((b.views & view) == 0) continue;
      for (const Key key : b.keys) {
        if (key == Key::None) continue;
        EXPECT_TRUE(seen.insert(key).second) << KeyLabel(key) << " twice in view " << int(view);
      }
    }
  }
}

// The panel of the keys says only what each view does: the terminal has no
// full screen, and Esc quits there as Q does, in one line.
TEST(PlayerControls, EachViewsPanelListsWhatItsKeysDoThere) {
  const auto has = [](const std::vector<HelpLine>& lines, const HelpLine& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  const std::vector<HelpLine> terminal = HelpLines(InTerminal);
  for (const HelpLine& line : terminal)
    EXPECT_EQ(line.does.find("full screen"), std::string::npos) << line.keys << ": " << line.does;
  EXPECT_TRUE(has(terminal, HelpLine{"Q or Esc", "quit"}));
  EXPECT_TRUE(has(terminal, HelpLine{"Space or K", "pause and play on"}));
  const std::vector<HelpLine> window = HelpLines(InWindow);
  EXPECT_TRUE(has(window, HelpLine{"Esc", "leave full screen; quit when not in full screen"}));
  EXPECT_TRUE(has(window, HelpLine{"F11, Alt+Enter or F", "full screen on and off"}));
  EXPECT_TRUE(has(window, HelpLine{"Q", "quit"}));
  const std::vector<HelpLine> page = HelpLines(OnPage);
  EXPECT_TRUE(has(page, HelpLine{"F", "full screen on and off"}));
  for (const HelpLine& line : page) EXPECT_NE(line.does, "quit") << "the page is closed as any other";
}

TEST(PlayerControls, HelpListsTheNativeKeysInLinesThatFit) {
  const std::string text = NativeKeysText();
  EXPECT_NE(text.find("  Space or K             pause and play on\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  F11, Alt+Enter or F    full screen on and off (the window)\n"), std::string::npos);
  EXPECT_NE(text.find("  Right                  5 seconds of the show forward (held down, it repeats)\n"),
            std::string::npos);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}

TEST(PlayerControls, TheReadmeHoldsTheKeyMap) {
  std::ifstream in(testing::SourceDir() + "/README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  EXPECT_NE(readme.str().find(KeyMapMarkdown()), std::string::npos)
      << "README.md should hold the key map as it is now:\n"
      << KeyMapMarkdown();
}

}  // namespace
}  // namespace zenoflux
