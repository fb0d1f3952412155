#include "mail/fbb_message_end.h"

#include "platform/dos_names.h"

// Asked of every line read and written: most fail at their first character.
bool EndsFbbMessage(std::string_view line) {
  return line.size() >= kFbbMessageEnd.size() && line.front() == kFbbMessageEnd.front() &&
         EqualsIgnoringCase(line.substr(0, kFbbMessageEnd.size()), kFbbMessageEnd);
}
