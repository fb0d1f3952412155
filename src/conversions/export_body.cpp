#include "conversions/export_body.h"

#include <string>

#include "mail/fbb_message_end.h"
#include "mail/message_state.h"
#include "mail/packet.h"
#include "conversions/export_reader.h"
#include "conversions/gated_line.h"

namespace {

constexpr char kCr = '\r';
constexpr char kKludge = '\x01';

// MsgLine holds a body line's first characters; the rest of a long line is
// still in the export file while this is set.
bool RestPending = false;

// Reading the rest as a line of its own cuts it and skips what is left.
void DropLineRest() {
  if (!RestPending) return;
  static std::string dropped;
  ExportFile.ReadLine(dropped);
  RestPending = false;
}

// The next body line's start; the export file's end stands for the
// message's end line, so a message cut off there keeps its last line. An end
// line keeps the limit of a line: its rest goes.
void ReadBodyLine() {
  DropLineRest();
  if (ExportFile.AtEnd()) {
    MsgLine = std::string(kFbbMessageEnd);
    return;
  }
  MsgLine.clear();
  RestPending = !ExportFile.ReadLinePiece(MsgLine, kMaxTextLine);
  if (EndsFbbMessage(MsgLine)) DropLineRest();
}

// Reads on while the line's ^A run, and the characters behind it that the
// gated-text rule looks at, are not all in MsgLine; the run is dropped as it
// comes, so a line of nothing else takes no memory.
void TakeLineStart() {
  for (;;) {
    MsgLine.erase(0, MsgLine.find_first_not_of(kKludge));
    if (!RestPending || MsgLine.size() >= kGatedLineReach) return;
    RestPending = !ExportFile.ReadLinePiece(MsgLine, kMaxTextLine);
  }
}

void CopyLineRest(ByteWriter& packet) {
  static std::string piece;
  while (RestPending) {
    piece.clear();
    RestPending = !ExportFile.ReadLinePiece(piece, kFileBufferSize);
    WritePacketText(packet, piece);
  }
}

void CopyBodyLine(ByteWriter& packet) {
  TakeLineStart();
  DefuseGatedLine(MsgLine);
  WritePacketText(packet, MsgLine);
  CopyLineRest(packet);
  packet.WriteByte(kCr);
}

}  // namespace

void StartBody(ByteWriter& packet) {
  // The text starts at a line's start, whatever a run stopped by an error
  // left behind.
  RestPending = false;
  ReadBodyLine();
  if (UserFound) {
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
    ReadBodyLine();
  } while (!MsgLine.empty() && !EndsFbbMessage(MsgLine));
}

void CopyBody(ByteWriter& packet) {
  while (!EndsFbbMessage(MsgLine)) {
    CopyBodyLine(packet);
    ReadBodyLine();
  }
}
