// The text of an exported message, from FBBMAIL into the packet: body lines
// go whole however long they are, from the export file's buffer into the
// packet's, each defused as gated text.
#pragma once

#include <string>

#include "mail/chrs_kludge.h"
#include "platform/files.h"

// Keeps its line buffers from message to message.
class BodyCopier {
 public:
  // Leaves the file at the first body line to copy, after the subject line
  // or after the control lines. A sender who is not a registered user loses
  // the routing header FBB put in front of the text.
  void StartBody(TextReader& file, bool user_found, ByteWriter& packet);
  // Copies the body lines up to the message's end line, or to the end of
  // the export file; `survey` reads every byte of text written.
  void CopyBody(TextReader& file, ByteWriter& packet, Utf8Survey& survey);

 private:
  void DropLineRest(TextReader& file);
  void ReadBodyLine(TextReader& file, std::size_t most);
  void ReadCopiedLine(TextReader& file);
  void TakeLineStart(TextReader& file);
  void CopyLineRest(TextReader& file, ByteWriter& packet, Utf8Survey& survey);
  void CopyBodyLine(TextReader& file, ByteWriter& packet, Utf8Survey& survey);

  // A body line's first characters: the first line's 255, for the look
  // for FBB's end in it; of the others only what the line rules look at.
  std::string MsgLine;
  // The rest of a long line is still in the export file while this is set.
  bool RestPending = false;
  // The whole line is: no rule looks at its start.
  bool WholeLineAhead = false;
  std::string piece_;
};
