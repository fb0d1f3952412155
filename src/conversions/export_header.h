// The first two lines of a message in FBB's export file: the header line
// ("S", kind, blank, addressee, " < ", sender's call, " $" and the id) and
// the subject. Used by the export run for every message.
#pragma once

// MsgLine's header into MsgTo and MsgFrom (the call, at most six
// characters).
void ParseHeaderLine();
// MsgSubject as it may stand in a packet: control characters and bytes
// above 7Fh become blanks; at most 79 characters.
void FilterSubject();
