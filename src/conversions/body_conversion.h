// The body of an imported message turned into MAIL.IN lines: the import run
// calls it for each message it writes, once the message's header lines are
// in MAIL.IN.
#pragma once

#include "mail/mail_in.h"
#include "mail/packet_reader.h"

// The rest of `message`'s text, read from `packet` up to the zero byte that
// ends it, into MAIL.IN lines. A first line that is text comes first.
void ConvertBody(PacketReader& packet, MailInWriter& mail_in, const PackedMessage& message);
