// The window: the show in real time, in the 4:3 shape of a VGA monitor with
// crisp pixels, letterboxed when the window has another shape. The player's
// keys (player/controls.h) become requests; other keys go to the emulated
// keyboard.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/live_view.h"
#include "host/options.h"
#include "host/overlay.h"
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

// The player's key that a key of the host's keyboard is (an SDL scan code,
// with the modifiers held, SDL's KMOD bits), if any.
Key WindowKey(int sdlScancode, int modifiers);
// What that key asks of the player in the window, if anything; `repeat` for
// a key held down, which repeats only the seeks and steps.
std::optional<Request> WindowRequest(int sdlScancode, int modifiers, bool repeat);

class Window : public LiveView {
 public:
  // Opens the window; nothing, with `error` set, when no display can be opened.
  static std::unique_ptr<Window> Open(std::optional<Size> size, std::string& error);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Poll(Pc& pc, std::vector<Request>& requests) override;
  void WaitForInput(std::chrono::milliseconds limit) override;
  void Draw(const ViewPicture& picture, const Overlay* overlay) override;
  void Present() override;
  void ToggleFullScreen() override;

  // True when the window draws by processor into its own pixels.
  bool drawsByProcessor() const { return surfaceMode_; }

 private:
  Window() = default;
  void DrawOnSurface(const ViewPicture& picture, const Overlay* overlay);
  void DrawOverlayTexture(const Overlay& overlay, const Box& box);
  const OverlayPicture& OverlayFor(const Overlay& overlay, int scale);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // the frame at its own size
  SDL_Texture* sharp_ = nullptr;    // the frame enlarged by whole numbers, then smoothed down to the window
  SDL_Texture* overlayTexture_ = nullptr;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  int sharpWidth_ = 0, sharpHeight_ = 0;
  int overlayTextureWidth_ = 0, overlayTextureHeight_ = 0;
  // Without a renderer on graphics hardware, the window's own pixels are
  // drawn by SharpCanvas, only where the picture changed.
  bool surfaceMode_ = false;
  SharpCanvas canvas_;
  void* surface_ = nullptr;        // the window's pixels at the last Draw (SDL_Surface)
  std::vector<uint32_t> staging_;  // the picture's words, when the window's pixels are of another kind
  bool wholeAgain_ = true;         // the window's pixels no longer hold the picture
  bool showAll_ = false;           // the screen lost the picture: all of it goes out again
  std::vector<Box> changed_;       // rectangles drawn since the last Present
  // The overlay's picture, made again when its text, opacity or size change.
  Overlay overlayMade_;
  int overlayScale_ = 0;
  OverlayPicture overlayPicture_;
  bool overlayUploaded_ = false;
};

}  // namespace zenoflux
