// The reader of FBB's export file FBBMAIL: one value per message from its
// first two lines; the text stays in the file, where classification, the
// body copier and the server read on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

// In FBB's export directory.
inline constexpr std::string_view kExportName = "FBBMAIL";
// FBBMAIL under the name a run takes it by; FBB never writes to this name.
inline constexpr std::string_view kTakenName = "FBBMAIL.RUN";
// An export file this small cannot hold a message; the export run deletes it.
inline constexpr std::int64_t kLargestWrongSize = 5;

// A message as its header line ("S", kind, blank, addressee, " < ",
// sender's call, " $" and the id) and its subject line give it.
struct ExportMessage {
  char Kind = 0;           // the letter behind "S" (B, P, T), 0 on a short line
  std::string MsgTo;       // addressee with " @ " and the route, as FBB wrote it
  std::string MsgFrom;     // the sender's call, at most six characters
  std::string Bid;         // behind " $", empty without one
  std::string MsgSubject;  // as it may stand in a packet
};

// Opens the export file (or the taken one) for reading. FBB copies a
// message's text as it came, 1Ah bytes included, so one is a blank here, not
// the file's end: the messages behind it would be deleted unread.
void OpenExportFile(TextReader& file, std::string_view export_dos_name);

// The next line, the header line, into a message without its subject: the
// run shows its progress between the two lines.
ExportMessage ReadHeaderLine(TextReader& file);
// The subject line behind the header line, through FilterSubject.
void ReadSubjectLine(TextReader& file, ExportMessage& message);
// Reads on past the current message's end line, or to the file's end: the
// line after it starts the next message.
void SkipExportMessageText(TextReader& file);

// The messages an export run would convert from the export file, read
// through this reader as a run reads them; the file is only read.
int CountExportMessages(std::string_view export_dos_name);
