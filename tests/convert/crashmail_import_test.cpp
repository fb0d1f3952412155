// Packets written by a real tosser import: crashmail, as the gateway's uplink
// 2:280/1, tosses mail from a third node and forwards the echomail and the
// routed netmail to the gateway 2:280/100, adding SEEN-BY, PATH and kludges
// of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/import_run.h"
#include "convert/import_test_setup.h"
#include "convert/run_counters.h"
#include "support/work_dir.h"

// POSIX leaves this declaration to the program. RunProgram hands it to posix_spawnp, so the child
// gets the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Splits PATH at the colons and looks for the program in each directory in turn. For
// "/usr/bin:/bin" the first pass takes characters 0 to 7, the next starts at 9. An unset PATH
// counts as not found.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs(path);
  std::size_t start = 0;
  // The test is <= because PATH may end in a colon: the last entry is then empty, and an empty
  // entry looks in the current directory.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (fs::exists(fs::path(dirs.substr(start, end - start)) / program)) return true;
    start = end + 1;
  }
  return false;
}

// Runs a program without a shell and returns its exit status.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the call. The cast is needed because the spawn
  // interface takes char* without const.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is discarded; error messages of the tools still reach the test's log.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // A failed spawn is reported by the return value, not through errno. The p variant searches
  // PATH, so bare names such as "crashmail" work.
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal has no exit status and gives -1, so a comparison with 0 fails for
  // it too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Configuration for the tosser with every path below cm. The test creates the same directory names
// before the toss and collects the result from "packets", so a name changed here must change there
// as well. The area is exported to both nodes, and the ROUTE line covers netmail for the gateway.
std::string Prefs(const fs::path& cm) {
  const std::string d = cm.string();
  return "SYSOP \"Uplink Sysop\"\n"
         "LOGFILE \"" +
         d +
         "/crashmail.log\"\n"
         "LOGLEVEL 3\n"
         "DUPEFILE \"" +
         d +
         "/dupes\" 200\n"
         "DUPEMODE IGNORE\n"
         "INBOUND \"" +
         d +
         "/in\"\n"
         "OUTBOUND \"" +
         d +
         "/out\"\n"
         "TEMPDIR \"" +
         d +
         "/tmp\"\n"
         "CREATEPKTDIR \"" +
         d +
         "/create\"\n"
         "PACKETDIR \"" +
         d +
         "/packets\"\n"
         "STATSFILE \"" +
         d +
         "/stats\"\n"
         "AKA 2:280/1.0\n"
         "DOMAIN \"FidoNet\"\n"
         "NODE 2:280/100.0 \"\" \"\" PACKNETMAIL\n"
         "NODE 2:280/5.0 \"\" \"\"\n"
         "ROUTE \"2:280/100.*\" \"2:280/100.0\" 2:280/1.0\n"
         "NETMAIL \"NETMAIL\" 2:280/1.0 MSG \"" +
         d +
         "/netmail\"\n"
         "AREA \"BAD\" 2:280/1.0 MSG \"" +
         d +
         "/bad\"\n"
         "AREA \"DUTCH.SYSOP\" 2:280/1.0\n"
         "EXPORT 2:280/100.0 2:280/5.0\n";
}

// One message of MAIL.IN, split by position: first line, second line, rest.
struct MailInMsg {
  std::string command;
  std::string subject;
  std::vector<std::string> lines;  // everything after the subject
};

// Cuts the text at CR LF and closes a message at each "/EX" line, which stays as the last entry of
// lines. "SB X\r\nHi\r\nText\r\n/EX\r\n" gives command "SB X", subject "Hi" and the lines "Text"
// and "/EX". Text after the last "/EX" is dropped, so an unfinished message lowers the count the
// test checks.
std::vector<MailInMsg> Messages(const std::string& text) {
  std::vector<MailInMsg> messages;
  MailInMsg current;
  int index = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Skips the CR LF. If the last line had none, start lands beyond the size and the loop ends.
    start = end + 2;
    if (index == 0)
      current.command = line;
    else if (index == 1)
      current.subject = line;
    else
      current.lines.push_back(line);
    ++index;
    if (line == "/EX") {
      messages.push_back(current);
      // Both the message and the index must start afresh, or the next command line would be added
      // to the old body.
      current = {};
      index = 0;
    }
  }
  return messages;
}

// Returns the first match as a pointer into the vector, valid only while that vector lives
// unchanged, or nullptr when no subject matches exactly.
const MailInMsg* BySubject(const std::vector<MailInMsg>& messages, const std::string& subject) {
  for (const MailInMsg& m : messages) {
    if (m.subject == subject) return &m;
  }
  return nullptr;
}

// Compares whole lines, so a line with extra text before or after does not count.
bool HasLine(const MailInMsg& m, const std::string& line) {
  return std::find(m.lines.begin(), m.lines.end(), line) != m.lines.end();
}

// No ^A, no SEEN-BY, no PATH and no AREA line reached the packet side;
// echomail lost its kludge lines whole.
void ExpectCleanBody(const MailInMsg& m, bool echo) {
  for (const std::string& line : m.lines) {
    EXPECT_EQ(line.find('\x01'), std::string::npos) << line;
    EXPECT_FALSE(line.starts_with("SEEN-BY")) << line;
    EXPECT_EQ(line.find("PATH:"), std::string::npos) << line;
    EXPECT_FALSE(line.starts_with("AREA:")) << line;
    // Netmail is exempt, since there the MSGID text is expected to stay.
    if (echo) EXPECT_FALSE(line.starts_with("MSGID")) << line;
  }
}

