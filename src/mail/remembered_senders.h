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
// file keeps the newest kRememberedSenders entries: once it would hold more
// than twice as many lines, it is replaced atomically by them.
//
// Neither side holds the entries: the import only appends, and the export
// holds where each of the newest entries stands and reads the few it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "platform/files.h"

inline constexpr std::string_view kRememberedSendersName = "GATE_RPL.DAT";
inline constexpr std::size_t kRememberedSenders = 10000;

struct RememberedSender {
  std::string SenderWord;
  std::string AuthorName;
  FidoAddress AuthorAddress;
  std::string Msgid;
  std::string Subject;
};

// The import run's side: entries go into the file as they come.
class RememberedSendersWriter {
 public:
  // Notes where the file's newest entries stand, when there is one.
  void Load();
  // The entry goes into the file, durable with the next Save; a file that
  // would grow too long is compacted first.
  void Remember(const RememberedSender& sender);
  // Makes what Remember wrote since the last Save durable; nothing when
  // there is nothing new.
  void Save();

 private:
  void Compact(std::string_view newest);

  // Open from the first Remember after a Save; gone while the file is
  // compacted, so that its buffer is not held beside the compaction's.
  std::optional<TextWriter> file_;
  // Lines in the file, entries or not, those still in file_'s buffer
  // included: what makes it due for compaction.
  std::size_t file_lines_ = 0;
  // Where the newest kRememberedSenders entries' lines begin, oldest first:
  // a compaction keeps the file from one of them on.
  std::deque<std::int64_t> newest_;
  // The entry being written, its storage kept from entry to entry.
  std::string line_;
};

// The export run's side: looks entries up.
class RememberedSenders {
 public:
  // Notes where the newest entries stand in the file, when there is one;
  // lines that are no entry (cut off by a crash) are passed over.
  void Load();

  // The entry for an answer to `word` (any letter case) with `subject`:
  // among the entries of that word, the newest whose subject is the
  // answer's behind "Re: ", else the newest.
  std::optional<RememberedSender> Find(std::string_view word, std::string_view subject) const;

 private:
  struct Place {
    std::int64_t offset;     // of the entry's line in the file
    std::uint32_t word_key;  // WordKey of its sender word
  };

  // The newest entries, oldest first.
  std::deque<Place> places_;
  // Open from Load on; reading the entries back changes nothing remembered.
  mutable TextReader file_;
  mutable std::string line_;
};
