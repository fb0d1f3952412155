#include "mail/remembered_senders.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/shared_helpers.h"
#include "mail/message_trail.h"
#include "platform/ascii_case.h"
#include "platform/files.h"

namespace {

constexpr char kSeparator = '\t';
constexpr std::size_t kFields = 5;
// The caps keep an entry within the 255 characters a text line holds.
constexpr std::size_t kWordCap = 25;
constexpr std::size_t kNameCap = 36;
constexpr std::size_t kMsgidCap = 80;
constexpr std::size_t kSubjectCap = 79;
constexpr std::string_view kAnswerMark = "RE:";
constexpr unsigned char kSub = 0x1A;

// A field stays on its line and in its place: control bytes (TAB, CR, LF
// and the 1Ah that ends a text file among them) become blanks.
void AppendField(std::string& line, std::string_view text, std::size_t cap) {
  text = text.substr(0, cap);
  const std::size_t start = line.size();
  line.append(text);
  for (std::size_t i = start; i < line.size(); ++i) {
    const auto code = static_cast<unsigned char>(line[i]);
    if (code < 0x20 || code == kSub) line[i] = ' ';
  }
}

void WriteEntryLine(const RememberedSender& sender, std::string& line) {
  line.clear();
  AppendField(line, sender.SenderWord, kWordCap);
  line.push_back(kSeparator);
  AppendField(line, sender.AuthorName, kNameCap);
  line.push_back(kSeparator);
  line += FidoAddressText(sender.AuthorAddress);
  line.push_back(kSeparator);
  AppendField(line, sender.Msgid, kMsgidCap);
  line.push_back(kSeparator);
  AppendField(line, sender.Subject, kSubjectCap);
}

using Fields = std::array<std::string_view, kFields>;

// False for a line that is no whole entry.
bool SplitEntry(std::string_view line, Fields& fields) {
  for (std::size_t i = 0; i + 1 < kFields; ++i) {
    const std::size_t end = line.find(kSeparator);
    if (end == std::string_view::npos) return false;
    fields[i] = line.substr(0, end);
    line.remove_prefix(end + 1);
  }
  if (line.find(kSeparator) != std::string_view::npos) return false;
  fields[kFields - 1] = line;
  return !fields[0].empty() && ParseFidoAddressText(fields[2]).has_value();
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  }
  return true;
}

// The export file's subjects have blanks for control bytes and 8-bit
// letters: the remembered one is compared as if it had too.
char AsExported(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code > 0x7F ? ' ' : c;
}

std::string_view Trimmed(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  return text;
}

// The answer's subject without its "Re: " (repeated ones too).
std::string_view AnsweredSubject(std::string_view subject) {
  subject = Trimmed(subject);
  while (subject.size() >= kAnswerMark.size() &&
         SameWord(subject.substr(0, kAnswerMark.size()), kAnswerMark)) {
    subject = Trimmed(subject.substr(kAnswerMark.size()));
  }
  return subject;
}

// FBB may have cut the answer's subject: what is left of it must begin the
// remembered one.
bool SubjectAnswers(std::string_view remembered, std::string_view answered) {
  remembered = Trimmed(remembered);
  if (answered.empty() || answered.size() > remembered.size()) return false;
  for (std::size_t i = 0; i < answered.size(); ++i) {
    if (UpCase(AsExported(remembered[i])) != UpCase(answered[i])) return false;
  }
  return true;
}

RememberedSender EntryOf(const Fields& fields) {
  return {std::string(fields[0]), std::string(fields[1]), *ParseFidoAddressText(fields[2]),
          std::string(fields[3]), std::string(fields[4])};
}

// A sender word's letters in one case, folded into a number (FNV-1a): a
// line is read back only for a word with the looked-up word's key.
std::uint32_t WordKey(std::string_view word) {
  std::uint32_t key = 2166136261u;
  for (const char c : word) key = (key ^ static_cast<unsigned char>(UpCase(c))) * 16777619u;
  return key;
}

// Only the bound's worth of the newest entries is noted.
template <typename Place>
void NoteNewest(std::deque<Place>& newest, const Place& place) {
  newest.push_back(place);
  if (newest.size() > kRememberedSenders) newest.pop_front();
}

}  // namespace

