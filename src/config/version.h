// The gateway's name and version as its texts show them.
#pragma once

#include <string_view>

// "Tarnbridge 1.0n" followed by E1h (CP437 sharp s).
inline constexpr std::string_view kVersionText = "Tarnbridge 1.0n\xE1";
