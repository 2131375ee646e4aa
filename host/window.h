// The window: the show in real time, in the 4:3 shape of a VGA monitor,
// with crisp pixels or the monitor's look (player/crt_look.h), letterboxed
// when the window has another shape; the overlay and the study view stay
// sharp over the picture. The player's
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
#include "host/window_gl.h"
#include "player/crt_look.h"

struct SDL_Window;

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

// How the window drew the picture of the last frame.
enum class WindowDrawing {
  Sharp,            // square pixels, enlarged crisply
  LookByShader,     // the monitor's look, by the GPU
  LookByProcessor,  // the monitor's look, drawn by processor (player/crt_look.h)
};

class Window : public LiveView {
 public:
  // Opens the window, showing the picture with `look`; nothing, with
  // `error` set, when no display can be opened.
  //
  // It draws through an OpenGL 3.3 core or OpenGL ES 3.0 context, the
  // monitor's look by its shader; or by processor into the window's own
  // pixels, the look by its processor path, with SDL_RENDER_DRIVER=software,
  // without OpenGL, or where OpenGL itself runs on the processor (Mesa's
  // llvmpipe: it costs far more than the window's pixels). For tests and
  // benchmarks, ZENOFLUX_WINDOW_LOOK=shader or processor has the window draw
  // through any OpenGL, the look by the shader or by processor.
  static std::unique_ptr<Window> Open(std::optional<Size> size, std::string& error,
                                      Look look = Look{LookName::Auto});
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Poll(Pc& pc, std::vector<Request>& requests) override;
  void WaitForInput(std::chrono::milliseconds limit) override;
  void Draw(const ViewPicture& picture, const Overlay* overlay) override;
  void Present() override;
  void ToggleFullScreen() override;
  std::string CycleLook() override;

  // True when the window draws by processor into its own pixels.
  bool drawsByProcessor() const { return gl_ == nullptr; }
  const Look& look() const { return look_; }
  WindowDrawing lastDrawing() const { return lastDrawing_; }

 private:
  Window() = default;
  void DrawWithGl(const ViewPicture& picture, const Overlay* overlay);
  void DrawOnSurface(const ViewPicture& picture, const Overlay* overlay);
  // The study view's layout in a window W x H: the picture's area, the
  // panel's and the timeline's (empty while the view is off).
  struct StudyLayout {
    Box picture, panel, timeline;
  };
  StudyLayout LayoutFor(const ViewPicture& picture, int W, int H) const;
  // The panel and the timeline as pictures, made for the layout.
  void MakeStudyPictures(const ViewPicture& picture, const StudyLayout& layout);
  const OverlayPicture& OverlayFor(const Overlay& overlay, int scale);
  // The picture with the monitor's look drawn by processor into drawn_,
  // `area`'s size.
  void DrawLookByProcessor(const ViewPicture& picture, const Box& area);

  SDL_Window* window_ = nullptr;
  // The OpenGL context and what it draws with; null when the window draws
  // into its own pixels.
  std::unique_ptr<GlScreen> gl_;
  Look look_;
  bool lookByShader_ = true;
  WindowDrawing lastDrawing_ = WindowDrawing::Sharp;
  int lastRows_ = 0;  // of the last frame drawn, and the area it had
  Box lastArea_;
  CrtLook monitor_;
  std::vector<uint8_t> drawn_;  // the look drawn by processor, RGB24
  // Without OpenGL, the window's own pixels are drawn by SharpCanvas, only
  // where the picture changed (or all of it with the look).
  SharpCanvas canvas_;
  bool lookOnSurface_ = false;     // the window's pixels hold the look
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
  // The study view as last drawn: where its timeline lies (for clicks) and
  // its pictures.
  bool studyShown_ = false;
  Box timelineBox_;
  OverlayPicture panelPicture_, timelinePicture_;
  bool seekDragging_ = false;
};

}  // namespace zenoflux
