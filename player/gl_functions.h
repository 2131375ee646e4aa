// The OpenGL functions the front-ends draw with (OpenGL 3.3 core or OpenGL
// ES 3.0), found through a loader the caller gives (SDL_GL_GetProcAddress,
// eglGetProcAddress or the like), and the few steps every drawer takes with
// them: building a program, keeping a picture in a texture, reading back
// what was drawn. No GL header and no GL library here: the names and values
// of the API used are written out below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
#define ZENOFLUX_GL_CALL __stdcall
#else
#define ZENOFLUX_GL_CALL
#endif

namespace zenoflux {

namespace gl {

using GLuint = unsigned int;
using GLint = int;
using GLenum = unsigned int;
using GLsizei = int;
using GLchar = char;
using GLbitfield = unsigned int;
using GLfloat = float;

inline constexpr GLenum FragmentShader = 0x8B30, VertexShader = 0x8B31, CompileStatus = 0x8B81,
                        LinkStatus = 0x8B82, InfoLogLength = 0x8B84, Texture2D = 0x0DE1, Texture0 = 0x84C0,
                        MinFilter = 0x2801, MagFilter = 0x2800, Nearest = 0x2600, WrapS = 0x2802,
                        WrapT = 0x2803, ClampToEdge = 0x812F, Rgb = 0x1907, Rgb8 = 0x8051, Rgba = 0x1908,
                        Rgba8 = 0x8058, UnsignedByte = 0x1401, UnpackAlignment = 0x0CF5,
                        PackAlignment = 0x0D05, UnpackRowLength = 0x0CF2, Triangles = 0x0004,
                        TriangleStrip = 0x0005, Blend = 0x0BE2, SrcAlpha = 0x0302, OneMinusSrcAlpha = 0x0303,
                        One = 1, DepthTest = 0x0B71, ScissorTest = 0x0C11, ColorBufferBit = 0x4000,
                        Renderer = 0x1F01;

}  // namespace gl

// Where the functions come from: the address of the one named, or null.
using GlProcLoader = void* (*)(const char* name);

struct GlFunctions {
  using GLuint = gl::GLuint;
  using GLint = gl::GLint;
  using GLenum = gl::GLenum;
  using GLsizei = gl::GLsizei;
  using GLchar = gl::GLchar;
  using GLbitfield = gl::GLbitfield;
  using GLfloat = gl::GLfloat;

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
  void(ZENOFLUX_GL_CALL* Enable)(GLenum);
  void(ZENOFLUX_GL_CALL* Disable)(GLenum);
  void(ZENOFLUX_GL_CALL* BlendFuncSeparate)(GLenum, GLenum, GLenum, GLenum);
  void(ZENOFLUX_GL_CALL* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
  void(ZENOFLUX_GL_CALL* Clear)(GLbitfield);
  const unsigned char*(ZENOFLUX_GL_CALL* GetString)(GLenum);
  void(ZENOFLUX_GL_CALL* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  void(ZENOFLUX_GL_CALL* Finish)();

  // Finds every function through `load`; false, with `error` naming the
  // first that is missing, when any is.
  bool Load(GlProcLoader load, std::string& error);
};

// The lines a shader's text starts with for GLSL ES 3.00 (`es`: the version
// and the precision of floats, integers and samplers) or GLSL 3.30 core.
std::string GlslVersionLines(bool es);

// Compiles `source` as the vertex stage (after `vertexHeader`) and as the
// fragment stage (after `fragmentHeader`) and links the two: the program, or
// 0 with `error` set ("WHAT does not compile (vertex stage): LOG", "WHAT
// does not link: LOG"), nothing left behind.
gl::GLuint BuildGlProgram(const GlFunctions& f, const char* what, const std::string& vertexHeader,
                          const std::string& fragmentHeader, const char* source, std::string& error);

// A texture on unit 0 that holds a picture, and the size it was given.
struct GlTexture {
  gl::GLuint name = 0;
  int width = 0, height = 0;
};
// Binds `t` to unit 0, made first when it has no name (sampled at the
// nearest texel, clamped to its edge), with rows unpacked tightly.
void BindGlTexture(const GlFunctions& f, GlTexture& t);
// Hands w x h pixels (RGB24, or 4-byte RGBA when `rgba`) to the bound `t`:
// a new image when the size is not the one it has, else over the old one
// when `changed`.
void UploadGlTexture(const GlFunctions& f, GlTexture& t, const void* pixels, int w, int h, bool rgba,
                     bool changed = true);
// Frees the texture's name (when it has one) and forgets its size.
void DeleteGlTexture(const GlFunctions& f, GlTexture& t);

// What the bound framebuffer holds in its W x H at the bottom left, as RGB24
// rows top to bottom, once everything drawn is done.
std::vector<uint8_t> ReadGlRgb(const GlFunctions& f, int W, int H);

}  // namespace zenoflux
