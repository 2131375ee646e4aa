// zenoflux_crt_gl: draws a picture with the monitor's look through the
// shader, in an OpenGL 3.3 core or OpenGL ES 3.0 context of a hidden SDL
// window, and writes what the GPU drew. The tests run it on a virtual X
// display with Mesa's software OpenGL and hold it against the processor path.
//
//   zenoflux_crt_gl core|es IN.rgb w h OUT.rgb W H [LOOK]
//
// IN.rgb holds w x h RGB24 pixels and OUT.rgb receives W x H, rows top to
// bottom; LOOK is as --look takes it (its options count, not its name).
#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "player/crt_look_gl.h"

using namespace zenoflux;

namespace {

// The framebuffer functions the harness needs beside those the look loads.
using GenFn = void (*)(int, unsigned*);
using BindFn = void (*)(unsigned, unsigned);
using StorageFn = void (*)(unsigned, unsigned, int, int);
using AttachFn = void (*)(unsigned, unsigned, unsigned, unsigned);
using StatusFn = unsigned (*)(unsigned);
constexpr unsigned Framebuffer = 0x8D40, Renderbuffer = 0x8D41, Rgba8 = 0x8058, ColourAttachment0 = 0x8CE0,
                   FramebufferComplete = 0x8CD5;

void* Load(const char* name) { return SDL_GL_GetProcAddress(name); }

}  // namespace

// In a build with the leak checker: what the desktop's message bus library
// and Mesa's OpenGL keep until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libX11.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

int Fail(const std::string& what) {
  std::cerr << "zenoflux_crt_gl: " << what << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) return Fail("usage: zenoflux_crt_gl core|es IN.rgb w h OUT.rgb W H [LOOK]");
  const bool es = std::string(argv[1]) == "es";
  const int w = std::stoi(argv[3]), h = std::stoi(argv[4]);
  const int W = std::stoi(argv[6]), H = std::stoi(argv[7]);
  Look look{LookName::Crt};
  if (argc > 8 && !ParseLook(argv[8], look)) return Fail(std::string("not a look: ") + argv[8]);

  std::vector<uint8_t> picture(size_t(w) * size_t(h) * 3);
  std::ifstream in(argv[2], std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size())))
    return Fail(std::string("cannot read ") + argv[2]);

  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(std::string("no video: ") + SDL_GetError());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
  SDL_Window* window =
      SDL_CreateWindow("zenoflux_crt_gl", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return Fail(std::string("no window: ") + SDL_GetError());
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return Fail(std::string("no GL context: ") + SDL_GetError());

  int code = 0;
  {
    CrtLookGl gpu;
    std::string error;
    if (!gpu.Init(Load, es, error)) return Fail(error);
    const auto genFramebuffers = reinterpret_cast<GenFn>(Load("glGenFramebuffers"));
    const auto bindFramebuffer = reinterpret_cast<BindFn>(Load("glBindFramebuffer"));
    const auto genRenderbuffers = reinterpret_cast<GenFn>(Load("glGenRenderbuffers"));
    const auto bindRenderbuffer = reinterpret_cast<BindFn>(Load("glBindRenderbuffer"));
    const auto storage = reinterpret_cast<StorageFn>(Load("glRenderbufferStorage"));
    const auto attach = reinterpret_cast<AttachFn>(Load("glFramebufferRenderbuffer"));
    const auto status = reinterpret_cast<StatusFn>(Load("glCheckFramebufferStatus"));
    GlFunctions gl{};
    if (!gl.Load(Load, error)) return Fail(error);
    unsigned framebuffer = 0, colour = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(Framebuffer, framebuffer);
    genRenderbuffers(1, &colour);
    bindRenderbuffer(Renderbuffer, colour);
    storage(Renderbuffer, Rgba8, W, H);
    attach(Framebuffer, ColourAttachment0, Renderbuffer, colour);
    if (status(Framebuffer) != FramebufferComplete) return Fail("the framebuffer is not complete");

    gpu.Upload(picture.data(), w, h);
    gpu.Draw(W, H, look);
    const std::vector<uint8_t> rgb = ReadGlRgb(gl, W, H);
    std::ofstream out(argv[5], std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size())))
      code = Fail(std::string("cannot write ") + argv[5]);
    gpu.Release();
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  // The GL libraries stay loaded until the process ends (no SDL_Quit), so
  // that a leak checker can name the driver's own leaks, which are not ours.
  return code;
}
