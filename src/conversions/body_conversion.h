// The body of an imported message turned into MAIL.IN lines: the import run
// calls it for each message it writes, once the message's header lines are
// in MAIL.IN.
#pragma once

#include "mail/mail_in.h"
#include "mail/message_trail.h"
#include "mail/packet_reader.h"

// The rest of `message`'s text, read from `packet` up to the zero byte that
// ends it, into MAIL.IN lines. A first line that is text comes first, the
// kludge lines the reader took after one that is none likewise. With the
// message's converter, the text is converted from its charset first. The
// control lines, the origin line and an echomail's closing block go to
// `trail` as well, which is cleared first.
void ConvertBody(PacketReader& packet, MailInWriter& mail_in, const PackedMessage& message,
                 MessageTrail& trail);
