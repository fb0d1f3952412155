/*
 * Drives a terminal program by running the tmux client once for each action. Every call goes
 * through Tmux, which adds the session's private socket, and then RunTool, which starts the
 * process and collects its output. The constructor wraps the command in a shell script that leaves
 * its exit code in a file of a temporary directory; WaitForExit polls that file, while the other
 * waits poll what tmux reports about the pane.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr const char* kSessionName = "t";

// The process id separates test programs running at the same time, the counter the sessions within
// one of them: process 4711 gets names ending in -4711-0, then -4711-1.
std::string UniqueSocketName() {
  static std::atomic<int> counter{0};
  return "tarnbridge-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Single quotes for sh: the only character that needs care is the quote itself.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char ch : text) {
    if (ch == '\'') {
      // Closes the quoted part, adds an escaped quote and opens a new part, so it's becomes
      // 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

// Runs a program without a shell; returns its standard output.
std::string RunTool(const std::vector<std::string>& args, int* status) {
  // `status` may be null. It receives -1 when the pipe, the start or the wait fails, and when the
  // program is ended by a signal.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    if (status != nullptr) *status = -1;
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output goes into the pipe; the error stream stays that of the test program. Once
  // it is duplicated, the child needs neither of the original descriptors.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  // The pointers refer to the strings in `args`, which therefore must stay unchanged until the
  // spawn. The list ends with a null pointer, as posix_spawnp requires.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed before reading, or the loop below would
  // never see the end of the output.
  close(pipe_fds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, got);
  }
  close(pipe_fds[0]);
  int wait_status = 0;
  // The output has been drained before this wait; waiting first could block forever on a child
  // that has filled the pipe. A wait status of -1 does not count as a normal exit, so it is
  // reported as -1 below.
  if (spawned != 0 || waitpid(pid, &wait_status, 0) != pid) wait_status = -1;
  if (status != nullptr) {
    *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  return out;
}

// Starts from the defaults and lets the options override them by name: LANG from the options
// replaces C.UTF-8, an unknown name is appended. If the options repeat a name, the last value
// wins.
std::vector<std::pair<std::string, std::string>> Environment(const TmuxSession::Options& options) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const auto& [name, value] : options.environment) {
    bool replaced = false;
    for (auto& entry : env) {
      if (entry.first != name) continue;
      entry.second = value;
      replaced = true;
    }
    if (!replaced) env.emplace_back(name, value);
  }
  return env;
}

}  // namespace

bool TmuxSession::Available() {
  int status = 0;
  // Asking for the version needs no session. A tmux that cannot be started leaves a nonzero
  // status.
  RunTool({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& command) : TmuxSession(command, Options{}) {}

TmuxSession::TmuxSession(const std::string& command, const Options& options)
    : socket_(UniqueSocketName()) {
  std::string dir_template =
      (std::filesystem::temp_directory_path() / "tarnbridge-tmux-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so it holds the real path afterwards.
  // On failure started_ stays false and state_dir_ empty, which the destructor checks.
  if (mkdtemp(dir_template.data()) == nullptr) return;
  state_dir_ = dir_template;
  exit_file_ = state_dir_ / "exit-code";
  const std::filesystem::path dir =
      options.working_dir.empty() ? std::filesystem::current_path() : options.working_dir;
  // The exit code is written to a new name and renamed, so that a poll never
  // reads half of it.
  const std::string partial = (state_dir_ / "exit-code.partial").string();
  // The shell then stays, so that the terminal modes the command left behind
  // can still be read from the pane.
  const std::string shell_command = command + "\necho $? > " + ShellQuote(partial) + " && mv " +
                                    ShellQuote(partial) + " " + ShellQuote(exit_file_.string()) +
                                    "\nexec sleep 86400";
  // The pane stays after the command ends, so its last screen can be read;
  // no status line, so the pane is the whole terminal.
  std::vector<std::string> args = {"start-server",
                                   ";",
                                   "set-option",
                                   "-g",
                                   "remain-on-exit",
                                   "on",
                                   ";",
                                   "set-option",
                                   "-g",
                                   "status",
                                   "off",
                                   ";",
                                   "set-option",
                                   "-g",
                                   "default-terminal",
                                   options.term,
                                   ";",
                                   "new-session",
                                   "-d",
                                   "-s",
                                   kSessionName,
                                   "-x",
                                   std::to_string(options.columns),
                                   "-y",
                                   std::to_string(options.rows),
                                   "-c",
                                   dir.string()};
  // These options belong to new-session, so they must follow it and come before the shell command,
  // which is the last argument.
  for (const auto& [name, value] : Environment(options)) {
    args.push_back("-e");
    args.push_back(name + "=" + value);
  }
  args.push_back(shell_command);
  int status = 0;
  Tmux(std::move(args), &status);
  // Tells only that tmux accepted the whole command chain and created the session; how the command
  // itself fares is known from WaitForExit.
  started_ = status == 0;
}

TmuxSession::~TmuxSession() {
  // The server goes first, since the shell in the pane may still write its exit code into the
  // directory removed next. The error code keeps a failed removal from throwing out of the
  // destructor.
  Tmux({"kill-server"});
  std::error_code ignored;
  if (!state_dir_.empty()) std::filesystem::remove_all(state_dir_, ignored);
}

std::string TmuxSession::Tmux(std::vector<std::string> args, int* status) const {
  // The -L socket keeps the session apart from the user's own tmux server, and /dev/null as
  // configuration keeps personal settings out of the tests.
  std::vector<std::string> full = {"tmux", "-L", socket_, "-f", "/dev/null"};
  full.insert(full.end(), args.begin(), args.end());
  return RunTool(full, status);
}

void TmuxSession::SendKeys(std::initializer_list<std::string_view> keys) const {
  std::vector<std::string> args = {"send-keys", "-t", kSessionName};
  for (const std::string_view key : keys) args.emplace_back(key);
  Tmux(std::move(args));
}

void TmuxSession::SendText(std::string_view text) const {
  // With -l tmux does not look up key names, so "Enter" is typed as five letters, where SendKeys
  // would press the key.
  Tmux({"send-keys", "-t", kSessionName, "-l", std::string(text)});
}

void TmuxSession::Resize(int columns, int rows) const {
  Tmux({"resize-window", "-t", kSessionName, "-x", std::to_string(columns), "-y",
        std::to_string(rows)});
}

void TmuxSession::KillPane() const {
  // This is the session's only pane, so the session ends with it and later captures come back
  // empty.
  Tmux({"kill-pane", "-t", kSessionName});
}

std::string TmuxSession::Capture(bool with_attributes) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", kSessionName};
  if (with_attributes) args.push_back("-e");
  return Tmux(std::move(args));
}

bool TmuxSession::WaitForText(std::string_view text, std::chrono::milliseconds wait) const {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The pane is read before the deadline is checked, so even a zero wait looks once. Rows are
    // separated by line feeds, so a text that wraps onto the next row is not found.
    if (Capture().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds wait) const {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::ifstream in(exit_file_);
    int code = 0;
    // A file that does not exist yet fails this read just as an empty one would, and the loop
    // polls again.
    if (in >> code) return code;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string TmuxSession::Format(std::string_view format) const {
  // tmux ends the value with a line feed, which is stripped so that WaitForFormat can compare
  // exactly: "1\n" becomes "1".
  std::string value = Tmux({"display-message", "-p", "-t", kSessionName, std::string(format)});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

bool TmuxSession::WaitForFormat(std::string_view format, std::string_view expected,
                                std::chrono::milliseconds wait) const {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (Format(format) == expected) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}
