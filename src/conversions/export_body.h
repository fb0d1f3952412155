// The text of an exported message, from FBBMAIL into the packet: body lines
// go whole however long they are, a bounded piece at a time, each defused as
// gated text.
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
  void ReadBodyLine(TextReader& file);
  void TakeLineStart(TextReader& file);
  void CopyLineRest(TextReader& file, ByteWriter& packet, Utf8Survey& survey);
  void CopyBodyLine(TextReader& file, ByteWriter& packet, Utf8Survey& survey);

  // A body line's first characters.
  std::string MsgLine;
  // The rest of a long line is still in the export file while this is set.
  bool RestPending = false;
  std::string piece_;
};
