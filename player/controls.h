// What a viewer can ask of a live run, and the keys that ask it. The key map
// is one table: the window and the terminal turn their own key codes into
// the keys named here and look them up, the web page gets the table from its
// module, and --help and the README print it.
//
// A new key is one more row of Bindings (and, for a new key name, one more
// entry of Key and KeyNames); a new command one more entry of Command, which
// the playback state or the front-end then carries out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zenoflux {

enum class Command : uint8_t {
  TogglePause,
  Play,
  Pause,
  StepForward,    // one frame on, and paused
  StepBack,       // one frame back, and paused
  SeekSeconds,    // by `value` seconds of the show, forward or back
  SeekFrame,      // to frame `value`
  Scene,          // to the first frame of scene `value` (1 to 12)
  NextScene,      // the first frame of the next scene
  PreviousScene,  // the start of this scene, or of the one before within its first second
  Restart,        // the first frame
  LastFrame,      // the last frame of the show (or of --to)
  SlowDown,       // the next slower playback speed (down to a quarter)
  SpeedUp,        // the next faster one (up to twice)
  // The view's own: they move nothing.
  Screenshot,  // the frame on the screen as a PNG file
  FullScreen,
  Redraw,         // the view lost its picture (uncovered, resized): show it again
  ToggleStudy,    // the study view: how each frame is made
  ToggleWritten,  // the layer of the pixels written since the frame before
  CycleLook,      // the next look: sharp, crt, auto (player/crt_look.h)
  Help,           // the panel of the keys over the picture, on and off
  Quit,           // the end of the run
  Back,           // out of full screen; the end of the run when not in full screen
  ShowControls,   // the pointer moved: the seek bar shows for a while
};
inline constexpr int CommandCount = int(Command::ShowControls) + 1;

// The command's name as the page's script knows it: "TogglePause".
const char* CommandName(Command command);

// A command with its value (seconds, a frame or a scene, where it takes one).
struct Request {
  Command command = Command::Redraw;
  double value = 0;
  bool operator==(const Request&) const = default;
};

// The seconds the arrow keys seek.
inline constexpr int SeekStepSeconds = 5;

// The keys the player takes, named as they read on a keyboard.
enum class Key : uint8_t {
  None,
  Space,
  K,
  Period,
  Comma,
  Right,
  Left,
  PageDown,
  PageUp,
  Home,
  End,
  S,
  F,
  F11,
  AltEnter,
  LeftBracket,
  RightBracket,
  I,
  W,
  L,
  Q,
  Escape,
  Question,
  H,
};

struct KeyName {
  Key key;
  const char* label;  // as --help and the README write it
  const char* page;   // the browser's name of the key (KeyboardEvent.key), or null
};

inline constexpr KeyName KeyNames[] = {
    {Key::Space, "Space", " "},
    {Key::K, "K", "k"},
    {Key::Period, ". (period)", "."},
    {Key::Comma, ", (comma)", ","},
    {Key::Right, "Right", "ArrowRight"},
    {Key::Left, "Left", "ArrowLeft"},
    {Key::PageDown, "Page Down", "PageDown"},
    {Key::PageUp, "Page Up", "PageUp"},
    {Key::Home, "Home", "Home"},
    {Key::End, "End", "End"},
    {Key::S, "S", nullptr},
    {Key::F, "F", "f"},
    {Key::F11, "F11", nullptr},
    {Key::AltEnter, "Alt+Enter", nullptr},
    {Key::LeftBracket, "[", "["},
    {Key::RightBracket, "]", "]"},
    {Key::I, "I", "i"},
    {Key::W, "W", "w"},
    {Key::L, "L", "l"},
    {Key::Q, "Q", nullptr},
    {Key::Escape, "Esc", nullptr},
    {Key::Question, "?", "?"},
    {Key::H, "H", "h"},
};

// The front-ends, as flags of the views a binding holds in.
enum ViewFlag : uint8_t { InWindow = 1, InTerminal = 2, OnPage = 4 };
inline constexpr uint8_t Everywhere = InWindow | InTerminal | OnPage;

struct Binding {
  Request request;
  std::array<Key, 3> keys;  // Key::None after the last
  bool repeats;             // held down, the key asks again
  uint8_t views;            // ViewFlag bits
  const char* button;       // the page's button of the same command (its element id), or null
  const char* buttonLabel;  // what that button shows, for the README
  const char* does;
};

