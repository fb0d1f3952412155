// The text of an exported message, from FBBMAIL into the packet: body lines
// go whole however long they are, a bounded piece at a time, each defused as
// gated text.
#pragma once

#include "platform/files.h"

// Leaves MsgLine at the first body line to copy, after the subject line or
// after the control lines. A sender who is not a registered user loses the
// routing header FBB put in front of the text.
void StartBody(ByteWriter& packet);
// Copies the body lines up to the message's end line, or to the end of the
// export file.
void CopyBody(ByteWriter& packet);
