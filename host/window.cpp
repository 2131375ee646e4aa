#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/scale.h"
#include "host/signals.h"

namespace zenoflux {

Size WindowSizeFor(int usableWidth, int usableHeight) {
  // The tallest 4:3 picture that leaves room for a title bar and a border;
  // a whole multiple of 320x240 when one comes close to it.
  const int fit = std::min(usableHeight - 64, (usableWidth - 32) * 3 / 4);
  if (fit < 240) return Size{320, 240};
  const int k = fit / 240;
  if (240 * k * 5 >= fit * 4) return Size{320 * k, 240 * k};
  return Size{fit * 4 / 3, fit};
}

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
    default: {
      // The rest by name: letters, digits, Escape, Return, F1..F12 and so on.
      return KeyCodes(SDL_GetScancodeName(SDL_Scancode(sdlScancode)), make, brk) && make.size() == 1;
    }
  }
  make.clear();
  brk.clear();
  if (extended) make.push_back(0xE0), brk.push_back(0xE0);
  make.push_back(code);
  brk.push_back(uint8_t(code | 0x80));
  return true;
}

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
    default: return Key::None;
  }
}

std::optional<Request> WindowRequest(int sdlScancode, int modifiers, bool repeat) {
  const Binding* binding = BindingOf(WindowKey(sdlScancode, modifiers), InWindow);
  if (binding == nullptr || (repeat && !binding->repeats)) return std::nullopt;
  return binding->request;
}

std::unique_ptr<Window> Window::Open(std::optional<Size> size, std::string& error) {
  // Signals are the host's to handle; the screen saver may run if the
  // desktop wants it between runs, never during one.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // A renderer that draws by processor asked for: the window's own pixels
  // are then drawn by processor, and shown without OpenGL.
  const char* renderer = std::getenv("SDL_RENDER_DRIVER");
  const bool byProcessor = renderer != nullptr && std::string(renderer) == "software";
  if (byProcessor) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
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
  std::unique_ptr<Window> w(new Window());
  if (!size) {
    SDL_Rect usable{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    size = WindowSizeFor(usable.w, usable.h);
  }
  w->window_ = SDL_CreateWindow("ZENOFLUX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size->width,
                                size->height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w->window_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(w->window_, 160, 120);
  if (!byProcessor) {
    // No vertical sync: frames are paced by the emulated adapter's timing.
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    SDL_RendererInfo info{};
    if (w->renderer_ != nullptr && SDL_GetRendererInfo(w->renderer_, &info) == 0 && info.name != nullptr &&
        std::string(info.name) == "software") {
      // No graphics hardware after all: the window's pixels are drawn here.
      SDL_DestroyRenderer(w->renderer_);
      w->renderer_ = nullptr;
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
  }
  if (w->renderer_ == nullptr) {
    w->surfaceMode_ = true;
    SDL_Surface* surface = SDL_GetWindowSurface(w->window_);
    if (surface == nullptr) {
      error = SDL_GetError();
      return nullptr;
    }
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(w->window_);
    return w;
  }
  SDL_SetRenderDrawColor(w->renderer_, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer_);
  SDL_RenderPresent(w->renderer_);
  return w;
}

Window::~Window() {
  if (overlayTexture_ != nullptr) SDL_DestroyTexture(overlayTexture_);
  if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

void Window::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  wholeAgain_ = true;
}

void Window::Poll(Pc& pc, std::vector<Request>& requests) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) throw StopRun{0, 0};
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: throw StopRun{0, 0};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          wholeAgain_ = true;
          requests.push_back(Request{Command::Redraw});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          showAll_ = true;
          requests.push_back(Request{Command::Redraw});
          break;
        default: break;
      }
      continue;
    }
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

void Window::WaitForInput(std::chrono::milliseconds limit) {
  SDL_WaitEventTimeout(nullptr, int(std::max<int64_t>(1, limit.count())));
}

const OverlayPicture& Window::OverlayFor(const Overlay& overlay, int scale) {
  if (!(overlay == overlayMade_) || scale != overlayScale_ || overlayPicture_.argb.empty()) {
    overlayPicture_ = RenderOverlay(overlay, scale);
    overlayMade_ = overlay;
    overlayScale_ = scale;
    overlayUploaded_ = false;
  }
  return overlayPicture_;
}

