#include "mail/remembered_senders.h"

#include <array>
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

}  // namespace

void RememberedSenders::Load() {
  lines_.clear();
  unsaved_ = 0;
  file_lines_ = 0;
  if (!FileExists(kRememberedSendersName)) return;
  TextReader file;
  file.Open(kRememberedSendersName);
  std::string line;
  Fields fields;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    ++file_lines_;
    if (!SplitEntry(line, fields)) continue;
    lines_.push_back(line);
    if (lines_.size() > kRememberedSenders) lines_.pop_front();
  }
  file.Close();
}

void RememberedSenders::Remember(const RememberedSender& sender) {
  lines_.push_back(EntryLine(sender));
  if (lines_.size() > kRememberedSenders) lines_.pop_front();
  if (unsaved_ < lines_.size()) ++unsaved_;
}

void RememberedSenders::Save() {
  if (unsaved_ == 0) return;
  if (file_lines_ + unsaved_ + 1 > 2 * kRememberedSenders) {
    Compact();
    return;
  }
  TextWriter file;
  if (FileExists(kRememberedSendersName)) {
    file.Append(kRememberedSendersName);
    // A crash may have cut the last line short: an empty line ends it, so
    // the first new entry stands on a line of its own.
    file.WriteLine("");
    ++file_lines_;
  } else {
    file.Create(kRememberedSendersName);
  }
  for (std::size_t i = lines_.size() - unsaved_; i < lines_.size(); ++i) file.WriteLine(lines_[i]);
  file.Close(Here::current(), true);
  file_lines_ += unsaved_;
  unsaved_ = 0;
}

void RememberedSenders::Compact() {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  ReplaceFileAtomically(kRememberedSendersName, text);
  file_lines_ = lines_.size();
  unsaved_ = 0;
}

std::optional<RememberedSender> RememberedSenders::Find(std::string_view word,
                                                        std::string_view subject) const {
  const std::string_view answered = AnsweredSubject(subject);
  std::optional<RememberedSender> newest;
  Fields fields;
  for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
    if (!SplitEntry(*line, fields) || !SameWord(fields[0], word)) continue;
    if (SubjectAnswers(fields[4], answered)) return EntryOf(fields);
    if (!newest) newest = EntryOf(fields);
  }
  return newest;
}
