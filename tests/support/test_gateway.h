// The common start of the gateways that the conversion tests configure.
#pragma once

#include <string>

#include "platform/clock.h"

// Every global back to its start, the test presentation with an empty
// transcript, and the clock stopped at `now`.
void ResetTestGateway(const DateTime& now);
// Registers user entry `i` with the fields the conversions read.
void SetUser(int i, std::string call, std::string name, std::string home, std::string personal);
