#include "conversions/export_body.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "conversions/gated_line.h"
#include "mail/fbb_message_end.h"
#include "mail/packet.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kKludge = '\x01';
constexpr char kBlank = ' ';
// Ends a packed message's text: written as a blank, as WritePacketText does.
constexpr std::uint8_t kZero = 0;

// Whether the end-line or the gated-line rule looks at a line that begins
// with `first` (a character, or -1 at the file's end).
bool RulesLookAt(int first) {
  return first < 0 || first == kFbbMessageEnd.front() || first == kKludge ||
         MayStartGatedMark(static_cast<char>(first));
}

}  // namespace

// Reading the rest as a line of its own cuts it and skips what is left.
void BodyCopier::DropLineRest(TextReader& file) {
  if (!RestPending) return;
  file.ReadLine(piece_);
  RestPending = false;
}

// The next body line's first `most` characters; the export file's end
// stands for the message's end line, so a message cut off there keeps its
// last line. An end line keeps the limit of a line: its rest goes.
void BodyCopier::ReadBodyLine(TextReader& file, std::size_t most) {
  DropLineRest(file);
  if (file.AtEnd()) {
    MsgLine = std::string(kFbbMessageEnd);
    return;
  }
  MsgLine.clear();
  WholeLineAhead = false;
  RestPending = !file.ReadLinePiece(MsgLine, most);
  if (EndsFbbMessage(MsgLine)) DropLineRest(file);
}

// A line no rule looks at is left in the export file whole, for
// CopyLineRest; only the others have their start read into MsgLine, and
// only as far as the rules look.
void BodyCopier::ReadCopiedLine(TextReader& file) {
  DropLineRest(file);
  if (RulesLookAt(file.PeekChar())) {
    ReadBodyLine(file, kGatedLineReach);
    return;
  }
  MsgLine.clear();
  RestPending = true;
  WholeLineAhead = true;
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

// Straight from the export file's buffer into the packet's, a run of plain
// bytes at a time; a zero byte, which would end the packed text, and a 1Ah
// go as blanks. What stopped a run is looked at once, without a second
// search: the line's end, a byte that goes as a blank (the reader shows a
// 1Ah as one, and a real blank there is written the same), or the end of
// the buffer, where the line's next run begins.
void BodyCopier::CopyLineRest(TextReader& file, ByteWriter& packet, Utf8Survey& survey) {
  if (!RestPending) return;
  RestPending = false;
  for (;;) {
    const std::span<const std::uint8_t> run = file.LineRun(kZero);
    if (!run.empty()) {
      packet.Write(run);
      survey.Add(std::string_view(reinterpret_cast<const char*>(run.data()), run.size()));
      file.Skip(run.size());
    }
    const int next = file.PeekChar();
    if (next < 0 || next == kCr || next == kLf) break;
    if (next == kZero || next == kBlank) {
      file.Skip(1);
      packet.WriteByte(kBlank);
      survey.Add(" ");
    }
  }
  file.SkipLineEnd();
}

// A sequence cut off at a line's end is no UTF-8: to the survey the CR
// ends a part, as the end of the text does.
void BodyCopier::CopyBodyLine(TextReader& file, ByteWriter& packet, Utf8Survey& survey) {
  if (!WholeLineAhead) {
    TakeLineStart(file);
    DefuseGatedLine(MsgLine);
    WritePacketText(packet, MsgLine);
    survey.Add(MsgLine);
  }
  CopyLineRest(file, packet, survey);
  packet.WriteByte(kCr);
  survey.EndPart();
}

void BodyCopier::StartBody(TextReader& file, bool user_found, ByteWriter& packet) {
  // The text starts at a line's start, whatever a run stopped by an error
  // left behind.
  RestPending = false;
  ReadBodyLine(file, kMaxTextLine);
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
    ReadBodyLine(file, kMaxTextLine);
  } while (!MsgLine.empty() && !EndsFbbMessage(MsgLine));
}

void BodyCopier::CopyBody(TextReader& file, ByteWriter& packet, Utf8Survey& survey) {
  while (!EndsFbbMessage(MsgLine)) {
    CopyBodyLine(file, packet, survey);
    ReadCopiedLine(file);
  }
}
