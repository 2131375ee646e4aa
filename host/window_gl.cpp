#include "host/window_gl.h"

#include <SDL.h>

namespace zenoflux {

using namespace gl;

namespace {

// The window's functions of GL come from SDL, which found them for its context.
void* ProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// The window's own shader: rectangles of the drawable from the vertex
// number, and three ways to fill one.
// - Sharp: each output pixel takes the source pixels it covers, weighted by
//   the share of its extent that each covers (SharpScaler's weights, worked
//   out exactly in whole numbers).
// - Pixels: a texture of the drawable's own pixels, one texel a pixel.
// - Overlay: 0xAARRGGBB words read as bytes (B, G, R, A), one texel a pixel,
//   blended by their alpha.
constexpr const char* WindowShader = R"glsl(
uniform ivec4 uRect;    // x, y from the top left, width, height
uniform ivec2 uTarget;  // the drawable's width and height
#if defined(WINDOW_VERTEX)
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  vec2 at = vec2(uRect.xy) + corner * vec2(uRect.zw);
  gl_Position = vec4(at.x / float(uTarget.x) * 2.0 - 1.0, 1.0 - at.y / float(uTarget.y) * 2.0, 0.0, 1.0);
}
#else
uniform sampler2D uTexture;
uniform ivec2 uSize;  // the texture's width and height
uniform int uKind;    // 0 sharp, 1 pixels, 2 overlay
out vec4 fragColor;

// The share of output pixel p of n that source pixel s of m covers.
float Weight(int p, int n, int m, int s) {
  int overlap = min((p + 1) * m, (s + 1) * n) - max(p * m, s * n);  // in source pixels times n
  return overlap > 0 ? float(overlap) / float(m) : 0.0;
}

void main() {
  ivec2 p = ivec2(int(gl_FragCoord.x), uTarget.y - 1 - int(gl_FragCoord.y)) - uRect.xy;
  if (uKind == 1) {
    fragColor = vec4(texelFetch(uTexture, p, 0).rgb, 1.0);
    return;
  }
  if (uKind == 2) {
    vec4 t = texelFetch(uTexture, p, 0);
    fragColor = vec4(t.bgr, t.a);
    return;
  }
  // The source pixels the output pixel covers: from first to last (six at
  // most, for a window down to a fifth of the picture's size).
  ivec2 first = p * uSize / uRect.zw;
  ivec2 last = min(((p + 1) * uSize - 1) / uRect.zw, min(first + 5, uSize - 1));
  vec3 sum = vec3(0.0);
  for (int y = first.y; y <= last.y; ++y) {
    vec3 row = vec3(0.0);
    for (int x = first.x; x <= last.x; ++x) {
      row += Weight(p.x, uRect.z, uSize.x, x) * texelFetch(uTexture, ivec2(x, y), 0).rgb;
    }
    sum += Weight(p.y, uRect.w, uSize.y, y) * row;
  }
  fragColor = vec4(sum, 1.0);
}
#endif
)glsl";

}  // namespace

void GlScreen::RequestContext(bool es) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

std::unique_ptr<GlScreen> GlScreen::Create(SDL_Window* window, std::string& error) {
  std::unique_ptr<GlScreen> s(new GlScreen());
  s->window_ = window;
  int profile = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  s->es_ = profile == SDL_GL_CONTEXT_PROFILE_ES;
  s->context_ = SDL_GL_CreateContext(window);
  if (s->context_ == nullptr) {
    error = std::string(s->es_ ? "no OpenGL ES 3.0 context: " : "no OpenGL 3.3 context: ") + SDL_GetError();
    return nullptr;
  }
  // No vertical sync: frames are paced by the emulated adapter's timing.
  SDL_GL_SetSwapInterval(0);
  if (!s->Load(error)) return nullptr;
  return s;
}

bool GlScreen::Load(std::string& error) {
  if (!gl_.Load(ProcAddress, error)) return false;
  if (const unsigned char* name = gl_.GetString(Renderer)) name_ = reinterpret_cast<const char*>(name);
  for (const char* rasteriser : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"}) {
    if (name_.find(rasteriser) != std::string::npos) software_ = true;
  }
  return true;
}

