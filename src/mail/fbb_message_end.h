// FBB's end of a message, the same in its export file and in MAIL.IN: a line
// that begins with "/EX" in any letter case.
#pragma once

#include <string_view>

#include "platform/dos_names.h"

inline constexpr std::string_view kFbbMessageEnd = "/EX";

// Asked of every line read and written: most fail at their first character,
// which is tested here without a call.
inline bool EndsFbbMessage(std::string_view line) {
  return line.size() >= kFbbMessageEnd.size() && line.front() == kFbbMessageEnd.front() &&
         EqualsIgnoringCase(line.substr(0, kFbbMessageEnd.size()), kFbbMessageEnd);
}
