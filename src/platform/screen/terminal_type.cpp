// Whether the terminal named by TERM can show the console. Kept apart from
// the terminal back end: the terminal description's header defines macros
// named like ordinary words.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/screen/presentation_backends.h"

// The console places text anywhere on the screen: without cursor addressing
// ("dumb", or a type the terminal database does not know) nothing it draws
// would arrive where it belongs.
bool TerminalTypeShowsConsole() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || std::string_view(type).empty()) return false;
  int error = 0;
  if (setupterm(type, STDOUT_FILENO, &error) != OK) return false;
  const char* addressing = tigetstr("cup");
  const bool addressable = addressing != nullptr && addressing != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return addressable;
}
