// Rectangles of a picture, and the 4:3 box that the show's picture takes in
// one, sharp or with the monitor's look.
#pragma once

namespace zenoflux {

// A rectangle of a picture in pixels, x and y from its top left.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// The largest 4:3 box that fits `width` x `height`, centred.
Box FitFourByThree(int width, int height);

}  // namespace zenoflux
