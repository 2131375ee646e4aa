// Whether the display a window is on has a window manager to take it to full
// screen, and how X's errors are taken. Read apart from the rest of the window: the X headers define names
// that would clash with ours.
#pragma once

struct SDL_Window;

namespace zenoflux {

// False only on an X display without a window manager that follows the
// desktop's window hints (a bare X server, such as a virtual one): there a
// request for full screen reaches no one, and the window must be laid over
// the screen by itself.
bool HasWindowManager(SDL_Window* window);

// On X: Xlib's own handler of a protocol error ends the program, and an
// event sent to a window that its client has just closed fails with
// BadWindow through no fault of the program's. That one error is let pass;
// every other goes on to the handler there was.
void LetClosedWindowsPass(SDL_Window* window);

}  // namespace zenoflux
