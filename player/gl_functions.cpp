/*
 * Fetches the GL entry points through the caller's loader and wraps the sequences that drawers
 * share. Load has to succeed before the rest is used, since the other functions call through the
 * pointers unchecked, and each needs the context current. For a picture, BindGlTexture comes
 * first: it leaves the texture bound and the unpacking set, and UploadGlTexture writes to whatever
 * is bound. The GlTexture carries name and size from call to call, and that size decides between a
 * new image and writing over the old one.
 */
#include "player/gl_functions.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zenoflux {

using namespace gl;

namespace {

// What GL wrote of compiling a shader or linking a program.
std::string InfoLog(void(ZENOFLUX_GL_CALL* getiv)(GLuint, GLenum, GLint*),
                    void(ZENOFLUX_GL_CALL* getLog)(GLuint, GLsizei, GLsizei*, GLchar*), GLuint object) {
  GLint length = 0;
  getiv(object, InfoLogLength, &length);
  // GL may report a length of 0 when there is no log; one zeroed character still makes an empty,
  // terminated string.
  std::vector<GLchar> log(size_t(std::max(length, 1)));
  getLog(object, GLsizei(log.size()), nullptr, log.data());
  return log.data();
}

}  // namespace

bool GlFunctions::Load(GlProcLoader load, std::string& error) {
  bool missing = false;
  // One lambda serves every signature: `fn` is a reference to the member, and the loader's untyped
  // address is cast to that member's own type. It goes on after a null, so the remaining pointers
  // are still filled in.
  const auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(load(name));
    if (fn == nullptr) {
      if (!missing) error = std::string("the GL function ") + name + " is missing";
      missing = true;
    }
  };
  get(CreateShader, "glCreateShader");
  get(ShaderSource, "glShaderSource");
  get(CompileShader, "glCompileShader");
  get(GetShaderiv, "glGetShaderiv");
  get(GetShaderInfoLog, "glGetShaderInfoLog");
  get(DeleteShader, "glDeleteShader");
  get(CreateProgram, "glCreateProgram");
  get(AttachShader, "glAttachShader");
  get(LinkProgram, "glLinkProgram");
  get(GetProgramiv, "glGetProgramiv");
  get(GetProgramInfoLog, "glGetProgramInfoLog");
  get(DeleteProgram, "glDeleteProgram");
  get(UseProgram, "glUseProgram");
  get(GetUniformLocation, "glGetUniformLocation");
  get(Uniform1i, "glUniform1i");
  get(Uniform2i, "glUniform2i");
  get(Uniform4i, "glUniform4i");
  get(Uniform1f, "glUniform1f");
  get(GenTextures, "glGenTextures");
  get(DeleteTextures, "glDeleteTextures");
  get(BindTexture, "glBindTexture");
  get(ActiveTexture, "glActiveTexture");
  get(TexParameteri, "glTexParameteri");
  get(TexImage2D, "glTexImage2D");
  get(TexSubImage2D, "glTexSubImage2D");
  get(PixelStorei, "glPixelStorei");
  get(GenVertexArrays, "glGenVertexArrays");
  get(DeleteVertexArrays, "glDeleteVertexArrays");
  get(BindVertexArray, "glBindVertexArray");
  get(DrawArrays, "glDrawArrays");
  get(Viewport, "glViewport");
  get(Enable, "glEnable");
  get(Disable, "glDisable");
  get(BlendFuncSeparate, "glBlendFuncSeparate");
  get(ClearColor, "glClearColor");
  get(Clear, "glClear");
  get(GetString, "glGetString");
  get(ReadPixels, "glReadPixels");
  get(Finish, "glFinish");
  return !missing;
}

std::string GlslVersionLines(bool es) {
  // GLSL allows only blanks and comments before #version, so these lines have to open the text. An
  // ES fragment stage has no default precision for floats and would not compile without one.
  return es ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
            : "#version 330 core\n";
}

