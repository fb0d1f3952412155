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
#include "platform/dos_names.h"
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

bool EndsWithMessage(OffsetReader& file, std::int64_t length) {
  if (length == 0) return true;
  if (length < static_cast<std::int64_t>(kMessageEnd.size())) return false;
  std::array<char, kMessageEnd.size()> tail;
  file.ReadAt(length - static_cast<std::int64_t>(tail.size()), tail);
  return std::string_view(tail.data(), tail.size()) == kMessageEnd;
}

bool EndsWithMessageAt(const std::string& path, std::int64_t length) {
  if (length == 0) return true;
  OffsetReader file(path, Here::current());
  return EndsWithMessage(file, length);
}

// The length of MAIL.IN up to the end of its last complete message; 0 when
// it holds none. Scans backwards in chunks that overlap by less than one
// message end, so the file is never read whole.
std::int64_t CompleteLength(const std::string& path, std::int64_t size, Here where) {
  if (size < static_cast<std::int64_t>(kMessageEnd.size())) return 0;
  OffsetReader file(path, where);
  // Nearly always the file ends with a whole message, and a look at its
  // last bytes settles that.
  if (EndsWithMessage(file, size)) return size;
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

// The committed length as the record says, for a file of `size` bytes. A
// file without a record (one from before it), or one whose record names no
// message end in it (changed by hand), is committed up to its last whole
// message.
CommitRecord MailInWriter::CurrentRecord(const std::string& path, std::int64_t size) const {
  std::optional<CommitRecord> record = ReadCommitRecord();
  const bool trusted =
      record && record->MailInLength <= size && EndsWithMessageAt(path, record->MailInLength);
  if (!record) record.emplace();
  if (!trusted) record->MailInLength = CompleteLength(path, size, Here::current());
  return *record;
}

// Only a missing MAIL.IN is made anew: one that is there but refused (a
// link, no regular file, no write permission) stops the run, since it may
// hold messages whose sources are deleted already.
void MailInWriter::OpenMailIn() {
  // Gone while this run wrote it (FBB cannot take it from here): what was
  // not committed went with it.
  if (uncommitted_ && FileExists(kMailInName)) {
    file_.Append(kMailInName);
    return;
  }
  if (!WritableFileExists(kMailInName)) {
    // Handed over to FBB, or never made: the record must say that nothing
    // of a new file is committed before its first byte, or a crash would
    // leave its messages under the old file's longer length, or under no
    // record, which trusts every whole message.
    const std::optional<CommitRecord> record = ReadCommitRecord();
    if (!record || record->MailInLength != 0) {
      CommitRecord empty = record.value_or(CommitRecord{});
      empty.MailInLength = 0;
      WriteCommitRecord(empty);
    }
    file_.Create(kMailInName);
    committed_ = 0;
  } else {
    file_.Append(kMailInName);
    committed_ = CurrentRecord(file_.Path(), file_.Size()).MailInLength;
    if (file_.Size() > committed_) file_.Truncate(committed_);
  }
  uncommitted_ = true;
  unsynced_ = false;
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
  WriteMailInLine(text, FindSpecialByte(text, 0));
}

void MailInWriter::WriteMailInLine(std::string_view text, std::size_t first_special) {
  // Every piece that FBB would read as a line of its own gets a blank in
  // front when it would end the message.
  if (EndsFbbMessage(text)) file_.Write(" ");
  for (std::size_t special = first_special; special != std::string_view::npos;
       special = FindSpecialByte(text, 0)) {
    const bool piece_starts = text[special] != kSub;
    file_.Write(text.substr(0, special));
    file_.Write(piece_starts ? text.substr(special, 1) : " ");
    text.remove_prefix(special + 1);
    if (piece_starts && EndsFbbMessage(text)) file_.Write(" ");
  }
  file_.Write(text);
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

void MailInWriter::DropMessageFrom(std::int64_t start) {
  file_.Truncate(start);
}

void MailInWriter::CloseMailIn() {
  static_cast<void>(CommitMailIn());
}

void MailInWriter::CloseMailInUnsynced() {
  written_ = file_.Size();
  file_.Close(Here::current(), false);
  unsynced_ = true;
}

void MailInWriter::MakeDurable() {
  if (file_.IsOpen()) {
    written_ = file_.Size();
    file_.Close(Here::current(), true);
  } else if (unsynced_) {
    file_.Append(kMailInName);
    file_.Close(Here::current(), true);
  }
  unsynced_ = false;
}

CommitRecord MailInWriter::CommitMailIn(const CommitActions& actions) {
  CommitRecord record;
  if (uncommitted_) {
    MakeDurable();
    record = ReadCommitRecord().value_or(CommitRecord{});
    record.MailInLength = committed_ = written_;
    uncommitted_ = false;
  } else {
    const std::string path = ResolveDosName(kMailInName);
    record = CurrentRecord(path, FileExists(kMailInName) ? FileSize(kMailInName) : 0);
  }
  const auto gone = [&actions](const ConvertedPart& part) {
    return std::ranges::find(actions.Deletions, part.Name) != actions.Deletions.end() ||
           std::ranges::find(actions.Renames, part.Name, &FileRename::From) !=
               actions.Renames.end();
  };
  std::erase_if(record.Parts, gone);
  for (const ConvertedPart& part : actions.Parts) {
    std::erase_if(record.Parts, [&part](const ConvertedPart& p) { return p.Name == part.Name; });
    record.Parts.push_back(part);
  }
  // What a stopped run left to be done stays to be done, by this commit's
  // caller or by the next run (the console's writers carry out nothing).
  record.Renames.insert(record.Renames.end(), actions.Renames.begin(), actions.Renames.end());
  record.Deletions.insert(record.Deletions.end(), actions.Deletions.begin(),
                          actions.Deletions.end());
  if (record != ReadCommitRecord()) WriteCommitRecord(record);
  return record;
}

void MailInWriter::RollBackMailIn(std::int64_t length) {
  if (!uncommitted_) return;
  length = std::max(length, committed_);
  const bool was_open = file_.IsOpen();
  // Gone meanwhile, and with it what was not committed.
  if (!was_open && !FileExists(kMailInName)) {
    uncommitted_ = false;
    return;
  }
  if (!was_open) file_.Append(kMailInName);
  if (file_.Size() > length) file_.Truncate(length);
  written_ = length;
  if (length == committed_) uncommitted_ = false;
  if (!was_open || !uncommitted_) file_.Close(Here::current(), false);
}

void MailInWriter::DropUncommitted() {
  if (!FileExists(kMailInName)) return;
  OpenMailIn();
  RollBackMailIn();
}
