#include "mail/remembered_senders.h"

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
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    line.push_back(code < 0x20 || code == kSub ? ' ' : c);
  }
}

std::string EntryLine(const RememberedSender& sender) {
  std::string line;
  AppendField(line, sender.SenderWord, kWordCap);
  line.push_back(kSeparator);
  AppendField(line, sender.AuthorName, kNameCap);
  line.push_back(kSeparator);
  line += FidoAddressText(sender.AuthorAddress);
  line.push_back(kSeparator);
  AppendField(line, sender.Msgid, kMsgidCap);
  line.push_back(kSeparator);
  AppendField(line, sender.Subject, kSubjectCap);
  return line;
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

// The entries in the file, read through once.
std::size_t CountEntries() {
  TextReader file;
  file.Open(kRememberedSendersName);
  std::string line;
  Fields fields;
  std::size_t entries = 0;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    entries += SplitEntry(line, fields) ? 1 : 0;
  }
  file.Close();
  return entries;
}

}  // namespace

void RememberedSendersWriter::Load() {
  if (file_.IsOpen()) file_.Close();
  file_lines_ = 0;
  if (!FileExists(kRememberedSendersName)) return;
  TextReader file;
  file.Open(kRememberedSendersName);
  std::string line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    ++file_lines_;
  }
  file.Close();
}

// A file this run appends to for the first time since a Save may end in a
// line a crash cut short: an empty line ends it, so the first new entry
// stands on a line of its own.
void RememberedSendersWriter::Remember(const RememberedSender& sender) {
  const std::string line = EntryLine(sender);
  const bool opens_existing = !file_.IsOpen() && FileExists(kRememberedSendersName);
  if (file_lines_ + (opens_existing ? 2 : 1) > 2 * kRememberedSenders) {
    Compact(line);
    return;
  }
  if (opens_existing) {
    file_.Append(kRememberedSendersName);
    file_.WriteLine("");
    ++file_lines_;
  } else if (!file_.IsOpen()) {
    file_.Create(kRememberedSendersName);
  }
  file_.WriteLine(line);
  ++file_lines_;
}

void RememberedSendersWriter::Save() {
  if (file_.IsOpen()) file_.Close(Here::current(), true);
}

// The newest entries of the file, `newest` last, replace it: they are read
// from the old file as the new one is written.
void RememberedSendersWriter::Compact(std::string_view newest) {
  if (file_.IsOpen()) file_.Close();
  const std::size_t entries = CountEntries();
  const std::size_t dropped =
      entries + 1 > kRememberedSenders ? entries + 1 - kRememberedSenders : 0;
  std::size_t kept = 0;
  ReplaceFileAtomically(kRememberedSendersName, [&](ReplacementFile& out) {
    TextReader file;
    file.Open(kRememberedSendersName);
    std::string line;
    Fields fields;
    for (std::size_t seen = 0; !file.AtEnd();) {
      file.ReadLine(line);
      if (!SplitEntry(line, fields) || seen++ < dropped) continue;
      out.WriteLine(line);
      ++kept;
    }
    file.Close();
    out.WriteLine(newest);
    ++kept;
  });
  file_lines_ = kept;
}

void RememberedSenders::Load() {
  places_.clear();
  next_ = 0;
  if (file_.IsOpen()) file_.Close();
  if (!FileExists(kRememberedSendersName)) return;
  file_.Open(kRememberedSendersName);
  Fields fields;
  while (!file_.AtEnd()) {
    const Place place{file_.Position(), 0};
    file_.ReadLine(line_);
    if (!SplitEntry(line_, fields)) continue;
    if (places_.size() < kRememberedSenders) {
      places_.push_back({place.offset, WordKey(fields[0])});
    } else {
      places_[next_] = {place.offset, WordKey(fields[0])};
      next_ = (next_ + 1) % places_.size();
    }
  }
}

std::optional<RememberedSender> RememberedSenders::Find(std::string_view word,
                                                        std::string_view subject) const {
  const std::string_view answered = AnsweredSubject(subject);
  const std::uint32_t key = WordKey(word);
  std::optional<RememberedSender> newest;
  Fields fields;
  const std::size_t count = places_.size();
  for (std::size_t back = 1; back <= count; ++back) {
    const Place& place = places_[(next_ + count - back) % count];
    if (place.word_key != key) continue;
    file_.Seek(place.offset);
    file_.ReadLine(line_);
    if (!SplitEntry(line_, fields) || !SameWord(fields[0], word)) continue;
    if (SubjectAnswers(fields[4], answered)) return EntryOf(fields);
    if (!newest) newest = EntryOf(fields);
  }
  return newest;
}
