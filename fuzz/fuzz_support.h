// What every fuzz target shares: a private working directory for the
// process, emptied before each input; the headless test presentation and a
// virtual clock, so nothing waits and nothing reaches the terminal; and the
// checks that turn a wrong result into a finding (an abort, which libFuzzer
// records with its input).
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// One input's run: resets all global state, empties the working directory
// (made on first use), makes it current and installs the test presentation
// and clock. The directory the process started in is current again after
// it, since libFuzzer reads and writes its corpus by relative names.
class InputScope {
 public:
  InputScope();
  ~InputScope();
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;

 private:
  std::filesystem::path previous_;
};

void WriteFile(const std::filesystem::path& name, std::string_view bytes);
// The file's bytes; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& name);
bool Exists(const std::filesystem::path& name);
void MakeDir(const std::filesystem::path& name);

// Runs body through the program's exit path, as a run ends in the field. An
// exit code outside `accepted` is a finding; returns the code.
int RunExpecting(const std::function<void()>& body, std::initializer_list<int> accepted);

[[noreturn]] void Fail(std::string_view what);
inline void Check(bool ok, std::string_view what) {
  if (!ok) Fail(what);
}

// MAIL.IN as FBB reads it (a line ends at CR, LF or CR LF; a line that
// begins with "/EX" in any case ends a message) must hold only complete
// messages: each begins with a command line "SP " or "SB ", ends with an
// empty line and "/EX" exactly, and nothing else in it begins with "/EX".
// An empty file holds none. Gives each message's first three lines (views
// into `text`).
struct MailInMessage {
  std::string_view command;
  std::string_view subject;
  std::string_view routing;
};
std::vector<MailInMessage> CheckMailInComplete(std::string_view text);

// Bulletin numbers are handed out once: the messages carry the numbers from
// `first` on, one each, on the command line (" $" number "_" call, at its
// end) and on the routing line (" #:" number " "); GATE_BID.BIN covers the
// last one (holds at least that number minus one), so a crash now would
// not hand it out again.
// `skipped` numbers were handed out for messages taken back again (the
// gateway's own echomail come back): exactly so many are missing between
// them.
void CheckBids(const std::vector<MailInMessage>& messages, long first, std::string_view bbs_call,
               long skipped = 0);

}  // namespace fuzz
