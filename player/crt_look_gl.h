// The monitor's look drawn by a GPU, through OpenGL 3.3 core or OpenGL ES 3.0
// (WebGL 2): the shader of crt_look.glsl with the model's constants. It
// needs a current context and the functions of that context (from
// SDL_GL_GetProcAddress, eglGetProcAddress or the like); it includes no GL
// header and links no GL library.
#pragma once

#include <cstdint>
#include <string>

#include "player/crt_look.h"
#include "player/gl_functions.h"

namespace zenoflux {

// The text of crt_look.glsl, embedded by the build.
extern const char* const CrtLookShaderSource;

// The lines put before the shader's text: the version and precision lines
// for the API, and the stage.
std::string CrtShaderHeader(bool es, bool vertex);

// The values of the shader's uniforms (named after the fields, with a u in
// front: uSource, uScanLines...) that draw a picture of w x h with the
// monitor's look into `area` of an output `outputHeight` rows tall (the area
// counted from the output's top row): the picture fills the area's 4:3 box.
struct CrtUniforms {
  int source[2] = {0, 0};
  int scanLines = 0;
  int box[4] = {0, 0, 0, 0};  // in the output, x and y from its top left
  int outputHeight = 0;
  float gamma = 0, spotAcross = 0, spotNarrow = 0, spotWide = 0;
  int mask = 0;
  float triad = 0, dotRow = 0, maskDepth = 0;
  int vignette = 0;
  float vignetteAmount = 0;
  int curvature = 0;
  float curvatureAmount = 0;
};
CrtUniforms CrtLookUniforms(int w, int h, const Box& area, int outputHeight, const Look& look);

class CrtLookGl {
 public:
  using ProcLoader = GlProcLoader;

  CrtLookGl() = default;
  ~CrtLookGl();
  CrtLookGl(const CrtLookGl&) = delete;
  CrtLookGl& operator=(const CrtLookGl&) = delete;

  // Loads the functions, compiles and links the shader for GLSL ES 3.00
  // (`es`) or GLSL 3.30 core, and makes its texture. False, with `error`
  // set, when any of that fails.
  bool Init(ProcLoader load, bool es, std::string& error);
  // Hands the frame's picture (w x h RGB24) to the GPU.
  void Upload(const uint8_t* rgb, int w, int h);
  // Draws the picture last uploaded into the bound framebuffer, which is
  // W x H, with the look (the monitor, whatever `look.name` says): the 4:3
  // box holds the picture, the rest is black.
  void Draw(int W, int H, const Look& look);
  // The same into `area` of a framebuffer `framebufferHeight` rows tall
  // (the area counted from the top row, as a window counts it); the rest of
  // the framebuffer is left as it is.
  void Draw(const Box& area, int framebufferHeight, const Look& look);
  // Frees what Init made (the context must be current); done by the
  // destructor too.
  void Release();

 private:
  GlFunctions gl_{};
  bool loaded_ = false;
  unsigned program_ = 0, vertexArray_ = 0;
  GlTexture texture_;
};

}  // namespace zenoflux
