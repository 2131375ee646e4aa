// The terminal's own description (terminfo), read apart from the rest of the
// program: its header defines names that would clash with ours.
#pragma once

#include <string>

namespace zenoflux {

// The number of colours the terminal type `term` has by its description; -1
// when there is no description of it.
int TerminfoColours(const std::string& term);

}  // namespace zenoflux
