/*
 * Compares the mail fed to an installation with what came out, matching by the unique token in
 * each message's text. CountDeliveries parses the packets and MAIL.IN texts, counts copies per
 * token, and files each expected message in one of three tallies. Damage that belongs to no single
 * expected message goes into the faults, and ExactlyOnce demands that these be empty too. The two
 * functions at the end look at the directories instead, for mail still under way and packets set
 * aside.
 */
#include "support/exactly_once.h"

#include <map>

namespace fs = std::filesystem;

namespace crash {

namespace {

// The token of a message: what follows "token " up to the line's end.
std::vector<std::string> TokensIn(const std::string& text, std::string_view line_end) {
  std::vector<std::string> tokens;
  for (std::size_t at = text.find("token "); at != std::string::npos;
       at = text.find("token ", at + 1)) {
    // Without a line end, `end` is npos and substr stops at the end of the text, so an
    // unterminated last line still yields its token.
    const std::size_t end = text.find(line_end, at);
    tokens.push_back(text.substr(at + 6, end - at - 6));
  }
  return tokens;
}

// Three copies, for example, add one "x3" entry to `doubled` and 2 to `extra_copies`.
void Count(const std::string& what, int copies, Tally& tally) {
  ++tally.fed;
  if (copies == 0) tally.lost.push_back(what);
  if (copies > 1) {
    tally.doubled.push_back(what + " x" + std::to_string(copies));
    tally.extra_copies += copies - 1;
  }
}

bool IsServerAnswer(const MailInMessage& m) {
  return m.command.find(" < SERVER $") != std::string::npos;
}

}  // namespace

bool DeliveryCount::ExactlyOnce() const {
  for (const Tally* tally : {&exported, &imported, &answers}) {
    if (!tally->lost.empty() || !tally->doubled.empty()) return false;
  }
  return faults.empty();
}

std::string DeliveryCount::Report() const {
  const std::pair<const char*, const Tally*> directions[] = {
      {"exported", &exported}, {"imported", &imported}, {"answers", &answers}};
  std::string text;
  for (const auto& [name, tally] : directions) {
    text += std::string(name) + ": " + std::to_string(tally->fed) + " fed, " +
            std::to_string(tally->lost.size()) + " lost, " + std::to_string(tally->doubled.size()) +
            " doubled (" + std::to_string(tally->extra_copies) + " extra copies)\n";
  }
  for (const auto& [name, tally] : directions) {
    for (const std::string& line : tally->lost) text += "lost: " + line + "\n";
    for (const std::string& line : tally->doubled) text += "doubled: " + line + "\n";
  }
  for (const std::string& line : faults) text += "fault: " + line + "\n";
  return text;
}

DeliveryCount CountDeliveries(const Expectations& fed, const std::vector<std::string>& packets,
                              const std::vector<std::string>& mail_ins) {
  DeliveryCount count;

  std::map<std::string, int> packed;
  std::map<std::string, std::string> msgids;  // and the first text under each
  for (const std::string& bytes : packets) {
    std::string problem;
    const auto messages = ParsePacket(bytes, &problem);
    if (!messages) count.faults.push_back("a packet the tosser cannot read: " + problem);
    // An unreadable packet contributes no messages, so besides the fault its mail counts as lost
    // unless another packet holds it.
    for (const PacketMessage& m : messages.value_or(std::vector<PacketMessage>{})) {
      // This counts occurrences, not messages: a token standing twice in one text counts as two
      // copies.
      for (const std::string& token : TokensIn(m.text, "\r")) ++packed[token];
      const std::size_t at = m.text.find("\x01MSGID: ");
      if (at == std::string::npos) continue;
      const std::string msgid = m.text.substr(at, m.text.find('\r', at) - at);
      // A tosser's dupe check drops a second message under a MSGID it has seen.
      const auto [first, added] = msgids.emplace(msgid, m.text);
      // The same text under the same MSGID is a plain second copy, which the token count already
      // shows.
      if (!added && first->second != m.text) {
        count.faults.push_back("MSGID " + msgid.substr(1) + " on two messages");
      }
    }
  }
  for (const Expected& e : fed.exported) {
    // A token never seen gets a zero from operator[] and so is reported lost.
    Count(e.subject + " (" + e.token + ")", packed[e.token], count.exported);
  }

  // Messages of all files are pooled, so a copy repeated in a later MAIL.IN is noticed.
  std::vector<MailInMessage> delivered;
  for (const std::string& text : mail_ins) {
    std::string problem;
    const auto messages = ParseMailIn(text, &problem);
    if (!messages) count.faults.push_back("a MAIL.IN FBB cannot read: " + problem);
    if (messages) delivered.insert(delivered.end(), messages->begin(), messages->end());
  }
  std::map<std::string, int> imported;
  std::map<std::string, int> ids;
  for (const MailInMessage& m : delivered) {
    // Comparing with 2 reports an id once, however many messages carry it.
    if (!m.bid_id.empty() && ++ids[m.bid_id] == 2) {
      count.faults.push_back("bulletin id " + m.bid_id + " on two messages");
    }
    // Answers are matched separately below, so a token inside one is not taken for an imported
    // copy.
    if (IsServerAnswer(m)) continue;
    for (const std::string& token : TokensIn(m.body, "\r\n")) ++imported[token];
  }
  for (const Expected& e : fed.imported) {
    Count(e.subject + " (" + e.token + ")", imported[e.token], count.imported);
  }
  for (const Expected& e : fed.replies) {
    int copies = 0;
    for (const MailInMessage& m : delivered) {
      // Each message adds 0 or 1 here, however often the token occurs in it.
      copies += m.command.starts_with("SP " + e.addressee + " < SERVER $") &&
                m.subject == e.subject && m.body.find(e.token) != std::string::npos;
    }
    Count(e.subject + " to " + e.addressee + " (" + e.token + ")", copies, count.answers);
  }
  return count;
}

std::vector<std::string> MailOnItsWay(const fs::path& root) {
  std::vector<std::string> left = WorkLeft(root);
  // An empty working file holds no mail; the existence test comes first because file_size throws
  // on a missing file.
  if (fs::exists(root / "mail.in") && fs::file_size(root / "mail.in") > 0) {
    left.push_back("a working MAIL.IN");
  }
  if (fs::exists(root / kFbbImport / "mail.in")) left.push_back("a MAIL.IN FBB has not taken");
  return left;
}

std::vector<std::string> PacketsSetAside(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / kInbound)) {
    if (entry.path().extension() == ".bad") names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace crash