void RememberedSendersWriter::Load() {
  file_.reset();
  file_lines_ = 0;
  newest_.clear();
  if (!FileExists(kRememberedSendersName)) return;
  TextReader file;
  file.Open(kRememberedSendersName);
  Fields fields;
  while (!file.AtEnd()) {
    const std::int64_t offset = file.Position();
    file.ReadLine(line_);
    ++file_lines_;
    if (SplitEntry(line_, fields)) NoteNewest(newest_, offset);
  }
  file.Close();
}

// A file this run appends to for the first time since a Save may end in a
// line a crash cut short: an empty line ends it, so the first new entry
// stands on a line of its own.
void RememberedSendersWriter::Remember(const RememberedSender& sender) {
  WriteEntryLine(sender, line_);
  const bool opens_existing = !file_ && FileExists(kRememberedSendersName);
  if (file_lines_ + (opens_existing ? 2 : 1) > 2 * kRememberedSenders) {
    Compact(line_);
    return;
  }
  if (!file_) {
    file_.emplace();
    if (opens_existing) {
      file_->Append(kRememberedSendersName);
      file_->WriteLine("");
      ++file_lines_;
    } else {
      file_->Create(kRememberedSendersName);
    }
  }
  NoteNewest(newest_, file_->Size());
  file_->WriteLine(line_);
  ++file_lines_;
}

void RememberedSendersWriter::Save() {
  if (!file_) return;
  file_->Close(Here::current(), true);
  file_.reset();
}

// The file from the line of the newest entries but one on, `newest` after
// them, replaces it: those bytes are copied as they stand, a line a crash
// cut short among them too (it is no entry to a lookup).
void RememberedSendersWriter::Compact(std::string_view newest) {
  if (file_) file_->Close();
  file_.reset();
  while (newest_.size() >= kRememberedSenders) newest_.pop_front();
  const std::int64_t kept_from = newest_.empty() ? -1 : newest_.front();
  std::size_t lines = 0;
  std::int64_t newest_at = 0;  // the kept bytes' length, and their line end
  ReplaceFileAtomically(kRememberedSendersName, [&](ReplacementFile& out) {
    ByteReader file;
    file.Open(kRememberedSendersName);
    bool line_ended = true;
    for (std::span<const std::uint8_t> bytes = file.Buffered(); !bytes.empty();
         bytes = file.Buffered()) {
      const std::int64_t at = file.Position();
      const std::int64_t skip = kept_from < 0 ? static_cast<std::int64_t>(bytes.size())
                                              : std::max<std::int64_t>(0, kept_from - at);
      const std::size_t from = static_cast<std::size_t>(
          std::min<std::int64_t>(skip, static_cast<std::int64_t>(bytes.size())));
      const std::span<const std::uint8_t> kept = bytes.subspan(from);
      if (!kept.empty()) {
        out.Write({reinterpret_cast<const char*>(kept.data()), kept.size()});
        lines += static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\n'));
        newest_at += static_cast<std::int64_t>(kept.size());
        line_ended = kept.back() == '\n';
      }
      file.Skip(bytes.size());
    }
    file.Close();
    if (!line_ended) {
      out.WriteLine("");
      ++lines;
      newest_at += 2;
    }
    out.WriteLine(newest);
  });
  for (std::int64_t& offset : newest_) offset -= kept_from;
  NoteNewest(newest_, newest_at);
  file_lines_ = lines + 1;
}

void RememberedSenders::Load() {
  places_.clear();
  if (file_.IsOpen()) file_.Close();
  if (!FileExists(kRememberedSendersName)) return;
  file_.Open(kRememberedSendersName);
  Fields fields;
  while (!file_.AtEnd()) {
    const std::int64_t offset = file_.Position();
    file_.ReadLine(line_);
    if (SplitEntry(line_, fields)) NoteNewest(places_, Place{offset, WordKey(fields[0])});
  }
}

std::optional<RememberedSender> RememberedSenders::Find(std::string_view word,
                                                        std::string_view subject) const {
  const std::string_view answered = AnsweredSubject(subject);
  const std::uint32_t key = WordKey(word);
  std::optional<RememberedSender> newest;
  Fields fields;
  for (auto place = places_.rbegin(); place != places_.rend(); ++place) {
    if (place->word_key != key) continue;
    file_.Seek(place->offset);
    file_.ReadLine(line_);
    if (!SplitEntry(line_, fields) || !SameWord(fields[0], word)) continue;
    if (SubjectAnswers(fields[4], answered)) return EntryOf(fields);
    if (!newest) newest = EntryOf(fields);
  }
  return newest;
}
