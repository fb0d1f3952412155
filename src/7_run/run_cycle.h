// The run cycle: start-up, the cycle of reload, menu and conversion run, and
// the process's end. Owns the flags that the menu, the integrity test and the
// import run share with it.
#pragma once

#include <string>

#include "1_platform/types.h"

// " * " + version + "  * " + FidoDateStamp.
std::string RunHeader();

// Start-up and the cycle; returns when the program ends normally. Halts end
// it through the exit path. Unattended (started with arguments), the cycle
// skips the menu.
void RunGateway(bool unattended);
// One conversion run (steps 10 to 23); false when the integrity test failed
// and the sysop has been in the menu instead.
bool ConversionRun();
