#include "player/crt_look_gl.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace zenoflux {

namespace {

#if defined(_WIN32)
#define ZENOFLUX_GL_CALL __stdcall
#else
#define ZENOFLUX_GL_CALL
#endif

// The few names of the GL API the look uses.
using GLuint = unsigned int;
using GLint = int;
using GLenum = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLchar = char;
constexpr GLenum FragmentShader = 0x8B30, VertexShader = 0x8B31, CompileStatus = 0x8B81, LinkStatus = 0x8B82,
                 InfoLogLength = 0x8B84, Texture2D = 0x0DE1, Texture0 = 0x84C0, MinFilter = 0x2801,
                 MagFilter = 0x2800, Nearest = 0x2600, WrapS = 0x2802, WrapT = 0x2803, ClampToEdge = 0x812F,
                 Rgb = 0x1907, Rgb8 = 0x8051, UnsignedByte = 0x1401, UnpackAlignment = 0x0CF5,
                 UnpackRowLength = 0x0CF2, Triangles = 0x0004, Blend = 0x0BE2, DepthTest = 0x0B71,
                 ScissorTest = 0x0C11;

}  // namespace

struct CrtLookGl::Functions {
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
  void(ZENOFLUX_GL_CALL* Uniform1f)(GLint, GLfloat);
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
  void(ZENOFLUX_GL_CALL* Disable)(GLenum);
};

std::string CrtShaderHeader(bool es, bool vertex) {
  std::string header = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                            "precision highp sampler2D;\n"
                          : "#version 330 core\n";
  header += vertex ? "#define CRT_VERTEX\n" : "#define CRT_FRAGMENT\n";
  return header;
}

CrtLookGl::~CrtLookGl() {
  Release();
  delete gl_;
}

void CrtLookGl::Release() {
  if (gl_ == nullptr) return;
  if (program_ != 0) gl_->DeleteProgram(program_);
  if (texture_ != 0) gl_->DeleteTextures(1, &texture_);
  if (vertexArray_ != 0) gl_->DeleteVertexArrays(1, &vertexArray_);
  program_ = texture_ = vertexArray_ = 0;
  width_ = height_ = 0;
}