bool GlScreen::Build(std::string& error) {
  const std::string version = GlslVersionLines(es_);
  program_ = BuildGlProgram(gl_, "the window's shader", version + "#define WINDOW_VERTEX\n", version,
                            WindowShader, error);
  if (program_ == 0) return false;
  gl_.GenVertexArrays(1, &vertexArray_);
  // The look's own shader; without it the look is drawn by processor.
  lookReady_ = look_.Init(ProcAddress, es_, lookError_);
  return true;
}

GlScreen::~GlScreen() {
  if (context_ == nullptr) return;
  SDL_GL_MakeCurrent(window_, context_);
  look_.Release();
  if (gl_.DeleteTextures != nullptr) {
    for (GlTexture& t : slots_) DeleteGlTexture(gl_, t);
    DeleteGlTexture(gl_, picture_);
    DeleteGlTexture(gl_, pixels_);
    if (vertexArray_ != 0) gl_.DeleteVertexArrays(1, &vertexArray_);
    if (program_ != 0) gl_.DeleteProgram(program_);
  }
  SDL_GL_DeleteContext(context_);
}

Size GlScreen::DrawableSize() const {
  Size s{0, 0};
  SDL_GL_GetDrawableSize(window_, &s.width, &s.height);
  return s;
}

void GlScreen::Begin(int W, int H) {
  const GlFunctions& f = gl_;
  W_ = W;
  H_ = H;
  f.Disable(ScissorTest);
  f.Disable(DepthTest);
  f.Viewport(0, 0, W, H);
  f.ClearColor(0, 0, 0, 1);
  f.Clear(ColorBufferBit);
}

void GlScreen::DrawQuad(int kind, unsigned texture, int tw, int th, const Box& at) {
  const GlFunctions& f = gl_;
  f.Viewport(0, 0, W_, H_);
  f.UseProgram(program_);
  f.Uniform4i(f.GetUniformLocation(program_, "uRect"), at.x, at.y, at.width, at.height);
  f.Uniform2i(f.GetUniformLocation(program_, "uTarget"), W_, H_);
  f.Uniform2i(f.GetUniformLocation(program_, "uSize"), tw, th);
  f.Uniform1i(f.GetUniformLocation(program_, "uKind"), kind);
  f.Uniform1i(f.GetUniformLocation(program_, "uTexture"), 0);
  f.ActiveTexture(Texture0);
  f.BindTexture(Texture2D, texture);
  f.BindVertexArray(vertexArray_);
  f.DrawArrays(TriangleStrip, 0, 4);
  f.BindVertexArray(0);
  f.UseProgram(0);
}

void GlScreen::DrawSharp(const uint8_t* rgb, int w, int h, const Box& box) {
  if (box.width <= 0 || box.height <= 0) return;
  BindGlTexture(gl_, picture_);
  UploadGlTexture(gl_, picture_, rgb, w, h, false);
  gl_.Disable(Blend);
  DrawQuad(0, picture_.name, w, h, box);
}

void GlScreen::DrawLook(const uint8_t* rgb, int w, int h, const Box& area, const Look& look) {
  if (!lookReady_) return;
  look_.Upload(rgb, w, h);
  look_.Draw(area, H_, look);
}

void GlScreen::DrawPixels(const uint8_t* rgb, int w, int h, int x, int y) {
  if (w <= 0 || h <= 0) return;
  BindGlTexture(gl_, pixels_);
  UploadGlTexture(gl_, pixels_, rgb, w, h, false);
  gl_.Disable(Blend);
  DrawQuad(1, pixels_.name, w, h, Box{x, y, w, h});
}

void GlScreen::DrawOverlay(Slot slot, const OverlayPicture& p, int x, int y, bool changed) {
  if (p.width <= 0 || p.height <= 0) return;
  GlTexture& t = slots_[slot];
  BindGlTexture(gl_, t);
  UploadGlTexture(gl_, t, p.argb.data(), p.width, p.height, true, changed);
  // Over the picture as BlendOverlay lays it on the window's pixels: the
  // colour by its alpha, the drawable kept opaque.
  gl_.Enable(Blend);
  gl_.BlendFuncSeparate(SrcAlpha, OneMinusSrcAlpha, 0, One);
  DrawQuad(2, t.name, p.width, p.height, Box{x, y, p.width, p.height});
  gl_.Disable(Blend);
}

void GlScreen::Swap() { SDL_GL_SwapWindow(window_); }

std::vector<uint8_t> GlScreen::Read(int W, int H) { return ReadGlRgb(gl_, W, H); }

}  // namespace zenoflux
