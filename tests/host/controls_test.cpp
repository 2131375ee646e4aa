// The player's controls without a display: the keys of the window and of
// the terminal, the terminal's status line, the overlay's picture, and the
// window's canvas, which writes only what changed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "host/overlay.h"
#include "host/scale.h"
#include "host/terminal.h"
#include "host/window.h"

namespace zenoflux {
namespace {

TEST(HostControls, TheTerminalsStatusLineIsTheOverlaysText) {
  Overlay o;
  o.title = "5 \xc2\xb7 Star sky and grid floor";
  o.detail = "frame 2436 \xc2\xb7 0:34.74 \xc2\xb7 paused";
  EXPECT_EQ(StatusLine(o),
            "5 \xc2\xb7 Star sky and grid floor \xc2\xb7 frame 2436 \xc2\xb7 0:34.74 \xc2\xb7 paused");
  o.note = "saved zenoflux-frame-02436.png";
  EXPECT_EQ(StatusLine(o),
            "5 \xc2\xb7 Star sky and grid floor \xc2\xb7 frame 2436 \xc2\xb7 0:34.74 \xc2\xb7 paused "
            "\xc2\xb7 saved "
            "zenoflux-frame-02436.png");
}

TEST(HostControls, TheOverlaysPictureIsCrisp) {
  Overlay o = OverlayOf(2436, true);
  const OverlayPicture one = RenderOverlay(o, 1), three = RenderOverlay(o, 3);
  ASSERT_GT(one.width, 0);
  EXPECT_EQ(three.width, 3 * one.width) << "whole-number enlargement";
  EXPECT_EQ(three.height, 3 * one.height);
  // Away from the rounded corners every pixel is the panel or the text, no
  // grey in between; the text is drawn.
  int text = 0;
  for (int y = 6; y < one.height - 6; ++y) {
    for (int x = 6; x < one.width - 6; ++x) {
      const uint32_t p = one.argb[size_t(y) * size_t(one.width) + size_t(x)];
      const bool panel = p >> 24 < 255;
      if (!panel) ++text;
      EXPECT_TRUE(panel ? (p & 0xFFFFFF) == 0x06080C : (p & 0xFFFFFF) > 0x909090) << x << "," << y;
      // Scale 3: the same pixel, as a block.
      for (int d = 0; d < 3; ++d)
        ASSERT_EQ(three.argb[size_t(3 * y + d) * size_t(three.width) + size_t(3 * x + d)], p);
    }
  }
  EXPECT_GT(text, 200);
  o.note = "saved zenoflux-frame-02436.png";
  EXPECT_GT(RenderOverlay(o, 1).height, one.height) << "a third line";
  o.opacity = 0;
  EXPECT_EQ(RenderOverlay(o, 1).width, 0) << "faded out: nothing";
  EXPECT_EQ(OverlayScale(480), 1);
  EXPECT_EQ(OverlayScale(1080), 2);
  EXPECT_EQ(OverlayScale(1440), 3);

  // Laid over words: the panel darkens, text pixels replace what was there.
  std::vector<uint32_t> picture(size_t(one.width + 10) * size_t(one.height + 10), 0xFFFFFF);
  BlendOverlay(one, picture.data(), one.width + 10, one.width + 10, one.height + 10, 10, 10);
  EXPECT_EQ(picture[0], 0xFFFFFFu) << "outside the panel";
  const uint32_t panel = picture[size_t(10 + one.height / 2) * size_t(one.width + 10) + 12];
  EXPECT_LT(panel & 255, 0x60u) << "the panel is dark and translucent";
  EXPECT_GT(panel & 255, 0x30u);
}

TEST(HostControls, WindowKeysThePlayerTakes) {
  struct Case {
    SDL_Scancode key;
    int modifiers;
    bool repeat;
    std::optional<Request> expected;
  };
  const Request pause{Command::TogglePause}, fullScreen{Command::FullScreen};
  const Case cases[] = {
      {SDL_SCANCODE_SPACE, 0, false, pause},
      {SDL_SCANCODE_K, 0, false, pause},
      {SDL_SCANCODE_SPACE, 0, true, std::nullopt},  // held: pauses once
      {SDL_SCANCODE_PERIOD, 0, false, Request{Command::StepForward}},
      {SDL_SCANCODE_PERIOD, 0, true, Request{Command::StepForward}},  // held: steps on
      {SDL_SCANCODE_COMMA, 0, false, Request{Command::StepBack}},
      {SDL_SCANCODE_RIGHT, 0, true, Request{Command::SeekSeconds, 5}},
      {SDL_SCANCODE_LEFT, KMOD_LSHIFT, false, Request{Command::SeekSeconds, -5}},
      {SDL_SCANCODE_PAGEDOWN, 0, false, Request{Command::NextScene}},
      {SDL_SCANCODE_PAGEUP, 0, false, Request{Command::PreviousScene}},
      {SDL_SCANCODE_HOME, 0, false, Request{Command::Restart}},
      {SDL_SCANCODE_END, 0, false, Request{Command::LastFrame}},
      {SDL_SCANCODE_S, 0, false, Request{Command::Screenshot}},
      {SDL_SCANCODE_L, 0, false, Request{Command::CycleLook}},
      {SDL_SCANCODE_F11, 0, false, fullScreen},
      {SDL_SCANCODE_F11, 0, true, std::nullopt},
      {SDL_SCANCODE_F, 0, false, fullScreen},
      {SDL_SCANCODE_RETURN, KMOD_LALT, false, fullScreen},
      {SDL_SCANCODE_RETURN, 0, false, std::nullopt},
      {SDL_SCANCODE_RIGHT, KMOD_LCTRL, false, std::nullopt},  // Ctrl+Right: the PC's
      {SDL_SCANCODE_A, 0, false, std::nullopt},
      {SDL_SCANCODE_UP, 0, false, std::nullopt},
      {SDL_SCANCODE_ESCAPE, 0, false, Request{Command::Back}},
      {SDL_SCANCODE_Q, 0, false, Request{Command::Quit}},
      {SDL_SCANCODE_Q, KMOD_LCTRL, false, std::nullopt},
      {SDL_SCANCODE_SLASH, KMOD_LSHIFT, false, Request{Command::Help}},  // ?
      {SDL_SCANCODE_H, 0, false, Request{Command::Help}},
      {SDL_SCANCODE_H, 0, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowRequest(c.key, c.modifiers, c.repeat), c.expected) << SDL_GetScancodeName(c.key);
  }
}

TEST(HostControls, TerminalKeysThePlayerTakesAndThoseItPassesOn) {
  struct Case {
    std::string bytes;
    bool complete;
    size_t used;
    std::vector<std::optional<Request>> requests;  // none: a key for the PC
    std::vector<std::vector<uint8_t>> makes;       // of the PC's keys, in order
  };
  using C = Command;
  const Request pause{C::TogglePause}, shot{C::Screenshot}, home{C::Restart}, end{C::LastFrame};
  const Request forward{C::SeekSeconds, 5}, back{C::SeekSeconds, -5};
  // Esc quits: the terminal has no full screen to leave first.
  const Request quit{C::Quit}, help{C::Help}, escape{C::Quit};
  const Case cases[] = {
      {" k.,sS", true, 6, {pause, pause, Request{C::StepForward}, Request{C::StepBack}, shot, shot}, {}},
      {"\x1b[C\x1b[D\x1bOC", true, 9, {forward, back, forward}, {}},
      {"\x1b[5~\x1b[6~\x1b[H\x1b[F\x1b[1~\x1b[4~",
       true,
       22,
       {Request{C::PreviousScene}, Request{C::NextScene}, home, end, home, end},
       {}},
      {"a\x1b[A\x1b", true, 5, {std::nullopt, std::nullopt, escape}, {{0x1E}, {0xE0, 0x48}}},
      {"qQ?hH", true, 5, {quit, quit, help, help, help}, {}},
      // Full screen is not the terminal's: F is the emulated keyboard's there.
      {"f", true, 1, {std::nullopt}, {{0x21}}},
      // Cut off: the rest may follow.
      {"a\x1b", false, 1, {std::nullopt}, {{0x1E}}},
      {"\x1b[5", false, 0, {}, {}},
      {"\x1b[5", true, 3, {}, {}},                           // never finished: dropped
      {"\x1b[99~x", true, 6, {std::nullopt}, {{0x2D}}},      // unknown sequence: dropped
      {"\x1bx", true, 2, {escape, std::nullopt}, {{0x2D}}},  // Alt+x: Esc, then x
      {"\r\t", true, 2, {std::nullopt, std::nullopt}, {{0x1C}, {0x0F}}},
      {"!", true, 1, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<TerminalKey> keys;
    EXPECT_EQ(ReadTerminalKeys(c.bytes, c.complete, keys), c.used) << c.bytes;
    ASSERT_EQ(keys.size(), c.requests.size()) << c.bytes;
    size_t make = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].request, c.requests[i]) << c.bytes << " key " << i;
      if (keys[i].request) {
        EXPECT_TRUE(keys[i].make.empty()) << "a request never reaches the emulated keyboard";
        continue;
      }
      ASSERT_LT(make, c.makes.size());
      EXPECT_EQ(keys[i].make, c.makes[make++]) << c.bytes;
    }
  }
}

