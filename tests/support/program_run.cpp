#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

[[noreturn]] void ExecProgram(const std::filesystem::path& dir,
                              const std::vector<std::string>& arguments,
                              const ProgramOptions& options, int out, int err) {
  // A group of its own: the kill on time-out reaches whatever it started.
  setpgid(0, 0);
  if (chdir(dir.c_str()) != 0) _exit(126);
  for (const char* name : {"TARNBRIDGE_CRASH_AFTER", "TARNBRIDGE_CRASH_TRACE"}) unsetenv(name);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  const int in = open(options.input.c_str(), O_RDONLY);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>(TARNBRIDGE_BINARY)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(TARNBRIDGE_BINARY, argv.data());
  _exit(127);
}

}  // namespace

ProgramRun RunTarnbridge(const std::filesystem::path& dir,
                         const std::vector<std::string>& arguments, const ProgramOptions& options) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecProgram(dir, arguments, options, out[1], err[1]);
  setpgid(pid, pid);
  close(out[1]);
  close(err[1]);
  ProgramRun run;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + options.limit;
  pollfd watch[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      kill(-pid, SIGKILL);
      break;
    }
    const int ready = poll(watch, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      if (watch[i].fd < 0 || watch[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(watch[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      close(watch[i].fd);
      watch[i].fd = -1;
      --open_pipes;
    }
  }
  for (const pollfd& pipe : watch) {
    if (pipe.fd >= 0) close(pipe.fd);
  }
  // It may close its output and still go on.
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      run.timed_out = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10'000);
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}
