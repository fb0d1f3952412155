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
// for an end, so a subject is written as it is. OpenMailIn first drops a message
// that a crash cut off, and CloseMailIn returns only when the file is
// durable, so the source of its messages may be deleted after it.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/config_store.h"
#include "platform/files.h"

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
  // Every remaining line of a text file as body lines; an empty file still
  // gives one empty line.
  void WriteMailInLines(TextReader& text);
  void EndMailInMessage();
  void CloseMailIn();
  // For a writer whose source stays on disk until a later point of the run
  // (the server's requests stay in FBBMAIL until the export run ends):
  // closes without waiting for the disk. SyncMailIn then makes MAIL.IN
  // durable once, before that source is deleted, instead of one wait per
  // request.
  void CloseMailInUnsynced();
  void SyncMailIn();
  // What is written so far made durable, the file staying open; nothing
  // when it is closed. A run about to stop keeps its whole messages so.
  void SyncIfOpen();

  bool IsOpen() const { return file_.IsOpen(); }
  // The length including what is still buffered.
  std::int64_t Size() const { return file_.Size(); }

 private:
  void WriteOnOneLine(std::string_view text);
  void DropCutOffMessage(Here where);

  TextWriter file_;
  // A close since the last sync left what it wrote to the kernel's
  // write-back.
  bool unsynced_ = false;
};
