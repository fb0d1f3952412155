// The back ends behind presentation.h, for its chooser only.
#pragma once

#include <memory>

#include "platform/screen/presentation.h"

std::unique_ptr<Presentation> MakeHeadlessPresentation();
// nullptr when the terminal cannot be driven (unknown terminal type).
std::unique_ptr<Presentation> MakeTerminalPresentation();
// Whether TERM names a terminal that can show the console.
bool TerminalTypeShowsConsole();
