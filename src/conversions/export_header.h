// The first two lines of a message in FBB's export file: the header line
// and the subject, as the export reader takes them.
#pragma once

#include <string>
#include <string_view>

#include "conversions/export_reader.h"

// The header line's kind, addressee (MsgTo), sender's call (MsgFrom, at
// most six characters) and bulletin id; the subject is left empty.
ExportMessage ParseHeaderLine(std::string_view line);
// A subject as it may stand in a packet: control bytes (00h-1Fh, 7Fh)
// become blanks, 8-bit letters stay (the message's CHRS kludge says which
// charset they are in); at most 79 bytes.
void FilterSubject(std::string& subject);