// A 320x200 picture in a few colours, with some of its pixels changed at
// random places.
void Scribble(std::vector<uint8_t>& rgb, std::mt19937& random, int pixels) {
  std::uniform_int_distribution<int> at(0, 320 * 200 - 1), colour(0, 3);
  for (int i = 0; i < pixels; ++i) {
    const size_t p = size_t(at(random)) * 3;
    const int c = colour(random);
    rgb[p] = uint8_t(c * 80), rgb[p + 1] = uint8_t(255 - c * 60), rgb[p + 2] = uint8_t(c * 30);
  }
}

TEST(HostControls, TheCanvasWritesWhatTheWholeScaleWouldAndSaysWhere) {
  std::mt19937 random(7);
  for (const auto& [W, H] :
       std::vector<std::pair<int, int>>{{1440, 1080}, {800, 500}, {960, 720}, {250, 300}}) {
    std::vector<uint8_t> rgb(320 * 200 * 3, 0);
    Scribble(rgb, random, 20000);
    SharpCanvas canvas;
    SharpScaler scaler;
    const int pitch = W + 3;
    std::vector<uint32_t> drawn(size_t(pitch) * size_t(H), 0x123456), whole(drawn.size());
    const auto& first = canvas.Draw(rgb.data(), 320, 200, drawn.data(), pitch, W, H, false);
    ASSERT_EQ(first.size(), 1u) << "the first picture is written whole";
    for (int step = 0; step < 10; ++step) {
      std::vector<uint32_t> before = drawn;
      if (step < 6) {
        Scribble(rgb, random, step * 7);  // none at first: nothing to write
      } else {
        // Scrolling up by a few rows, with a row repeated: rows that had
        // other places before, or twins now.
        std::rotate(rgb.begin(), rgb.begin() + size_t(step - 4) * 320 * 3, rgb.end());
        std::copy_n(rgb.begin() + 50 * 320 * 3, 320 * 3, rgb.begin() + 120 * 320 * 3);
      }
      if (step == 5) {
        // An overlay lay there: drawn over, and said so.
        for (int y = 12; y < 42; ++y) std::fill_n(&drawn[size_t(y) * size_t(pitch) + 10], 40, 0xABCDEFu);
        canvas.Invalidate(Box{10, 12, 40, 30});
        before = drawn;
      }
      const std::vector<Box> written = canvas.Draw(rgb.data(), 320, 200, drawn.data(), pitch, W, H, false);
      scaler.ScaleToXrgb(rgb.data(), 320, 200, whole.data(), pitch, W, H);
      if (step == 0) {
        EXPECT_TRUE(written.empty()) << "nothing changed";
      }
      // Inside the rectangles it reports, the canvas holds the whole scale's
      // words; outside them it wrote nothing.
      std::vector<uint8_t> inside(drawn.size(), 0);
      for (const Box& b : written) {
        for (int y = b.y; y < b.y + b.height; ++y)
          for (int x = b.x; x < b.x + b.width; ++x) inside[size_t(y) * size_t(pitch) + size_t(x)] = 1;
      }
      size_t wrong = 0, outsideWritten = 0, changedOutside = 0;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          const size_t i = size_t(y) * size_t(pitch) + size_t(x);
          if (inside[i] != 0) {
            wrong += drawn[i] != whole[i];
          } else {
            outsideWritten += drawn[i] != before[i];
            changedOutside += drawn[i] != whole[i];
          }
        }
      }
      EXPECT_EQ(wrong, 0u) << W << "x" << H << " step " << step;
      EXPECT_EQ(outsideWritten, 0u) << W << "x" << H << " step " << step;
      EXPECT_EQ(changedOutside, 0u) << "every change lies in a rectangle reported";
      if (step == 5) {
        EXPECT_FALSE(written.empty());
      }
    }
  }
}

}  // namespace
}  // namespace zenoflux
