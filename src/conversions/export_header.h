// The first two lines of a message in FBB's export file: the header line
// and the subject, as the export reader takes them.
#pragma once

#include <string>
#include <string_view>

#include "conversions/export_reader.h"

// The header line's kind, addressee (MsgTo), sender's call (MsgFrom, at
// most six characters) and bulletin id; the subject is left empty.
ExportMessage ParseHeaderLine(std::string_view line);
// A subject as it may stand in a packet: control characters and bytes
// above 7Fh become blanks; at most 79 characters.
void FilterSubject(std::string& subject);
