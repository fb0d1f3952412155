#include "mail/mail_in.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/bid_counter.h"
#include "mail/fbb_message_end.h"
#include "platform/byte_search.h"
#include "platform/clock.h"
#include "platform/host_files.h"

TextWriter MailInFile;

namespace {

// A close since the last sync left what it wrote to the kernel's write-back.
bool MailInUnsynced = false;

}  // namespace

namespace {

constexpr std::string_view kMailInName = "MAIL.IN";
constexpr std::string_view kMessageEnd = "\r\n/EX\r\n";
constexpr std::size_t kScanChunk = 64 * 1024;
// FBB drops a 1Ah together with the rest of its line and the line end,
// joining the next line on: written as a blank wherever it stands.
constexpr std::uint8_t kSub = 0x1A;

// The first CR, LF or 1Ah at or after `from`; text lines rarely hold one.
std::size_t FindSpecialByte(std::string_view text, std::size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  const auto* start = reinterpret_cast<const std::uint8_t*>(text.data()) + from;
  const std::size_t size = text.size() - from;
  const std::size_t end = byte_search::FindFirstOf(start, size, '\r', '\n', kSub);
  return end == size ? std::string_view::npos : from + end;
}

// FBB ends a line at CR or LF: a header field must stay on its own line,
// so its CRs and LFs go as blanks, and so do its 1Ah bytes.
void WriteOnOneLine(std::string_view text) {
  for (std::size_t end = FindSpecialByte(text, 0); end != std::string_view::npos;
       end = FindSpecialByte(text, 0)) {
    MailInFile.Write(text.substr(0, end));
    MailInFile.Write(" ");
    text.remove_prefix(end + 1);
  }
  MailInFile.Write(text);
}

// The length of MAIL.IN up to the end of its last complete message; 0 when
// it holds none. Scans backwards in chunks that overlap by less than one
// message end, so the file is never read whole.
std::int64_t CompleteLength(const std::string& path, std::int64_t size, Here where) {
  if (size < static_cast<std::int64_t>(kMessageEnd.size())) return 0;
  OffsetReader file(path, where);
  // Nearly always the file ends with a whole message: a server run opens it
  // once per request, and a look at its last bytes settles that.
  std::array<char, kMessageEnd.size()> tail;
  file.ReadAt(size - static_cast<std::int64_t>(tail.size()), tail);
  if (std::string_view(tail.data(), tail.size()) == kMessageEnd) return size;
  std::array<char, kScanChunk> chunk;
  const std::int64_t overlap = static_cast<std::int64_t>(kMessageEnd.size()) - 1;
  std::int64_t end = size;
  for (;;) {
    const std::int64_t start =
        std::max<std::int64_t>(0, end - static_cast<std::int64_t>(kScanChunk));
    const std::size_t length = static_cast<std::size_t>(end - start);
    file.ReadAt(start, std::span<char>(chunk.data(), length));
    const std::string_view view(chunk.data(), length);
    const std::size_t found = view.rfind(kMessageEnd);
    if (found != std::string_view::npos) return start + found + kMessageEnd.size();
    if (start == 0) return 0;
    end = start + overlap;
  }
}

void DropCutOffMessage(Here where) {
  const std::int64_t size = MailInFile.Size();
  // The name as the writer resolved it when it opened the file.
  const std::int64_t keep = CompleteLength(MailInFile.Path(), size, where);
  if (keep < size) MailInFile.Truncate(keep, where);
}

}  // namespace

// Only a missing MAIL.IN is made anew: one that is there but refused (a
// link, no regular file, no write permission) stops the run, since it may
// hold messages whose sources are deleted already.
void OpenMailIn() {
  if (!WritableFileExists(kMailInName)) {
    MailInFile.Create(kMailInName, kRegularOnly);
    return;
  }
  MailInFile.Append(kMailInName, kRegularOnly);
  DropCutOffMessage(Here::current());
}

// The lines are written piece by piece: they are written for every message.
void StartMailInMessage(char kind, std::string_view addressee, std::string_view sender,
                        std::string_view subject, bool with_bid) {
  const char start[] = {'S', kind, ' '};
  MailInFile.Write(std::string_view(start, sizeof start));
  WriteOnOneLine(addressee);
  MailInFile.Write(" < ");
  WriteOnOneLine(sender);
  if (with_bid) {
    MailInFile.Write(" $");
    MailInFile.Write(BidText);
    MailInFile.Write("_");
    MailInFile.Write(Settings.BbsCall);
  }
  MailInFile.Write("\r\n");
  // FBB takes the line after the command line as the subject whatever it
  // holds, "/EX" included.
  WriteOnOneLine(subject);
  MailInFile.Write("\r\n");
}

void WriteRoutingLine() {
  MailInFile.Write("R:");
  MailInFile.Write(RouteStamp());
  MailInFile.Write(" @:");
  MailInFile.Write(Settings.HRoute);
  MailInFile.Write(" #:");
  MailInFile.Write(BidText);
  MailInFile.Write(" [");
  MailInFile.Write(Settings.BbsLocation);
  MailInFile.Write("] Tarnlink $:");
  MailInFile.Write(BidText);
  MailInFile.Write("_");
  MailInFile.Write(Settings.BbsCall);
  MailInFile.Write("\r\n\r\n");
}

void WriteMailInLine(std::string_view text) {
  // Every piece that FBB would read as a line of its own gets a blank in
  // front when it would end the message.
  std::size_t at = 0;
  bool piece_starts = true;
  for (;;) {
    if (piece_starts && EndsFbbMessage(text.substr(at))) MailInFile.Write(" ");
    const std::size_t special = FindSpecialByte(text, at);
    if (special == std::string_view::npos) break;
    MailInFile.Write(text.substr(at, special - at));
    piece_starts = text[special] != kSub;
    MailInFile.Write(piece_starts ? text.substr(special, 1) : " ");
    at = special + 1;
  }
  MailInFile.Write(text.substr(at));
  MailInFile.Write("\r\n");
}

void WriteMailInLines(TextReader& text) {
  do {
    WriteMailInLine(text.ReadLine());
  } while (!text.AtEnd());
}

void EndMailInMessage() {
  MailInFile.WriteLine("");
  MailInFile.WriteLine(kFbbMessageEnd);
}

// Durable before the caller deletes the packet or request it came from.
void CloseMailIn() {
  MailInFile.Close(Here::current(), true);
  MailInUnsynced = false;
}

void CloseMailInUnsynced() {
  MailInFile.Close(Here::current(), false);
  MailInUnsynced = true;
}

void SyncMailIn() {
  if (!MailInUnsynced) return;
  MailInFile.Append(kMailInName, kRegularOnly);
  CloseMailIn();
}

void ResetMailInState() {
  if (MailInFile.IsOpen()) MailInFile.Close();
  MailInUnsynced = false;
}
