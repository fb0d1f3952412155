// The built-in command interpreter that stands in for the DOS one. It knows
// the two commands the gateway issues, executed with file-system calls; no
// shell is ever started, so no name can act as shell syntax.
//   DEL <name>            deletes exactly that file (the rest of the line is
//                         the name, blanks included; no wildcards)
//   MOVE <source> <dir>   moves the file into the directory (or onto a new
//                         name); never overwrites an existing target; across
//                         file systems it copies under a temporary name in the
//                         target directory, syncs, renames and unlinks
// Commands are recognised without regard to case. Output is discarded.
#pragma once

#include <string_view>

// Returns false when the command cannot be run at all (an unknown command):
// the port's equivalent of an interpreter that cannot start. The outcome of a
// known command is not reported, as on DOS.
bool ExecuteCommand(std::string_view command_line);