void Window::DrawOverlayTexture(const Overlay& overlay, const Box& box) {
  const int scale = OverlayScale(box.height);
  const OverlayPicture& p = OverlayFor(overlay, scale);
  if (p.width == 0 || p.height == 0) return;
  if (overlayTexture_ == nullptr || overlayTextureWidth_ != p.width || overlayTextureHeight_ != p.height) {
    if (overlayTexture_ != nullptr) SDL_DestroyTexture(overlayTexture_);
    overlayTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        p.width, p.height);
    if (overlayTexture_ == nullptr) return;
    SDL_SetTextureBlendMode(overlayTexture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(overlayTexture_, SDL_ScaleModeNearest);
    overlayTextureWidth_ = p.width;
    overlayTextureHeight_ = p.height;
    overlayUploaded_ = false;
  }
  if (!overlayUploaded_) {
    SDL_UpdateTexture(overlayTexture_, nullptr, p.argb.data(), p.width * 4);
    overlayUploaded_ = true;
  }
  const int margin = OverlayMargin(scale);
  const SDL_Rect to{box.x + margin, box.y + margin, p.width, p.height};
  SDL_RenderCopy(renderer_, overlayTexture_, nullptr, &to);
}

void Window::Draw(const ViewPicture& frame, const Overlay* overlay) {
  const uint8_t* rgb = frame.rgb;
  if (surfaceMode_) {
    DrawOnSurface(frame, overlay);
    return;
  }
  if (picture_ == nullptr || frame.width != pictureWidth_ || frame.height != pictureHeight_) {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                 frame.height);
    if (picture_ == nullptr) return;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    pictureWidth_ = frame.width;
    pictureHeight_ = frame.height;
  }
  SDL_UpdateTexture(picture_, nullptr, rgb, frame.width * 3);

  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const Box box = FitFourByThree(outW, outH);
  const SDL_Rect to{box.x, box.y, box.width, box.height};
  SDL_Texture* shown = picture_;
  if (box.width % frame.width != 0 || box.height % frame.height != 0) {
    // Sharp scaling: enlarge by whole numbers to just above the window's box
    // (every pixel a block), then smooth down to the box, which blends only
    // at the blocks' edges.
    const int sw = frame.width * ((box.width + frame.width - 1) / frame.width);
    const int sh = frame.height * ((box.height + frame.height - 1) / frame.height);
    if (sharp_ == nullptr || sw != sharpWidth_ || sh != sharpHeight_) {
      if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
      sharp_ = SDL_RenderTargetSupported(renderer_)
                   ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, sw, sh)
                   : nullptr;
      if (sharp_ != nullptr) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
      sharpWidth_ = sw;
      sharpHeight_ = sh;
    }
    if (sharp_ != nullptr && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      shown = sharp_;
    }
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &to);
  if (overlay != nullptr) DrawOverlayTexture(*overlay, box);
}

void Window::DrawOnSurface(const ViewPicture& frame, const Overlay* overlay) {
  const uint8_t* rgb = frame.rgb;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  if (surface != surface_) wholeAgain_ = true;
  surface_ = surface;
  const Uint32 format = surface->format->format;
  const bool words = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  const int W = surface->w, H = surface->h;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // The window's own pixels, or words of the same size to be converted into them.
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (words) {
    pixels = static_cast<uint32_t*>(surface->pixels);
    pitch = surface->pitch / 4;
  } else {
    if (staging_.size() != size_t(W) * size_t(H)) {
      staging_.assign(size_t(W) * size_t(H), 0);
      wholeAgain_ = true;
    }
    pixels = staging_.data();
    pitch = W;
  }
  const std::vector<Box>& drawn =
      canvas_.Draw(rgb, frame.width, frame.height, pixels, pitch, W, H, wholeAgain_);
  wholeAgain_ = false;
  changed_.insert(changed_.end(), drawn.begin(), drawn.end());
  if (overlay != nullptr) {
    const Box& box = canvas_.box();
    const int scale = OverlayScale(box.height);
    const OverlayPicture& p = OverlayFor(*overlay, scale);
    const int margin = OverlayMargin(scale);
    const Box at{box.x + margin, box.y + margin, p.width, p.height};
    BlendOverlay(p, pixels, pitch, W, H, at.x, at.y);
    canvas_.Invalidate(at);
    changed_.push_back(at);
  }
  if (!words) {
    for (const Box& b : changed_) {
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

void Window::Present() {
  if (!surfaceMode_) {
    SDL_RenderPresent(renderer_);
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
