// FBB's import file MAIL.IN in the working directory: the only way messages
// reach the packet side. Every writer (import run, server, INFO bulletin,
// manual) appends complete messages through the one writer that the run
// cycle makes and hands to it.
//
// FBB ends a message at any line that begins with "/EX" in any case, ends
// lines at CR and at LF, and drops a 1Ah with the rest of its line. So
// outside text never ends a message early or forges one: header fields lose
// their CR and LF, every 1Ah goes as a blank, and a text line (or piece of
// one after a CR or LF) that begins with "/EX" gets a blank in front; only
// EndMailInMessage writes the real "/EX". The subject line is never taken
// for an end, so a subject is written as it is.
//
// What is written counts only once it is committed (commit_record.h): the
// first open after a commit drops whatever stands after the committed
// length (a batch a stop or a crash cut short), and a commit returns only
// when MAIL.IN and the record are durable, so the sources of its messages
// may go after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "mail/commit_record.h"
#include "platform/files.h"

// What a commit records besides MAIL.IN's length: parts converted so far,
// and what becomes of the files whose messages are now committed. A file
// renamed or deleted loses its part.
struct CommitActions {
  std::vector<ConvertedPart> Parts;
  std::vector<FileRename> Renames;
  std::vector<std::string> Deletions;
};

class MailInWriter {
 public:
  void OpenMailIn();
  // `bid_text` is the BidText that NextBid handed out for this message
  // just before; empty for a message without a bulletin id.
  void StartMailInMessage(const MainSettings& settings, char kind, std::string_view addressee,
                          std::string_view sender, std::string_view subject,
                          std::string_view bid_text);
  void WriteRoutingLine(const MainSettings& settings, std::string_view bid_text);
  void WriteMailInLine(std::string_view text);
  // The same for a caller whose own search of `text` found its first CR,
  // LF or 1Ah at `first_special` (npos: none), so that the line is not
  // searched twice.
  void WriteMailInLine(std::string_view text, std::size_t first_special);
  // Every remaining line of a text file as body lines; an empty file still
  // gives one empty line.
  void WriteMailInLines(TextReader& text);
  void EndMailInMessage();
  // Takes back the unfinished message begun at `start`, its Size() before
  // StartMailInMessage, the file staying open: one that its text shows is
  // not to be imported.
  void DropMessageFrom(std::int64_t start);
  // Closes and commits: for messages whose source is no file (the INFO
  // bulletin, the manual).
  void CloseMailIn();
  // For a writer whose source stays on disk until a later point of the run
  // (the server's requests stay in FBBMAIL until their packet is
  // published): closes without waiting for the disk; the commit then makes
  // MAIL.IN durable once, instead of one wait per request.
  void CloseMailInUnsynced();
  // MAIL.IN made durable (closed, if open) and its length committed with
  // `actions` in one durable record. The caller then carries them out
  // (CarryOutCommit); should it stop first, the next run does.
  // Returns the record written.
  CommitRecord CommitMailIn(const CommitActions& actions = {});
  // Drops what was written after `length` (never less than the committed
  // length); the file stays open or closed as it was. At the committed
  // length nothing is left to commit.
  void RollBackMailIn(std::int64_t length);
  void RollBackMailIn() { RollBackMailIn(committed_); }
  // What a stopped run left after the committed length goes, before a run
  // starts; a missing MAIL.IN stays missing.
  void DropUncommitted();

  bool IsOpen() const { return file_.IsOpen(); }
  // The length including what is still buffered.
  std::int64_t Size() const { return file_.Size(); }

 private:
  void WriteOnOneLine(std::string_view text);
  CommitRecord CurrentRecord(const std::string& path, std::int64_t size) const;
  void MakeDurable();

  TextWriter file_;
  // MAIL.IN's committed length, as this writer last read or wrote it; only
  // meaningful while `uncommitted_`.
  std::int64_t committed_ = 0;
  // Opened since the last commit: what follows `committed_` is this run's.
  bool uncommitted_ = false;
  // A close since the last sync left what it wrote to the kernel's
  // write-back; `written_` is the length it left.
  bool unsynced_ = false;
  std::int64_t written_ = 0;
  // The renames and deletions the record on disk names are done.
};