// Writes three messages with crashwrite, tosses them with crashmail, imports the forwarded packets
// and checks the resulting mail.in.
TEST(CrashmailImportTest, TossedAndForwardedMailImports) {
  // Both tools are needed; without them the test is skipped, not failed.
  if (!OnPath("crashmail") || !OnPath("crashwrite")) GTEST_SKIP() << "crashmail not installed";
  ScopedWorkDir dir;
  import_setup::ConfigureGateway();
  const fs::path cm = dir.path() / "cm";
  for (const char* sub : {"in", "out", "tmp", "create", "packets", "netmail", "bad", "src"}) {
    fs::create_directories(cm / sub);
  }
  dir.MakeDir(import_setup::kInbound);
  dir.MakeDir(import_setup::kFbbImport);
  dir.WriteFile("cm/crashmail.prefs", Prefs(cm));
  dir.WriteFile("cm/text.txt", "Hello all,\nsee you at the meeting.\n");
  const std::string src = (cm / "src").string();
  const std::string text = (cm / "text.txt").string();
  // An echomail without TONAME, which is expected to come out addressed to "All", an echomail to a
  // named person, and a netmail, which has TOADDR instead of AREA. PKTTOADDR is the tosser's own
  // address in all three.
  const std::vector<std::vector<std::string>> writes = {
      {"crashwrite", "DIR", src, "FROMNAME", "Kees de Vries", "FROMADDR", "2:280/5", "SUBJECT",
       "Echo to all", "AREA", "DUTCH.SYSOP", "TEXT", text, "PKTTOADDR", "2:280/1"},
      {"crashwrite", "DIR", src, "FROMNAME", "Kees de Vries", "FROMADDR", "2:280/5", "TONAME",
       "Jan Jansen", "SUBJECT", "Echo to Jan", "AREA", "DUTCH.SYSOP", "TEXT", text, "PKTTOADDR",
       "2:280/1"},
      {"crashwrite", "DIR", src, "FROMNAME", "Piet Puk", "FROMADDR", "2:280/5", "TONAME",
       "Jan Jansen", "TOADDR", "2:280/100", "SUBJECT", "Netmail to Jan", "TEXT", text, "PKTTOADDR",
       "2:280/1"},
  };
  for (const auto& write : writes) ASSERT_EQ(RunProgram(write), 0);
  ASSERT_EQ(RunProgram({"crashmail", "SETTINGS", (cm / "crashmail.prefs").string(), "TOSSDIR", src,
                        "NOSECURITY"}),
            0);
  // The tosser decides how many packets it bundles the mail into, so the test asks only for at
  // least one and shows the tosser's log if there is none.
  int forwarded = 0;
  for (const auto& entry : fs::directory_iterator(cm / "packets")) {
    fs::copy_file(entry.path(), dir.path() / import_setup::kInbound / entry.path().filename());
    ++forwarded;
  }
  ASSERT_GT(forwarded, 0) << dir.ReadFile("cm/crashmail.log");

  ImportRun();

  const std::vector<MailInMsg> messages = Messages(dir.ReadFile("mail.in"));
  ASSERT_EQ(messages.size(), 3u) << dir.ReadFile("mail.in");
  const MailInMsg* echo = BySubject(messages, "Echo to all");
  const MailInMsg* personal = BySubject(messages, "Echo to Jan");
  const MailInMsg* netmail = BySubject(messages, "Netmail to Jan");
  // Stops here if a subject is missing, as the pointers are dereferenced below.
  ASSERT_TRUE(echo && personal && netmail);
  // The comparison ends at the $, leaving what follows it open. "DUTCHS" is the first six letters
  // of DUTCH.SYSOP without the dot, "Keesde" those of Kees de Vries without the space.
  EXPECT_TRUE(echo->command.starts_with("SB DUTCHS @ FIDO < Keesde $")) << echo->command;
  EXPECT_TRUE(personal->command.starts_with("SP PA3ABC @ PI8ABC < Keesde $")) << personal->command;
  EXPECT_TRUE(netmail->command.starts_with("SP PA3ABC @ PI8ABC < PA3XYZ $")) << netmail->command;
  EXPECT_TRUE(HasLine(*echo, "* AREA: DUTCH.SYSOP * Kees de Vries -> All"));
  EXPECT_TRUE(HasLine(*personal, "* AREA: DUTCH.SYSOP * Kees de Vries -> Jan Jansen"));
  for (const MailInMsg* m : {echo, personal, netmail}) {
    EXPECT_TRUE(HasLine(*m, "Hello all,"));
    EXPECT_TRUE(HasLine(*m, "see you at the meeting."));
    ExpectCleanBody(*m, m != netmail);
  }
  // Netmail kludges stay as text without their ^A.
  EXPECT_TRUE(std::any_of(netmail->lines.begin(), netmail->lines.end(),
                          [](const std::string& l) { return l.starts_with("MSGID: 2:280/5"); }));
  // One message is counted under each of the three types.
  EXPECT_EQ(FtoPTypeCount[1], 1);
  EXPECT_EQ(FtoPTypeCount[2], 1);
  EXPECT_EQ(FtoPTypeCount[3], 1);
  // The import must also remove the packets it has converted, or a later run would find them
  // again.
  EXPECT_TRUE(fs::is_empty(dir.path() / import_setup::kInbound));
}

}  // namespace
