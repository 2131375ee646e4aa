#include "host/terminfo.h"

#include <curses.h>
#include <term.h>

namespace zenoflux {

int TerminfoColours(const std::string& term) {
  if (term.empty()) return -1;
  TERMINAL* previous = cur_term;
  int error = 0;
  // Standard output need not be a terminal here: only the description is read.
  if (setupterm(term.c_str(), -1, &error) != OK) {
    set_curterm(previous);
    return -1;
  }
  const int colours = tigetnum(const_cast<char*>("colors"));
  TERMINAL* read = cur_term;
  set_curterm(previous);
  del_curterm(read);
  return colours < 0 ? 0 : colours;
}

}  // namespace zenoflux
