/*
 * Runs crashmail as a child process over a directory of packets and returns how long it took.
 * TimedToss writes the configuration, times only the child from spawn to exit, then checks the
 * exit status, the emptied inbound and the number of messages in the JAM bases. The steps share
 * the tree under root, which has to start without message bases, since older messages would be
 * counted too. A failed check ends the process in Fail, so the caller gets a time only for a
 * complete toss.
 */
#include "crashmail_toss.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_inputs.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A JAM base's index holds one record of this size per message.
constexpr std::uintmax_t kJamIndexRecord = 8;

std::string Address(const BenchNode& node) {
  return std::to_string(node.zone) + ":" + std::to_string(node.net) + "/" +
         std::to_string(node.node) + ".0";
}

std::string Quoted(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

// A file that cannot be opened reads as empty, which Fail relies on to turn from a missing log to
// the printed output.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Its log says what crashmail made of the packets; what it printed (mostly
// progress) matters only where it stopped before it opened the log.
[[noreturn]] void Fail(const std::string& why, const fs::path& root) {
  std::string said = ReadAll(root / "crashmail.log");
  if (said.empty()) said = ReadAll(root / "crashmail.out");
  std::fprintf(stderr, "crashmail toss: %s (its files are in %s)\n%s\n", why.c_str(), root.c_str(),
               said.c_str());
  // Exiting here skips the caller's removal of the working directory, so the files named above
  // stay, and the non-zero status makes RunChild report the case as failed.
  std::exit(4);
}

fs::path WriteConfiguration(const fs::path& root, const fs::path& inbound) {
  for (const char* sub : {"out", "tmp", "create", "packets", "msg"}) {
    fs::create_directory(root / sub);
  }
  const std::string own = Address(kGatewayNode);
  const fs::path prefs = root / "crashmail.prefs";
  std::ofstream config(prefs);
  config << "SYSOP \"Bench Sysop\"\n";
  config << "LOGFILE " << Quoted(root / "crashmail.log") << "\nLOGLEVEL 3\n";
  config << "DUPEMODE IGNORE\nNOROUTE\nJAM_MAXOPEN 10\n";
  config << "DEFAULTZONE " << kGatewayNode.zone << "\n";
  config << "INBOUND " << Quoted(inbound) << "\n";
  config << "OUTBOUND " << Quoted(root / "out") << "\n";
  config << "TEMPDIR " << Quoted(root / "tmp") << "\n";
  config << "CREATEPKTDIR " << Quoted(root / "create") << "\n";
  config << "PACKETDIR " << Quoted(root / "packets") << "\n";
  config << "STATSFILE " << Quoted(root / "stats") << "\n";
  config << "AKA " << own << "\nDOMAIN \"FidoNet\"\n";
  config << "NODE " << Address(kUplinkNode) << " \"\" \"\" AUTOADD\n";
  // The bases all go below root/msg, the directory CountStored reads; one placed elsewhere would
  // be missing from the count.
  config << "NETMAIL \"NETMAIL\" " << own << " JAM " << Quoted(root / "msg" / "NETMAIL") << "\n";
  config << "AREA \"BAD\" " << own << " JAM " << Quoted(root / "msg" / "BAD") << "\n";
  config << "AREA \"DEFAULT\" " << own << " JAM " << Quoted(root / "msg" / "%a") << "\n";
  if (!config.flush()) Fail("cannot write " + prefs.string(), root);
  return prefs;
}

// Runs crashmail to its end; its output goes to crashmail.out.
int RunCrashmail(const fs::path& root, const fs::path& prefs) {
  const std::string out = (root / "crashmail.out").string();
  const std::string settings = prefs.string();
  char* argv[] = {const_cast<char*>("crashmail"), const_cast<char*>("SETTINGS"),
                  const_cast<char*>(settings.c_str()), const_cast<char*>("TOSS"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order they were added, so stderr follows stdout into the file. The bench
  // child's own stdout is the pipe RunChild reads the figures from, which crashmail's text must
  // not reach.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // A failed spawn leaves no child to wait for, so it is tested first. -1 stands for that, a
  // failed wait or a death by signal, so none of them passes for the 0 of success.
  if (failed != 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Stored {
  std::uintmax_t messages = 0, bad = 0;
};

// Counts the messages of the JAM bases in `bases`, BAD's apart.
Stored CountStored(const fs::path& bases) {
  Stored stored;
  for (const auto& entry : fs::directory_iterator(bases)) {
    if (entry.path().extension() != ".jdx") continue;
    // An index of 80,000 bytes counts as 10,000 messages.
    const std::uintmax_t count = entry.file_size() / kJamIndexRecord;
    (entry.path().stem() == "BAD" ? stored.bad : stored.messages) += count;
  }
  return stored;
}

}  // namespace

double TimedToss(const fs::path& root, const fs::path& inbound, std::int64_t messages) {
  const fs::path prefs = WriteConfiguration(root, inbound);
  const auto start = std::chrono::steady_clock::now();
  const int status = RunCrashmail(root, prefs);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) Fail("exit status " + std::to_string(status), root);
  // A packet crashmail cannot read or will not accept stays, renamed.
  if (!fs::is_empty(inbound)) Fail("packets left in " + inbound.string(), root);
  const Stored stored = CountStored(root / "msg");
  // Too many messages fail as well as too few, and one in BAD fails even if the rest add up.
  if (stored.bad != 0 || stored.messages != static_cast<std::uintmax_t>(messages)) {
    Fail(std::to_string(stored.messages) + " messages stored of " + std::to_string(messages) +
             ", " + std::to_string(stored.bad) + " in BAD",
         root);
  }
  return seconds;
}
