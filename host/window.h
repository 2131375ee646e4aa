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
union SDL_Event;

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
  bool fullScreen() const override;
  bool hasSeekBar() const override { return true; }

  // True when the window draws by processor into its own pixels.
  bool drawsByProcessor() const { return surfaceMode_; }

 private:
  // One of the pictures the window lays over the show's: the panel of where
  // the show is, the panel of the keys, the seek bar.
  struct Layer {
    OverlayPicture picture;
    Box at;  // where it lies in the window's pixels
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    bool uploaded = false;
  };
  enum LayerIndex { InfoLayer, HelpLayer, BarLayer, LayerCount };

  Window() = default;
  void DrawOnSurface(const ViewPicture& picture, const Overlay* overlay);
  // The study view's layout in a window W x H: the picture's area, the
  // panel's and the timeline's (empty while the view is off).
  struct StudyLayout {
    Box picture, panel, timeline;
  };
  StudyLayout LayoutFor(const ViewPicture& picture, int W, int H) const;
  // The panel and the timeline as pictures, made for the layout.
  void MakeStudyPictures(const ViewPicture& picture, const StudyLayout& layout);
  void DrawStudyTexture(SDL_Texture*& texture, int& w, int& h, const OverlayPicture& p, const Box& at);
  // Makes the layers for the overlay over a picture box.
  void MakeLayers(const Overlay* overlay, const Box& box);
  void DrawLayerTexture(Layer& layer);
  // Turns a click, a drag or a move of the mouse into requests.
  void Mouse(const SDL_Event& e, std::vector<Request>& requests);
  // Window coordinates to the pixels drawn (they differ on a display that
  // scales windows).
  void ToPixels(int& x, int& y) const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // the frame at its own size
  SDL_Texture* sharp_ = nullptr;    // the frame enlarged by whole numbers, then smoothed down to the window
  int pictureWidth_ = 0, pictureHeight_ = 0;
  int sharpWidth_ = 0, sharpHeight_ = 0;
  // Without a renderer on graphics hardware, the window's own pixels are
  // drawn by SharpCanvas, only where the picture changed.
  bool surfaceMode_ = false;
  SharpCanvas canvas_;
  void* surface_ = nullptr;        // the window's pixels at the last Draw (SDL_Surface)
  std::vector<uint32_t> staging_;  // the picture's words, when the window's pixels are of another kind
  bool wholeAgain_ = true;         // the window's pixels no longer hold the picture
  bool showAll_ = false;           // the screen lost the picture: all of it goes out again
  std::vector<Box> changed_;       // rectangles drawn since the last Present
  // The overlay's pictures, made again when what they show or their size change.
  Overlay overlayMade_;
  Box overlayBox_{0, 0, -1, -1};
  Layer layers_[LayerCount];
  bool dragging_ = false;  // the seek bar is being dragged
  // Full screen on a display without a window manager: the window laid over
  // the screen, and where it was before.
  bool laidOver_ = false;
  Box windowed_;
  // The study view as last drawn: where its timeline lies (for clicks), its
  // pictures and their textures.
  bool studyShown_ = false;
  Box timelineBox_;
  OverlayPicture panelPicture_, timelinePicture_;
  SDL_Texture* panelTexture_ = nullptr;
  SDL_Texture* timelineTexture_ = nullptr;
  int panelTextureW_ = 0, panelTextureH_ = 0, timelineTextureW_ = 0, timelineTextureH_ = 0;
  bool seekDragging_ = false;
};

}  // namespace zenoflux