GLuint BuildGlProgram(const GlFunctions& f, const char* what, const std::string& vertexHeader,
                      const std::string& fragmentHeader, const char* source, std::string& error) {
  const auto compile = [&](GLenum stage, const std::string& header, const char* name) -> GLuint {
    // GL joins the two strings in this order, so the header's defines are in force for the whole
    // source. The null lengths passed below mean that each string ends at its zero byte.
    const GLchar* parts[] = {header.c_str(), source};
    const GLuint shader = f.CreateShader(stage);
    f.ShaderSource(shader, 2, parts, nullptr);
    f.CompileShader(shader);
    GLint ok = 0;
    f.GetShaderiv(shader, CompileStatus, &ok);
    if (!ok) {
      // The log belongs to the shader, so it is read before the shader is deleted.
      error = std::string(what) + " does not compile (" + name +
              " stage): " + InfoLog(f.GetShaderiv, f.GetShaderInfoLog, shader);
      f.DeleteShader(shader);
      return 0;
    }
    return shader;
  };
  const GLuint vertex = compile(VertexShader, vertexHeader, "vertex");
  if (vertex == 0) return 0;
  const GLuint fragment = compile(FragmentShader, fragmentHeader, "fragment");
  if (fragment == 0) {
    // The vertex stage has already compiled by now and would be left behind.
    f.DeleteShader(vertex);
    return 0;
  }
  const GLuint program = f.CreateProgram();
  f.AttachShader(program, vertex);
  f.AttachShader(program, fragment);
  f.LinkProgram(program);
  // Deleting an attached shader only marks it: the program keeps it until it is deleted itself. So
  // no path below has to free the shaders again.
  f.DeleteShader(vertex);
  f.DeleteShader(fragment);
  GLint linked = 0;
  f.GetProgramiv(program, LinkStatus, &linked);
  if (!linked) {
    error = std::string(what) + " does not link: " + InfoLog(f.GetProgramiv, f.GetProgramInfoLog, program);
    f.DeleteProgram(program);
    return 0;
  }
  return program;
}

void BindGlTexture(const GlFunctions& f, GlTexture& t) {
  f.ActiveTexture(Texture0);
  if (t.name == 0) {
    f.GenTextures(1, &t.name);
    f.BindTexture(Texture2D, t.name);
    // These settings belong to the texture, so once is enough. The default minifying filter
    // expects mipmaps, and without them the texture would be incomplete and not show its picture.
    f.TexParameteri(Texture2D, MinFilter, GLint(Nearest));
    f.TexParameteri(Texture2D, MagFilter, GLint(Nearest));
    f.TexParameteri(Texture2D, WrapS, GLint(ClampToEdge));
    f.TexParameteri(Texture2D, WrapT, GLint(ClampToEdge));
  } else {
    f.BindTexture(Texture2D, t.name);
  }
  // An RGB row 321 pixels wide is 963 bytes; the default alignment of 4 would step 964 and skew
  // the picture. Both settings belong to the context, where other code may change them, so they
  // are set at every bind.
  f.PixelStorei(UnpackAlignment, 1);
  f.PixelStorei(UnpackRowLength, 0);
}

void UploadGlTexture(const GlFunctions& f, GlTexture& t, const void* pixels, int w, int h, bool rgba,
                     bool changed) {
  const GLenum format = rgba ? Rgba : Rgb;
  // A new size needs new storage, so here the pixels are sent whatever `changed` says.
  if (w != t.width || h != t.height) {
    f.TexImage2D(Texture2D, 0, GLint(rgba ? Rgba8 : Rgb8), w, h, 0, format, UnsignedByte, pixels);
    t.width = w;
    t.height = h;
  } else if (changed) {
    f.TexSubImage2D(Texture2D, 0, 0, 0, w, h, format, UnsignedByte, pixels);
  }
}

void DeleteGlTexture(const GlFunctions& f, GlTexture& t) {
  if (t.name != 0) f.DeleteTextures(1, &t.name);
  // With the name at 0 the next bind makes a new texture, and with the size at 0 the next upload
  // allocates its image instead of writing into storage that is gone.
  t = GlTexture{};
}

std::vector<uint8_t> ReadGlRgb(const GlFunctions& f, int W, int H) {
  f.Finish();
  // ES promises RGBA with unsigned bytes for reading an ordinary framebuffer, but not RGB, so four
  // bytes are read and the alpha is dropped below.
  std::vector<uint8_t> rgba(size_t(W) * size_t(H) * 4);
  f.PixelStorei(PackAlignment, 1);
  f.ReadPixels(0, 0, W, H, Rgba, UnsignedByte, rgba.data());
  // GL's rows run bottom to top.
  std::vector<uint8_t> rgb(size_t(W) * size_t(H) * 3);
  for (int y = 0; y < H; ++y) {
    // With H = 200, output row 0 comes from GL's row 199 and row 199 from row 0.
    const uint8_t* from = rgba.data() + size_t(H - 1 - y) * size_t(W) * 4;
    uint8_t* to = rgb.data() + size_t(y) * size_t(W) * 3;
    for (int x = 0; x < W; ++x) std::memcpy(to + 3 * x, from + 4 * x, 3);
  }
  return rgb;
}

}  // namespace zenoflux
