// The window: the show in real time, in the 4:3 shape of a VGA monitor with
// crisp pixels, letterboxed when the window has another shape. F11 and
// Alt+Enter toggle full screen; other keys go to the emulated keyboard.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/live_view.h"
#include "host/options.h"
#include "host/scale.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace zenoflux {

// The window size for a screen: the largest 4:3 size that leaves room for
// the window's frame, or a whole multiple of 320x240 within a fifth of it;
// at least 320x240.
Size WindowSizeFor(int usableWidth, int usableHeight);

// The set-1 make and break codes of a key of the host's keyboard (an SDL
// scan code); false for a key the PC keyboard does not have.
bool PcKeyCodes(int sdlScancode, std::vector<uint8_t>& make, std::vector<uint8_t>& brk);

class Window : public LiveView {
 public:
  // Opens the window; nothing, with `error` set, when no display can be opened.
  static std::unique_ptr<Window> Open(std::optional<Size> size, std::string& error);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Poll(Pc& pc) override;
  void Draw(const Frame& frame, const uint8_t* rgb) override;
  void Present() override;

 private:
  Window() = default;
  void ToggleFullScreen();
  void DrawScaledHere(const Frame& frame, const uint8_t* rgb);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // the frame at its own size
  SDL_Texture* sharp_ = nullptr;    // the frame enlarged by whole numbers, then smoothed down to the window
  int pictureWidth_ = 0, pictureHeight_ = 0;
  int sharpWidth_ = 0, sharpHeight_ = 0;
  // With a renderer that draws by processor, the frame is scaled by
  // SharpScaler into a texture of the box's size instead.
  bool softwareRenderer_ = false;
  SharpScaler scaler_;
};

}  // namespace zenoflux
