/*
 * Asks Xlib about a window's display and changes how its errors are taken, through functions
 * looked up in libX11 at run time. Both entry points first have SDL confirm that the window is on
 * X11, and leave the display alone otherwise.
 */
#include "host/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

namespace zenoflux {

// Whatever can't be found out counts as a window manager being there; false needs an answer from X
// itself.
bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  // The window's library has loaded X's own; its functions are found there.
  static void* const x = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x == nullptr) return true;
  const auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(x, "XInternAtom"));
  const auto rootWindow = reinterpret_cast<decltype(&XDefaultRootWindow)>(dlsym(x, "XDefaultRootWindow"));
  const auto getProperty = reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(x, "XGetWindowProperty"));
  const auto free = reinterpret_cast<decltype(&XFree)>(dlsym(x, "XFree"));
  if (internAtom == nullptr || rootWindow == nullptr || getProperty == nullptr || free == nullptr)
    return true;
  Display* display = info.info.x11.display;
  // A window manager of the desktop's hints names a window of its own on the
  // root window.
  const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  // The lookup doesn't create the atom, so None means no client has ever named it on this server.
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = getProperty(display, rootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                 &items, &after, &data);
  // A missing property also returns Success, with type None and no items, so the status alone
  // proves nothing.
  const bool found = status == Success && type == XA_WINDOW && items == 1;
  if (data != nullptr) free(data);
  return found;
}

namespace {

XErrorHandler PreviousHandler = nullptr;

int TakeError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return PreviousHandler != nullptr ? PreviousHandler(display, error) : 0;
}

}  // namespace

void LetClosedWindowsPass(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  static void* const x = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x == nullptr) return;
  const auto setHandler = reinterpret_cast<decltype(&XSetErrorHandler)>(dlsym(x, "XSetErrorHandler"));
  static bool set = false;
  // Installed once only: a second call would get TakeError back as the previous handler, and the
  // next error passed on would recurse without end.
  if (setHandler == nullptr || set) return;
  PreviousHandler = setHandler(&TakeError);
  set = true;
}

}  // namespace zenoflux
