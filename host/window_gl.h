// The window's pictures drawn through an OpenGL context of its own (OpenGL
// 3.3 core, or OpenGL ES 3.0 where that is what the system has): the sharp
// picture, the monitor's look by its shader (player/crt_look_gl.h) or as
// drawn by processor, and the overlay and the panels blended over them, each
// exactly where the window's layout puts it. Rows and boxes are counted from
// the top of the drawable, as the rest of the window counts them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/overlay.h"
#include "host/scale.h"
#include "player/crt_look_gl.h"

struct SDL_Window;

namespace zenoflux {

class GlScreen {
 public:
  // Makes the context for `window` (made with SDL_WINDOW_OPENGL, after
  // RequestContext) and finds its functions; null, with `error` set, when
  // the system has not the API asked for.
  static std::unique_ptr<GlScreen> Create(SDL_Window* window, std::string& error);
  // Builds the programs it draws with; false, with `error` set, when the
  // window's own shader does not build (without the look's, the window
  // draws the look by processor).
  bool Build(std::string& error);
  // Asks SDL for the next context to try: OpenGL 3.3 core (`es` false) or
  // OpenGL ES 3.0. Made before the window for the first, as SDL wants.
  static void RequestContext(bool es);
  ~GlScreen();
  GlScreen(const GlScreen&) = delete;
  GlScreen& operator=(const GlScreen&) = delete;

  // True for a rasteriser that runs on the processor (Mesa's llvmpipe or
  // softpipe, SwiftShader), where the look's shader is slower than the
  // look's processor path.
  bool software() const { return software_; }
  const std::string& name() const { return name_; }
  // False when the look's shader did not build here (the look is then
  // drawn by processor).
  bool shaderLook() const { return lookReady_; }

  // The drawable's size in pixels.
  Size DrawableSize() const;
  // Starts a frame of the drawable W x H: all black.
  void Begin(int W, int H);
  // The picture (w x h RGB24) enlarged crisply into `box`, as SharpScaler
  // enlarges it.
  void DrawSharp(const uint8_t* rgb, int w, int h, const Box& box);
  // The picture with the monitor's look, by the shader, in the 4:3 box of
  // `area` (the rest of the area black).
  void DrawLook(const uint8_t* rgb, int w, int h, const Box& area, const Look& look);
  // A picture of the drawable's own pixels (w x h RGB24) at (x, y).
  void DrawPixels(const uint8_t* rgb, int w, int h, int x, int y);
  // An overlay picture (0xAARRGGBB words) blended over what is drawn, its
  // top left at (x, y). `slot` names the picture's texture (one per thing
  // shown); `changed` says the picture is not the one last drawn there.
  enum Slot { OverlaySlot, PanelSlot, TimelineSlot, HelpSlot, BarSlot, SlotCount };
  void DrawOverlay(Slot slot, const OverlayPicture& picture, int x, int y, bool changed);
  // Shows the frame drawn.
  void Swap();
  // What the drawable holds now, RGB24 rows top to bottom (for tests).
  std::vector<uint8_t> Read(int W, int H);

 private:
  GlScreen() = default;
  bool Load(std::string& error);
  void DrawQuad(int kind, unsigned texture, int tw, int th, const Box& at);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  GlFunctions gl_{};
  bool es_ = false;
  bool software_ = false;
  std::string name_;
  int W_ = 0, H_ = 0;
  unsigned program_ = 0, vertexArray_ = 0;
  GlTexture picture_, pixels_;
  GlTexture slots_[SlotCount];
  CrtLookGl look_;
  bool lookReady_ = false;
  std::string lookError_;
};

}  // namespace zenoflux