bool CrtLookGl::Init(ProcLoader load, bool es, std::string& error) {
  Release();
  delete gl_;
  gl_ = new Functions{};
  bool missing = false;
  const auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(load(name));
    if (fn == nullptr) {
      if (!missing) error = std::string("the GL function ") + name + " is missing";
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
  get(f.Uniform1f, "glUniform1f");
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
  get(f.Disable, "glDisable");
  if (missing) return false;

  const auto compile = [&](GLenum stage, bool vertex) -> GLuint {
    const std::string header = CrtShaderHeader(es, vertex);
    const GLchar* parts[] = {header.c_str(), CrtLookShaderSource};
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
      error = std::string(vertex ? "the vertex shader" : "the fragment shader") +
              " does not compile: " + log.data();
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
    GLint length = 0;
    f.GetProgramiv(program_, InfoLogLength, &length);
    std::vector<GLchar> log(size_t(std::max(length, 1)));
    f.GetProgramInfoLog(program_, GLsizei(log.size()), nullptr, log.data());
    error = std::string("the shader does not link: ") + log.data();
    Release();
    return false;
  }
  f.GenTextures(1, &texture_);
  f.BindTexture(Texture2D, texture_);
  f.TexParameteri(Texture2D, MinFilter, GLint(Nearest));
  f.TexParameteri(Texture2D, MagFilter, GLint(Nearest));
  f.TexParameteri(Texture2D, WrapS, GLint(ClampToEdge));
  f.TexParameteri(Texture2D, WrapT, GLint(ClampToEdge));
  f.GenVertexArrays(1, &vertexArray_);
  return true;
}

void CrtLookGl::Upload(const uint8_t* rgb, int w, int h) {
  if (program_ == 0) return;
  Functions& f = *gl_;
  f.ActiveTexture(Texture0);
  f.BindTexture(Texture2D, texture_);
  f.PixelStorei(UnpackAlignment, 1);
  f.PixelStorei(UnpackRowLength, 0);
  if (w != width_ || h != height_) {
    f.TexImage2D(Texture2D, 0, GLint(Rgb8), w, h, 0, Rgb, UnsignedByte, rgb);
    width_ = w;
    height_ = h;
  } else {
    f.TexSubImage2D(Texture2D, 0, 0, 0, w, h, Rgb, UnsignedByte, rgb);
  }
}

CrtUniforms CrtLookUniforms(int w, int h, const LookBox& area, int outputHeight, const Look& look) {
  CrtUniforms u;
  const LookPlan plan =
      PlanLook(Look{LookName::Crt, look.curvature, look.vignette}, h, area.width, area.height);
  const LookBox& box = plan.box;
  u.source[0] = w;
  u.source[1] = h;
  u.scanLines = plan.scanLines;
  u.box[0] = area.x + box.x;
  u.box[1] = area.y + box.y;
  u.box[2] = box.width;
  u.box[3] = box.height;
  u.outputHeight = outputHeight;
  u.gamma = float(CrtModel::Gamma);
  u.spotAcross = float(CrtModel::SpotAcross * w / 640.0);
  u.spotNarrow = float(CrtModel::SpotNarrow);
  u.spotWide = float(CrtModel::SpotWide);
  u.mask = plan.mask ? 1 : 0;
  u.triad = float(CrtModel::TriadPitchMm / CrtModel::PictureWidthMm * box.width);
  u.dotRow = float(CrtModel::DotRowPitchMm / CrtModel::PictureHeightMm * box.height);
  u.maskDepth = float(CrtModel::MaskDepth);
  u.vignette = look.vignette ? 1 : 0;
  u.vignetteAmount = float(CrtModel::Vignette);
  u.curvature = look.curvature ? 1 : 0;
  u.curvatureAmount = float(CrtModel::Curvature);
  return u;
}

void CrtLookGl::Draw(int W, int H, const Look& look) { Draw(LookBox{0, 0, W, H}, H, look); }

void CrtLookGl::Draw(const LookBox& area, int framebufferHeight, const Look& look) {
  if (program_ == 0 || width_ == 0 || area.width <= 0 || area.height <= 0) return;
  Functions& f = *gl_;
  const CrtUniforms u = CrtLookUniforms(width_, height_, area, framebufferHeight, look);
  f.Disable(Blend);
  f.Disable(DepthTest);
  f.Disable(ScissorTest);
  // GL counts the framebuffer's rows from the bottom.
  f.Viewport(area.x, framebufferHeight - area.y - area.height, area.width, area.height);
  f.UseProgram(program_);
  const auto at = [&](const char* name) { return f.GetUniformLocation(program_, name); };
  f.Uniform1i(at("uPicture"), 0);
  f.Uniform2i(at("uSource"), u.source[0], u.source[1]);
  f.Uniform1i(at("uScanLines"), u.scanLines);
  f.Uniform4i(at("uBox"), u.box[0], u.box[1], u.box[2], u.box[3]);
  f.Uniform1i(at("uOutputHeight"), u.outputHeight);
  f.Uniform1f(at("uGamma"), u.gamma);
  f.Uniform1f(at("uSpotAcross"), u.spotAcross);
  f.Uniform1f(at("uSpotNarrow"), u.spotNarrow);
  f.Uniform1f(at("uSpotWide"), u.spotWide);
  f.Uniform1i(at("uMask"), u.mask);
  f.Uniform1f(at("uTriad"), u.triad);
  f.Uniform1f(at("uDotRow"), u.dotRow);
  f.Uniform1f(at("uMaskDepth"), u.maskDepth);
  f.Uniform1i(at("uVignette"), u.vignette);
  f.Uniform1f(at("uVignetteAmount"), u.vignetteAmount);
  f.Uniform1i(at("uCurvature"), u.curvature);
  f.Uniform1f(at("uCurvatureAmount"), u.curvatureAmount);
  f.ActiveTexture(Texture0);
  f.BindTexture(Texture2D, texture_);
  f.BindVertexArray(vertexArray_);
  f.DrawArrays(Triangles, 0, 3);
  f.BindVertexArray(0);
  f.UseProgram(0);
}

}  // namespace zenoflux
