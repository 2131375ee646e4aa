// The window's library and the video's libraries are loaded the first time
// they are called, not when the program starts: a run that neither opens a
// window nor records a video starts without them (they bring in well over a
// hundred other libraries, which take tens of milliseconds to load).
#pragma once

#include <stdexcept>

namespace zenoflux {

// A library that could not be loaded when it was first needed: what says so.
struct LibraryMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zenoflux
