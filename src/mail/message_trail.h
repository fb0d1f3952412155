// What a packed message's control lines say about where it came from: the
// MSGID, the origin line's address, the netmail kludges INTL and FMPT, and
// whether its PATH already went through a given node. The body conversion
// hands the lines over as it meets them; the import run reads the result
// once the message is converted, to remember its author and to spot its own
// echomail coming back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config_store.h"

// "zone:net/node", ".point" optional, a "@domain" after it ignored; nothing
// for any other text.
std::optional<FidoAddress> ParseFidoAddressText(std::string_view text);
// "zone:net/node.point".
std::string FidoAddressText(const FidoAddress& address);

class MessageTrail {
 public:
  // The node whose PATH entries PathHoldsOwnNode looks for.
  MessageTrail(Word own_net, Word own_node) : own_net_(own_net), own_node_(own_node) {}

  // Before each message.
  void Clear();
  // A control line without its ^A ("MSGID: 2:246/7 1a2b3c4d").
  void TakeKludge(std::string_view line);
  // A text line that begins " * Origin:"; the last one counts.
  void TakeOriginLine(std::string_view line);
  // The closing block of an echomail: its lines, each ended by a CR.
  void TakeClosingBlock(std::string_view block);

  // The MSGID line's text behind "MSGID: ", empty without one.
  const std::string& Msgid() const { return msgid_; }
  // The author's address: the MSGID's origin address, else the origin
  // line's, else (netmail) INTL's origin with FMPT's point over the packed
  // message's origin net/node in `own_zone`; nothing for echomail without
  // the first two.
  std::optional<FidoAddress> AuthorAddress(bool is_echo, Word orig_net, Word orig_node,
                                           Word own_zone) const;
  bool PathHoldsOwnNode() const { return own_path_; }

 private:
  void TakePath(std::string_view entries);

  Word own_net_;
  Word own_node_;
  std::string msgid_;
  std::optional<FidoAddress> msgid_address_;
  std::optional<FidoAddress> origin_address_;
  std::optional<FidoAddress> intl_origin_;
  std::optional<Word> fmpt_;
  bool own_path_ = false;
};
