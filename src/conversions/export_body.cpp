#include "conversions/export_body.h"

#include <string>

#include "conversions/gated_line.h"
#include "mail/fbb_message_end.h"
#include "mail/packet.h"

namespace {

constexpr char kCr = '\r';
constexpr char kKludge = '\x01';

}  // namespace

// Reading the rest as a line of its own cuts it and skips what is left.
void BodyCopier::DropLineRest(TextReader& file) {
  if (!RestPending) return;
  file.ReadLine(piece_);
  RestPending = false;
}

// The next body line's start; the export file's end stands for the
// message's end line, so a message cut off there keeps its last line. An end
// line keeps the limit of a line: its rest goes.
void BodyCopier::ReadBodyLine(TextReader& file) {
  DropLineRest(file);
  if (file.AtEnd()) {
    MsgLine = std::string(kFbbMessageEnd);
    return;
  }
  MsgLine.clear();
  RestPending = !file.ReadLinePiece(MsgLine, kMaxTextLine);
  if (EndsFbbMessage(MsgLine)) DropLineRest(file);
}

// Reads on while the line's ^A run, and the characters behind it that the
// gated-text rule looks at, are not all in MsgLine; the run is dropped as it
// comes, so a line of nothing else takes no memory.
void BodyCopier::TakeLineStart(TextReader& file) {
  for (;;) {
    MsgLine.erase(0, MsgLine.find_first_not_of(kKludge));
    if (!RestPending || MsgLine.size() >= kGatedLineReach) return;
    RestPending = !file.ReadLinePiece(MsgLine, kMaxTextLine);
  }
}

void BodyCopier::CopyLineRest(TextReader& file, ByteWriter& packet, Utf8Survey& survey) {
  while (RestPending) {
    piece_.clear();
    RestPending = !file.ReadLinePiece(piece_, kFileBufferSize);
    WritePacketText(packet, piece_);
    survey.Add(piece_);
  }
}

// The CR counts: a sequence cut off at a line's end is no UTF-8.
void BodyCopier::CopyBodyLine(TextReader& file, ByteWriter& packet, Utf8Survey& survey) {
  TakeLineStart(file);
  DefuseGatedLine(MsgLine);
  WritePacketText(packet, MsgLine);
  survey.Add(MsgLine);
  CopyLineRest(file, packet, survey);
  packet.WriteByte(kCr);
  survey.Add("\r");
}

void BodyCopier::StartBody(TextReader& file, bool user_found, ByteWriter& packet) {
  // The text starts at a line's start, whatever a run stopped by an error
  // left behind.
  RestPending = false;
  ReadBodyLine(file);
  if (user_found) {
    packet.WriteByte(kCr);
    return;
  }
  if (MsgLine.find(kFbbMessageEnd) != std::string::npos) {
    // Nothing to skip; a first line that holds "/EX" further in must still
    // start a line of its own.
    if (!EndsFbbMessage(MsgLine)) packet.WriteByte(kCr);
    return;
  }
  do {
    ReadBodyLine(file);
  } while (!MsgLine.empty() && !EndsFbbMessage(MsgLine));
}

void BodyCopier::CopyBody(TextReader& file, ByteWriter& packet, Utf8Survey& survey) {
  while (!EndsFbbMessage(MsgLine)) {
    CopyBodyLine(file, packet, survey);
    ReadBodyLine(file);
  }
}
