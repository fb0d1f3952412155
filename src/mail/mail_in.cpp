#include "mail/mail_in.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/fbb_message_end.h"
#include "platform/byte_search.h"
#include "platform/clock.h"
#include "platform/host_files.h"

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

}  // namespace

// FBB ends a line at CR or LF: a header field must stay on its own line,
// so its CRs and LFs go as blanks, and so do its 1Ah bytes.
void MailInWriter::WriteOnOneLine(std::string_view text) {
  for (std::size_t end = FindSpecialByte(text, 0); end != std::string_view::npos;
       end = FindSpecialByte(text, 0)) {
    file_.Write(text.substr(0, end));
    file_.Write(" ");
    text.remove_prefix(end + 1);
  }
  file_.Write(text);
}

void MailInWriter::DropCutOffMessage(Here where) {
  const std::int64_t size = file_.Size();
  // The name as the writer resolved it when it opened the file.
  const std::int64_t keep = CompleteLength(file_.Path(), size, where);
  if (keep < size) file_.Truncate(keep, where);
}

// Only a missing MAIL.IN is made anew: one that is there but refused (a
// link, no regular file, no write permission) stops the run, since it may
// hold messages whose sources are deleted already.
void MailInWriter::OpenMailIn() {
  if (!WritableFileExists(kMailInName)) {
    file_.Create(kMailInName);
    return;
  }
  file_.Append(kMailInName);
  DropCutOffMessage(Here::current());
}

// The lines are written piece by piece: they are written for every message.
void MailInWriter::StartMailInMessage(const MainSettings& settings, char kind,
                                      std::string_view addressee, std::string_view sender,
                                      std::string_view subject, std::string_view bid_text) {
  const char start[] = {'S', kind, ' '};
  file_.Write(std::string_view(start, sizeof start));
  WriteOnOneLine(addressee);
  file_.Write(" < ");
  WriteOnOneLine(sender);
  if (!bid_text.empty()) {
    file_.Write(" $");
    file_.Write(bid_text);
    file_.Write("_");
    file_.Write(settings.BbsCall);
  }
  file_.Write("\r\n");
  // FBB takes the line after the command line as the subject whatever it
  // holds, "/EX" included.
  WriteOnOneLine(subject);
  file_.Write("\r\n");
}

void MailInWriter::WriteRoutingLine(const MainSettings& settings, std::string_view bid_text) {
  file_.Write("R:");
  file_.Write(RouteStamp());
  file_.Write(" @:");
  file_.Write(settings.HRoute);
  file_.Write(" #:");
  file_.Write(bid_text);
  file_.Write(" [");
  file_.Write(settings.BbsLocation);
  file_.Write("] Tarnlink $:");
  file_.Write(bid_text);
  file_.Write("_");
  file_.Write(settings.BbsCall);
  file_.Write("\r\n\r\n");
}

void MailInWriter::WriteMailInLine(std::string_view text) {
  // Every piece that FBB would read as a line of its own gets a blank in
  // front when it would end the message.
  std::size_t at = 0;
  bool piece_starts = true;
  for (;;) {
    if (piece_starts && EndsFbbMessage(text.substr(at))) file_.Write(" ");
    const std::size_t special = FindSpecialByte(text, at);
    if (special == std::string_view::npos) break;
    file_.Write(text.substr(at, special - at));
    piece_starts = text[special] != kSub;
    file_.Write(piece_starts ? text.substr(special, 1) : " ");
    at = special + 1;
  }
  file_.Write(text.substr(at));
  file_.Write("\r\n");
}

void MailInWriter::WriteMailInLines(TextReader& text) {
  do {
    WriteMailInLine(text.ReadLine());
  } while (!text.AtEnd());
}

void MailInWriter::EndMailInMessage() {
  file_.WriteLine("");
  file_.WriteLine(kFbbMessageEnd);
}

// Durable before the caller deletes the packet or request it came from.
void MailInWriter::CloseMailIn() {
  file_.Close(Here::current(), true);
  unsynced_ = false;
}

void MailInWriter::CloseMailInUnsynced() {
  file_.Close(Here::current(), false);
  unsynced_ = true;
}

void MailInWriter::SyncMailIn() {
  if (!unsynced_) return;
  file_.Append(kMailInName);
  CloseMailIn();
}

void MailInWriter::SyncIfOpen() {
  if (file_.IsOpen()) file_.Sync();
}
