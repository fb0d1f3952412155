/*
 * Gives each fuzz run a clean place to work and judges what the run leaves there. An InputScope
 * must be alive before the file helpers are used, since they take relative names that resolve in
 * the directory it makes current. The target then writes its input, runs the program through
 * RunExpecting and reads the result back. CheckMailInComplete cuts the text into messages, and
 * CheckBids takes that list to follow the numbers through it. Every failed check ends in Fail,
 * which aborts the process.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/screen/presentation.h"
#include "support/machine.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

const DateTime kClockStart{2026, 3, 5, 14, 7, 9};

fs::path& WorkDir() {
  static fs::path dir;
  return dir;
}

// Runs at process exit, where an exception would terminate the program, so errors go into a code
// that is dropped.
void RemoveWorkDir() {
  std::error_code ignored;
  fs::remove_all(WorkDir(), ignored);
}

void MakeWorkDir() {
  // An empty path means no directory has been made yet, so the directory and its exit handler are
  // set up once per process. This call also constructs the static path before atexit registers the
  // handler, so the path still exists when the handler runs.
  if (!WorkDir().empty()) return;
  std::string pattern = (fs::temp_directory_path() / "tarnbridge-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make the working directory");
  WorkDir() = pattern;
  std::atexit(RemoveWorkDir);
}

void EmptyWorkDir() {
  for (const fs::directory_entry& entry : fs::directory_iterator(WorkDir())) {
    // A directory without owner rights could not be listed or emptied, so they are added before
    // the removal.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(entry.path());
  }
}

bool BeginsWithEndCommand(std::string_view line) {
  return line.size() >= 3 && line[0] == '/' && (line[1] == 'E' || line[1] == 'e') &&
         (line[2] == 'X' || line[2] == 'x');
}

std::vector<std::string_view> FbbLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line:
    // "a\r\n\r\nb" gives "a", "" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool IsCommandLine(std::string_view line) {
  return line.size() >= 3 && line[0] == 'S' && (line[1] == 'P' || line[1] == 'B') && line[2] == ' ';
}

}  // namespace

// The old directory is remembered before the change, for the destructor to restore.
InputScope::InputScope() : previous_(fs::current_path()) {
  MakeWorkDir();
  fs::current_path(WorkDir());
  ResetMachine();
  EmptyWorkDir();
  UseTestPresentation();
  ClearTestTranscript();
  UseVirtualClock(kClockStart);
}

InputScope::~InputScope() {
  fs::current_path(previous_);
}

void WriteFile(const fs::path& name, std::string_view bytes) {
  if (name.has_parent_path()) fs::create_directories(name.parent_path());
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write an input file");
}

std::string ReadFile(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const fs::path& name) {
  return fs::exists(name);
}

void MakeDir(const fs::path& name) {
  fs::create_directories(name);
}

int RunExpecting(const std::function<void()>& body, std::initializer_list<int> accepted) {
  const int code = RunGuarded(body);
  for (int ok : accepted) {
    if (code == ok) return code;
  }
  std::fprintf(stderr, "fuzz: the run stopped with exit code %d", code);
  if (ErrorAddr) std::fprintf(stderr, " at %04X:%04X", ErrorAddr->segment, ErrorAddr->offset);
  std::fprintf(stderr, "\n");
  Fail("unexpected stop");
}

void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

std::vector<MailInMessage> CheckMailInComplete(std::string_view text) {
  std::vector<MailInMessage> messages;
  if (text.empty()) return messages;
  Check(text.ends_with("\r\n"), "MAIL.IN: the last line has no line end");
  const std::vector<std::string_view> lines = FbbLines(text);
  std::size_t start = 0;
  bool at_message_start = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (at_message_start) {
      Check(IsCommandLine(line), "MAIL.IN: a message does not begin with a command line");
      start = i;
      at_message_start = false;
      continue;
    }
    // FBB takes the line after the command line as the subject, whatever it holds.
    if (i == start + 1 || !BeginsWithEndCommand(line)) continue;
    Check(line == "/EX", "MAIL.IN: a text line begins with /EX");
    Check(lines[i - 1].empty(), "MAIL.IN: /EX without the empty line before it");
    // The shortest frame is command, subject, routing, empty line and /EX: with the command at
    // index 0, /EX stands at 4 or later.
    Check(i >= start + 4, "MAIL.IN: a message too short for its frame");
    messages.push_back({lines[start], lines[start + 1], lines[start + 2]});
    at_message_start = true;
  }
  Check(at_message_start, "MAIL.IN: the last message is not ended");
  return messages;
}

void CheckBids(const std::vector<MailInMessage>& messages, long first, std::string_view bbs_call,
               long skipped) {
  long bid = first;
  for (const MailInMessage& message : messages) {
    const std::string suffix = "_" + std::string(bbs_call);
    const std::size_t mark = message.command.rfind(" $");
    // A missing mark gives 0, which fails the next check for any positive first number.
    const long written =
        mark == std::string_view::npos ? 0 : std::atol(message.command.data() + mark + 2);
    Check(written >= bid && written - bid <= skipped,
          "MAIL.IN: a command line without the next bulletin id");
    // Gaps draw on one shared allowance: with first 101 and skipped 1, the numbers 101 and 103
    // pass and leave 0, so a following 105 fails.
    skipped -= written - bid;
    bid = written;
    const std::string number = std::to_string(bid++);
    Check(message.command.ends_with(" $" + number + suffix),
          "MAIL.IN: a command line without the next bulletin id");
    Check(message.routing.find(" #:" + number + " ") != std::string_view::npos,
          "MAIL.IN: a routing line without its message's number");
  }
  if (messages.empty()) return;
  const std::string stored = ReadFile("gate_bid.bin");
  Check(!stored.empty(), "GATE_BID.BIN missing after numbers were handed out");
  // After the loop bid is one past the last number: if that was 103, bid is 104 and the file must
  // hold at least 102.
  Check(std::atol(stored.c_str()) >= bid - 2, "GATE_BID.BIN behind the numbers handed out");
}

}  // namespace fuzz
