/*
 * Shows the machine's frames in an SDL window and turns the window's events into player requests
 * or keys for the emulated PC. Opening settles how pictures are made: with OpenGL when gl_ is set,
 * otherwise on the window's own surface, and drawing, presenting and mouse scaling all branch on
 * that. A draw lays down the picture, then the study pictures, then the overlay layers; on the
 * surface it also gathers the changed boxes in changed_, which Present sends to the screen and
 * clears. Mouse handling tests clicks against the boxes the last draw left behind. wholeAgain_
 * carries a resize, a new look or a full screen change to the next surface draw, which then
 * repaints everything.
 */
#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/scale.h"
#include "host/signals.h"
#include "host/study_view.h"
#include "host/window_manager.h"

namespace zenoflux {

// Works from the height: fit is the largest picture height that both dimensions allow. A usable
// area of 1920x1080 gives min(1016, 1416) = 1016, and so a window of 1280x960.
Size WindowSizeFor(int usableWidth, int usableHeight) {
  // The tallest 4:3 picture that leaves room for a title bar and a border;
  // a whole multiple of 320x240 when one comes close to it.
  const int fit = std::min(usableHeight - 64, (usableWidth - 32) * 3 / 4);
  // Also keeps k below at 1 or more. The smallest window is returned even when the screen has no
  // room for it.
  if (fit < 240) return Size{320, 240};
  const int k = fit / 240;
  // The whole multiple is taken when it reaches four fifths of fit. For fit 1016, k is 4 and 960
  // passes; for fit 704, k is 2 and 480 falls short of 563, so the window becomes 938x704.
  if (240 * k * 5 >= fit * 4) return Size{320 * k, 240 * k};
  return Size{fit * 4 / 3, fit};
}

// Gives the bytes a PC keyboard sends for a key's press (make) and release (brk). The switch lists
// the keys with fixed codes here, and the rest go through KeyCodes by their SDL name. Right Ctrl,
// for example, gives E0 1D and E0 9D. Use the two vectors only when this returns true.
bool PcKeyCodes(int sdlScancode, std::vector<uint8_t>& make, std::vector<uint8_t>& brk) {
  uint8_t code = 0;
  bool extended = false;
  switch (SDL_Scancode(sdlScancode)) {
    case SDL_SCANCODE_LCTRL: code = 0x1D; break;
    case SDL_SCANCODE_RCTRL: code = 0x1D, extended = true; break;
    case SDL_SCANCODE_LALT: code = 0x38; break;
    case SDL_SCANCODE_RALT: code = 0x38, extended = true; break;
    case SDL_SCANCODE_LSHIFT: code = 0x2A; break;
    case SDL_SCANCODE_RSHIFT: code = 0x36; break;
    case SDL_SCANCODE_UP: code = 0x48, extended = true; break;
    case SDL_SCANCODE_DOWN: code = 0x50, extended = true; break;
    case SDL_SCANCODE_LEFT: code = 0x4B, extended = true; break;
    case SDL_SCANCODE_RIGHT: code = 0x4D, extended = true; break;
    case SDL_SCANCODE_HOME: code = 0x47, extended = true; break;
    case SDL_SCANCODE_END: code = 0x4F, extended = true; break;
    case SDL_SCANCODE_PAGEUP: code = 0x49, extended = true; break;
    case SDL_SCANCODE_PAGEDOWN: code = 0x51, extended = true; break;
    case SDL_SCANCODE_INSERT: code = 0x52, extended = true; break;
    case SDL_SCANCODE_DELETE: code = 0x53, extended = true; break;
    case SDL_SCANCODE_MINUS: code = 0x0C; break;
    case SDL_SCANCODE_EQUALS: code = 0x0D; break;
    case SDL_SCANCODE_LEFTBRACKET: code = 0x1A; break;
    case SDL_SCANCODE_RIGHTBRACKET: code = 0x1B; break;
    case SDL_SCANCODE_SEMICOLON: code = 0x27; break;
    case SDL_SCANCODE_APOSTROPHE: code = 0x28; break;
    case SDL_SCANCODE_GRAVE: code = 0x29; break;
    case SDL_SCANCODE_BACKSLASH: code = 0x2B; break;
    case SDL_SCANCODE_COMMA: code = 0x33; break;
    case SDL_SCANCODE_PERIOD: code = 0x34; break;
    case SDL_SCANCODE_SLASH: code = 0x35; break;
    case SDL_SCANCODE_PAUSE:
      // Pause sends its whole sequence at once and nothing on release.
      make = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
      brk.clear();
      return true;
    // A key whose make sequence is longer than one byte is turned down here even if KeyCodes knows
    // it, and make is then left filled although the result is false.
    default: {
      // The rest by name: letters, digits, Escape, Return, F1..F12 and so on.
      return KeyCodes(SDL_GetScancodeName(SDL_Scancode(sdlScancode)), make, brk) && make.size() == 1;
    }
  }
  make.clear();
  brk.clear();
  // The E0 prefix goes before the code in both sequences; it is what tells right Ctrl from left
  // Ctrl, which share the code 1D.
  if (extended) make.push_back(0xE0), brk.push_back(0xE0);
  make.push_back(code);
  // A release is the press code with its top bit set: 1D becomes 9D.
  brk.push_back(uint8_t(code | 0x80));
  return true;
}

// The order of the tests matters: Alt+Enter has to be recognised before the modifier test turns
// away everything held with Alt, and F11 counts whatever is held with it. Shift is not among the
// modifiers refused, which is how Shift and the slash key reach Question. Keys are told by their
// place on the keyboard, not by the letter printed on them.
Key WindowKey(int sdlScancode, int modifiers) {
  const SDL_Scancode key = SDL_Scancode(sdlScancode);
  if ((modifiers & KMOD_ALT) != 0 && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER)) {
    return Key::AltEnter;
  }
  if (key == SDL_SCANCODE_F11) return Key::F11;
  // With Ctrl, Alt or the system key held, a key is the emulated keyboard's.
  if ((modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return Key::None;
  switch (key) {
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_K: return Key::K;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_S: return Key::S;
    case SDL_SCANCODE_F: return Key::F;
    case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
    case SDL_SCANCODE_I: return Key::I;
    case SDL_SCANCODE_W: return Key::W;
    case SDL_SCANCODE_Q: return Key::Q;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_SLASH: return Key::Question;  // ? with Shift, as on most keyboards
    case SDL_SCANCODE_H: return Key::H;
    case SDL_SCANCODE_L: return Key::L;
    default: return Key::None;
  }
}

// An automatic repeat gives a request only when the binding allows repeats; otherwise the result
// is the same nullopt as for a key that has no binding, so the caller must check for repeats
// itself.
std::optional<Request> WindowRequest(int sdlScancode, int modifiers, bool repeat) {
  const Binding* binding = BindingOf(WindowKey(sdlScancode, modifiers), InWindow);
  if (binding == nullptr || (repeat && !binding->repeats)) return std::nullopt;
  return binding->request;
}

// Returns null with error set when no window can be had. The hints and the choice of driver come
// before SDL_InitSubSystem because SDL reads them while it starts video. Then OpenGL is tried, and
// the window's own surface is the fallback, so a failure of OpenGL alone does not fail the call.
std::unique_ptr<Window> Window::Open(std::optional<Size> size, std::string& error, Look look) {
  // Signals are the host's to handle; the screen saver may run if the
  // desktop wants it between runs, never during one.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A renderer that draws by processor asked for: the window's own pixels
  // are then drawn by processor, and shown without OpenGL.
  const char* renderer = std::getenv("SDL_RENDER_DRIVER");
  const bool byProcessor = renderer != nullptr && std::string(renderer) == "software";
  if (byProcessor) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A driver named by the user is left to stand. Otherwise SDL gets a comma-separated list, which
  // it tries in order: with x11, wayland and offscreen built in and no WAYLAND_DISPLAY, the list
  // is just "x11".
  if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
    // Only drivers that show something on a screen: never the ones that
    // draw into memory, and Wayland only when a compositor is named.
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string name = SDL_GetVideoDriver(i);
      if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
      if (name == "wayland" && std::getenv("WAYLAND_DISPLAY") == nullptr) continue;
      drivers += (drivers.empty() ? "" : ",") + name;
    }
    if (drivers.empty()) {
      error = "no display was found to open a window on (this build of SDL has no driver for one)";
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // An X server on a busy machine can turn a new client away now and then:
  // a display that is named is asked three times, a fifth of a second
  // apart, before it counts as not there.
  int initialised = SDL_InitSubSystem(SDL_INIT_VIDEO);
  for (int again = 0; again < 2 && initialised != 0 && std::getenv("DISPLAY") != nullptr; ++again) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    initialised = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (initialised != 0) {
    // A variable that is set but empty counts as unset in the message. When both displays are
    // named, the message gives the X one.
    const auto named = [](const char* variable) {
      const char* value = std::getenv(variable);
      return value != nullptr && *value != '\0' ? std::string(value) : std::string();
    };
    const std::string x = named("DISPLAY"), wayland = named("WAYLAND_DISPLAY");
    if (x.empty() && wayland.empty()) {
      error = "no display was found to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    } else {
      error = "the display " + (x.empty() ? wayland : x) + " cannot be opened (" + SDL_GetError() + ")";
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // From here on w owns what has been started: any later return of null runs the destructor, which
  // destroys the window if there is one and shuts SDL down. The returns above have to clean up for
  // themselves.
  std::unique_ptr<Window> w(new Window());
  w->look_ = look;
  // The value "processor" sends the look through the processor path; any other value leaves it to
  // the shader. Having the variable set at all also keeps a software OpenGL from being dropped
  // below.
  if (const char* by = std::getenv("ZENOFLUX_WINDOW_LOOK")) {
    w->lookByShader_ = std::string(by) != "processor";
  }
  if (!size) {
    // These starting values stand when SDL can give neither the usable area nor the full bounds;
    // they lead to a window of 938x704.
    SDL_Rect usable{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    size = WindowSizeFor(usable.w, usable.h);
  }
  // Reads size through a reference, so it may be called only once size has a value. As high DPI is
  // allowed, the window can have more pixels than its size says, which is why ToPixels is needed.
  const auto create = [&](Uint32 flags) {
    return SDL_CreateWindow("ZENOFLUX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size->width,
                            size->height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | flags);
  };
  if (!byProcessor) {
    // OpenGL 3.3 core, else OpenGL ES 3.0, each on a window made for it.
    std::string glError;
    // The context is requested before the window is made, because SDL applies its OpenGL
    // attributes at window creation. A failed Create or Build destroys the window and moves on to
    // ES; a window that cannot be made, or a software renderer, ends the loop at once. Leaving
    // with gl_ null leads to the surface path.
    for (const bool es : {false, true}) {
      // Hidden until it is known to be the window that stays, so that no
      // one sees (or finds by its name) a window that goes again.
      GlScreen::RequestContext(es);
      w->window_ = create(SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (w->window_ == nullptr) break;
      w->gl_ = GlScreen::Create(w->window_, glError);
      if (w->gl_ && w->gl_->software() && std::getenv("ZENOFLUX_WINDOW_LOOK") == nullptr) {
        // OpenGL on the processor (Mesa's llvmpipe, say) costs a core or
        // two for each picture, and the look's shader far more than its
        // processor path: the window's own pixels, drawn here, cost a
        // fraction of that.
        w->gl_.reset();
        SDL_DestroyWindow(w->window_);
        w->window_ = nullptr;
        break;
      }
      if (w->gl_ && w->gl_->Build(glError)) break;
      // The OpenGL side is released before the window it was created on, here as in the
      // destructor.
      w->gl_.reset();
      SDL_DestroyWindow(w->window_);
      w->window_ = nullptr;
    }
    // Clears the attributes of the attempts above, so that they do not carry over to a window made
    // later.
    SDL_GL_ResetAttributes();
  }
  if (w->gl_) {
    SDL_ShowWindow(w->window_);
    LetClosedWindowsPass(w->window_);
    SDL_SetWindowMinimumSize(w->window_, 160, 120);
    const Size d = w->gl_->DrawableSize();
    w->gl_->Begin(d.width, d.height);
    w->gl_->Swap();
    return w;
  }
  // Set before SDL_GetWindowSurface is first called, so that SDL does not put an accelerated
  // renderer behind the surface after OpenGL has been given up.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  w->window_ = create(0);
  if (w->window_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  LetClosedWindowsPass(w->window_);
  SDL_SetWindowMinimumSize(w->window_, 160, 120);
  SDL_Surface* surface = SDL_GetWindowSurface(w->window_);
  if (surface == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_FillRect(surface, nullptr, 0);
  SDL_UpdateWindowSurface(w->window_);
  return w;
}

// gl_ must go while window_ still exists. SDL_Quit ends all of SDL, not just video, so no other
// part of the program can go on using SDL once the window is destroyed.
Window::~Window() {
  gl_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

// Moves to the next look and returns the text to show for it. What Auto comes to depends on the
// sizes of the last frame drawn, so before the first draw, with lastRows_ still 0, the text names
// no choice.
std::string Window::CycleLook() {
  look_ = NextLook(look_);
  wholeAgain_ = true;
  std::string text = "look: " + LookText(look_);
  if (look_.name == LookName::Auto && lastRows_ > 0) {
    const bool monitor = PlanLook(look_, lastRows_, lastArea_.width, lastArea_.height).monitor;
    text += monitor ? " (crt at this size)" : " (sharp at this size)";
  }
  return text;
}

// A window laid over the screen by ToggleFullScreen has no full screen flag in SDL, so laidOver_
// has to be asked as well.
bool Window::fullScreen() const {
  return laidOver_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::ToggleFullScreen() {
  wholeAgain_ = true;
  if (!HasWindowManager(window_)) {
    // No one to take a request for full screen: the window lays itself over
    // the whole screen without its frame, and goes back where it was.
    if (laidOver_) {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
      laidOver_ = false;
      return;
    }
    SDL_Rect screen{0, 0, 0, 0};
    // The display index is negative when SDL cannot tell, and the first display is then used. If
    // its bounds cannot be read, the window stays as it is and laidOver_ stays false.
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) != 0) return;
    // Place and size are saved before the border goes and the window is stretched, since the way
    // back restores exactly these values.
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    laidOver_ = true;
    return;
  }
  SDL_SetWindowFullscreen(window_, fullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Mouse events come in window units while the boxes tested are in pixels, and the two differ on a
// high DPI display. If any of the sizes is zero, the point is left unchanged.
void Window::ToPixels(int& x, int& y) const {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (gl_ == nullptr) {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface != nullptr) pw = surface->w, ph = surface->h;
  } else {
    const Size d = gl_->DrawableSize();
    pw = d.width, ph = d.height;
  }
  if (w > 0 && h > 0 && pw > 0 && ph > 0) {
    // With a window 800 wide and 1600 pixels across, x = 100 becomes 200. The product is taken in
    // 64 bits so that it cannot overflow an int.
    x = int(int64_t(x) * pw / w);
    y = int(int64_t(y) * ph / h);
  }
}

// Handles motion, press and release, which are the events Poll passes on. The study view's
// timeline is looked at first; what it does not take goes on to the seek bar and the click to
// pause.
void Window::Mouse(const SDL_Event& e, std::vector<Request>& requests) {
  // A click or a drag on the study view's timeline seeks there.
  if (studyShown_ || seekDragging_) {
    if (e.type == SDL_MOUSEBUTTONUP) {
      seekDragging_ = false;
      return;
    }
    int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
    int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
    ToPixels(x, y);
    const Box& t = timelineBox_;
    // Asks for studyShown_ again because a drag can outlast the study view, and timelineBox_ then
    // no longer stands for anything on screen.
    const bool over = studyShown_ && x >= t.x && x < t.x + t.width && y >= t.y && y < t.y + t.height;
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && over) seekDragging_ = true;
    // A drag seeks only while the motion event reports the left button down, so a release the
    // window never saw does not leave the pointer seeking. During a drag the pointer may leave the
    // timeline.
    if (seekDragging_ && (e.type == SDL_MOUSEBUTTONDOWN || (e.motion.state & SDL_BUTTON_LMASK) != 0)) {
      requests.push_back(Request{Command::SeekFrame, double(TimelineFrameAt(x - t.x, t.width))});
      return;
    }
    // In the study view, movement stops here and so never asks for the controls. A press on the
    // timeline that did not seek is swallowed, while a press elsewhere goes on to be an ordinary
    // click.
    if (over || e.type == SDL_MOUSEMOTION) return;
  }
  const Layer& bar = layers_[BarLayer];
  // Takes its padding from the same overlay scale that MakeLayers uses to render the bar, so that
  // a click lands on the frame drawn under it. The two must change together.
  const auto barFrame = [&](int x) {
    return double(SeekBarFrameAt(x - bar.at.x, bar.at.width, SeekBarPad(OverlayScale(overlayBox_.height))));
  };
  if (e.type == SDL_MOUSEMOTION) {
    requests.push_back(Request{Command::ShowControls});
    // Only x counts during a drag, so the pointer may stray above or below the bar without ending
    // it.
    if (dragging_) {
      int x = e.motion.x, y = e.motion.y;
      ToPixels(x, y);
      requests.push_back(Request{Command::SeekFrame, barFrame(x)});
    }
    return;
  }
  if (e.button.button != SDL_BUTTON_LEFT) return;
  if (e.type == SDL_MOUSEBUTTONUP) {
    dragging_ = false;
    return;
  }
  int x = e.button.x, y = e.button.y;
  ToPixels(x, y);
  requests.push_back(Request{Command::ShowControls});
  // On the seek bar a press seeks, and a drag goes on seeking.
  if (bar.picture.width > 0 && x >= bar.at.x && x < bar.at.x + bar.at.width && y >= bar.at.y &&
      y < bar.at.y + bar.at.height) {
    dragging_ = true;
    requests.push_back(Request{Command::SeekFrame, barFrame(x)});
    return;
  }
  // Elsewhere a click pauses and plays on; the second click of a double
  // click gives the play state back and toggles full screen.
  requests.push_back(Request{Command::TogglePause});
  // SDL counts quick clicks in a row. A double click therefore yields TogglePause, then
  // TogglePause and FullScreen, and a fourth quick click toggles full screen again.
  if (e.button.clicks % 2 == 0) requests.push_back(Request{Command::FullScreen});
}

// Empties SDL's queue. A quit or close leaves by throwing StopRun, so events behind it stay
// unread. The player's bindings have first call on a key, and what they do not take goes to the
// emulated keyboard.
void Window::Poll(Pc& pc, std::vector<Request>& requests) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) throw StopRun{0, 0};
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: throw StopRun{0, 0};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // The new size needs a full repaint, and the Redraw request asks for one even if no new
          // frame is due.
          wholeAgain_ = true;
          requests.push_back(Request{Command::Redraw});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          // The pixels drawn are still good and only the screen has lost them, so Present is told
          // to send the whole surface and no full repaint is asked for.
          showAll_ = true;
          requests.push_back(Request{Command::Redraw});
          break;
        default: break;
      }
      continue;
    }
    if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
      Mouse(e, requests);
      continue;
    }
    // Key releases are ignored, as the break codes are handed to PressKey together with the make
    // codes at the press.
    if (e.type != SDL_KEYDOWN) continue;
    const SDL_Scancode key = e.key.keysym.scancode;
    if (const auto request = WindowRequest(key, e.key.keysym.mod, e.key.repeat != 0)) {
      requests.push_back(*request);
      continue;
    }
    if (e.key.repeat != 0) continue;
    // A player's key held down repeats nothing for the emulated keyboard.
    if (BindingOf(WindowKey(key, e.key.keysym.mod), InWindow) != nullptr) continue;
    std::vector<uint8_t> make, brk;
    if (PcKeyCodes(key, make, brk)) pc.PressKey(make, brk);
  }
}

// With a null event SDL leaves what arrived in the queue, where Poll finds it. The limit is raised
// to at least 1 ms: a limit of 0 or -5 waits 1 ms, and no negative timeout reaches SDL.
void Window::WaitForInput(std::chrono::milliseconds limit) {
  SDL_WaitEventTimeout(nullptr, int(std::max<int64_t>(1, limit.count())));
}

// Renders again just the layers whose part of the overlay, or whose box, has changed, and clears
// uploaded so that OpenGL takes the new picture. A field that affects a layer's picture must
// appear in that layer's condition, or the old picture stays up.
void Window::MakeLayers(const Overlay* overlay, const Box& box) {
  // A null overlay is treated as an empty one, which clears the layers. The working copy is what
  // gets stored in overlayMade_, so hiding the bar for the study view is itself noticed as a
  // change.
  Overlay o = overlay != nullptr ? *overlay : Overlay{};
  // The study view's timeline is the seek bar while it shows.
  if (studyShown_) o.barFrame = 0;
  if (o == overlayMade_ && box.x == overlayBox_.x && box.y == overlayBox_.y &&
      box.width == overlayBox_.width && box.height == overlayBox_.height) {
    return;
  }
  const bool sameBox = box.width == overlayBox_.width && box.height == overlayBox_.height &&
                       box.x == overlayBox_.x && box.y == overlayBox_.y;
  const int scale = OverlayScale(box.height);
  Layer& info = layers_[InfoLayer];
  if (!sameBox || o.title != overlayMade_.title || o.detail != overlayMade_.detail ||
      o.note != overlayMade_.note || o.opacity != overlayMade_.opacity) {
    // The info picture is rendered from a copy without help and bar, since those have layers of
    // their own.
    Overlay text = o;
    text.help.clear();
    text.barFrame = 0;
    info.picture = RenderOverlay(text, scale);
    const int margin = OverlayMargin(scale);
    info.at = Box{box.x + margin, box.y + margin, info.picture.width, info.picture.height};
    info.uploaded = false;
  }
  Layer& help = layers_[HelpLayer];
  if (!sameBox || o.help != overlayMade_.help) {
    const int helpScale = o.help.empty() ? 1 : HelpScale(o.help, scale, box.width, box.height);
    help.picture = o.help.empty() ? OverlayPicture{} : RenderHelp(o.help, helpScale, box.width * 9 / 10);
    help.at = Box{box.x + (box.width - help.picture.width) / 2,
                  box.y + (box.height - help.picture.height) / 2, help.picture.width, help.picture.height};
    help.uploaded = false;
  }
  Layer& bar = layers_[BarLayer];
  if (!sameBox || o.barFrame != overlayMade_.barFrame) {
    bar.picture = o.barFrame == 0 ? OverlayPicture{} : RenderSeekBar(box.width, o.barFrame, scale);
    bar.at = Box{box.x, box.y + box.height - bar.picture.height, bar.picture.width, bar.picture.height};
    bar.uploaded = false;
  }
  overlayMade_ = o;
  overlayBox_ = box;
}

// Splits the window into picture, panel on the right and timeline across the bottom, without
// overlap. The caps leave the picture at least half the width and three quarters of the height: at
// 1280x960 the panel takes 640 at most and the timeline 240.
Window::StudyLayout Window::LayoutFor(const ViewPicture& picture, int W, int H) const {
  StudyLayout l;
  l.picture = Box{0, 0, W, H};
  if (!picture.study) return l;
  const int s = StudyScale(H);
  const int panelW = std::min(StudyPanelWidth(s), W / 2), timelineH = std::min(TimelineHeight(s), H / 4);
  l.picture = Box{0, 0, W - panelW, H - timelineH};
  l.panel = Box{W - panelW, 0, panelW, H - timelineH};
  l.timeline = Box{0, H - timelineH, W, timelineH};
  return l;
}

void Window::MakeStudyPictures(const ViewPicture& picture, const StudyLayout& layout) {
  // Picture and timeline heights add up to the window's height, so this is the same scale
  // LayoutFor used for the sizes.
  const int s = StudyScale(layout.picture.height + layout.timeline.height);
  if (picture.panel != nullptr) {
    panelPicture_ = RenderStudyPanel(*picture.panel, layout.panel.height, s);
  } else {
    StudyPanel none;
    none.place = {"making this frame again", "to see how it is made"};
    panelPicture_ = RenderStudyPanel(none, layout.panel.height, s);
  }
  panelPicture_.width = std::min(panelPicture_.width, layout.panel.width);
  timelinePicture_ = RenderTimeline(picture.timeline, picture.frame, layout.timeline.width, s);
  // Kept for Mouse, which tests clicks on the timeline against it.
  timelineBox_ = layout.timeline;
}

void Window::Draw(const ViewPicture& frame, const Overlay* overlay) {
  if (gl_) {
    DrawWithGl(frame, overlay);
  } else {
    DrawOnSurface(frame, overlay);
  }
}

// Leaves the picture in drawn_ as packed RGB, three bytes a pixel and no padding between rows, the
// layout both callers read.
void Window::DrawLookByProcessor(const ViewPicture& frame, const Box& area) {
  drawn_.resize(size_t(area.width) * size_t(area.height) * 3);
  monitor_.Draw(frame.rgb, frame.width, frame.height, drawn_.data(), area.width, area.height, look_);
  lastDrawing_ = WindowDrawing::LookByProcessor;
}

void Window::DrawWithGl(const ViewPicture& frame, const Overlay* overlay) {
  const Size d = gl_->DrawableSize();
  const StudyLayout layout = LayoutFor(frame, d.width, d.height);
  studyShown_ = frame.study;
  const Box area = layout.picture;
  // The fitted box is relative to the area, so it is moved by the area's corner. It also anchors
  // the overlay layers, even when the look is drawn over the whole area.
  Box box = FitFourByThree(area.width, area.height);
  box.x += area.x;
  box.y += area.y;
  lastRows_ = frame.height;
  lastArea_ = area;
  gl_->Begin(d.width, d.height);
  if (!PlanLook(look_, frame.height, area.width, area.height).monitor) {
    gl_->DrawSharp(frame.rgb, frame.width, frame.height, box);
    lastDrawing_ = WindowDrawing::Sharp;
  } else if (lookByShader_ && gl_->shaderLook()) {
    gl_->DrawLook(frame.rgb, frame.width, frame.height, area, look_);
    lastDrawing_ = WindowDrawing::LookByShader;
  } else {
    DrawLookByProcessor(frame, area);
    gl_->DrawPixels(drawn_.data(), area.width, area.height, area.x, area.y);
  }
  if (frame.study) {
    MakeStudyPictures(frame, layout);
    gl_->DrawOverlay(GlScreen::PanelSlot, panelPicture_, layout.panel.x, layout.panel.y, true);
    gl_->DrawOverlay(GlScreen::TimelineSlot, timelinePicture_, layout.timeline.x, layout.timeline.y, true);
  }
  MakeLayers(overlay, box);
  // Indexed by layer number, so the order must follow that of the layers.
  static constexpr GlScreen::Slot Slots[LayerCount] = {GlScreen::OverlaySlot, GlScreen::HelpSlot,
                                                       GlScreen::BarSlot};
  for (int i = 0; i < LayerCount; ++i) {
    Layer& layer = layers_[i];
    if (layer.picture.width == 0) continue;
    // The last argument asks for an upload. A layer is uploaded once per rendering, while the
    // study pictures above are remade each frame and so pass true.
    gl_->DrawOverlay(Slots[i], layer.picture, layer.at.x, layer.at.y, !layer.uploaded);
    layer.uploaded = true;
  }
}

void Window::DrawOnSurface(const ViewPicture& frame, const Overlay* overlay) {
  const uint8_t* rgb = frame.rgb;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  // A different surface, as after a resize, holds nothing drawn earlier, so partial updates would
  // leave gaps.
  if (surface != surface_) wholeAgain_ = true;
  surface_ = surface;
  const Uint32 format = surface->format->format;
  // In both formats a pixel is a 32-bit word with red, green and blue in its low 24 bits, so the
  // drawing code can write straight into the surface. Other formats go through staging_ and are
  // converted at the end.
  const bool words = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  const int W = surface->w, H = surface->h;
  // Returning here leaves wholeAgain_ set, so a full repaint that was due happens at the next
  // draw.
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // The window's own pixels, or words of the same size to be converted into them.
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (words) {
    pixels = static_cast<uint32_t*>(surface->pixels);
    // Counted in pixels from here on, not in bytes.
    pitch = surface->pitch / 4;
  } else {
    if (staging_.size() != size_t(W) * size_t(H)) {
      staging_.assign(size_t(W) * size_t(H), 0);
      wholeAgain_ = true;
    }
    pixels = staging_.data();
    pitch = W;
  }
  // With the study view the picture has the area left of its panel and
  // above its timeline.
  const StudyLayout layout = LayoutFor(frame, W, H);
  if (frame.study != studyShown_) wholeAgain_ = true;
  studyShown_ = frame.study;
  const Box area = layout.picture;
  lastRows_ = frame.height;
  lastArea_ = area;
  const LookPlan plan = PlanLook(look_, frame.height, area.width, area.height);
  Box box{area.x + plan.box.x, area.y + plan.box.y, plan.box.width, plan.box.height};
  if (plan.monitor) {
    // The look changes every pixel of the picture's area each frame.
    DrawLookByProcessor(frame, area);
    for (int y = 0; y < area.height; ++y) {
      const uint8_t* from = &drawn_[size_t(y) * size_t(area.width) * 3];
      uint32_t* to = pixels + size_t(area.y + y) * size_t(pitch) + size_t(area.x);
      for (int x = 0; x < area.width; ++x, from += 3) {
        // The bytes 12 34 56 become the word 0x123456.
        to[x] = uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
      }
    }
    changed_.push_back(area);
    lookOnSurface_ = true;
  } else {
    // The look wrote over the area without canvas_ knowing, so the first sharp frame after it must
    // not rely on what canvas_ last drew.
    if (lookOnSurface_) wholeAgain_ = true;
    lookOnSurface_ = false;
    const std::vector<Box>& drawn =
        canvas_.Draw(rgb, frame.width, frame.height, pixels + size_t(area.y) * size_t(pitch) + size_t(area.x),
                     pitch, area.width, area.height, wholeAgain_);
    // canvas_ reports boxes relative to the area's corner, while changed_ holds window
    // coordinates.
    for (Box b : drawn) {
      b.x += area.x;
      b.y += area.y;
      changed_.push_back(b);
    }
    // The overlay is placed by the box canvas_ really used, which replaces the planned one.
    box = canvas_.box();
    box.x += area.x;
    box.y += area.y;
    lastDrawing_ = WindowDrawing::Sharp;
  }
  wholeAgain_ = false;
  if (frame.study) {
    MakeStudyPictures(frame, layout);
    BlendOverlay(panelPicture_, pixels, pitch, W, H, layout.panel.x, layout.panel.y);
    BlendOverlay(timelinePicture_, pixels, pitch, W, H, layout.timeline.x, layout.timeline.y);
    changed_.push_back(layout.panel);
    changed_.push_back(layout.timeline);
  }
  MakeLayers(overlay, box);
  for (const Layer& layer : layers_) {
    if (layer.picture.width == 0) continue;
    BlendOverlay(layer.picture, pixels, pitch, W, H, layer.at.x, layer.at.y);
    // The layer has just been blended over pixels canvas_ counts as its own. Marking them, in the
    // area's coordinates, has the picture restored there; otherwise translucent text would build
    // up frame after frame, and a layer that went would leave its traces.
    canvas_.Invalidate(Box{layer.at.x - area.x, layer.at.y - area.y, layer.at.width, layer.at.height});
    changed_.push_back(layer.at);
  }
  if (!words) {
    for (const Box& b : changed_) {
      // Boxes may reach past the window, so both corners are clamped before pixel addresses are
      // formed: x = -10 with width 50 converts columns 0 to 39.
      const int x0 = std::clamp(b.x, 0, W), y0 = std::clamp(b.y, 0, H);
      const int x1 = std::clamp(b.x + b.width, 0, W), y1 = std::clamp(b.y + b.height, 0, H);
      if (x0 >= x1 || y0 >= y1) continue;
      SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_RGB888,
                        pixels + size_t(y0) * size_t(W) + size_t(x0), W * 4, format,
                        static_cast<uint8_t*>(surface->pixels) + size_t(y0) * size_t(surface->pitch) +
                            size_t(x0) * surface->format->BytesPerPixel,
                        surface->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// Changed boxes pile up in changed_ until this runs, so several draws before one Present lose none
// of them.
void Window::Present() {
  if (gl_) {
    gl_->Swap();
    return;
  }
  // Only what changed goes to the screen, unless the screen lost the picture.
  if (showAll_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!changed_.empty()) {
    std::vector<SDL_Rect> rects;
    rects.reserve(changed_.size());
    for (const Box& b : changed_) {
      if (b.width > 0 && b.height > 0) rects.push_back(SDL_Rect{b.x, b.y, b.width, b.height});
    }
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
  }
  showAll_ = false;
  changed_.clear();
}

}  // namespace zenoflux