inline constexpr Binding Bindings[] = {
    {{Command::TogglePause},
     {Key::Space, Key::K},
     false,
     Everywhere,
     "play",
     "play / pause",
     "pause and play on"},
    {{Command::StepForward},
     {Key::Period},
     true,
     Everywhere,
     "step-forward",
     "one frame forward",
     "one frame forward, and pause"},
    {{Command::StepBack},
     {Key::Comma},
     true,
     Everywhere,
     "step-back",
     "one frame back",
     "one frame back, and pause"},
    {{Command::SeekSeconds, SeekStepSeconds},
     {Key::Right},
     true,
     Everywhere,
     "forward",
     "5 seconds forward",
     "5 seconds of the show forward"},
    {{Command::SeekSeconds, -SeekStepSeconds},
     {Key::Left},
     true,
     Everywhere,
     "back",
     "5 seconds back",
     "5 seconds of the show back"},
    {{Command::NextScene}, {Key::PageDown}, false, Everywhere, "next-scene", "next scene", "the next scene"},
    {{Command::PreviousScene},
     {Key::PageUp},
     false,
     Everywhere,
     "previous-scene",
     "previous scene",
     "the start of this scene, or of the one before within a scene's first second"},
    {{Command::Restart}, {Key::Home}, false, Everywhere, "restart", "restart", "the first frame"},
    {{Command::LastFrame},
     {Key::End},
     false,
     Everywhere,
     nullptr,
     nullptr,
     "the last frame (of --to, when given)"},
    {{Command::SlowDown},
     {Key::LeftBracket},
     false,
     Everywhere,
     "slower",
     "slower",
     "play slower: 2x, 1x, 1/2x, 1/4x (the emulated time stays exact)"},
    {{Command::SpeedUp},
     {Key::RightBracket},
     false,
     Everywhere,
     "faster",
     "faster",
     "play faster: 1/4x, 1/2x, 1x, 2x"},
    {{Command::ToggleStudy},
     {Key::I},
     false,
     InWindow | OnPage,
     "study",
     "study",
     "the study view on and off: the colour table, the adapter's registers and the counts of each frame, "
     "and a timeline of the whole show"},
    {{Command::ToggleWritten},
     {Key::W},
     false,
     InWindow | OnPage,
     "written",
     "written",
     "the written layer on and off: the pixels whose display memory the frame wrote, tinted, the rest "
     "dimmed"},
    {{Command::CycleLook},
     {Key::L},
     false,
     InWindow | OnPage,
     "look",
     "look",
     "the next look: sharp (square pixels), crt (as a VGA monitor showed it) or auto (crt where the "
     "picture is large enough for its scan lines)"},
    {{Command::Screenshot},
     {Key::S},
     false,
     InWindow | InTerminal,
     nullptr,
     nullptr,
     "save the frame on the screen, at its own size (or at --size in the 4:3 shape), as "
     "zenoflux-frame-KKKKK.png in the current directory (-2, -3... when that exists)"},
    {{Command::FullScreen},
     {Key::F11, Key::AltEnter, Key::F},
     false,
     InWindow | OnPage,
     "fullscreen",
     "full screen",
     "full screen on and off"},
    {{Command::Back},
     {Key::Escape},
     false,
     InWindow,
     nullptr,
     nullptr,
     "leave full screen; quit when not in full screen"},
    {{Command::Quit}, {Key::Q}, false, InWindow | InTerminal, nullptr, nullptr, "quit"},
    // The terminal has no full screen of its own to leave.
    {{Command::Quit}, {Key::Escape}, false, InTerminal, nullptr, nullptr, "quit"},
    {{Command::Help},
     {Key::Question, Key::H},
     false,
     Everywhere,
     "help",
     "keys",
     "show the keys, and hide them"},
};

// The binding of a key in a view, or null when the key is not the player's
// there (it then goes to the emulated keyboard).
const Binding* BindingOf(Key key, ViewFlag view);
// The key's label, or its browser name.
const char* KeyLabel(Key key);
const char* PageKeyName(Key key);

// The keys of the native program (the window and the terminal), as --help
// lists them: one line or more per binding.
std::string NativeKeysText();
// The whole key map as a Markdown table, as the README has it.
std::string KeyMapMarkdown();

// One line of the panel of the keys: the keys of a binding and what it does.
struct HelpLine {
  std::string keys;
  std::string does;
  bool operator==(const HelpLine&) const = default;
};
// The panel of the keys of a view, in the order of the key map, with the
// keys that view has; the keys of bindings that ask the same there share
// one line (the terminal's "Q or Esc").
std::vector<HelpLine> HelpLines(ViewFlag view);

}  // namespace zenoflux
