// FBB's end of a message, the same in its export file and in MAIL.IN: a line
// that begins with "/EX" in any letter case.
#pragma once

#include <string_view>

inline constexpr std::string_view kFbbMessageEnd = "/EX";

bool EndsFbbMessage(std::string_view line);
