#include "host/window_gl.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zenoflux {

namespace {

#if defined(_WIN32)
#define ZENOFLUX_GL_CALL __stdcall
#else
#define ZENOFLUX_GL_CALL
#endif

using GLuint = unsigned int;
using GLint = int;
using GLenum = unsigned int;
using GLsizei = int;
using GLchar = char;
using GLbitfield = unsigned int;
using GLfloat = float;
constexpr GLenum FragmentShader = 0x8B30, VertexShader = 0x8B31, CompileStatus = 0x8B81, LinkStatus = 0x8B82,
                 InfoLogLength = 0x8B84, Texture2D = 0x0DE1, Texture0 = 0x84C0, MinFilter = 0x2801,
                 MagFilter = 0x2800, Nearest = 0x2600, WrapS = 0x2802, WrapT = 0x2803, ClampToEdge = 0x812F,
                 Rgb = 0x1907, Rgb8 = 0x8051, Rgba = 0x1908, Rgba8 = 0x8058, UnsignedByte = 0x1401,
                 UnpackAlignment = 0x0CF5, PackAlignment = 0x0D05, UnpackRowLength = 0x0CF2,
                 TriangleStrip = 0x0005, Blend = 0x0BE2, SrcAlpha = 0x0302, OneMinusSrcAlpha = 0x0303,
                 One = 1, DepthTest = 0x0B71, ScissorTest = 0x0C11, ColorBufferBit = 0x4000,
                 Renderer = 0x1F01;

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

struct GlScreen::Functions {
  GLuint(ZENOFLUX_GL_CALL* CreateShader)(GLenum);
  void(ZENOFLUX_GL_CALL* ShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
  void(ZENOFLUX_GL_CALL* CompileShader)(GLuint);
  void(ZENOFLUX_GL_CALL* GetShaderiv)(GLuint, GLenum, GLint*);
  void(ZENOFLUX_GL_CALL* GetShaderInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*);
  void(ZENOFLUX_GL_CALL* DeleteShader)(GLuint);
  GLuint(ZENOFLUX_GL_CALL* CreateProgram)();
  void(ZENOFLUX_GL_CALL* AttachShader)(GLuint, GLuint);
  void(ZENOFLUX_GL_CALL* LinkProgram)(GLuint);
  void(ZENOFLUX_GL_CALL* GetProgramiv)(GLuint, GLenum, GLint*);
  void(ZENOFLUX_GL_CALL* GetProgramInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*);
  void(ZENOFLUX_GL_CALL* DeleteProgram)(GLuint);
  void(ZENOFLUX_GL_CALL* UseProgram)(GLuint);
  GLint(ZENOFLUX_GL_CALL* GetUniformLocation)(GLuint, const GLchar*);
  void(ZENOFLUX_GL_CALL* Uniform1i)(GLint, GLint);
  void(ZENOFLUX_GL_CALL* Uniform2i)(GLint, GLint, GLint);
  void(ZENOFLUX_GL_CALL* Uniform4i)(GLint, GLint, GLint, GLint, GLint);
  void(ZENOFLUX_GL_CALL* GenTextures)(GLsizei, GLuint*);
  void(ZENOFLUX_GL_CALL* DeleteTextures)(GLsizei, const GLuint*);
  void(ZENOFLUX_GL_CALL* BindTexture)(GLenum, GLuint);
  void(ZENOFLUX_GL_CALL* ActiveTexture)(GLenum);
  void(ZENOFLUX_GL_CALL* TexParameteri)(GLenum, GLenum, GLint);
  void(ZENOFLUX_GL_CALL* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                     const void*);
  void(ZENOFLUX_GL_CALL* TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                        const void*);
  void(ZENOFLUX_GL_CALL* PixelStorei)(GLenum, GLint);
  void(ZENOFLUX_GL_CALL* GenVertexArrays)(GLsizei, GLuint*);
  void(ZENOFLUX_GL_CALL* DeleteVertexArrays)(GLsizei, const GLuint*);
  void(ZENOFLUX_GL_CALL* BindVertexArray)(GLuint);
  void(ZENOFLUX_GL_CALL* DrawArrays)(GLenum, GLint, GLsizei);
  void(ZENOFLUX_GL_CALL* Viewport)(GLint, GLint, GLsizei, GLsizei);
  void(ZENOFLUX_GL_CALL* Enable)(GLenum);
  void(ZENOFLUX_GL_CALL* Disable)(GLenum);
  void(ZENOFLUX_GL_CALL* BlendFunc)(GLenum, GLenum);
  void(ZENOFLUX_GL_CALL* BlendFuncSeparate)(GLenum, GLenum, GLenum, GLenum);
  void(ZENOFLUX_GL_CALL* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
  void(ZENOFLUX_GL_CALL* Clear)(GLbitfield);
  const unsigned char*(ZENOFLUX_GL_CALL* GetString)(GLenum);
  void(ZENOFLUX_GL_CALL* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  void(ZENOFLUX_GL_CALL* Finish)();
};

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
  gl_ = new Functions{};
  bool missing = false;
  const auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_GL_GetProcAddress(name));
    if (fn == nullptr && !missing) {
      error = std::string("the GL function ") + name + " is missing";
      missing = true;
    }
  };
  Functions& f = *gl_;
  get(f.CreateShader, "glCreateShader");
  get(f.ShaderSource, "glShaderSource");
  get(f.CompileShader, "glCompileShader");
  get(f.GetShaderiv, "glGetShaderiv");
  get(f.GetShaderInfoLog, "glGetShaderInfoLog");
  get(f.DeleteShader, "glDeleteShader");
  get(f.CreateProgram, "glCreateProgram");
  get(f.AttachShader, "glAttachShader");
  get(f.LinkProgram, "glLinkProgram");
  get(f.GetProgramiv, "glGetProgramiv");
  get(f.GetProgramInfoLog, "glGetProgramInfoLog");
  get(f.DeleteProgram, "glDeleteProgram");
  get(f.UseProgram, "glUseProgram");
  get(f.GetUniformLocation, "glGetUniformLocation");
  get(f.Uniform1i, "glUniform1i");
  get(f.Uniform2i, "glUniform2i");
  get(f.Uniform4i, "glUniform4i");
  get(f.GenTextures, "glGenTextures");
  get(f.DeleteTextures, "glDeleteTextures");
  get(f.BindTexture, "glBindTexture");
  get(f.ActiveTexture, "glActiveTexture");
  get(f.TexParameteri, "glTexParameteri");
  get(f.TexImage2D, "glTexImage2D");
  get(f.TexSubImage2D, "glTexSubImage2D");
  get(f.PixelStorei, "glPixelStorei");
  get(f.GenVertexArrays, "glGenVertexArrays");
  get(f.DeleteVertexArrays, "glDeleteVertexArrays");
  get(f.BindVertexArray, "glBindVertexArray");
  get(f.DrawArrays, "glDrawArrays");
  get(f.Viewport, "glViewport");
  get(f.Enable, "glEnable");
  get(f.Disable, "glDisable");
  get(f.BlendFunc, "glBlendFunc");
  get(f.BlendFuncSeparate, "glBlendFuncSeparate");
  get(f.ClearColor, "glClearColor");
  get(f.Clear, "glClear");
  get(f.GetString, "glGetString");
  get(f.ReadPixels, "glReadPixels");
  get(f.Finish, "glFinish");
  if (missing) return false;
  if (const unsigned char* name = f.GetString(Renderer)) name_ = reinterpret_cast<const char*>(name);
  for (const char* rasteriser : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"}) {
    if (name_.find(rasteriser) != std::string::npos) software_ = true;
  }
  return true;
}

bool GlScreen::Build(std::string& error) {
  Functions& f = *gl_;
  const auto compile = [&](GLenum stage, bool vertex) -> GLuint {
    std::string header = es_ ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                               "precision highp sampler2D;\n"
                             : "#version 330 core\n";
    header += vertex ? "#define WINDOW_VERTEX\n" : "";
    const GLchar* parts[] = {header.c_str(), WindowShader};
    const GLuint shader = f.CreateShader(stage);
    f.ShaderSource(shader, 2, parts, nullptr);
    f.CompileShader(shader);
    GLint ok = 0;
    f.GetShaderiv(shader, CompileStatus, &ok);
    if (!ok) {
      GLint length = 0;
      f.GetShaderiv(shader, InfoLogLength, &length);
      std::vector<GLchar> log(size_t(std::max(length, 1)));
      f.GetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
      error = std::string("the window's shader does not compile: ") + log.data();
      f.DeleteShader(shader);
      return 0;
    }
    return shader;
  };
  const GLuint vertex = compile(VertexShader, true);
  if (vertex == 0) return false;
  const GLuint fragment = compile(FragmentShader, false);
  if (fragment == 0) {
    f.DeleteShader(vertex);
    return false;
  }
  program_ = f.CreateProgram();
  f.AttachShader(program_, vertex);
  f.AttachShader(program_, fragment);
  f.LinkProgram(program_);
  f.DeleteShader(vertex);
  f.DeleteShader(fragment);
  GLint linked = 0;
  f.GetProgramiv(program_, LinkStatus, &linked);
  if (!linked) {
    error = "the window's shader does not link";
    return false;
  }
  f.GenVertexArrays(1, &vertexArray_);
  // The look's own shader; without it the look is drawn by processor.
  lookReady_ =
      look_.Init([](const char* name) -> void* { return SDL_GL_GetProcAddress(name); }, es_, lookError_);
  return true;
}

GlScreen::~GlScreen() {
  if (context_ == nullptr) {
    delete gl_;
    return;
  }
  SDL_GL_MakeCurrent(window_, context_);
  look_.Release();
  if (gl_ != nullptr && gl_->DeleteTextures != nullptr) {
    for (Uploaded& u : slots_) {
      if (u.texture != 0) gl_->DeleteTextures(1, &u.texture);
    }
    if (picture_ != 0) gl_->DeleteTextures(1, &picture_);
    if (pixels_ != 0) gl_->DeleteTextures(1, &pixels_);
    if (vertexArray_ != 0) gl_->DeleteVertexArrays(1, &vertexArray_);
    if (program_ != 0) gl_->DeleteProgram(program_);
  }
  delete gl_;
  SDL_GL_DeleteContext(context_);
}

Size GlScreen::DrawableSize() const {
  Size s{0, 0};
  SDL_GL_GetDrawableSize(window_, &s.width, &s.height);
  return s;
}

unsigned GlScreen::Texture(unsigned& name) {
  Functions& f = *gl_;
  f.ActiveTexture(Texture0);
  if (name == 0) {
    f.GenTextures(1, &name);
    f.BindTexture(Texture2D, name);
    f.TexParameteri(Texture2D, MinFilter, GLint(Nearest));
    f.TexParameteri(Texture2D, MagFilter, GLint(Nearest));
    f.TexParameteri(Texture2D, WrapS, GLint(ClampToEdge));
    f.TexParameteri(Texture2D, WrapT, GLint(ClampToEdge));
  } else {
    f.BindTexture(Texture2D, name);
  }
  f.PixelStorei(UnpackAlignment, 1);
  f.PixelStorei(UnpackRowLength, 0);
  return name;
}

void GlScreen::Begin(int W, int H) {
  Functions& f = *gl_;
  W_ = W;
  H_ = H;
  f.Disable(ScissorTest);
  f.Disable(DepthTest);
  f.Viewport(0, 0, W, H);
  f.ClearColor(0, 0, 0, 1);
  f.Clear(ColorBufferBit);
}

void GlScreen::DrawQuad(int kind, unsigned texture, int tw, int th, const Box& at) {
  Functions& f = *gl_;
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
  Functions& f = *gl_;
  Texture(picture_);
  if (w != pictureW_ || h != pictureH_) {
    f.TexImage2D(Texture2D, 0, GLint(Rgb8), w, h, 0, Rgb, UnsignedByte, rgb);
    pictureW_ = w;
    pictureH_ = h;
  } else {
    f.TexSubImage2D(Texture2D, 0, 0, 0, w, h, Rgb, UnsignedByte, rgb);
  }
  f.Disable(Blend);
  DrawQuad(0, picture_, w, h, box);
}

void GlScreen::DrawLook(const uint8_t* rgb, int w, int h, const Box& area, const Look& look) {
  if (!lookReady_) return;
  look_.Upload(rgb, w, h);
  look_.Draw(LookBox{area.x, area.y, area.width, area.height}, H_, look);
}

void GlScreen::DrawPixels(const uint8_t* rgb, int w, int h, int x, int y) {
  if (w <= 0 || h <= 0) return;
  Functions& f = *gl_;
  Texture(pixels_);
  if (w != pixelsW_ || h != pixelsH_) {
    f.TexImage2D(Texture2D, 0, GLint(Rgb8), w, h, 0, Rgb, UnsignedByte, rgb);
    pixelsW_ = w;
    pixelsH_ = h;
  } else {
    f.TexSubImage2D(Texture2D, 0, 0, 0, w, h, Rgb, UnsignedByte, rgb);
  }
  f.Disable(Blend);
  DrawQuad(1, pixels_, w, h, Box{x, y, w, h});
}

void GlScreen::DrawOverlay(Slot slot, const OverlayPicture& p, int x, int y, bool changed) {
  if (p.width <= 0 || p.height <= 0) return;
  Functions& f = *gl_;
  Uploaded& u = slots_[slot];
  Texture(u.texture);
  if (p.width != u.width || p.height != u.height) {
    f.TexImage2D(Texture2D, 0, GLint(Rgba8), p.width, p.height, 0, Rgba, UnsignedByte, p.argb.data());
    u.width = p.width;
    u.height = p.height;
  } else if (changed) {
    f.TexSubImage2D(Texture2D, 0, 0, 0, p.width, p.height, Rgba, UnsignedByte, p.argb.data());
  }
  // Over the picture as BlendOverlay lays it on the window's pixels: the
  // colour by its alpha, the drawable kept opaque.
  f.Enable(Blend);
  f.BlendFuncSeparate(SrcAlpha, OneMinusSrcAlpha, 0, One);
  DrawQuad(2, u.texture, p.width, p.height, Box{x, y, p.width, p.height});
  f.Disable(Blend);
}

void GlScreen::Swap() { SDL_GL_SwapWindow(window_); }

std::vector<uint8_t> GlScreen::Read(int W, int H) {
  Functions& f = *gl_;
  f.Finish();
  std::vector<uint8_t> rgba(size_t(W) * size_t(H) * 4);
  f.PixelStorei(PackAlignment, 1);
  f.ReadPixels(0, 0, W, H, Rgba, UnsignedByte, rgba.data());
  std::vector<uint8_t> rgb(size_t(W) * size_t(H) * 3);
  for (int y = 0; y < H; ++y) {
    const uint8_t* from = rgba.data() + size_t(H - 1 - y) * size_t(W) * 4;
    uint8_t* to = rgb.data() + size_t(y) * size_t(W) * 3;
    for (int x = 0; x < W; ++x) std::memcpy(to + 3 * x, from + 4 * x, 3);
  }
  return rgb;
}

}  // namespace zenoflux
