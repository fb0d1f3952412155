// The body of an imported message turned into MAIL.IN lines: the import run
// calls it for each message it writes, once the message's header lines are
// in MAIL.IN.
#pragma once

#include <string>

#include "mail/mail_in.h"
#include "mail/message_trail.h"
#include "mail/packet_reader.h"

// The import run keeps one for all its messages: the conversion's buffers
// keep their storage from message to message.
class BodyConversion {
 public:
  // The rest of `message`'s text, read from `packet` up to the zero byte
  // that ends it, into MAIL.IN lines. A first line that is text comes
  // first; the kludge lines after one that is none are still in the
  // reader, where the rest is read from. With the message's converter, the text is converted from
  // its charset first. The control lines, the origin line and an echomail's closing block go to
  // `trail` as well, which is cleared first.
  void ConvertBody(PacketReader& packet, MailInWriter& mail_in, const PackedMessage& message,
                   MessageTrail& trail);

  // What a message's conversion holds besides its line.
  struct Buffers {
    std::string held;       // a closing block until the text's end shows it is one
    std::string replay;     // held bytes handed back as text
    std::string followed;   // a control or origin line put together again
    std::string kludge;     // a dropped kludge line's text
    std::string converted;  // text converted from its charset
    std::string open;       // the bytes of a character still open
  };

 private:
  Buffers buffers_;
};
