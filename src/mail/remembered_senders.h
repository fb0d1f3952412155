// The FidoNet authors of imported messages, remembered so that a packet
// user's answer reaches them: FBB addresses an answer to the sender word the
// gateway wrote into MAIL.IN, at the gateway's own call, and the export run
// looks that word up here.
//
// The file GATE_RPL.DAT in the working directory holds one entry a line,
// oldest first: the sender word as MAIL.IN has it, the author's name, the
// author's address, the MSGID and the subject, separated by TABs. The import
// run appends the entries of a batch and syncs them before the batch's
// MAIL.IN is committed (an entry for a message that is rolled back later
// does no harm; a message without its entry would lose its answers). The
// file keeps the newest kRememberedSenders entries: once it holds twice as
// many lines, it is replaced atomically by them.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_store.h"

inline constexpr std::string_view kRememberedSendersName = "GATE_RPL.DAT";
inline constexpr std::size_t kRememberedSenders = 10000;

struct RememberedSender {
  std::string SenderWord;
  std::string AuthorName;
  FidoAddress AuthorAddress;
  std::string Msgid;
  std::string Subject;
};

class RememberedSenders {
 public:
  // Reads the file when there is one; lines that are no entry (cut off by a
  // crash) are passed over.
  void Load();
  // The entry goes into the file with the next Save.
  void Remember(const RememberedSender& sender);
  // Appends what Remember took since the last Save and makes it durable;
  // nothing when there is nothing new.
  void Save();

  // The entry for an answer to `word` (any letter case) with `subject`:
  // among the entries of that word, the newest whose subject is the
  // answer's behind "Re: ", else the newest.
  std::optional<RememberedSender> Find(std::string_view word, std::string_view subject) const;

 private:
  void Compact();

  // The newest entries as the file's lines, without their line ends.
  std::deque<std::string> lines_;
  // How many of the last lines are not in the file yet.
  std::size_t unsaved_ = 0;
  // Lines in the file, entries or not: what makes it due for compaction.
  std::size_t file_lines_ = 0;
};
